# tessaly_add_video_adapter(<mp2v|mp4v>): the adapter library demo_kval_<codec>
# with its ten exports, beside the kit decoder demo_dec_<codec> it loads.
set(TESSALY_VIDEO_ADAPTER_EXPORTS InitializeValidator UninitializeValidator AddData GetInitialParameters
    GetDecodedFramesCount GetCorruptedFramesCount GetCorruptedFramesReport ResetValidator
    GetValidationParameterState SetValidationParameterState)
function(tessaly_add_video_adapter codec)
  set_property(GLOBAL PROPERTY TESSALY_VIDEO_ADAPTER_EXPORTS ${TESSALY_VIDEO_ADAPTER_EXPORTS})
  tessaly_add_module(demo_kval_${codec} SUFFIX .so
    EXPORTS ${TESSALY_VIDEO_ADAPTER_EXPORTS}
    SOURCES kval_${codec}.cpp ${PROJECT_SOURCE_DIR}/adapters/kval_common/exports.cpp
    LIBRARIES tessaly_kval)
  # It opens the kit decoder at run time: build them together.
  add_dependencies(demo_kval_${codec} demo_dec_${codec})
endfunction()
