cmake_minimum_required (VERSION 3.22)

# The shipped bundle's dynamic symbol table must hold the VST3 entry points alone: no test hook,
# nothing of the framework or of ours. The test build must hold its hooks besides them, or the
# test host could not reach the capture.
set (entryPoints GetPluginFactory ModuleEntry ModuleExit)

function (definedDynamicSymbols binary result)
    execute_process (COMMAND nm -D --defined-only --format=posix "${binary}"
                     RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if (NOT rc EQUAL 0)
        message (FATAL_ERROR "FAIL: nm -D ${binary}: ${err}")
    endif()
    string (REPLACE "\n" ";" lines "${out}")
    set (names)
    foreach (line IN LISTS lines)
        if (line MATCHES "^([^ ]+) ")
            list (APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set (${result} "${names}" PARENT_SCOPE)
endfunction()

definedDynamicSymbols ("${SHIPPED}" shipped)
set (extra ${shipped})
list (REMOVE_ITEM extra ${entryPoints})
list (LENGTH extra extraCount)
if (extraCount GREATER 0)
    list (SUBLIST extra 0 20 shown)
    message (FATAL_ERROR "FAIL: the shipped bundle exports ${extraCount} symbols besides the VST3 entry points: ${shown}")
endif()
foreach (name IN LISTS entryPoints)
    if (NOT name IN_LIST shipped)
        message (FATAL_ERROR "FAIL: the shipped bundle lacks ${name}")
    endif()
endforeach()

definedDynamicSymbols ("${TEST_BUILD}" testBuild)
foreach (name IN ITEMS zantic_test_hook_start_capture zantic_test_hook_stop_capture zantic_test_hook_is_analysing ${entryPoints})
    if (NOT name IN_LIST testBuild)
        message (FATAL_ERROR "FAIL: the test build of the bundle lacks ${name}")
    endif()
endforeach()

message ("PASS: the shipped bundle exports ${shipped} alone; the test build adds its hooks")
