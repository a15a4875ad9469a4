# Runs one case of the ARA SDK's TestHost on the plug-in binary inside the bundle (on Linux the
# TestHost takes the .so itself) and checks from its own log that the case ran to its end.
# An assert or an API violation the TestHost detects aborts it, so any signal or non-zero exit fails.
if (NOT EXISTS "${TESTHOST}")
    message (FATAL_ERROR "FAIL: the ARA TestHost was not built")
endif()
get_filename_component (bundle "${BUNDLE}" REALPATH)
get_filename_component (name "${bundle}" NAME_WE)
set (binary "${bundle}/Contents/x86_64-linux/${name}.so")
if (NOT EXISTS "${binary}")
    message (FATAL_ERROR "FAIL: no plug-in binary at ${binary}")
endif()
set (files)
if (AUDIO)
    set (files -file "${AUDIO}")
endif()
file (MAKE_DIRECTORY "${HOME}")
set (env "HOME=${HOME}")
# Under the address sanitizer the leak check stays off for the TestHost alone: it keeps an extra
# reference to the plug-in's VST3 factory and unloads the bundle with fontconfig's caches, its own
# leaks, not ours.
if (SANITIZE MATCHES "address")
    list (APPEND env "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:detect_leaks=0")
endif()
execute_process (COMMAND ${CMAKE_COMMAND} -E env ${env} "${TESTHOST}" -vst3 "${binary}" -test ${CASE} ${files}
                 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message ("${out}${err}")
set (log "${out}${err}")
if (log MATCHES "ARA_ASSERT")
    message (FATAL_ERROR "FAIL: the TestHost asserted in ${CASE}")
endif()
if (NOT rc EQUAL 0)
    message (FATAL_ERROR "FAIL: the TestHost ended with ${rc} in ${CASE}")
endif()
if (NOT log MATCHES "Testing ARA plug-in '")
    message (FATAL_ERROR "FAIL: the TestHost found no ARA factory")
endif()
# A case name the TestHost does not know runs nothing and still ends well.
if (NOT log MATCHES "\\*\\*\\* testing [^\n]* \\*\\*\\*")
    message (FATAL_ERROR "FAIL: the TestHost ran no case named ${CASE}")
endif()
message ("PASS: ARA TestHost case ${CASE}")
