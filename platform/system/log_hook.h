#pragma once
// Error lines of the platform layer. The program's logging (core/log.cpp) installs its writer when
// it is loaded, so a line goes where every other ERROR line goes; without a writer lines are dropped.
// Any thread.

namespace Platform {

// tag and text are NUL-terminated UTF-8.
using ErrorLogSink = void (*)(const char* tag, const char* text);
void setErrorLogSink(ErrorLogSink sink);

// Formats (at most 1023 bytes) and hands the text to the sink.
void logError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Platform
