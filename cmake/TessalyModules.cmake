# Shared objects that the program or the plug-ins load at run time: plug-ins
# (X.kxl), adapters and codec kit libraries (X.so, no "lib" prefix). All are
# written beside TessalyStudio, find each other through $ORIGIN and export only
# their entry points through a version script.
set(TESSALY_MODULES_DIR ${PROJECT_BINARY_DIR}/studio)

# tessaly_add_module(<target> SUFFIX <.kxl|.so> EXPORTS <symbols...>
#                    SOURCES <files...> [LIBRARIES <targets...>] [OUTPUT_DIRECTORY <dir>])
function(tessaly_add_module target)
  cmake_parse_arguments(M "" "SUFFIX;OUTPUT_DIRECTORY" "EXPORTS;SOURCES;LIBRARIES" ${ARGN})
  if(NOT M_SUFFIX OR NOT M_EXPORTS OR NOT M_SOURCES)
    message(FATAL_ERROR "tessaly_add_module(${target}): SUFFIX, EXPORTS and SOURCES are needed")
  endif()
  if(NOT M_OUTPUT_DIRECTORY)
    set(M_OUTPUT_DIRECTORY ${TESSALY_MODULES_DIR})
  endif()
  add_library(${target} SHARED ${M_SOURCES})
  list(JOIN M_EXPORTS "; " symbols)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global: ${symbols};\n  local: *;\n};\n")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ${M_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
  if(M_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${M_LIBRARIES})
  endif()
endfunction()
