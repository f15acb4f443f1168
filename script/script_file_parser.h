#pragma once
// Script files and script headers.
//
// A script file holds one script named after the file, or, for the program's combined files and for
// files whose name begins with "@", one script per section that starts at a line beginning with "@".
// Legacy files (the one-letter-shorter extensions) are CP932 text.
//
// A script's header is its comment lines that begin with "--": directives that declare parameters
// (track bars, checks, colours, files, fonts, figures, values, texts, choice lists, dialog lines, free
// parameters, data blocks, group headings) and the engine, menu label and information text. The
// header reader here only reads text into plain definitions; the script effect turns them into items.
// Both functions take text from strangers and never fail but by reporting.
//
// Threads: pure functions; the file reader reads the file with the calling thread.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

// One script of a file: its name and its code (UTF-8).
struct ScriptEntry {
    std::wstring name;
    std::string code;
};

class ScriptFileParser {
public:
    // The scripts of a file in file order; an unreadable file gives none (logged at WARN as "script
    // file load faild.\n%s"). ansi: CP932 text; multiScript: split at "@" lines (also done for a file
    // whose name begins with "@").
    static std::vector<ScriptEntry> loadScriptFile(const std::wstring& path, bool ansi, bool multiScript);
    // The same, asking trust (when given) about the very bytes read before they are parsed: a file
    // it refuses gives none.
    static std::vector<ScriptEntry> loadScriptFile(const std::wstring& path, bool ansi, bool multiScript,
                                                   const std::function<bool(const std::string& bytes)>& trust);
    // The splitting on bytes already read; stem is the file name without folder and last extension.
    static std::vector<ScriptEntry> splitScripts(const std::string& bytes, const std::wstring& stem, bool ansi,
                                                 bool multiScript);
};

// Parameter definitions read from a header.
namespace ScriptHeader {

enum class ParamKind : uint8_t {
    Track,        // number (1)
    Check,        // check (2)
    CheckInteger, // check read as an integer (102)
    Color,        // colour (7)
    ColorOrNone,  // colour that may be unset (14)
    File,         // file (6)
    Font,         // font (16)
    Figure,       // figure (17)
    String,       // string (5)
    Expression,   // Lua expression (100)
    Table,        // Lua table constructor's inside (101)
    Text,         // text (4)
    Select,       // choice list (8)
    Data,         // byte block (19)
    Group,        // group heading (203)
};

struct Param {
    ParamKind kind = ParamKind::Track;
    std::string key;
    std::wstring label;
    double defaultValue = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0.10000000149011612; // the single-precision 0.1
    int32_t integer = 0;        // check value, select default, data size
    uint32_t rgb = 0;           // colours
    std::wstring text;          // font, figure, string, expression, table and text values
    std::vector<std::pair<int32_t, std::wstring>> choices; // select: value, text
    bool closed = false;        // group
};

struct Header {
    std::vector<Param> params;
    bool filter = false;          // "--filter" seen
    bool hasEngine = false;       // "--script" seen
    std::string engine;
    bool hasLabel = false;
    std::wstring label;
    bool hasInformation = false;
    std::wstring information;
    std::string error;            // the exception text that stopped the scan; empty when none
};

// Reads the directives of code. onParam is called with each definition as it is read and
// engineCheck with the name of each "--script" line; either may throw to refuse it, and the scan
// then stops there (error holds the text), as with any unreadable number. What came before stays.
Header parse(const std::string& code, const std::function<void(const Param&)>& onParam = {},
             const std::function<void(const std::string&)>& engineCheck = {});

// Walks the lines of code that begin with "--" (a line ends at CR LF, CR or LF) and hands each to
// apply, which returns whether it was a directive. A line that is none and begins with "--[[" opens a
// block comment: the walk goes on after the line that holds the next "]]" (when there is one). An
// exception from apply stops the walk; its text is returned (empty when the walk ended normally).
std::string walkHeader(const std::string& code, const std::function<bool(const std::string& line)>& apply);

// The item kind a value text becomes: "..." a string, {...} a table, anything else an expression; the
// text is what the item holds.
ParamKind valueKind(const std::wstring& value, std::wstring& text);

// The shader blocks of code: name, kind ("pixelshader" or "computeshader") and source, in code order;
// the scan stops at a block with no source or no closing "]]".
struct ShaderBlock {
    std::string name;
    bool compute = false;
    std::string source;
};
std::vector<ShaderBlock> findShaderBlocks(const std::string& code);

} // namespace ScriptHeader

} // namespace Effect
