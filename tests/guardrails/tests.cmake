# The self-tests of the guardrail scripts that scripts/test runs (no test program here).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME guardrails.depcheck
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/depcheck_test.py ${CMAKE_SOURCE_DIR}/scripts/depcheck
          ${CMAKE_CXX_COMPILER})
add_test(NAME guardrails.format
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/format_test.py ${CMAKE_SOURCE_DIR}/scripts/format
          ${CMAKE_SOURCE_DIR}/.clang-format)
set_tests_properties(guardrails.depcheck guardrails.format PROPERTIES TIMEOUT 60)
