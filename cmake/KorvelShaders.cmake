# Shaders are HLSL files compiled at build time with glslc to SPIR-V, whose words are embedded in the
# program as C++ sources; the program never reads shader files at run time.
#
#   korvel_add_shaders(<target>
#       [NAMESPACE <ns>]                      # default Shader::Code
#       SHADER <file.hlsl> [STAGE vs|ps|cs] [ENTRY <function>] [NAME <symbol>]
#       SHADER ...)
#
# STAGE defaults from the file name (name.ps.hlsl or name_ps.hlsl, likewise vs and cs), ENTRY to
# "main", NAME to the file name without ".hlsl" with dots made underscores (name_ps). Each shader gives the header
# "<folder of the file>/<NAME>.spv.h" (relative to the source root) declaring
#   namespace <ns> { extern const Platform::Gpu::Bytecode <NAME>; }
# which Media::PixelShader::loadFromMemory(<NAME>.data, <NAME>.size) and the like load.

find_program(KORVEL_GLSLC glslc REQUIRED)
set(KORVEL_SHADER_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KorvelEmbedSpirv.cmake")

# The compile options of every shader; platform/gpu/shader_compiler.cpp uses the same at run time.
set(KORVEL_GLSLC_OPTIONS
    -x hlsl -fhlsl-iomap -fhlsl_functionality1
    -fcbuffer-binding-base 0 -ftexture-binding-base 16 -fsampler-binding-base 32
    -fuav-binding-base 48 -fimage-binding-base 48 -fssbo-binding-base 48
    -O -Werror)

function(korvel_add_shaders target)
    set(namespace "Shader::Code")
    set(generated_root "${CMAKE_BINARY_DIR}/generated")
    set(sources)
    set(current_file "")
    set(pending_key "")

    # Split the arguments into one record per SHADER.
    set(records)
    set(record "")
    set(expect "")
    foreach(arg IN LISTS ARGN)
        if(expect STREQUAL "NAMESPACE")
            set(namespace "${arg}")
            set(expect "")
        elseif(expect)
            string(APPEND record "|${expect}=${arg}")
            set(expect "")
        elseif(arg STREQUAL "SHADER")
            if(record)
                list(APPEND records "${record}")
            endif()
            set(record "")
            set(expect "FILE")
        elseif(arg MATCHES "^(STAGE|ENTRY|NAME|NAMESPACE)$")
            set(expect "${arg}")
        else()
            message(FATAL_ERROR "korvel_add_shaders: unexpected argument '${arg}'")
        endif()
    endforeach()
    if(record)
        list(APPEND records "${record}")
    endif()

    foreach(record IN LISTS records)
        set(file "")
        set(stage "")
        set(entry "main")
        set(name "")
        string(REPLACE "|" ";" fields "${record}")
        foreach(field IN LISTS fields)
            if(field MATCHES "^FILE=(.*)$")
                set(file "${CMAKE_MATCH_1}")
            elseif(field MATCHES "^STAGE=(.*)$")
                set(stage "${CMAKE_MATCH_1}")
            elseif(field MATCHES "^ENTRY=(.*)$")
                set(entry "${CMAKE_MATCH_1}")
            elseif(field MATCHES "^NAME=(.*)$")
                set(name "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        get_filename_component(file_name "${path}" NAME)
        string(REGEX REPLACE "\\.hlsl$" "" stem "${file_name}")
        string(REPLACE "." "_" stem "${stem}")
        if(NOT name)
            set(name "${stem}")
        endif()
        if(NOT stage)
            if(stem MATCHES "_(ps|vs|cs)$")
                set(stage "${CMAKE_MATCH_1}")
            else()
                message(FATAL_ERROR "korvel_add_shaders: no STAGE for ${file} (name it *.ps.hlsl, *.vs.hlsl or *.cs.hlsl)")
            endif()
        endif()
        if(stage STREQUAL "ps")
            set(glsl_stage frag)
        elseif(stage STREQUAL "vs")
            set(glsl_stage vert)
        elseif(stage STREQUAL "cs")
            set(glsl_stage comp)
        else()
            message(FATAL_ERROR "korvel_add_shaders: unknown STAGE '${stage}' for ${file}")
        endif()
        file(RELATIVE_PATH rel_dir "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
        get_filename_component(file_dir "${path}" DIRECTORY)
        file(RELATIVE_PATH rel_dir "${CMAKE_SOURCE_DIR}" "${file_dir}")
        set(out_dir "${generated_root}/${rel_dir}")
        set(spv "${out_dir}/${name}.spv")
        set(header "${out_dir}/${name}.spv.h")
        set(source "${out_dir}/${name}.spv.cpp")
        add_custom_command(
            OUTPUT "${spv}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
            COMMAND ${KORVEL_GLSLC} ${KORVEL_GLSLC_OPTIONS} -fshader-stage=${glsl_stage} -fentry-point=${entry}
                    -MD -MF "${spv}.d" -MT "${spv}" -o "${spv}" "${path}"
            DEPENDS "${path}"
            DEPFILE "${spv}.d"
            COMMENT "glslc ${rel_dir}/${file_name} (${name})"
            VERBATIM)
        add_custom_command(
            OUTPUT "${header}" "${source}"
            COMMAND ${CMAKE_COMMAND} -DSPV=${spv} -DHEADER=${header} -DSOURCE=${source}
                    -DNAMESPACE=${namespace} -DNAME=${name} -P "${KORVEL_SHADER_EMBED_SCRIPT}"
            DEPENDS "${spv}" "${KORVEL_SHADER_EMBED_SCRIPT}"
            VERBATIM)
        list(APPEND sources "${source}" "${header}")
    endforeach()
    # The rules belong to a target of this folder; the consuming target may live elsewhere.
    string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR};${sources}")
    string(SUBSTRING "${key}" 0 8 key)
    add_custom_target(${target}_shaders_${key} DEPENDS ${sources})
    set_source_files_properties(${sources} PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
    target_sources(${target} PRIVATE ${sources})
    add_dependencies(${target} ${target}_shaders_${key})
    target_include_directories(${target} PUBLIC "${generated_root}")
endfunction()
