# The installable library: the C interface (include/vokze/vokze.h) over every layer below the
# shell (the song model, the mixer, the sequencer, the player, and on POSIX systems the kernel
# stand-in and, with the device, the wave-out stand-in), built from the same sources as the
# engine's own libraries but compiled again position-independent, with hidden symbols:
#   libvokze.a                 one relocatable object whose only global symbols are vokze_*
#   libvokze.so.1.0.0          (soname libvokze.so.1) exporting only vokze_*; on Windows
#                              vokze.dll with its import library libvokze.dll.a
# with a pkg-config file and a CMake package (vokze::vokze, the static library, and
# vokze::shared), both from the install (cmake --install build --prefix P) and from the build
# tree (-Dvokze_DIR=build); a project that takes vokze in with add_subdirectory or
# FetchContent gets the same targets.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOKZE_PACKAGED_LIBRARIES vokze_song vokze_mixer vokze_sequencer vokze_player vokze_c)
if(NOT WIN32)
    list(APPEND VOKZE_PACKAGED_LIBRARIES vokze_posix)
    if(VOKZE_DEVICE)
        list(APPEND VOKZE_PACKAGED_LIBRARIES vokze_sdl_audio)
    endif()
endif()

# vokze_packaged_twin(TARGET): TARGET_packaged, an object library of TARGET's sources with its
# compile settings, position-independent and with hidden symbols, so that the libraries below
# export only what the C interface marks (VOKZE_API). The engine's own libraries stay as
# they are.
function(vokze_packaged_twin target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE file)
        list(APPEND files "${file}")
    endforeach()
    add_library(${target}_packaged OBJECT ${files})
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
        get_target_property(value ${target} ${property})
        if(value)
            set_property(TARGET ${target}_packaged PROPERTY ${property} "${value}")
        endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links)
        target_link_libraries(${target}_packaged PRIVATE ${links})
    endif()
    target_compile_definitions(${target}_packaged PRIVATE VOKZE_BUILDING_LIBRARY)
    set_target_properties(${target}_packaged PROPERTIES POSITION_INDEPENDENT_CODE ON
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

set(packaged_objects)
foreach(library IN LISTS VOKZE_PACKAGED_LIBRARIES)
    vokze_packaged_twin(${library})
    list(APPEND packaged_objects $<TARGET_OBJECTS:${library}_packaged>)
endforeach()

# What a program linking the library needs besides it. The C++ runtime is named, because a C
# program's link does not bring it.
if(WIN32)
    set(VOKZE_LINK_LIBRARIES winmm)
    set(VOKZE_PC_REQUIRES "")
    set(VOKZE_PC_LIBS_PRIVATE "-lstdc++ -lwinmm")
else()
    find_package(Threads REQUIRED)
    set(VOKZE_LINK_LIBRARIES Threads::Threads ${CMAKE_DL_LIBS} stdc++ m)
    set(VOKZE_PC_REQUIRES "")
    set(VOKZE_PC_LIBS_PRIVATE "-lstdc++ -lm -pthread -ldl")
    if(VOKZE_DEVICE)
        find_package(SDL2 REQUIRED CONFIG)
        list(PREPEND VOKZE_LINK_LIBRARIES SDL2::SDL2)
        set(VOKZE_PC_REQUIRES "sdl2")
    endif()
endif()

# The static library: one object, the partial link of every packaged object, whose global
# symbols other than vokze_* are then made local. On ELF the section groups are dissolved in
# the partial link, so that a program's own copy of an inline function never stands in for
# ours. On PE the partial link keeps one copy of each COMDAT section but leaves the other
# objects' references to it by name; linking the result once more binds them to that copy,
# before its name is made local.
set(whole ${PROJECT_BINARY_DIR}/vokze_whole.o)
set(interface_only ${PROJECT_BINARY_DIR}/vokze_interface.o)
if(WIN32)
    set(partial_link ${CMAKE_LINKER} -r -o ${whole}.first ${packaged_objects}
        COMMAND ${CMAKE_LINKER} -r -o ${whole} ${whole}.first)
    # i686 names carry a leading underscore; the static library drops the DLL's export
    # directives (a program linking it statically exports nothing).
    set(keep --keep-global-symbol=vokze_* --keep-global-symbol=_vokze_* --remove-section=.drectve)
else()
    # Through the compiler's driver, whose linker knows the option (GNU ld, also under clang).
    set(partial_link ${CMAKE_CXX_COMPILER} -r -nostdlib -Wl,--force-group-allocation -o ${whole}
        ${packaged_objects})
    set(keep --keep-global-symbol=vokze_*)
endif()
add_custom_command(
    OUTPUT ${interface_only}
    COMMAND ${partial_link}
    COMMAND ${CMAKE_OBJCOPY} --wildcard ${keep} ${whole} ${interface_only}
    DEPENDS ${packaged_objects}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the library's objects into one, with only vokze_* global")
set_source_files_properties(${interface_only} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)

# The target is vokze_library here (vokze is the shell's program), vokze::vokze outside.
add_library(vokze_library STATIC ${interface_only})
set_target_properties(vokze_library PROPERTIES OUTPUT_NAME vokze EXPORT_NAME vokze
                      LINKER_LANGUAGE CXX ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_include_directories(vokze_library INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(vokze_library INTERFACE ${VOKZE_LINK_LIBRARIES})

# The shared library, from the same objects: only vokze_* exported (hidden symbols, and on
# ELF a version script that localises whatever the runtime's templates left visible).
add_library(vokze_shared SHARED ${packaged_objects})
set_target_properties(vokze_shared PROPERTIES OUTPUT_NAME vokze EXPORT_NAME shared
                      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                      LINKER_LANGUAGE CXX LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
                      ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_include_directories(vokze_shared INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(WIN32)
    set_target_properties(vokze_shared PROPERTIES PREFIX "")  # vokze.dll, libvokze.dll.a
    target_link_libraries(vokze_shared PRIVATE winmm)
else()
    target_link_libraries(vokze_shared PRIVATE ${VOKZE_LINK_LIBRARIES})
    target_link_options(vokze_shared PRIVATE
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/library/vokze.map)
    # Every library it needs is named, but for the sanitizers' runtime, which the program
    # brings.
    if(NOT VOKZE_SANITIZE AND NOT VOKZE_FUZZ)
        target_link_options(vokze_shared PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET vokze_shared APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_SOURCE_DIR}/library/vokze.map)
endif()

add_library(vokze::vokze ALIAS vokze_library)
add_library(vokze::shared ALIAS vokze_shared)

install(FILES ${PROJECT_SOURCE_DIR}/include/vokze/vokze.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokze)
install(TARGETS vokze_library vokze_shared EXPORT vokzeTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vokze-xm)
    install(TARGETS vokze-xm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/generated/tools/vokze-xm/vokze-xm.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The prefix, from the folder of the installed vokze.pc (LIBDIR/pkgconfig) up.
string(REGEX REPLACE "[^/]+" ".." VOKZE_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vokze.pc.in ${PROJECT_BINARY_DIR}/vokze.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vokze.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The package, installed and in the build tree: the same config file finds its targets beside
# it in both.
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vokze)
install(EXPORT vokzeTargets NAMESPACE vokze:: DESTINATION ${config_dir})
export(EXPORT vokzeTargets NAMESPACE vokze:: FILE ${PROJECT_BINARY_DIR}/vokzeTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vokzeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vokzeConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vokzeConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vokzeConfig.cmake ${PROJECT_BINARY_DIR}/vokzeConfigVersion.cmake
        DESTINATION ${config_dir})
