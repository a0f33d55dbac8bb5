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

# vk_use_tls_front(<test>): the test's TlsTestServer works on Windows too. There the server
# speaks plain HTTP and src/testing/tls_front.py, started once for the run as a fixture, puts
# TLS in front of it from the Linux side; the test finds the front through VARKHOLD_TLS_FRONT.
# On Linux the server does its own TLS and this does nothing.
function(vk_use_tls_front test)
  if(NOT VARKHOLD_BUILD_TESTS OR NOT WIN32)
    return()
  endif()
  set(port_file ${CMAKE_BINARY_DIR}/tls-front.port)
  if(NOT TEST tls_front_start)
    # Debian's own Python (installed by scripts/bootstrap), not whichever one comes first.
    set(python /usr/bin/python3)
    set(front ${PROJECT_SOURCE_DIR}/src/testing/tls_front.py)
    add_test(NAME tls_front_start COMMAND ${python} ${front} start ${port_file})
    add_test(NAME tls_front_stop COMMAND ${python} ${front} stop ${port_file})
    set_tests_properties(tls_front_start PROPERTIES FIXTURES_SETUP tls_front)
    set_tests_properties(tls_front_stop PROPERTIES FIXTURES_CLEANUP tls_front)
  endif()
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED tls_front)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "VARKHOLD_TLS_FRONT=${port_file}")
endfunction()

if(VARKHOLD_BUILD_TESTS)
  add_test(NAME include_layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
endif()
