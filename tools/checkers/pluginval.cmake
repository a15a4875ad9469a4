# Runs pluginval on the bundle under gdb, so that a crash names where it happened.
#   DEBUG_DIR  where the build keeps the shipped bundle's debug information
#   SEED       the random seed pluginval runs at (hex with 0x, or decimal), or "fresh": one picked
#              here and printed (ZANTIC_PLUGINVAL_SEED in the environment repeats a fresh run)
#   RANDOMISE  ON: the tests run in the order that seed shuffles them to
# pluginval names the seed it used on its "Random seed:" line; a run at any other seed than the
# one asked for fails, since a failure there could not be repeated.
# JUCE 8.0.8's VST3 hosting (which pluginval is built on) frees a plug-in instance's run loop while
# a callback for one of the plug-in's descriptors, already taken from the same poll, still waits
# to run; that callback then reads the freed loop's handler map (juce_VST3PluginFormat.cpp:477).
# Only a crash whose first frame outside the standard library is that line is run again: any
# other crash or failure fails the test.
if (NOT EXISTS "${PLUGINVAL}")
    message (FATAL_ERROR "FAIL: pluginval was not built")
endif()
find_program (GDB gdb REQUIRED)
get_filename_component (bundle "${BUNDLE}" REALPATH)
file (MAKE_DIRECTORY "${HOME}")

if (SEED STREQUAL "fresh")
    if (NOT "$ENV{ZANTIC_PLUGINVAL_SEED}" STREQUAL "")
        set (SEED "$ENV{ZANTIC_PLUGINVAL_SEED}")
        message ("NOTE: pluginval runs at the seed ZANTIC_PLUGINVAL_SEED names, ${SEED}")
    else()
        # Seed 0 would let pluginval pick its own; the first digit is never 0.
        string (RANDOM LENGTH 1 ALPHABET "123456789abcdef" lead)
        string (RANDOM LENGTH 6 ALPHABET "0123456789abcdef" rest)
        set (SEED "0x${lead}${rest}")
        message ("NOTE: pluginval runs at the fresh seed ${SEED}; ZANTIC_PLUGINVAL_SEED=${SEED} repeats this run")
    endif()
endif()
if (NOT SEED MATCHES "^(0x[0-9a-f]+|[0-9]+)$")
    message (FATAL_ERROR "FAIL: the seed '${SEED}' is neither 0x-prefixed lower-case hex nor decimal")
endif()
math (EXPR wantedSeed "${SEED}" OUTPUT_FORMAT HEXADECIMAL)
if (wantedSeed STREQUAL "0x0")
    message (FATAL_ERROR "FAIL: seed 0 asks pluginval to pick a seed of its own")
endif()
set (order --random-seed "${SEED}")
if (RANDOMISE)
    list (APPEND order --randomise)
endif()

# Every "Random seed:" line pluginval printed must name the seed asked for, and one must exist.
function (checkSeed out attempt)
    string (REGEX MATCHALL "Random seed: 0x[0-9a-fA-F]+" lines "${out}")
    if (NOT lines)
        message (FATAL_ERROR "FAIL: pluginval printed no \"Random seed:\" line (attempt ${attempt}), so its seed is unknown")
    endif()
    foreach (line IN LISTS lines)
        string (REGEX REPLACE "^Random seed: " "" printed "${line}")
        math (EXPR printedSeed "${printed}" OUTPUT_FORMAT HEXADECIMAL)
        if (NOT printedSeed STREQUAL wantedSeed)
            message (FATAL_ERROR "FAIL: pluginval ran at seed ${printed}, not at the ${SEED} asked for (attempt ${attempt})")
        endif()
    endforeach()
endfunction()

# True when the crash is JUCE's own: the first frame of gdb's backtrace that is not inside the
# standard library's containers is the run loop's descriptor callback at that one line.
function (isHostRunLoopCrash out result)
    set (${result} FALSE PARENT_SCOPE)
    string (REGEX MATCHALL "\n#[0-9]+ +[^\n]*" frames "\n${out}")
    foreach (frame IN LISTS frames)
        if (frame MATCHES "^\n#[0-9]+ +(0x[0-9a-f]+ in )?(std::|__gnu_cxx::)")
            continue()
        endif()
        if (frame MATCHES "juce::RunLoop::Impl::registerEventHandler[^\n]*lambda[^\n]* at [^\n]*/juce_VST3PluginFormat\\.cpp:477$")
            set (${result} TRUE PARENT_SCOPE)
        endif()
        return()
    endforeach()
endfunction()

foreach (attempt 1 2 3 4 5)
    execute_process (COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}"
                             "${GDB}" -q -batch -iex "set debug-file-directory /usr/lib/debug:${DEBUG_DIR}"
                             -ex "handle SIGUSR1 SIGUSR2 SIGPIPE nostop noprint" -ex run -ex "bt 12"
                             --args "${PLUGINVAL}" --strictness-level 10 --validate-in-process --timeout-ms 600000
                             ${order} --validate "${bundle}"
                     OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message ("${out}${err}")
    checkSeed ("${out}" ${attempt})
    # A check that failed before the host crashed still fails the test.
    if (out MATCHES "FAILED")
        message (FATAL_ERROR "FAIL: pluginval reported a failure at seed ${SEED} (attempt ${attempt})")
    endif()
    if (out MATCHES "received signal SIG")
        isHostRunLoopCrash ("${out}" hostFault)
        if (hostFault AND attempt LESS 5)
            message ("NOTE: pluginval's own host crashed in JUCE's VST3 run loop (juce_VST3PluginFormat.cpp:477, attempt ${attempt}); validating again at seed ${SEED}")
            continue()
        endif()
        message (FATAL_ERROR "FAIL: pluginval crashed at seed ${SEED} (attempt ${attempt})")
    endif()
    # gdb's own status says nothing of the program's: its exit line does.
    if (out MATCHES "exited normally\\]" AND out MATCHES "SUCCESS" AND NOT out MATCHES "FAILED")
        message ("PASS: pluginval at strictness 10, seed ${SEED}")
        return()
    endif()
    message (FATAL_ERROR "FAIL: pluginval reported a failure at seed ${SEED}")
endforeach()
