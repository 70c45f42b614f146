# vokze_embed_packed(TARGET SYMBOL FILE): FILE packed when the build runs (tools/pack), and
# the packed bytes embedded with vokze_embed_array:
#     const unsigned char* SYMBOL();  unsigned SYMBOL_size();
# The packer runs on the build machine. A native build builds it as the target vokze-pack; a
# cross build (the Windows programs from Linux) compiles it with the build machine's own C++
# compiler, found as VOKZE_HOST_CXX (c++, g++ or clang++ on the path).

set(VOKZE_PACKER_SOURCES
    ${PROJECT_SOURCE_DIR}/tools/pack/main.cpp
    ${PROJECT_SOURCE_DIR}/tools/pack/pack.cpp
    ${PROJECT_SOURCE_DIR}/tools/pack/xm_regions.cpp
    ${PROJECT_SOURCE_DIR}/shell/unpack.cpp)
set(VOKZE_PACKER_HEADERS ${PROJECT_SOURCE_DIR}/tools/pack/pack.h ${PROJECT_SOURCE_DIR}/shell/unpack.h)

function(vokze_host_packer out_var)
    set(packer ${PROJECT_BINARY_DIR}/host/vokze-pack)
    get_property(defined GLOBAL PROPERTY VOKZE_HOST_PACKER_RULE)
    if(NOT defined)
        find_program(VOKZE_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
        add_custom_command(
            OUTPUT ${packer}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/host
            COMMAND ${VOKZE_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${VOKZE_PACKER_SOURCES}
                    -o ${packer}
            DEPENDS ${VOKZE_PACKER_SOURCES} ${VOKZE_PACKER_HEADERS}
            COMMENT "Building the packer for the build machine"
            VERBATIM)
        add_custom_target(vokze_host_packer DEPENDS ${packer})
        set_property(GLOBAL PROPERTY VOKZE_HOST_PACKER_RULE TRUE)
    endif()
    set(${out_var} ${packer} PARENT_SCOPE)
endfunction()

function(vokze_embed_packed target symbol file)
    get_filename_component(input "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME_WE)
    set(packed ${CMAKE_CURRENT_BINARY_DIR}/${name}.packed)
    if(CMAKE_CROSSCOMPILING)
        vokze_host_packer(packer)
        set(packer_depends ${packer} vokze_host_packer)
    else()
        set(packer $<TARGET_FILE:vokze-pack>)
        set(packer_depends vokze-pack)
    endif()
    add_custom_command(
        OUTPUT ${packed}
        COMMAND ${packer} ${input} ${packed}
        DEPENDS ${input} ${packer_depends}
        COMMENT "Packing ${file}"
        VERBATIM)
    vokze_embed_array(${target} ${symbol} ${packed})
endfunction()
