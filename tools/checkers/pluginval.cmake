# Runs pluginval on the bundle under gdb, so that a crash names where it happened.
# JUCE 8.0.8's VST3 hosting (which pluginval is built on) frees a plug-in instance's run loop while
# a callback for one of the plug-in's descriptors, already taken from the same poll, still waits
# to run; that callback then reads the freed loop. The crash is inside the host, in
# juce::RunLoop::Impl, and only that one is run again: any other crash or failure fails the test.
if (NOT EXISTS "${PLUGINVAL}")
    message (FATAL_ERROR "FAIL: pluginval was not built")
endif()
find_program (GDB gdb REQUIRED)
get_filename_component (bundle "${BUNDLE}" REALPATH)
file (MAKE_DIRECTORY "${HOME}")
separate_arguments (order UNIX_COMMAND "${ORDER}")

foreach (attempt 1 2 3 4 5)
    execute_process (COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}"
                             "${GDB}" -q -batch
                             -ex "handle SIGUSR1 SIGUSR2 SIGPIPE nostop noprint" -ex run -ex "bt 12"
                             --args "${PLUGINVAL}" --strictness-level 10 --validate-in-process --timeout-ms 600000
                             ${order} --validate "${bundle}"
                     OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message ("${out}${err}")
    # A check that failed before the host crashed still fails the test.
    if (out MATCHES "FAILED")
        message (FATAL_ERROR "FAIL: pluginval reported a failure (attempt ${attempt})")
    endif()
    if (out MATCHES "received signal SIG")
        string (REGEX MATCH "#[0-9]+ +[^\n]*juce::RunLoop::Impl::registerEventHandler[^\n]*juce_VST3PluginFormat.cpp" hostFault "${out}")
        if (hostFault AND attempt LESS 5)
            message ("NOTE: pluginval's own host crashed in JUCE's VST3 run loop (attempt ${attempt}); validating again")
            continue()
        endif()
        message (FATAL_ERROR "FAIL: pluginval crashed (attempt ${attempt})")
    endif()
    # gdb's own status says nothing of the program's: its exit line does.
    if (out MATCHES "exited normally\\]" AND out MATCHES "SUCCESS" AND NOT out MATCHES "FAILED")
        message ("PASS: pluginval at strictness 10")
        return()
    endif()
    message (FATAL_ERROR "FAIL: pluginval reported a failure")
endforeach()
