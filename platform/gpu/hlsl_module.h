#pragma once
// The one entry of the HLSL compiler module (libkorvel_hlsl.so), opened by compileHlsl at its first
// use. Program and module are built together by one compiler, so the standard containers pass as
// they are.

#include <cstdint>
#include <string>
#include <vector>

#define KORVEL_HLSL_ENTRY "korvelCompileHlsl"
// The module's file name, also its soname.
inline constexpr const char* HlslModuleName = "libkorvel_hlsl.so";

// As Platform::Gpu::compileHlsl (shader.h).
extern "C" __attribute__((visibility("default"))) bool korvelCompileHlsl(const char* sourceName, const char* source,
                                                                         const char* entryPoint, const char* target,
                                                                         std::vector<uint32_t>& spirv,
                                                                         std::string& messages);
using KorvelCompileHlsl = decltype(&korvelCompileHlsl);
