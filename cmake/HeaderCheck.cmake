# Every header compiles alone: for each .h of the code folders, a translation unit that
# includes that header and nothing else, compiled with the project's flags as part of the
# build (the object library vokze_headers_alone, nothing links it). A header that uses a name
# it does not include itself fails here, even where every file that includes it happens to
# include the missing header first. The headers are found by globbing the folders, so one
# that is added, renamed or moved is checked from the next build on.
#
# Included at the end of the top-level CMakeLists.txt, after every add_compile_options. The
# Windows-only glue (platform/win32/) is left out on this system; the Windows builds do not
# run the check at all, nor do builds without the programs (the library alone, or without the
# device), which leave out the folders and packages the headers need.
option(VOKZE_HEADER_CHECK "Compile every header on its own as part of the build" ON)
if(NOT VOKZE_HEADER_CHECK OR WIN32 OR NOT VOKZE_BUILD_PROGRAMS)
    return()
endif()

set(folders platform song mixer sequencer player library include shell tools bench)
if(BUILD_TESTING)
    list(APPEND folders tests/support)  # they include GoogleTest
endif()
set(patterns "")
foreach(folder IN LISTS folders)
    list(APPEND patterns "${PROJECT_SOURCE_DIR}/${folder}/*.h")
endforeach()
file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" ${patterns})
list(FILTER headers EXCLUDE REGEX "^platform/win32/")

set(units "")
foreach(header IN LISTS headers)
    # file(CONFIGURE) rewrites a unit only when its text changes, so nothing rebuilds for a
    # header that is merely globbed again.
    set(unit "${PROJECT_BINARY_DIR}/headers_alone/${header}.cpp")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${header}\"\n")
    list(APPEND units "${unit}")
endforeach()

add_library(vokze_headers_alone OBJECT ${units})
target_include_directories(vokze_headers_alone PRIVATE "${PROJECT_SOURCE_DIR}"
                                                   "${PROJECT_SOURCE_DIR}/include")
# Only the search paths of the outside headers the code includes: a package's own imported
# targets are found again here, as the folders that use them are not visible from the top.
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
target_link_libraries(vokze_headers_alone PRIVATE SDL2::SDL2 SDL2_ttf::SDL2_ttf)
if(BUILD_TESTING)
    find_package(GTest REQUIRED)
    target_link_libraries(vokze_headers_alone PRIVATE GTest::gtest)
endif()
