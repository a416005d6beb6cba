# Helpers shared by every folder's CMakeLists.

function(_kv_add_executable name outdir)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kv_common ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${outdir})
endfunction()

# kv_add_program(NAME SOURCES... [LIBS lib...])
# A console program of the toolchain: built into bin/, linked with common.
function(kv_add_program name)
  _kv_add_executable(${name} ${KV_BIN_DIR} ${ARGN})
endfunction()

# kv_add_test_program(NAME SOURCES... [LIBS lib...])
# A helper program that only the tests run: built into testbin/.
function(kv_add_test_program name)
  _kv_add_executable(${name} ${KV_TESTBIN_DIR} ${ARGN})
endfunction()

# kv_add_gtest(NAME SOURCES... [LIBS lib...])
# A GoogleTest unit-test program, registered with CTest as one test that
# runs all its cases in one process (a failing case is named in its output).
function(kv_add_gtest name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  # The framework's header is compiled once for every unit-test program.
  if(NOT TARGET kv_gtest_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/kv_gtest_pch.cpp "// Holds the precompiled unit-test header.\n")
    add_library(kv_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/kv_gtest_pch.cpp)
    target_link_libraries(kv_gtest_pch PRIVATE GTest::gtest)
    target_precompile_headers(kv_gtest_pch PRIVATE <gtest/gtest.h>)
  endif()
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM kv_gtest_pch)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TESTBIN_DIR})
  add_test(NAME ${name} COMMAND ${name})
endfunction()
