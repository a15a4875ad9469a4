cmake_minimum_required (VERSION 3.22)

# What users install carries no debug information: no binary of the shipped bundle holds a
# .debug_* section. What the build keeps of it must still read a crash in a user's host: gdb,
# given the build's debug folder, finds the source line of an entry point in a copy of the
# plug-in's binary that lies elsewhere, as an installed one does.
#   BUNDLE     the shipped bundle folder
#   DEBUG_DIR  where the build keeps the bundle's debug information
#   WORK       a scratch folder
set (binaries "${BUNDLE}/Contents/x86_64-linux")
file (GLOB candidates LIST_DIRECTORIES false "${binaries}/*.so" "${binaries}/*.so.*")
set (faults)
foreach (binary IN LISTS candidates)
    execute_process (COMMAND readelf -S -W "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if (NOT rc EQUAL 0 OR NOT out MATCHES "\\.text")
        message (FATAL_ERROR "FAIL: readelf -S ${binary} read no sections: ${err}")
    endif()
    get_filename_component (name "${binary}" NAME)
    string (REGEX MATCHALL "\\.z?debug_[a-z_.]+" sections "${out}")
    if (sections)
        list (REMOVE_DUPLICATES sections)
        list (JOIN sections " " shown)
        list (APPEND faults "${name}: ${shown}")
    endif()
endforeach()

set (plugin "${binaries}/Zantic Drums.so")
if (NOT EXISTS "${plugin}")
    message (FATAL_ERROR "FAIL: no plug-in binary in ${binaries}")
endif()
if (faults)
    list (JOIN faults "\n  " shown)
    message (FATAL_ERROR "FAIL: the shipped bundle carries debug information:\n  ${shown}")
endif()

find_program (GDB gdb REQUIRED)
file (REMOVE_RECURSE "${WORK}")
file (MAKE_DIRECTORY "${WORK}")
file (COPY "${plugin}" DESTINATION "${WORK}")
get_filename_component (name "${plugin}" NAME)
execute_process (COMMAND "${GDB}" -q -batch -nx -iex "set debug-file-directory ${DEBUG_DIR}"
                         -ex "info line GetPluginFactory" "${WORK}/${name}"
                 OUTPUT_VARIABLE out ERROR_VARIABLE err)
file (REMOVE_RECURSE "${WORK}")
if (NOT out MATCHES "Line [0-9]+ of \"[^\"]+\\.(cpp|h)\"")
    message (FATAL_ERROR "FAIL: gdb found no source line for the plug-in's entry point with ${DEBUG_DIR}:\n${out}${err}")
endif()
list (LENGTH candidates count)
message ("PASS: the ${count} binaries of the shipped bundle carry no debug information; with ${DEBUG_DIR} gdb reads: ${out}")
