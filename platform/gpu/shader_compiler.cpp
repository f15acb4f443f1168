// Run-time compilation of HLSL text: the compiler lives in a module beside the program
// (hlsl_module.cpp), opened at the first compile, so that a start that compiles nothing neither maps
// nor relocates it.

#include "platform/gpu/hlsl_module.h"
#include "platform/gpu/shader.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace Platform::Gpu {
namespace {

struct CompilerModule {
    KorvelCompileHlsl compile = nullptr;
    std::string error;
};

// The module beside the running program (every program of a build lands in its bin folder), else
// one the loader finds by name.
const CompilerModule& compilerModule() {
    static CompilerModule module;
    static std::once_flag opened;
    std::call_once(opened, [] {
        std::vector<std::filesystem::path> places;
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec)
            places.push_back(program.parent_path() / HlslModuleName);
        places.push_back(HlslModuleName);
        for (const auto& place : places) {
            void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = ::dlerror();
                module.error += std::string(module.error.empty() ? "" : "; ") + (why ? why : place.string());
                continue;
            }
            module.compile = reinterpret_cast<KorvelCompileHlsl>(::dlsym(handle, KORVEL_HLSL_ENTRY));
            if (module.compile) {
                module.error.clear();
                return;
            }
            module.error += "; " + place.string() + " has no " KORVEL_HLSL_ENTRY;
            ::dlclose(handle);
        }
    });
    return module;
}

} // namespace

bool hlslCompilerLoaded() {
    // Found by its soname, whichever path opened it; the look-up's reference is given back.
    void* handle = ::dlopen(HlslModuleName, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

bool compileHlsl(const char* sourceName, const char* source, const char* entryPoint, const char* target,
                 std::vector<uint32_t>& spirv, std::string& messages) {
    spirv.clear();
    messages.clear();
    const CompilerModule& module = compilerModule();
    if (!module.compile) {
        messages = "cannot load the HLSL compiler: " + module.error;
        return false;
    }
    return module.compile(sourceName, source, entryPoint, target, spirv, messages);
}

} // namespace Platform::Gpu
