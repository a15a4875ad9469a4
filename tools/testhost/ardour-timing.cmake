# Runs a user's road in Ardour's own window (its dummy interface, on the test's X display): a new
# session, a drum take imported as a track, the test build of the bundle inserted on it, a capture,
# the transport played from zero with the space bar, the notes saved; then the plug-in's window
# opened from the mixer strip, a click into its notes, and keys there: Ctrl+Z leaves Ardour's session
# alone, Space starts and stops Ardour's transport. Then checks that the captured
# audio lines up with Ardour's timeline to the sample and that the saved notes, placed at the
# session's start as Ardour imports them, fall on the take's onsets. On the same new instance the
# plug-in's window, opened from Ardour's mixer strip, gets the keys' road (ArdourEditorKeys.h).
# Ardour's window, not its headless Lua session: only the window works out the session's latency
# compensation, and with it the pre-roll that it plays through the plug-in before song zero.
# In: BUNDLE (the test build), TOOL (zantic_ardour_timing), WORK (a scratch folder).
set (ardour /usr/bin/ardour)
set (scanner /usr/lib/ardour7/ardour-vst3-scanner)
foreach (program ${ardour} ${scanner})
    if (NOT EXISTS ${program})
        message (FATAL_ERROR "FAIL: ${program} is missing (install the 'ardour' package)")
    endif()
endforeach()
get_filename_component (bundle "${BUNDLE}" REALPATH)
get_filename_component (here "${CMAKE_CURRENT_LIST_DIR}" REALPATH)
set (home "${WORK}/home")
set (config "${home}/.config/ardour7")
file (REMOVE_RECURSE "${WORK}")
file (MAKE_DIRECTORY "${config}/scripts" "${home}/.vst3" "${WORK}/control")
file (COPY "${here}/ardour/zantic_timing_session.lua" DESTINATION "${config}/scripts")
# A user who has been here before (no first-run wizard) and whose engine dialog offers Ardour's
# dummy interface at 48 kHz, 1,024 samples a block, its latencies 0.
file (TOUCH "${config}/.a7")
file (WRITE "${config}/config" [[<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config><Option name="hide-dummy-backend" value="0"/></Config>
  <Extra><AudioMIDISetup><EngineStates>
    <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000"
           buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1"
           use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1"><MIDIDevices/></State>
  </EngineStates></AudioMIDISetup></Extra>
</Ardour>
]])
file (CREATE_LINK "${bundle}" "${home}/.vst3/Zantic Drums.vst3" SYMBOLIC)

function (run what)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
    message ("${out}${err}")
    if (NOT rc EQUAL 0 OR out MATCHES "FAIL:")
        message (FATAL_ERROR "FAIL: ${what} (exit ${rc})")
    endif()
endfunction()

# Ardour finds the plug-in through its scanner's cache, as after a scan in its preferences. It
# takes the cache only when written in a later second than the bundle: a bundle built just now
# would otherwise be unknown.
file (GLOB binaries "${bundle}/Contents/x86_64-linux/*.so")
foreach (path "${bundle}" ${binaries})
    file (TIMESTAMP "${path}" built "%s")
    string (TIMESTAMP now "%s")
    if (NOT now GREATER built)
        execute_process (COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
    endif()
endforeach()
run ("Ardour's scanner" ${CMAKE_COMMAND} -E env "HOME=${home}" "LD_LIBRARY_PATH=/usr/lib/ardour7" ${scanner} -f "${home}/.vst3/Zantic Drums.vst3")
# A take of seven seconds, played from the song's start over four.
run ("the road in Ardour's window" ${CMAKE_COMMAND} -E env "HOME=${home}" "ZANTIC_TEST_CONTROL=${WORK}/control"
     ${TOOL} drive "${WORK}/control" "${WORK}/session/timing" 7 4 "${WORK}/facts.txt" "${WORK}/notes.mid")
run ("checking the capture and the notes" ${TOOL} check "${WORK}/facts.txt")
