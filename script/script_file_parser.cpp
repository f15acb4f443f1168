/*
 * Reads script files into named UTF-8 scripts, and reads the "--" directive lines of a script into
 * a Header of parameter definitions. loadScriptFile reads the bytes, lets an optional trust
 * callback refuse them, then hands them to splitScripts, which converts legacy text, drops a
 * byte-order mark and cuts sections at "@" lines. parse drives walkHeader over the code and passes
 * each "--" line to Parser::directive. That method dispatches on the keyword to a reader for that
 * kind, built on the Line cursor and readName. Every definition passes through add, which reports
 * it before storing it. findShaderBlocks scans the same code separately for "--[[pixelshader" and
 * "--[[computeshader" blocks.
 */
#include "script/script_file_parser.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Effect {

namespace {

bool isControl(char c) {
    // Bytes 0 to 31 count as control characters, so CR, LF and tab end every field scan, while
    // bytes 128 and up (UTF-8 lead and continuation bytes) do not.
    return static_cast<unsigned char>(c) < 32;
}

// The end of the line that starts at pos (before its line end) and the start of the next line.
void lineBounds(const std::string& text, size_t pos, size_t& end, size_t& next) {
    // A lone CR, a lone LF and CR LF each end a line: for "ab\r\ncd" from 0, end is 2 and next is
    // 4.
    end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
        end = next = text.size();
        return;
    }
    next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n')
        ++next;
}

std::string trimRight(const std::string& text) {
    // Only spaces are trimmed; an all-blank text gives an empty string.
    size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::wstring trimmedWide(const std::string& utf8) {
    std::wstring text = System::toWide(utf8);
    System::trimSpace(text);
    return text;
}

} // namespace

std::vector<ScriptEntry> ScriptFileParser::splitScripts(const std::string& bytes, const std::wstring& stem, bool ansi,
                                                        bool multiScript) {
    // Legacy text is converted to UTF-8 first, so the UTF-8 byte-order-mark test and every later
    // scan see UTF-8.
    std::string text = ansi ? System::toUtf8(System::ansiToWide(bytes)) : bytes;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    // Outside multiScript mode, section names get the file stem appended, so section "Blur" of
    // file "@Set" becomes "Blur@Set"; in multiScript mode names stand alone.
    std::wstring suffix = multiScript ? std::wstring() : stem;
    std::vector<ScriptEntry> scripts;
    // A plain file whose stem does not begin with "@" is one script named after the stem, with the
    // whole text as its code.
    if (!multiScript && (stem.empty() || stem[0] != L'@')) {
        scripts.push_back({stem, std::move(text)});
        return scripts;
    }
    // Sections start at lines whose first character is "@"; the text before the first is ignored.
    std::wstring name;
    size_t codeStart = std::string::npos;
    // Emits the pending section, if any, with code from the line after its "@" line up to codeEnd;
    // a section whose trimmed name is empty is dropped, and codeStart is reset so a second close
    // does nothing.
    auto close = [&](size_t codeEnd) {
        if (codeStart == std::string::npos)
            return;
        if (!name.empty())
            scripts.push_back({name + suffix, text.substr(codeStart, codeEnd - codeStart)});
        codeStart = std::string::npos;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = 0, next = 0;
        lineBounds(text, pos, end, next);
        // An "@" line ends the previous section at its own first byte, so a section keeps its last
        // line break: "@A\nx\n@B\ny" gives A with "x\n" and B with "y".
        if (text[pos] == '@') {
            close(pos);
            name = trimmedWide(text.substr(pos + 1, end - pos - 1));
            codeStart = next;
        }
        pos = next;
    }
    // The last section runs to the end of the text; a text with no "@" line gives no scripts.
    close(text.size());
    return scripts;
}

std::vector<ScriptEntry> ScriptFileParser::loadScriptFile(const std::wstring& path, bool ansi, bool multiScript) {
    return loadScriptFile(path, ansi, multiScript, {});
}

