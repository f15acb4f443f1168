/*
 * Each log call formats its message into a fixed 1024-character buffer and hands it to deliver.
 * deliver passes it to the global sink, or, while a HoldLines is alive on the calling thread,
 * copies it into a held list that replay later sends through deliver again. Wide formats, tags and
 * texts are converted with toAnsi before delivery. From static initialisation onward, the platform
 * layer's error lines enter the same path as Error lines. The sink starts as discard, which
 * formats each line and drops it.
 */
#include "core/log.h"

#include "core/text.h"
#include "platform/system/log_hook.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <sys/time.h>

namespace System::Log {

const Type Error{"ERROR", 4, 0xFF7F7F};
const Type Warn{"WARN", 3, 0xFFFF7F};
const Type Info{"INFO", 2, 0xFFFFFF};
const Type Verbose{"VERBOSE", 1, 0xCCCCCC};
const Type Plugin{"PLUGIN", 2, 0x7FFF7F};
const Type Script{"SCRIPT", 2, 0x7FFF7F};

Sink sink = discard;

namespace {

// Longer messages are cut by vsnprintf: a 2000-character message keeps its first 1023 characters
// plus the terminator.
constexpr size_t MessageSize = 1024;

// Thread-local, so a hold on one thread never captures another thread's lines.
thread_local std::vector<HeldLine>* heldLines = nullptr;

void deliver(const Type& type, const char* tag, const char* text) {
    // The held entry takes copies of tag and text, since callers pass stack buffers that die on
    // return. Null tag or text is stored as empty.
    if (heldLines)
        heldLines->push_back({&type, tag ? tag : "", text ? text : ""});
    else
        sink(type, tag, text);
}

void emitNarrow(const Type& type, const char* tag, const char* format, va_list args) {
    char buffer[MessageSize];
    int n = std::vsnprintf(buffer, MessageSize, format, args);
    // A negative result means formatting failed, and an empty message is delivered instead of
    // leftover buffer contents.
    if (n < 0)
        buffer[0] = '\0';
    deliver(type, tag, buffer);
}

void emitWide(const Type& type, const char* tag, const wchar_t* format, va_list args) {
    wchar_t buffer[MessageSize];
    formatToV(buffer, MessageSize, format, args);
    std::string text = toAnsi(buffer);
    deliver(type, tag, text.c_str());
}

// The platform layer's error lines take the same sink, from the moment this file is loaded.
const bool platformErrorsForwarded = [] {
    Platform::setErrorLogSink([](const char* tag, const char* text) { deliver(Error, tag, text); });
    return true;
}();

} // namespace

// Produces "[MM/DD hh:mm:ss] [TYPE] [tag] text\n" in local time. tm_mon counts from 0, hence the
// +1. Output longer than the buffer is truncated.
void formatLine(char (&buffer)[1024], const char* typeName, const char* tag, const char* text) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    int n = std::snprintf(buffer, sizeof(buffer), "[%02d/%02d %02d:%02d:%02d] [%s] [%s] %s\n", local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, typeName, tag, text);
    if (n < 0)
        buffer[0] = '\0';
}

// Builds the full line and then drops it.
void discard(const Type& type, const char* tag, const char* text) {
    char line[1024];
    formatLine(line, type.name, tag, text);
}

#define KORVEL_LOG_NARROW(name, type)                                                                        \
    void name(const char* tag, const char* format, ...) {                                                    \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        emitNarrow(type, tag, format, args);                                                                 \
        va_end(args);                                                                                        \
    }

KORVEL_LOG_NARROW(verbose, Verbose)
KORVEL_LOG_NARROW(info, Info)
KORVEL_LOG_NARROW(warn, Warn)
KORVEL_LOG_NARROW(error, Error)
#undef KORVEL_LOG_NARROW

void script(const std::wstring& tag, const char* format, ...) {
    std::string narrowTag = toAnsi(tag.c_str());
    va_list args;
    va_start(args, format);
    emitNarrow(Script, narrowTag.c_str(), format, args);
    va_end(args);
}

void writeWide(const Type& type, const char* tag, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    emitWide(type, tag, format, args);
    va_end(args);
}

void writeScriptWide(const std::wstring& tag, const wchar_t* format, ...) {
    std::string narrowTag = toAnsi(tag.c_str());
    va_list args;
    va_start(args, format);
    emitWide(Script, narrowTag.c_str(), format, args);
    va_end(args);
}

// The text is not used as a format, so '%' in it reaches the sink unchanged.
void output(const Type& type, const std::wstring& tag, const wchar_t* text) {
    std::string narrowTag = toAnsi(tag.c_str());
    std::string narrowText = toAnsi(text ? text : L"");
    deliver(type, narrowTag.c_str(), narrowText.c_str());
}

// Saves the previous hold so holds can nest; the destructor restores it.
HoldLines::HoldLines(std::vector<HeldLine>& into) : previous_(heldLines) { heldLines = &into; }

HoldLines::~HoldLines() { heldLines = previous_; }

// Goes back through deliver, so replaying inside another active hold appends these lines to that
// outer hold.
void replay(const std::vector<HeldLine>& lines) {
    for (const HeldLine& line : lines)
        deliver(*line.type, line.tag.c_str(), line.text.c_str());
}

} // namespace System::Log
