// Run-time compilation of HLSL text (the shader blocks of scripts) with libshaderc, with the options
// the build uses for the embedded shaders. Built as a module of its own (libkorvel_hlsl.so) that the
// program opens at its first compile (shader_compiler.cpp): the compiler's libraries carry some
// 12,000 relocated pointers in their tables, which would otherwise be written at every start.

#include "platform/gpu/hlsl_module.h"

#include <shaderc/shaderc.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Includes are resolved beside the including file (or the source name for the top level).
class FileIncluder : public shaderc::CompileOptions::IncluderInterface {
public:
    shaderc_include_result* GetInclude(const char* requested, shaderc_include_type, const char* requesting,
                                       size_t) override {
        auto* result = new Result();
        std::filesystem::path base = std::filesystem::path(requesting ? requesting : "").parent_path();
        std::filesystem::path path = base / requested;
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            result->content = text.str();
            result->name = path.string();
        } else {
            result->content = "cannot open include file";
        }
        result->result.source_name = result->name.c_str();
        result->result.source_name_length = result->name.size();
        result->result.content = result->content.c_str();
        result->result.content_length = result->content.size();
        result->result.user_data = result;
        return &result->result;
    }
    void ReleaseInclude(shaderc_include_result* data) override { delete static_cast<Result*>(data->user_data); }

private:
    struct Result {
        shaderc_include_result result{};
        std::string name;
        std::string content;
    };
};

} // namespace

extern "C" bool korvelCompileHlsl(const char* sourceName, const char* source, const char* entryPoint,
                                  const char* target, std::vector<uint32_t>& spirv, std::string& messages) {
    spirv.clear();
    messages.clear();
    shaderc_shader_kind kind;
    if (std::strncmp(target, "ps_", 3) == 0)
        kind = shaderc_fragment_shader;
    else if (std::strncmp(target, "vs_", 3) == 0)
        kind = shaderc_vertex_shader;
    else if (std::strncmp(target, "cs_", 3) == 0)
        kind = shaderc_compute_shader;
    else {
        messages = std::string("unsupported target: ") + target;
        return false;
    }
    shaderc::CompileOptions options;
    options.SetSourceLanguage(shaderc_source_language_hlsl);
    options.SetHlslIoMapping(true);
    options.SetHlslFunctionality1(true);
    options.SetBindingBase(shaderc_uniform_kind_buffer, 0);
    options.SetBindingBase(shaderc_uniform_kind_texture, 16);
    options.SetBindingBase(shaderc_uniform_kind_sampler, 32);
    options.SetBindingBase(shaderc_uniform_kind_image, 48);
    options.SetBindingBase(shaderc_uniform_kind_unordered_access_view, 48);
    options.SetBindingBase(shaderc_uniform_kind_storage_buffer, 48);
    options.SetOptimizationLevel(shaderc_optimization_level_performance);
    options.SetWarningsAsErrors();
    options.SetIncluder(std::make_unique<FileIncluder>());
    shaderc::Compiler compiler;
    auto result = compiler.CompileGlslToSpv(source, std::strlen(source), kind, sourceName ? sourceName : "",
                                            entryPoint ? entryPoint : "main", options);
    messages = result.GetErrorMessage();
    if (result.GetCompilationStatus() != shaderc_compilation_status_success)
        return false;
    spirv.assign(result.cbegin(), result.cend());
    return !spirv.empty();
}
