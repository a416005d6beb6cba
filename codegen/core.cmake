# The code generator's core and the program kvemit, over the post-pass
# library of post/.
set(kv_codegen_core_sources
  ${CMAKE_CURRENT_LIST_DIR}/acc_loads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arith16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug_directives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dumps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/float_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assign16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/brcr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/long_assign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/long_compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/long_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operator_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regvars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rewrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/static_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/structs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/switch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xlate.cpp)

add_library(kv_codegen_core STATIC ${kv_codegen_core_sources})
target_include_directories(kv_codegen_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kv_codegen_core PUBLIC kv_codegen_post kv_common kv_icode)

kv_add_program(kvemit ${CMAKE_CURRENT_LIST_DIR}/main.cpp LIBS kv_codegen_core)

kv_add_gtest(codegen_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/core_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_fuzz_test ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_xlate_test ${CMAKE_CURRENT_LIST_DIR}/tests/xlate_tables_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/rewrite_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/xlate_test.cpp
  LIBS kv_codegen_core)
kv_add_gtest(codegen_data_test ${CMAKE_CURRENT_LIST_DIR}/tests/data_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_data_input_test ${CMAKE_CURRENT_LIST_DIR}/tests/data_input_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_expr_test ${CMAKE_CURRENT_LIST_DIR}/tests/expr_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_switch_test ${CMAKE_CURRENT_LIST_DIR}/tests/switch_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_float_test ${CMAKE_CURRENT_LIST_DIR}/tests/float_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_struct_test ${CMAKE_CURRENT_LIST_DIR}/tests/struct_test.cpp LIBS kv_codegen_core)
kv_add_gtest(codegen_long_test ${CMAKE_CURRENT_LIST_DIR}/tests/long_compare_test.cpp LIBS kv_codegen_core)
kv_add_test_program(icode-regvar ${CMAKE_CURRENT_LIST_DIR}/tests/icode_regvar.cpp LIBS kv_icode)
