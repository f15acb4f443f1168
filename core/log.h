#pragma once
// Logging functions. Any thread may log. Each call formats its message (cut at 1023 characters) and
// hands it to the program-wide sink; the logger service (System::Logger) installs its writer there,
// before that and after its release lines are formatted and dropped.
// Wide formats follow the C library ("%ls" takes a wide string) and are checked at compile time against
// their arguments (core/wide_format.h); narrow ones are checked by the compiler's printf check.

#include "core/wide_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace System::Log {

struct Type {
    const char* name;
    int level;
    uint32_t colour; // 0xRRGGBB in the log window
};

extern const Type Error;
extern const Type Warn;
extern const Type Info;
extern const Type Verbose;
extern const Type Plugin;
extern const Type Script;

// tag and text are NUL-terminated UTF-8.
using Sink = std::function<void(const Type&, const char* tag, const char* text)>;
extern Sink sink;

// Builds the line "[MM/DD hh:mm:ss] [TYPE] [tag] text\n" in local time; at most 1023 bytes remain.
void formatLine(char (&buffer)[1024], const char* typeName, const char* tag, const char* text);
// The sink before the logger exists: formats the line and drops it.
void discard(const Type& type, const char* tag, const char* text);

void verbose(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void info(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void warn(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void error(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void script(const std::wstring& tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The unchecked wide entry points behind the checked templates below; call those instead.
void writeWide(const Type& type, const char* tag, const wchar_t* format, ...);
void writeScriptWide(const std::wstring& tag, const wchar_t* format, ...);

template <typename... Args> void verbose(const char* tag, System::WideFormat<Args...> format, Args... args) {
    writeWide(Verbose, tag, format.text(), args...);
}
template <typename... Args> void info(const char* tag, System::WideFormat<Args...> format, Args... args) {
    writeWide(Info, tag, format.text(), args...);
}
template <typename... Args> void warn(const char* tag, System::WideFormat<Args...> format, Args... args) {
    writeWide(Warn, tag, format.text(), args...);
}
template <typename... Args> void error(const char* tag, System::WideFormat<Args...> format, Args... args) {
    writeWide(Error, tag, format.text(), args...);
}
template <typename... Args>
void script(const std::wstring& tag, System::WideFormat<Args...> format, Args... args) {
    writeScriptWide(tag, format.text(), args...);
}
// A finished text with a type of the caller's choice (plug-in logger callbacks).
void output(const Type& type, const std::wstring& tag, const wchar_t* text);

// A line kept instead of reaching the sink (see HoldLines).
struct HeldLine {
    const Type* type;
    std::string tag;
    std::string text;
};

// While it lives, the lines logged on the thread that made it are appended to `into` instead of
// reaching the sink, so work done before its outputs exist can log them at the moment its result is
// taken (replay). Holds nest; the innermost wins. Other threads log as before.
class HoldLines {
public:
    explicit HoldLines(std::vector<HeldLine>& into);
    ~HoldLines();
    HoldLines(const HoldLines&) = delete;
    HoldLines& operator=(const HoldLines&) = delete;

private:
    std::vector<HeldLine>* previous_;
};

// Hands held lines to the sink, in the order they were logged.
void replay(const std::vector<HeldLine>& lines);

} // namespace System::Log
