/*
 * Describes the MPEG-2 probe to the shared control base: its built-in rows, settings key and
 * default time-outs, how a file is accepted and which worker thread runs a validation.
 */
#include "validators/mpeg2_video/mpeg2v_probe_class.h"

#include "atoms/module_kinds.h"
#include "plugin_framework/mcdmx_media_types.h"
#include "plugin_framework/media_sniffers.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"
#include "validators/mpeg2_video/mpeg2v_validation_thread.h"

namespace tessaly {

TMpeg2VProbe::TMpeg2VProbe()
    : TProbeControl(TProbeDescription{"TMpeg2VProbe", MODULE_MPEG2_VIDEO, kMpeg2VProbeSettings, kMpeg2VProbeKey,
                                      TMpeg2VProbeSettings{}}) {}

TMpeg2VProbe::~TMpeg2VProbe() = default;

bool TMpeg2VProbe::AcceptFile(const std::string& FileName) {
  // The check may load the demultiplexer adapter, which the previous run's
  // worker may still hold.
  EndRun();
  // Hands over both tests: IsMP2V for raw streams, the media class for video inside containers.
  return AcceptsVideoFile(FileName, &IsMP2V, kMediaClassMpeg2Video, "TMpeg2VProbe.LoadFile");
}

TValidationThreadPtr TMpeg2VProbe::CreateValidationThread() {
  return TValidationThread::Create<TMPEG2VValidationThread>();
}

}  // namespace tessaly
