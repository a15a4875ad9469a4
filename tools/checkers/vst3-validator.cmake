# Runs Steinberg's validator on the bundle folder and checks its own result line: the report must
# reach the validator's standard output (a plug-in never takes over its host's streams).
if (NOT EXISTS "${VALIDATOR}")
    message (FATAL_ERROR "FAIL: the validator was not built")
endif()
get_filename_component (bundle "${BUNDLE}" REALPATH)
file (MAKE_DIRECTORY "${HOME}")
execute_process (COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "${VALIDATOR}" "${bundle}"
                 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message ("${out}${err}")
string (REGEX MATCH "Result: ([0-9]+) tests passed, ([0-9]+) tests failed" result "${out}")
if (NOT result)
    message (FATAL_ERROR "FAIL: no result line in the validator's own output (exit ${rc})")
endif()
if (NOT CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_1 EQUAL 0 OR NOT rc EQUAL 0)
    message (FATAL_ERROR "FAIL: ${result} (exit ${rc})")
endif()
message ("PASS: ${result}")
