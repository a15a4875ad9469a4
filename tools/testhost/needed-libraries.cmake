cmake_minimum_required (VERSION 3.22)

# Users copy a bundle from one Linux machine to another. Every library the shipped bundle's
# binaries name in their NEEDED entries must be one a desktop Linux has, or travel in the bundle
# beside them where the binary's run path ($ORIGIN) finds it; anything else makes every host
# fail to load the plug-in on a machine without it.
#   BUNDLE   the shipped bundle folder
# The desktop's libraries: glibc's parts, the C++ runtime, and what JUCE's GUI and audio modules
# link (X11, fontconfig and freetype, ALSA); JUCE loads the rest of X11 and JACK with dlopen.
set (desktopLibraries
    "libc\\.so\\.6" "libm\\.so\\.6" "libdl\\.so\\.2" "libpthread\\.so\\.0" "librt\\.so\\.1" "ld-linux-x86-64\\.so\\.2"
    "libstdc\\+\\+\\.so\\.6" "libgcc_s\\.so\\.1"
    "libX11\\.so\\.6" "libXext\\.so\\.6" "libXrandr\\.so\\.2" "libXinerama\\.so\\.1" "libXcursor\\.so\\.1"
    "libXcomposite\\.so\\.1" "libXrender\\.so\\.1" "libxcb\\.so\\.1"
    "libfontconfig\\.so\\.1" "libfreetype\\.so\\.6"
    "libasound\\.so\\.2")
list (JOIN desktopLibraries "|" desktopPattern)

set (binaries "${BUNDLE}/Contents/x86_64-linux")
file (GLOB candidates LIST_DIRECTORIES false "${binaries}/*.so" "${binaries}/*.so.*")
set (checked 0)
set (faults)
foreach (binary IN LISTS candidates)
    execute_process (COMMAND readelf -d "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if (NOT rc EQUAL 0)
        message (FATAL_ERROR "FAIL: readelf -d ${binary}: ${err}")
    endif()
    get_filename_component (name "${binary}" NAME)
    string (REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" neededLines "${out}")
    string (REGEX MATCH "\\((RUNPATH|RPATH)\\)[^\n]*\\[([^]\n]*)\\]" runPathLine "${out}")
    set (runPath "${CMAKE_MATCH_2}")
    if (NOT neededLines)
        message (FATAL_ERROR "FAIL: readelf found no NEEDED entry in ${name}: not a binary this check can read")
    endif()
    set (needed)
    foreach (line IN LISTS neededLines)
        string (REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" library "${line}")
        list (APPEND needed "${library}")
        if (library MATCHES "^(${desktopPattern})$")
            continue()
        endif()
        # Carried in the bundle: found only through a run path of the binary's own folder.
        if (EXISTS "${binaries}/${library}")
            if (runPath MATCHES "(^|:)\\$ORIGIN/?(:|$)")
                continue()
            endif()
            list (APPEND faults "${name} needs ${library}, which the bundle carries but its run path ('${runPath}') does not reach")
            continue()
        endif()
        list (APPEND faults "${name} needs ${library}, which a desktop Linux need not have and the bundle does not carry")
    endforeach()
    message ("${name}: NEEDED ${needed}")
    math (EXPR checked "${checked} + 1")
endforeach()

if (NOT EXISTS "${binaries}/Zantic Drums.so")
    message (FATAL_ERROR "FAIL: no plug-in binary in ${binaries}")
endif()
if (faults)
    list (JOIN faults "\n  " shown)
    message (FATAL_ERROR "FAIL: the shipped bundle needs libraries a user's machine may lack:\n  ${shown}")
endif()
message ("PASS: the ${checked} binaries of the shipped bundle need only a desktop Linux's libraries")
