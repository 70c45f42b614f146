# Embeds files into programs, in three forms:
#   vokze_embed_resource(TARGET NAME FILE)  FILE becomes the RT_RCDATA resource NAME of TARGET
#       (a text name, or a numeric identifier written "#123" or "123"), found by FindResourceA.
#   vokze_embed_blob(TARGET SYMBOL FILE)    defines
#       const unsigned char* SYMBOL();  unsigned SYMBOL_size();
#       the address and the length of FILE's bytes, stored once: on Windows as the RT_RCDATA
#       resource SYMBOL of the program (found through the kernel's resource calls), elsewhere
#       as an array in the program's data.
#   vokze_embed_array(TARGET SYMBOL FILE)   the same two functions, over an array in the
#       program's constants on every system (no resource directory, no resource calls).
# All generate a .cpp (or .rc) in the build folder when the build runs, so FILE may itself be
# built, and the source is generated again whenever FILE changes.
#
# This file is also the generator: the build runs it in script mode (cmake -P) with
# VOKZE_EMBED_MODE set.

if(VOKZE_EMBED_MODE)
    file(READ "${VOKZE_EMBED_IN}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    # Sixteen bytes a line: "0x12," per byte.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    if(size EQUAL 0)
        set(bytes "0")  # an array needs one element; the size says 0
    endif()
    if(VOKZE_EMBED_MODE STREQUAL "blob")
        string(CONCAT code "// Generated from ${VOKZE_EMBED_IN}; do not edit.\n"
                 "namespace {\n"
                 "alignas(16) const unsigned char bytes[] = {\n    ${bytes}\n};\n"
                 "}  // namespace\n"
                 "const unsigned char* ${VOKZE_EMBED_NAME}() { return bytes; }\n"
                 "unsigned ${VOKZE_EMBED_NAME}_size() { return ${size}; }\n")
    else()
        if(VOKZE_EMBED_NAME MATCHES "^#?([0-9]+)$")
            set(entry_name "nullptr, ${CMAKE_MATCH_1}")
        else()
            set(entry_name "\"${VOKZE_EMBED_NAME}\", 0")
        endif()
        string(CONCAT code "// Generated from ${VOKZE_EMBED_IN}; do not edit.\n"
                 "#ifndef _WIN32\n"
                 "#include \"platform/stand_ins.h\"\n\n"
                 "namespace {\n"
                 "alignas(16) const unsigned char resource_bytes[] = {\n    ${bytes}\n};\n"
                 "ResourceEntry resource_entry = {${entry_name}, resource_bytes, ${size}, nullptr};\n"
                 "const bool resource_registered = (RegisterResource(&resource_entry), true);\n"
                 "}  // namespace\n"
                 "#endif\n")
    endif()
    file(WRITE "${VOKZE_EMBED_OUT}.tmp" "${code}")
    file(COPY_FILE "${VOKZE_EMBED_OUT}.tmp" "${VOKZE_EMBED_OUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${VOKZE_EMBED_OUT}.tmp")
    return()
endif()

set(VOKZE_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(vokze_embed_generate target mode name file)
    get_filename_component(input "${file}" ABSOLUTE)
    string(MAKE_C_IDENTIFIER "${target}_${mode}_${name}" id)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embed/${id}.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DVOKZE_EMBED_MODE=${mode} -DVOKZE_EMBED_NAME=${name}
                -DVOKZE_EMBED_IN=${input} -DVOKZE_EMBED_OUT=${output} -P ${VOKZE_RESOURCES_SCRIPT}
        DEPENDS ${input} ${VOKZE_RESOURCES_SCRIPT}
        COMMENT "Embedding ${file} as ${mode} ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(vokze_embed_resource target name file)
    if(WIN32)
        # The real thing: a resource script for the resource compiler.
        get_filename_component(input "${file}" ABSOLUTE)
        string(MAKE_C_IDENTIFIER "${target}_${name}" id)
        set(rc ${CMAKE_CURRENT_BINARY_DIR}/embed/${id}.rc)
        string(REGEX REPLACE "^#" "" rc_name "${name}")
        file(WRITE ${rc} "${rc_name} RCDATA \"${input}\"\n")
        target_sources(${target} PRIVATE ${rc})
        set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${input})
    else()
        vokze_embed_generate(${target} resource "${name}" "${file}")
    endif()
endfunction()

function(vokze_embed_blob target symbol file)
    if(WIN32)
        vokze_embed_resource(${target} ${symbol} ${file})
        # The accessors find the resource of the program's own module.
        set(accessor ${CMAKE_CURRENT_BINARY_DIR}/embed/${target}_blob_${symbol}.cpp)
        file(WRITE ${accessor}
             "// Generated for the resource ${symbol}; do not edit.\n"
             "#include \"platform/win32_kernel.h\"\n\n"
             "namespace {\n"
             "HRSRC Info() { return FindResourceA(nullptr, \"${symbol}\", RT_RCDATA); }\n"
             "}  // namespace\n"
             "const unsigned char* ${symbol}() {\n"
             "    return static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, Info())));\n"
             "}\n"
             "unsigned ${symbol}_size() { return SizeofResource(nullptr, Info()); }\n")
        target_sources(${target} PRIVATE ${accessor})
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    else()
        vokze_embed_generate(${target} blob "${symbol}" "${file}")
    endif()
endfunction()

function(vokze_embed_array target symbol file)
    vokze_embed_generate(${target} blob ${symbol} ${file})
endfunction()
