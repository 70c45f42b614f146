# vokze_small_windows_program(TARGET): links the Windows program TARGET without the C runtime,
# for size: its own entry and the little of the runtime it needs (platform/win32/start.c),
# only the system's import libraries, libmingwex for the mathematical functions the engine
# calls (exp2, ldexp, nearbyint: the same ones a program with the runtime gets) and libgcc
# for 64-bit division on x86, laid out by cmake/SmallProgram.ld. The linker map goes beside
# the program (TARGET's file name + .map), for scripts/build-windows.sh's byte table. Call it in
# the folder that defines TARGET: it appends the two libraries to that folder's
# CMAKE_CXX_STANDARD_LIBRARIES.

set(VOKZE_SMALL_PROGRAM_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SmallProgram.ld)

function(vokze_small_windows_program target)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(entry _ProgramStart)  # C names carry a leading underscore on x86
    else()
        set(entry ProgramStart)
    endif()
    target_link_libraries(${target} PRIVATE vokze_win32_start)
    target_link_options(${target} PRIVATE -nostdlib -nostartfiles -Wl,--entry=${entry}
                        -Wl,-T,${VOKZE_SMALL_PROGRAM_SCRIPT} -Wl,-Map=$<TARGET_FILE:${target}>.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VOKZE_SMALL_PROGRAM_SCRIPT})
    # After every library on the line, where only the system libraries come (the engine's
    # libraries call into both): for every program of the calling folder.
    if(NOT CMAKE_CXX_STANDARD_LIBRARIES MATCHES " -lmingwex -lgcc$")
        set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES} -lmingwex -lgcc"
            PARENT_SCOPE)
    endif()
endfunction()
