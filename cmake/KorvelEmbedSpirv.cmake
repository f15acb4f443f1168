# Writes a SPIR-V file as a C++ source (the words) and a header (the declaration).
# Arguments: SPV, HEADER, SOURCE, NAMESPACE, NAME.
file(READ "${SPV}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR words "${length} / 8")
set(body "")
set(index 0)
set(line "")
while(index LESS length)
    string(SUBSTRING "${hex}" ${index} 8 word)
    # Little-endian bytes b0 b1 b2 b3 make the word 0xb3b2b1b0.
    string(SUBSTRING "${word}" 0 2 b0)
    string(SUBSTRING "${word}" 2 2 b1)
    string(SUBSTRING "${word}" 4 2 b2)
    string(SUBSTRING "${word}" 6 2 b3)
    string(APPEND line "0x${b3}${b2}${b1}${b0}u,")
    math(EXPR index "${index} + 8")
    math(EXPR column "(${index} / 8) % 8")
    if(column EQUAL 0)
        string(APPEND body "    ${line}\n")
        set(line "")
    endif()
endwhile()
if(line)
    string(APPEND body "    ${line}\n")
endif()
get_filename_component(header_name "${HEADER}" NAME)
file(WRITE "${HEADER}.tmp" "// Generated from ${NAME}.hlsl by the build; do not edit.
#pragma once
#include \"platform/gpu/bytecode.h\"

namespace ${NAMESPACE} {
extern const Platform::Gpu::Bytecode ${NAME};
}
")
file(WRITE "${SOURCE}.tmp" "// Generated from ${NAME}.hlsl by the build; do not edit.
#include \"${header_name}\"

#include <cstdint>

namespace ${NAMESPACE} {
namespace {
alignas(4) const uint32_t ${NAME}Words[${words}] = {
${body}};
}

const Platform::Gpu::Bytecode ${NAME} = {${NAME}Words, sizeof(${NAME}Words)};
}
")
file(COPY_FILE "${HEADER}.tmp" "${HEADER}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE}.tmp" "${SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.tmp" "${SOURCE}.tmp")
