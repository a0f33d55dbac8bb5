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

if(VARKHOLD_BUILD_TESTS)
  add_test(NAME include_layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
endif()
