cmake_minimum_required (VERSION 3.22)

# scripts/with-own-display runs its command on a server of the command's own, one that listens
# while the command runs, never on the display it was started with; and a failing command fails
# the test that runs it. Started with stdin closed, as some CI runners start it (and fd 3, which
# ctest hands on).
set (probe "test -S /tmp/.X11-unix/X\${DISPLAY#:} && echo \"\$DISPLAY\"; exit 7")
execute_process (COMMAND sh -c "exec \"\$0\" sh -c \"\$1\" <&- 3>&-" "${WRAPPER}" "${probe}"
                 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)

if (NOT rc EQUAL 7)
    message (FATAL_ERROR "FAIL: the command's exit status 7 came back as '${rc}': ${err}")
endif()
if (NOT out MATCHES "^:[0-9]+$")
    message (FATAL_ERROR "FAIL: no server listened while the command ran (it saw '${out}'): ${err}")
endif()
if ("${out}" STREQUAL "$ENV{DISPLAY}")
    message (FATAL_ERROR "FAIL: the command ran on the display it was started with, ${out}")
endif()
message ("the command ran on ${out}, a server of its own, and its exit status came back")
