# Run as a test (cmake -DSOURCE_DIR=… -P CheckLayers.cmake): the lower folders may include only
# themselves and the folders below them, so the shared vocabulary and the platform layer never
# come to depend on the commands built on top of them. Test files may also use src/testing.
cmake_minimum_required(VERSION 3.25)

set(layers
  "base:base"
  "platform:base platform"
  "net:base platform net"
  "activity_gate:base platform activity_gate"
  "download_control:base platform download_control")

set(violations "")
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE " " ";" allowed "${allowed}")
  file(GLOB sources "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    set(may_use ${allowed})
    if(source MATCHES "_test\\.cpp$")
      list(APPEND may_use testing)
    endif()
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
      if(NOT used IN_LIST may_use)
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE shown)
        list(APPEND violations "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that reach up a layer:\n  ${text}")
endif()
