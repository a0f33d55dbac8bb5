if(VARKHOLD_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()

# vk_add_test(<name> <sources...> [LIBS <libs...>]): one GoogleTest program, registered as one test.
function(vk_add_test name)
  if(NOT VARKHOLD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE varkhold_core vk_test_support GTest::gtest GTest::gtest_main ${ARG_LIBS})
  vk_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "VARKHOLD_TEST_BIN_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# vk_use_linux_side(<test>): on Windows, the test may ask the Linux side of the machine
# (src/testing/linux_side.py, client in src/testing/linux_side.h) for what the Windows build
# lacks: TLS in front of its TlsTestServer, test certificates, minisign signatures. The service
# is started once per run as a ctest fixture and found through VARKHOLD_LINUX_SIDE. On Linux
# the tests do all of this themselves and this does nothing.
function(vk_use_linux_side test)
  if(NOT VARKHOLD_BUILD_TESTS OR NOT WIN32)
    return()
  endif()
  set(port_file ${CMAKE_BINARY_DIR}/linux-side.port)
  # Tests belong to their directory, so whether the fixture exists is kept for the whole tree:
  # one service per run, whichever directory's test asks first.
  get_property(registered GLOBAL PROPERTY VK_LINUX_SIDE_FIXTURE)
  if(NOT registered)
    set_property(GLOBAL PROPERTY VK_LINUX_SIDE_FIXTURE TRUE)
    # Debian's own Python (installed by scripts/bootstrap), not whichever one comes first.
    set(python /usr/bin/python3)
    set(service ${PROJECT_SOURCE_DIR}/src/testing/linux_side.py)
    add_test(NAME linux_side_start COMMAND ${python} ${service} start ${port_file})
    add_test(NAME linux_side_stop COMMAND ${python} ${service} stop ${port_file})
    set_tests_properties(linux_side_start PROPERTIES FIXTURES_SETUP linux_side)
    set_tests_properties(linux_side_stop PROPERTIES FIXTURES_CLEANUP linux_side)
  endif()
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED linux_side)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "VARKHOLD_LINUX_SIDE=${port_file}")
endfunction()

if(VARKHOLD_BUILD_TESTS)
  add_test(NAME include_layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
endif()
