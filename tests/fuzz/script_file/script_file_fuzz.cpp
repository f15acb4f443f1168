// Fuzzes the script file reader and the header parser on text from strangers: splitting a file into
// scripts (plain, "@" sections, legacy CP932), the header directives, block comments and shader
// blocks. Nothing may crash or throw, and the results must keep their promises: each script's code is
// a piece of the file's text in file order, section names are trimmed and never empty, and what the
// header gives is bounded by the text it came from.

#include "core/log.h"
#include "script/script_file_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "script file fuzz check failed: %s\n", what);
    std::abort();
}

// Names are trimmed of spaces, as every field of a header.
bool isBlank(wchar_t c) {
    return c == L' ';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Header warnings are expected by the thousand; skip their formatting.
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the reading: legacy text, sections, a stem that asks for sections.
    const uint8_t mode = data[0];
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool ansi = mode & 1;
    bool multi = mode & 2;
    std::wstring stem = (mode & 4) ? L"@効果" : L"効果";
    try {
        auto scripts = Effect::ScriptFileParser::splitScripts(bytes, stem, ansi, multi);
        bool sections = multi || stem[0] == L'@';
        size_t from = 0;
        for (const auto& script : scripts) {
            if (!ansi) {
                size_t at = bytes.find(script.code, from);
                if (at == std::string::npos)
                    fail("a script's code is not a piece of the file in order");
                from = at + script.code.size();
            }
            if (sections) {
                std::wstring own = multi ? script.name : script.name.substr(0, script.name.size() - stem.size());
                if (own.empty() || isBlank(own.front()) || isBlank(own.back()))
                    fail("a section name is empty or untrimmed");
            } else if (script.name != stem || scripts.size() != 1) {
                fail("a plain file is not one script named by its stem");
            }
            size_t count = 0;
            auto header = Effect::ScriptHeader::parse(script.code, [&](const Effect::ScriptHeader::Param& param) {
                ++count;
                if (param.kind == Effect::ScriptHeader::ParamKind::Data && (param.integer < 1 || param.integer > 1024))
                    fail("a data block outside 1 to 1024 bytes");
            });
            if (count != header.params.size())
                fail("the parameters handed out and kept differ");
            // "--param" and "--dialog" lines hold several, each at least one byte of the line.
            if (header.params.size() > script.code.size())
                fail("more parameters than bytes");
            for (const auto& block : Effect::ScriptHeader::findShaderBlocks(script.code))
                if (block.source.empty() || script.code.find(block.source) == std::string::npos)
                    fail("a shader block's source is not a piece of the code");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