std::vector<ScriptEntry> ScriptFileParser::loadScriptFile(const std::wstring& path, bool ansi, bool multiScript,
                                                          const std::function<bool(const std::string& bytes)>& trust) {
    try {
        System::File file;
        file.open(path.c_str(), System::File::ModeRead);
        int64_t size = file.size();
        // Files over 256 MiB are refused with an out-of-memory error code; the catch below handles
        // it like any read failure, and the cap keeps the size within int for readBlock.
        if (size > int64_t(256) << 20)
            throw System::makeErrorCodeException("System::File::readBlock", System::ErrorNotEnoughMemory);
        std::string bytes(size_t(size), '\0');
        if (size > 0)
            file.readBlock(bytes.data(), int(size));
        // trust sees the raw bytes before any conversion or splitting; a refusal returns nothing
        // without a log entry.
        if (trust && !trust(bytes))
            return {};
        return splitScripts(bytes, System::FileName::getStem(path), ansi, multiScript);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptFileParser::loadScriptFile", "script file load faild.\n%s", e.what());
        return {};
    }
}

namespace ScriptHeader {

namespace {

// A cursor over one header line.
struct Line {
    // A reference, so the line text must outlive the cursor; each Parser method keeps both within
    // its own call.
    const std::string& text;
    size_t i = 0;

