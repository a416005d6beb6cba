# Whole programs of the test corpus through kvparse, kvemit and kvasm, one
# row per group of sources for the three versions (each unit parsed once and
# emitted and assembled for 45, 4xx and 70) and one more for 4xx through
# kvrefine -O2 (codegen/tests/corpus.sh; the units the code generator still
# reports on purpose are in corpus-known.txt).
find_program(KV_CORPUS_BASH bash REQUIRED)
foreach(group parse c89 e2e-c e2e-host programs)
  set(test "corpus:${group}:45-4xx-70")
  add_test(NAME ${test}
           COMMAND ${KV_CORPUS_BASH} ${CMAKE_CURRENT_LIST_DIR}/corpus.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${group} 45,4xx,70)
  set_tests_properties(${test} PROPERTIES TIMEOUT 1800)
  # Once more for 4xx through the optimizer, as the compiler shell runs it.
  set(test "corpus:${group}:4xx-o2")
  add_test(NAME ${test}
           COMMAND ${KV_CORPUS_BASH} ${CMAKE_CURRENT_LIST_DIR}/corpus.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${group} 4xx 2)
  set_tests_properties(${test} PROPERTIES TIMEOUT 600)
endforeach()
