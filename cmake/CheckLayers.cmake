# Run as a test (cmake -DSOURCE_DIR=… -P CheckLayers.cmake): every room of src/ may include only
# itself and the rooms its row names, all of them further down the table, so no include climbs
# and no two rooms lean on each other. A new room fails here until it has a row. Test files
# (and the helpers only test programs build) may also use src/testing.
cmake_minimum_required(VERSION 3.25)

# From the bottom up: room, then the rooms below it that it may use.
set(layers
  "base:"
  "platform:base"
  "net:base platform"
  "config:base"
  "zip:base platform"
  "seasons:base platform"
  "activity_gate:base platform"
  "download_control:base platform"
  "game_startup:base platform activity_gate"
  "commands:base platform net config"
  "launcher_updater:base platform net config activity_gate"
  "app_state:base platform activity_gate download_control launcher_updater"
  "launcher_update_commands:base platform net config commands activity_gate launcher_updater app_state"
  "game_updater:base platform net config seasons download_control activity_gate commands app_state"
  "library:base platform net config zip seasons activity_gate download_control game_startup commands app_state game_updater"
  "publish:base platform net config zip seasons commands launcher_updater game_updater library"
  "host:base platform net config zip seasons activity_gate download_control game_startup commands launcher_updater app_state launcher_update_commands game_updater library"
  "testing:base platform net config zip seasons activity_gate download_control game_startup commands launcher_updater app_state launcher_update_commands game_updater library publish host")

# Sources that only test programs build, besides the *_test.cpp files.
set(test_helpers "launcher_updater/minisign_tool.h" "launcher_updater/minisign_tool.cpp"
  "launcher_updater/minisign_tool_posix.cpp" "launcher_updater/minisign_tool_win32.cpp")

set(violations "")
set(rooms_below "")
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(allowed "")
  if(count GREATER 1)
    list(GET parts 1 allowed)
    string(REPLACE " " ";" allowed "${allowed}")
  endif()
  foreach(room IN LISTS allowed)
    if(NOT room IN_LIST rooms_below)
      list(APPEND violations "row ${folder}: ${room} is not a room further down the table")
    endif()
  endforeach()
  list(APPEND rooms_below "${folder}")
  file(GLOB_RECURSE sources "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${SOURCE_DIR}/src" OUTPUT_VARIABLE shown)
    set(may_use ${folder} ${allowed})
    if(source MATCHES "_test\\.cpp$" OR shown IN_LIST test_helpers)
      list(APPEND may_use testing)
    endif()
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
      if(NOT used IN_LIST may_use)
        list(APPEND violations "src/${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every folder of src/ is a room with a row.
file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}")
    cmake_path(GET entry FILENAME room)
    if(NOT room IN_LIST rooms_below)
      list(APPEND violations "src/${room}/ has no row in the table of rooms")
    endif()
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that reach up a layer:\n  ${text}")
endif()
