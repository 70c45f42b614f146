# The layers and the direction of their arrows: each folder may include and link only the
# folders listed after it (and itself). The README's map shows the same table.
set(VOKZE_LAYERS
    "platform:platform/posix,platform/sdl_audio,platform/sdl_window,platform/win32"
    "platform/win32"
    "platform/posix"
    "platform/sdl_audio:platform/posix"
    "platform/sdl_window:platform/posix"
    "song:platform"
    "mixer:song,platform"
    "sequencer:song,platform"
    "player:mixer,sequencer,song,platform"
    "shell:player,platform"
    "tools/xmwriter"
    "tools/trace:song,platform"
    "tools/vokze-xm:tools/vokze-xm,tools/trace,player,mixer,sequencer,song,platform"
    "tools/compose:tools/xmwriter,player,song,platform"
    "tools/pack:tools/pack,shell")

# Headers of the stand-ins that only tests and tools may include: the engine and the shell
# are written against the Win32 calls alone.
set(VOKZE_STAND_IN_ONLY "platform/stand_ins.h")
set(VOKZE_WIN32_ONLY_LAYERS song mixer sequencer player shell)

# vokze_layer_link_check(TARGET): a program that links every object of the static library
# TARGET, with only what TARGET itself links. A reference to a layer above it has nothing to
# resolve it there, so the build fails instead of the final programs quietly pulling it in.
function(vokze_layer_link_check target)
    add_executable(${target}_links ${PROJECT_SOURCE_DIR}/cmake/layer_check_main.cpp)
    target_link_libraries(${target}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_policy(SET CMP0057 NEW)  # IN_LIST
    # cmake -DROOT=<source dir> -P Layers.cmake: every #include "dir/..." of every layer must
    # name the layer itself or one below it.
    set(failures 0)
    foreach(entry IN LISTS VOKZE_LAYERS)
        string(REPLACE ":" ";" parts "${entry}")
        list(GET parts 0 layer)
        set(allowed ${layer})
        list(LENGTH parts n)
        if(n GREATER 1)
            list(GET parts 1 below)
            string(REPLACE "," ";" below "${below}")
            list(APPEND allowed ${below})
        endif()
        list(FIND VOKZE_WIN32_ONLY_LAYERS "${layer}" engine)
        file(GLOB files "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.h")
        foreach(file IN LISTS files)
            file(STRINGS "${file}" includes REGEX "^#include \"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"(.*)/[^/]*\".*$" "\\1" dir "${line}")
                if(dir STREQUAL line)
                    continue()  # no folder: a file of the same folder
                endif()
                string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" header "${line}")
                if(NOT engine EQUAL -1 AND header IN_LIST VOKZE_STAND_IN_ONLY)
                    file(RELATIVE_PATH name "${ROOT}" "${file}")
                    message(SEND_ERROR "${name}: ${line}: only tests and tools use the stand-ins' extras")
                    math(EXPR failures "${failures} + 1")
                endif()
                list(FIND allowed "${dir}" at)
                if(at EQUAL -1)
                    file(RELATIVE_PATH name "${ROOT}" "${file}")
                    message(SEND_ERROR "${name}: ${line} points up or sideways from ${layer}")
                    math(EXPR failures "${failures} + 1")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(failures EQUAL 0)
        message(STATUS "every include points down")
    endif()
endif()
