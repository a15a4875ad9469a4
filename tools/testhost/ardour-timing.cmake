# Plays a drum take in Ardour (headless, dummy backend) through the test build of the bundle while
# it captures, and checks that the captured audio lines up with Ardour's timeline to the sample
# and that the exported notes fall on the take's onsets. A capture off the song prints the blocks
# Ardour gave the plug-in; the check skips ("SKIP: Ardour lost sync") only when they put the fault
# on Ardour.
# In: BUNDLE (the test build), TOOL (zantic_ardour_timing), WORK (a scratch folder), BLOCK (block size).
set (lua /usr/bin/ardour7-lua)
set (scanner /usr/lib/ardour7/ardour-vst3-scanner)
foreach (program ${lua} ${scanner})
    if (NOT EXISTS ${program})
        message (FATAL_ERROR "FAIL: ${program} is missing (install the 'ardour' package)")
    endif()
endforeach()
get_filename_component (bundle "${BUNDLE}" REALPATH)
get_filename_component (here "${CMAKE_CURRENT_LIST_DIR}" REALPATH)
set (home "${WORK}/home")
file (REMOVE_RECURSE "${WORK}")
file (MAKE_DIRECTORY "${home}/.config/ardour7/scripts" "${home}/.vst3" "${WORK}/control")
file (COPY "${here}/ardour/latency.lua" DESTINATION "${home}/.config/ardour7/scripts")
# Ardour offers its dummy backend only when asked.
file (WRITE "${home}/.config/ardour7/config" [[<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
]])
file (CREATE_LINK "${bundle}" "${home}/.vst3/Zantic Drums.vst3" SYMBOLIC)
set (env ${CMAKE_COMMAND} -E env "HOME=${home}" "ZANTIC_TEST_CONTROL=${WORK}/control")

function (run what)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 90)
    # Ardour's own chatter about missing LV2 bundles and buffers is noise here.
    string (REGEX REPLACE "[^\n]*(lilv_|manifest.ttl|new MIDI buffer)[^\n]*\n" "" err "${err}")
    message ("${out}${err}")
    if (rc EQUAL 77 AND out MATCHES "SKIP: " AND NOT out MATCHES "FAIL:")
        return()
    endif()
    if (NOT rc EQUAL 0 OR out MATCHES "FAIL:")
        message (FATAL_ERROR "FAIL: ${what} (exit ${rc})")
    endif()
endfunction()

# Ardour finds the plug-in through its scanner's cache, as after a scan in its preferences.
run ("Ardour's scanner" ${CMAKE_COMMAND} -E env "HOME=${home}" "LD_LIBRARY_PATH=/usr/lib/ardour7" ${scanner} -f "${home}/.vst3/Zantic Drums.vst3")
run ("recording the session's region" ${env} ${lua} "${here}/ardour/record.lua" "${WORK}/session" 7 "${WORK}/recorded.txt")
file (STRINGS "${WORK}/recorded.txt" recorded REGEX "^recorded=")
list (TRANSFORM recorded REPLACE "^recorded=" "")
if (NOT recorded)
    message (FATAL_ERROR "FAIL: Ardour recorded no region")
endif()
run ("writing the take" ${TOOL} source ${recorded})
# From the song's start, over four seconds of the take, with an interface's latency on the master
# bus (the 1,776 samples Ardour's GUI pre-rolls with its dummy backend): Ardour plays the
# pre-roll before zero, where the plug-in sees the time raised to zero and a rounded beat position.
run ("playing through the plug-in" ${env} ${lua} "${here}/ardour/play.lua" "${WORK}/session" "${WORK}/control" "${WORK}/facts.txt"
     0 4 ${BLOCK} "${WORK}/notes.mid" master 1776)
run ("checking the capture and the notes" ${TOOL} check "${WORK}/facts.txt")
