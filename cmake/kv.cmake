include(GoogleTest)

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
# A GoogleTest unit-test program, registered with CTest as one test per case.
function(kv_add_gtest name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TESTBIN_DIR})
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
endfunction()