    bool atEnd() const { return i >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[i]; }
    void skipBlanks() {
        while (!atEnd() && text[i] == ' ')
            ++i;
    }
    // Up to separator or a control character, trailing blanks dropped; the separator is consumed.
    std::string field(char separator) {
        skipBlanks();
        size_t start = i;
        // Stopping at a control character leaves the cursor there, so every later field on the
        // same line comes back empty.
        while (!atEnd() && text[i] != separator && !isControl(text[i]))
            ++i;
        std::string value = trimRight(text.substr(start, i - start));
        if (!atEnd() && text[i] == separator)
            ++i;
        return value;
    }
    // Up to stop or a control character, nothing trimmed; the stop is consumed.
    std::string raw(char stop) {
        size_t start = i;
        while (!atEnd() && text[i] != stop && !isControl(text[i]))
            ++i;
        std::string value = text.substr(start, i - start);
        if (!atEnd() && text[i] == stop)
            ++i;
        return value;
    }
};

// The name of a directive (after its keyword of length keyword), the position after it moved past
// ":" and blanks.
std::string readName(Line& line, size_t keyword) {
    // Without "@" right after the keyword, the name starts at index 2, just after "--", and so
    // includes the keyword: "--track0:Size,0,100,10" gives "track0", while "--track@size:Size"
    // gives "size". Either way the cursor ends after ":" and blanks, ready for the first field.
    size_t start = 2;
    if (keyword < line.text.size() && line.text[keyword] == '@') {
        line.i = keyword + 1;
        line.skipBlanks();
        start = line.i;
    } else {
        line.i = 2;
    }
    while (!line.atEnd() && line.peek() != ':' && !isControl(line.peek()))
        ++line.i;
    std::string name = trimRight(line.text.substr(start, line.i - start));
    if (line.peek() == ':')
        ++line.i;
    line.skipBlanks();
    return name;
}

// Tests the same position as readName, so the key form a caller picks agrees with the name it
// read.
bool hasAtForm(const std::string& text, size_t keyword) {
    return keyword < text.size() && text[keyword] == '@';
}

// The rest of the line after its first ":" (empty without one).
std::string afterColon(const std::string& text) {
    size_t colon = text.find(':');
    return colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

// An empty field takes the given default; text that does not parse, or parses to infinity or NaN,
// throws std::invalid_argument, whose text "stod" walkHeader returns as the header error.
double toNumber(const std::string& text, double empty) {
    if (text.empty())
        return empty;
    auto value = System::parseDouble(text);
    if (!value || !std::isfinite(*value))
        throw std::invalid_argument("stod");
    return *value;
}

int32_t toInteger(const std::string& text, int base = 10) {
    // std::stoi throws std::invalid_argument or std::out_of_range on bad input, which also ends
    // the header scan; characters after a valid leading number are ignored, so "12px" reads 12.
    return std::stoi(text, nullptr, base);
}

uint32_t toColor(std::string text) {
    // Surrounding quotes are stripped, the rest is read as hexadecimal (std::stoi also accepts a
    // leading "0x") and kept to its low 24 bits: "\"ff8800\"" gives 0xFF8800.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return uint32_t(toInteger(text, 16)) & 0xFFFFFFu;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    return System::split(text, separator);
}

struct Parser {
    // Filled in file order; parse moves it out when the walk ends, keeping whatever was added
    // before an exception.
    Header header;
    // References to parse's arguments, which live longer than the Parser; an empty function is
    // skipped.
    const std::function<void(const Param&)>& onParam;
    const std::function<void(const std::string&)>& engineCheck;

    // onParam runs first, so a definition it refuses by throwing is never stored.
    void add(Param param) {
        if (onParam)
            onParam(param);
        header.params.push_back(std::move(param));
    }

    void addValue(std::string key, std::wstring label, const std::string& value) {
        Param param;
        param.key = std::move(key);
        param.label = std::move(label);
        // The value's kind and held text come from valueKind, so "{1,2}" gives a Table holding
        // "1,2".
        param.kind = valueKind(System::toWide(value), param.text);
        add(std::move(param));
    }

    // Key ("@local name" in the @ form) and label of a track or check line.
    static Param namedParam(Line& line, bool at) {
        std::string name = readName(line, 7);
        Param param;
        param.key = at ? "@local " + name : name;
        param.label = System::toWide(line.field(','));
        return param;
    }

    void track(const std::string& text) {
        Line line{text};
        Param param = namedParam(line, hasAtForm(text, 7));
        // Fields are minimum, maximum, default and step, in that order, and missing ones read as
        // empty: "--track0:Size,0,100,50" gives 0, 100, 50 and the single-precision 0.1 step.
        param.minimum = toNumber(line.field(','), 0);
        param.maximum = toNumber(line.field(','), 0);
        param.defaultValue = toNumber(line.field(','), 0);
        param.step = toNumber(line.field(','), 0.10000000149011612);
        add(std::move(param));
    }

    void check(const std::string& text) {
        Line line{text};
        bool at = hasAtForm(text, 7);
        Param param = namedParam(line, at);
        std::string value = line.field(',');
        param.kind = ParamKind::Check;
        // Only the "@" form accepts true and false, and those keep the Check kind; any other "@"
        // value is an integer and gives CheckInteger, while the plain form stays Check. Non-zero
        // numbers become 1, so "5" stores 1 and an empty field stores 0.
        if (at && value == "true") {
            param.integer = 1;
        } else if (at && value == "false") {
            param.integer = 0;
        } else {
            param.kind = at ? ParamKind::CheckInteger : ParamKind::Check;
            param.integer = value.empty() ? 0 : (toInteger(value) != 0);
        }
        add(std::move(param));
    }

    void color(const std::string& text) {
        Line line{text};
        std::string name = readName(line, 7);
        Param param;
        param.key = "@local " + name;
        // With one field, that field is the value and the label is a fixed default; with two, they
        // are label then value. So "--color@c:Fill,ff0000" is labelled "Fill" with 0xFF0000, and
        // "--color@c:ff0000" keeps the default label.
        std::string first = line.field(','), second = line.field(',');
        std::string value = second;
        if (second.empty()) {
            value = first;
            param.label = L"色";
        } else {
            param.label = System::toWide(first);
        }
        // An empty value or "nil" makes a colour that may stay unset, leaving rgb at 0.
        if (value.empty() || value == "nil") {
            param.kind = ParamKind::ColorOrNone;
        } else {
            param.kind = ParamKind::Color;
            param.rgb = toColor(value);
        }
        add(std::move(param));
    }

    // "--file", "--font", "--figure": a label and (font, figure) a default name.
    void named(const std::string& text, size_t keyword, ParamKind kind) {
        Line line{text};
        std::string name = readName(line, keyword);
        Param param;
        param.kind = kind;
        param.key = "@local " + name;
        param.label = System::toWide(line.field(','));
        // Files get a fixed label when none is given and read no default; fonts and figures read a
        // default name from the second field.
        if (kind == ParamKind::File && param.label.empty())
            param.label = L"ファイル";
        if (kind != ParamKind::File)
            param.text = System::toWide(line.field(','));
        add(std::move(param));
    }

    void value(const std::string& text) {
        Line line{text};
        std::string name = readName(line, 7);
        std::wstring label = System::toWide(line.field(','));
        // The value field ends at ";", not ",", so commas inside it stay: "--value@v:Pos,{1,2}"
        // gives a table holding "1,2".
        addValue("@local " + name, std::move(label), line.field(';'));
    }

    void textItem(const std::string& text) {
        Line line{text};
        std::string name = readName(line, 6);
        Param param;
        param.kind = ParamKind::Text;
        param.key = "@local " + name;
        param.label = System::toWide(line.field(','));
        std::wstring body = System::toWide(line.field(';'));
        // The two-character sequence backslash n becomes a real line break, which the single
        // header line cannot hold itself.
        System::replaceAll(body, L"\\n", L"\n");
        param.text = std::move(body);
        add(std::move(param));
    }

    void select(const std::string& text) {
        Line line{text};
        std::string name = readName(line, 8);
        Param param;
        param.kind = ParamKind::Select;
        param.key = "@local " + name;
        std::string first = line.field(',');
        // The first field is "Label=default"; without exactly two parts it is all label, and the
        // default starts at 0.
        auto parts = splitAt(first, '=');
        if (parts.size() == 2) {
            param.label = System::toWide(parts[0]);
            param.integer = toInteger(parts[1]);
        } else {
            param.label = System::toWide(first);
            param.integer = 0;
        }
        // Choices are read as "Text=value" entries until an empty or malformed one, which ends the
        // list without error.
        while (!line.atEnd()) {
            std::string entry = line.field(',');
            auto pieces = splitAt(entry, '=');
            if (entry.empty() || pieces.size() != 2)
                break;
            param.choices.emplace_back(toInteger(pieces[1]), System::toWide(pieces[0]));
        }
        bool found = std::any_of(param.choices.begin(), param.choices.end(),
                                 [&](const auto& choice) { return choice.first == param.integer; });
        // A default that matches no choice becomes the smallest choice value (pairs compare by
        // value first), or 0 when there are no choices: "--select@m:Mode=5,A=1,B=2" ends with
        // default 1.
        if (!found) {
            param.integer = 0;
            if (!param.choices.empty())
                param.integer = std::min_element(param.choices.begin(), param.choices.end())->first;
        }
        add(std::move(param));
    }

    void dialog(const std::string& text) {
        // The dialog line holds repeated "label,variable=value;" entries after its first ":"; an
        // empty label or variable ends the scan.
        std::string rest = afterColon(text);
        Line line{rest};
        while (!line.atEnd()) {
            std::string label = line.field(',');
            if (label.empty())
                break;
            // For a label of at least four characters, its last four pick the kind ("/chk",
            // "/col", "/fig"), and bare is the label without them.
            std::string suffix = label.size() > 3 ? label.substr(label.size() - 4) : std::string();
            // The variable is read raw up to "=" and a leading "local " is removed, so "local s"
            // and "s" give the same key.
            std::string variable = line.raw('=');
            if (variable.compare(0, 6, "local ") == 0)
                variable.erase(0, 6);
            if (variable.empty())
                break;
            std::string value = line.field(';');
            std::wstring bare = System::toWide(label.substr(0, label.size() - std::min<size_t>(4, label.size())));
            Param param;
            param.key = "@" + variable;
            // For "Size/chk,local s=1;" the result is a CheckInteger keyed "@s", labelled "Size",
            // holding 1.
            if (suffix == "/chk") {
                param.kind = ParamKind::CheckInteger;
                param.label = bare;
                param.integer = value.empty() ? 0 : (toInteger(value) != 0);
            } else if (suffix == "/col") {
                param.kind = ParamKind::Color;
                param.label = bare;
                param.rgb = toColor(value);
            } else if (suffix == "/fig") {
                param.kind = ParamKind::Figure;
                param.label = bare;
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                param.text = System::toWide(value);
            } else {
                // Other labels become value items keyed by the variable without "@" and labelled
                // with the whole label; continue skips the add below, since addValue has already
                // stored the item.
                addValue(variable, System::toWide(label), value);
                continue;
            }
            add(std::move(param));
        }
    }

    void param(const std::string& text) {
        std::string rest = afterColon(text);
        Line line{rest};
        while (!line.atEnd()) {
            // Entries are "name=value;" pairs, and the name serves as both key and label:
            // "--param:a=1;b=\"x\"" gives expression a and string b. An empty name ends the scan.
            std::string name = line.raw('=');
            if (name.empty())
                break;
            addValue(name, System::toWide(name), line.field(';'));
        }
    }

    void data(const std::string& text) {
        Line line{text};
        std::string name = readName(line, 6);
        std::string size = line.field(',');
        // Sizes below 1 define nothing and larger ones are capped at 1024, so "--data@buf:4096"
        // stores 1024 under "data.buf".
        int32_t bytes = size.empty() ? 0 : toInteger(size);
        if (bytes < 1)
            return;
        Param param;
        param.kind = ParamKind::Data;
        param.key = "data." + name;
        param.label = System::toWide(param.key);
        param.integer = std::min<int32_t>(bytes, 1024);
        add(std::move(param));
    }

    void group(const std::string& text) {
        Line line{text};
        // Called only to move the cursor past the name; the name itself is not used.
        readName(line, 7);
        Param param;
        param.kind = ParamKind::Group;
        std::string label = line.field(',');
        // The current parameter count goes into the key, so two groups with the same label still
        // get distinct keys, such as "group.3Effects".
        param.key = "group." + std::to_string(header.params.size()) + label;
        param.label = System::toWide(label);
        // A group starts closed only when its second field is exactly "false".
        param.closed = line.field(',') == "false";
        add(std::move(param));
    }

    // Applies the directive the line starts with; false when it is none.
    bool directive(const std::string& text) {
        // Keywords are matched as prefixes, so "--track0" and "--track@x" both reach track. None
        // of the keywords is a prefix of another, so the order of the tests does not change which
        // reader runs.
        auto starts = [&](const char* keyword) { return text.compare(0, std::strlen(keyword), keyword) == 0; };
        if (starts("--track")) {
            track(text);
        } else if (starts("--check")) {
            check(text);
        } else if (starts("--color")) {
            color(text);
        } else if (starts("--file")) {
            named(text, 6, ParamKind::File);
        } else if (starts("--font")) {
            named(text, 6, ParamKind::Font);
        } else if (starts("--figure")) {
            named(text, 8, ParamKind::Figure);
        } else if (starts("--value")) {
            value(text);
        } else if (starts("--text")) {
            textItem(text);
        } else if (starts("--select")) {
            select(text);
        } else if (starts("--dialog")) {
            dialog(text);
        } else if (starts("--param")) {
            param(text);
        } else if (starts("--data")) {
            data(text);
        } else if (starts("--group")) {
            group(text);
        } else if (starts("--filter")) {
            header.filter = true;
        } else if (starts("--script")) {
            std::string engine = afterColon(text);
            // engineCheck runs before the header changes, so an engine it refuses leaves hasEngine
            // false.
            if (engineCheck)
                engineCheck(engine);
            header.hasEngine = true;
            header.engine = engine;
        } else if (starts("--label")) {
            header.hasLabel = true;
            header.label = System::toWide(afterColon(text));
        } else if (starts("--information")) {
            header.hasInformation = true;
            header.information = System::toWide(afterColon(text));
        } else {
            return false;
        }
        return true;
    }
};

} // namespace

ParamKind valueKind(const std::wstring& value, std::wstring& text) {
    // Both tests need at least two characters, so a lone quote or brace is an expression.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        text = value.substr(1, value.size() - 2);
        return ParamKind::String;
    }
    if (value.size() >= 2 && value.front() == L'{' && value.back() == L'}') {
        text = value.substr(1, value.size() - 2);
        return ParamKind::Table;
    }
    text = value;
    return ParamKind::Expression;
}

std::string walkHeader(const std::string& code, const std::function<bool(const std::string& line)>& apply) {
    size_t pos = 0;
    while (pos < code.size()) {
        size_t end = 0, next = 0;
        lineBounds(code, pos, end, next);
        // Only lines that start with "--" in the first column are handed to apply; all others,
        // including indented comments, are passed over.
        if (code.compare(pos, 2, "--") == 0) {
            std::string line = code.substr(pos, end - pos);
            bool applied = false;
            try {
                applied = apply(line);
            } catch (const std::exception& e) {
                // The walk ends at the first exception, and an exception with empty text still
                // yields a non-empty error.
                return *e.what() ? e.what() : "unknown error";
            }
            // Only a line no directive claimed can open a block comment, so the lines up to its
            // "]]" are never applied; this also keeps shader blocks out of the header.
            if (!applied && line.compare(0, 4, "--[[") == 0) {
                // A block comment: its lines are no directives.
                size_t close = code.find("]]", pos + 4);
                if (close != std::string::npos) {
                    size_t closeEnd = 0;
                    lineBounds(code, close, closeEnd, next);
                }
            }
        }
        pos = next;
    }
    return {};
}

Header parse(const std::string& code, const std::function<void(const Param&)>& onParam,
             const std::function<void(const std::string&)>& engineCheck) {
    Parser parser{{}, onParam, engineCheck};
    // The lambda and the Parser live in this frame, so the references the Parser holds stay valid
    // for the whole walk.
    parser.header.error = walkHeader(code, [&](const std::string& line) { return parser.directive(line); });
    return std::move(parser.header);
}

std::vector<ShaderBlock> findShaderBlocks(const std::string& code) {
    std::vector<ShaderBlock> blocks;
    size_t pos = 0;
    while (pos < code.size()) {
        size_t end = 0, next = 0;
        lineBounds(code, pos, end, next);
        // A block counts only where its marker begins a line.
        bool pixel = code.compare(pos, 15, "--[[pixelshader") == 0;
        bool compute = !pixel && code.compare(pos, 17, "--[[computeshader") == 0;
        if (!pixel && !compute) {
            pos = next;
            continue;
        }
        size_t keywordEnd = pos + (pixel ? 15 : 17);
        size_t i = 0, start = 0;
        // With "@", the name follows it with blanks skipped and is trimmed, so
        // "--[[pixelshader@blur:" gives "blur"; otherwise the name starts right after "--[[",
        // keeps the keyword and is not trimmed.
        if (keywordEnd < end && code[keywordEnd] == '@') {
            i = keywordEnd + 1;
            while (i < end && code[i] == ' ')
                ++i;
            start = i;
        } else {
            start = i = pos + 4;
        }
        // The name scan stops at ":" or at the line break, which is a control character.
        while (i < code.size() && code[i] != ':' && !isControl(code[i]))
            ++i;
        std::string name = code.substr(start, i - start);
        if (start != pos + 4)
            name = trimRight(name);
        if (i < code.size() && code[i] == ':')
            ++i;
        // The source runs from just after ":" (or from the line break when there is none) to the
        // next "]]"; a missing "]]" or an empty source ends the whole scan, so no later blocks are
        // returned.
        size_t close = code.find("]]", i);
        if (close == std::string::npos || close == i)
            break;
        blocks.push_back({name, compute, code.substr(i, close - i)});
        size_t closeEnd = 0;
        // Scanning resumes on the line after the one that holds "]]".
        lineBounds(code, close, closeEnd, next);
        pos = next;
    }
    return blocks;
}

} // namespace ScriptHeader

} // namespace Effect
