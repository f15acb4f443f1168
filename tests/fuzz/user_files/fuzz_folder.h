#pragma once
// What the user file fuzz targets share: a private application data folder for the run (made once,
// named by KORVEL2_APPDATA before any path is expanded), writing the input as a file, reading a file
// back, and the failure report.

#include "core/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace UserFileFuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "user file fuzz check failed: %s\n", what);
    std::abort();
}

// The folder, made on the first call.
inline const std::filesystem::path& appData() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/korvel-user-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            fail("no temporary folder");
        setenv("KORVEL2_APPDATA", pattern, 1);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Each target's start: log lines go nowhere and the folder exists before the first input.
inline void quietStart() {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    appData();
}

inline void writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        fail("the input file cannot be written");
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace UserFileFuzz
