# The installable engine: libvokze.a holds every layer below the shell (the song model, the
# mixer, the sequencer, the player, and on POSIX systems the kernel and wave-out stand-ins),
# with <vokze/player.h> as its one header, a pkg-config file and a CMake package (vokze::vokze).
#   cmake --install build --prefix P
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOKZE_ENGINE_LIBRARIES vokze_song vokze_mixer vokze_sequencer vokze_player)
if(NOT WIN32)
    list(APPEND VOKZE_ENGINE_LIBRARIES vokze_posix vokze_sdl_audio)
endif()
set(objects)
foreach(library IN LISTS VOKZE_ENGINE_LIBRARIES)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
endforeach()
# The target is vokze_engine here (vokze is the shell's program), vokze::vokze when installed.
add_library(vokze_engine STATIC ${objects})
set_target_properties(vokze_engine PROPERTIES OUTPUT_NAME vokze EXPORT_NAME vokze)
target_include_directories(vokze_engine INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(WIN32)
    target_link_libraries(vokze_engine INTERFACE kernel32 winmm)
    set(VOKZE_PC_REQUIRES "")
    set(VOKZE_PC_LIBS "-lwinmm")
else()
    find_package(SDL2 REQUIRED CONFIG)
    find_package(Threads REQUIRED)
    target_link_libraries(vokze_engine INTERFACE SDL2::SDL2 Threads::Threads ${CMAKE_DL_LIBS})
    set(VOKZE_PC_REQUIRES "sdl2")
    set(VOKZE_PC_LIBS "-pthread -ldl")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/player/player.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokze)
install(TARGETS vokze_engine EXPORT vokzeTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS vokze-xm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/vokze.pc.in ${PROJECT_BINARY_DIR}/vokze.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vokze.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vokze)
install(EXPORT vokzeTargets NAMESPACE vokze:: DESTINATION ${config_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vokzeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vokzeConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vokzeConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vokzeConfig.cmake ${PROJECT_BINARY_DIR}/vokzeConfigVersion.cmake
        DESTINATION ${config_dir})
