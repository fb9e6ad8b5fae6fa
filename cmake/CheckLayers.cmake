# Fails when a folder's sources include what its layer may not see. Run by
# ctest as: cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayers.cmake
#
# Each rule: a folder (relative to the repository; files of a deeper rule's
# folder excluded), a pattern of the project headers its files may include,
# and whether Qt or FFmpeg headers are allowed. Includes of other project
# folders, Qt headers (<Q...>) and FFmpeg headers (<libav...>, <libsw...>)
# outside what a rule allows are errors. A new folder with other rights gets
# its own row.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(project_folders platform atoms presentation plugin_framework validators adapters studio)

# folder ! allowed project headers (a regular expression) ! Qt ! FFmpeg
set(rules
  "platform!^platform/!no!no"
  "atoms!^(platform|atoms)/!no!no"
  "presentation!^(platform|atoms|presentation)/!no!no"
  "plugin_framework!^(platform|atoms|plugin_framework|adapters/common)/!no!no"
  "plugin_framework/gui!^(platform|atoms|plugin_framework)/!yes!no"
  "validators!^(platform|atoms|plugin_framework|validators|adapters/common)/!no!no"
  "adapters!^(platform|adapters)/!no!yes"
  "studio/file_tools!^(platform|atoms|studio/file_tools)/!no!no"
  "studio/validation!^(platform|atoms|plugin_framework|studio/validation)/!no!no"
  "studio!^((platform|atoms|presentation|plugin_framework|studio/file_tools)/|studio/[^/]+$)!no!no"
  "studio/gui!^(platform|atoms|presentation|plugin_framework|studio)/!yes!no"
)

set(rule_folders "")
foreach(rule ${rules})
  string(REPLACE "!" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(APPEND rule_folders ${folder})
endforeach()

set(errors 0)
foreach(rule ${rules})
  string(REPLACE "!" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(GET fields 1 allowed)
  list(GET fields 2 qt)
  list(GET fields 3 ffmpeg)

  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c)
  foreach(file ${files})
    # A file belongs to the deepest rule whose folder holds it.
    set(owner "")
    foreach(other ${rule_folders})
      string(LENGTH "${other}" length)
      string(LENGTH "${owner}" owner_length)
      if(file MATCHES "^${other}/" AND length GREATER owner_length)
        set(owner ${other})
      endif()
    endforeach()
    if(NOT owner STREQUAL folder)
      continue()
    endif()

    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      string(REGEX MATCH "^[a-z_]+/" top "${header}")
      string(REPLACE "/" "" top "${top}")
      set(bad "")
      if(header MATCHES "^Q[A-Za-z]")
        if(NOT qt STREQUAL "yes")
          set(bad "a Qt header")
        endif()
      elseif(header MATCHES "^lib(av|sw)[a-z]*/")
        if(NOT ffmpeg STREQUAL "yes")
          set(bad "an FFmpeg header")
        endif()
      elseif(top AND top IN_LIST project_folders AND NOT header MATCHES "${allowed}")
        set(bad "a header of a layer it may not use")
      endif()
      if(bad)
        message(SEND_ERROR "${file} includes ${bad}: ${header}")
        math(EXPR errors "${errors} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors GREATER 0)
  message(FATAL_ERROR "${errors} include(s) break the layers")
endif()
message(STATUS "The layers hold")
