cmake_minimum_required (VERSION 3.22)

# Moves a linked binary's debug information out of it: what users install stays a tenth of the
# size, and a crash in a user's host can still be read against this build. The symbol table
# stays, so a backtrace names functions even without the debug file.
#   BINARY     stripped in place
#   DEBUG_DIR  gets <binary's name>.debug, and .build-id/<xx>/<rest>.debug by which gdb finds it
#              for any copy of the binary:  gdb -iex "set debug-file-directory <DEBUG_DIR>"
get_filename_component (name "${BINARY}" NAME)
set (debugFile "${DEBUG_DIR}/${name}.debug")
file (MAKE_DIRECTORY "${DEBUG_DIR}")

function (run)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if (NOT rc EQUAL 0)
        message (FATAL_ERROR "${ARGN}: ${err}")
    endif()
endfunction()

run (objcopy --only-keep-debug "${BINARY}" "${debugFile}")
run (objcopy --strip-debug "--add-gnu-debuglink=${debugFile}" "${BINARY}")

execute_process (COMMAND readelf -n "${BINARY}" OUTPUT_VARIABLE notes RESULT_VARIABLE rc)
if (NOT rc EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message (FATAL_ERROR "${BINARY} has no build id: gdb could not match a copy of it with ${debugFile}")
endif()
set (linked "${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
get_filename_component (linkedDir "${linked}" DIRECTORY)
file (MAKE_DIRECTORY "${linkedDir}")
file (CREATE_LINK "../../${name}.debug" "${linked}" SYMBOLIC)
