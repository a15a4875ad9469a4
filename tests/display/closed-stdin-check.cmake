cmake_minimum_required (VERSION 3.22)

# A test process started with its standard input closed (as some CI runners start it) still gets
# an X server of its own and runs its tests: otherwise every test of the suite would fail.
#   TEST     a test executable linked with the tests' main
#   FILTER   its tests to run
# Fd 3 closed as well: ctest hands its log on to the tests as fd 3, where a runner's test has nothing.
execute_process (COMMAND sh -c "exec \"\$0\" --gtest_filter=\"\$1\" <&- 3>&-" "${TEST}" "${FILTER}"
                 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)

if (NOT rc EQUAL 0)
    message (FATAL_ERROR "FAIL: with its standard input closed ${TEST} ended with '${rc}':\n${err}\n${out}")
endif()
if (NOT out MATCHES "\\[  PASSED  \\] [1-9]")
    message (FATAL_ERROR "FAIL: with its standard input closed ${TEST} ran none of ${FILTER}:\n${out}")
endif()
message ("${TEST} ran ${FILTER} with its standard input closed")
