# The layers and the direction of their arrows: each folder may include and link only the
# folders listed after it (and itself). The README's map shows the same table.
set(VOKZE_LAYERS
    "platform:platform/posix,platform/sdl_audio,platform/sdl_window,platform/wasm,platform/win32"
    "platform/wasm:platform/posix"
    "platform/win32"
    "platform/posix"
    "platform/sdl_audio:platform/posix"
    "platform/sdl_window:platform/posix"
    "song:platform"
    "mixer:song,platform"
    "sequencer:song,platform"
    "player:mixer,sequencer,song,platform"
    "library:player"
    "shell:player,platform"
    "tools/xmwriter"
    "tools/trace:song,platform"
    "tools/vokze-xm:tools/vokze-xm,tools/trace,player,mixer,sequencer,song,platform"
    "tools/compose:tools/xmwriter,player,song,platform"
    "tools/pack:tools/pack,shell")

# Headers of the stand-ins that only tests and tools may include: the engine and the shell
# are written against the Win32 calls alone.
set(VOKZE_STAND_IN_ONLY "platform/stand_ins.h")
set(VOKZE_WIN32_ONLY_LAYERS song mixer sequencer player library shell)

# The faces of the engine's layers: the only headers of a layer that a file of another folder
# may include. Every other header of the layer is for its own files, tests and benchmarks.
set(VOKZE_FACES
    "song:song/song.h"
    "mixer:mixer/mixer.h"
    "sequencer:sequencer/sequencer.h"
    "player:player/player.h,player/session.h")

# vokze_layer_link_check(TARGET): a program that links every object of the static library
# TARGET, with only what TARGET itself links. A reference to a layer above it has nothing to
# resolve it there, so the build fails instead of the final programs quietly pulling it in.
function(vokze_layer_link_check target)
    add_executable(${target}_links ${PROJECT_SOURCE_DIR}/cmake/layer_check_main.cpp)
    target_link_libraries(${target}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_policy(VERSION 3.25)  # IN_LIST, while(TRUE)
endif()
if(CMAKE_SCRIPT_MODE_FILE AND CHECK STREQUAL "circles")
    # cmake -DROOT=<source dir> -DCHECK=circles -P Layers.cmake: inside each folder of the
    # table no chain of includes leads from a file back to itself. A source and its header
    # (name.cpp, name.h) count as one file.
    set(circles 0)
    foreach(entry IN LISTS VOKZE_LAYERS)
        string(REGEX REPLACE ":.*$" "" layer "${entry}")
        file(GLOB files "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.h")
        set(units)
        foreach(file IN LISTS files)
            get_filename_component(unit "${file}" NAME_WE)
            list(APPEND units ${unit})
            file(STRINGS "${file}" includes REGEX "^#include \"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" header "${line}")
                get_filename_component(dir "${header}" DIRECTORY)
                get_filename_component(target "${header}" NAME_WE)
                if((dir STREQUAL layer OR dir STREQUAL "") AND NOT target STREQUAL unit)
                    list(APPEND edges_${unit} ${target})
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES units)
        # What each file leads to through its includes.
        foreach(unit IN LISTS units)
            set(reach_${unit})
            set(queue ${edges_${unit}})
            while(queue)
                list(POP_FRONT queue next)
                if(NOT next IN_LIST reach_${unit})
                    list(APPEND reach_${unit} ${next})
                    list(APPEND queue ${edges_${next}})
                endif()
            endwhile()
        endforeach()
        # Files that lead to each other are tied in a circle: each such group is told once,
        # with one circle through it (includes followed within the group until one comes back).
        set(placed)
        foreach(unit IN LISTS units)
            if(unit IN_LIST placed OR NOT unit IN_LIST reach_${unit})
                continue()
            endif()
            set(group)
            foreach(other IN LISTS units)
                if(other IN_LIST reach_${unit} AND unit IN_LIST reach_${other})
                    list(APPEND group ${other})
                endif()
            endforeach()
            list(APPEND placed ${group})
            set(path ${unit})
            set(at ${unit})
            while(TRUE)
                foreach(target IN LISTS edges_${at})
                    if(target IN_LIST group)
                        set(at ${target})
                        break()
                    endif()
                endforeach()
                list(FIND path ${at} seen)
                list(APPEND path ${at})
                if(NOT seen EQUAL -1)
                    list(SUBLIST path ${seen} -1 path)
                    break()
                endif()
            endwhile()
            list(JOIN group ", " names)
            list(JOIN path " -> " circle)
            message(SEND_ERROR "${layer}: files in an include circle: ${names} (${circle})")
            math(EXPR circles "${circles} + 1")
        endforeach()
        foreach(unit IN LISTS units)
            unset(edges_${unit})
            unset(reach_${unit})
        endforeach()
    endforeach()
    if(circles EQUAL 0)
        message(STATUS "no include circle inside a folder")
    endif()
elseif(CMAKE_SCRIPT_MODE_FILE)
    # cmake -DROOT=<source dir> -P Layers.cmake: every #include "dir/..." of every layer must
    # name the layer itself or one below it, and of an engine layer only its face.
    set(failures 0)
    set(faced)
    foreach(entry IN LISTS VOKZE_FACES)
        string(REPLACE ":" ";" parts "${entry}")
        list(GET parts 0 faced_layer)
        list(GET parts 1 faces)
        string(REPLACE "," ";" faces_${faced_layer} "${faces}")
        list(APPEND faced ${faced_layer})
    endforeach()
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
                file(RELATIVE_PATH name "${ROOT}" "${file}")
                if(NOT engine EQUAL -1 AND header IN_LIST VOKZE_STAND_IN_ONLY)
                    message(SEND_ERROR "${name}: ${line}: only tests and tools use the stand-ins' extras")
                    math(EXPR failures "${failures} + 1")
                endif()
                list(FIND allowed "${dir}" at)
                if(at EQUAL -1)
                    message(SEND_ERROR "${name}: ${line} points up or sideways from ${layer}")
                    math(EXPR failures "${failures} + 1")
                elseif(NOT dir STREQUAL layer AND dir IN_LIST faced
                       AND NOT header IN_LIST faces_${dir})
                    message(SEND_ERROR "${name}: ${line}: from outside ${dir}, only its face")
                    math(EXPR failures "${failures} + 1")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(failures EQUAL 0)
        message(STATUS "every include points down, at a face")
    endif()
endif()
