/*
 * Hands formatted error lines to one installable sink; the atomic pointer lets any thread install
 * or log without a lock, and a line logged before a sink exists is dropped without being
 * formatted.
 */
#include "platform/system/log_hook.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Platform {

namespace {
std::atomic<ErrorLogSink> errorSink{nullptr};
} // namespace

void setErrorLogSink(ErrorLogSink sink) { errorSink.store(sink); }

void logError(const char* tag, const char* format, ...) {
    ErrorLogSink sink = errorSink.load();
    if (!sink)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A formatting error gives an empty line; longer text is cut to 1023 bytes by vsnprintf.
    if (n < 0)
        text[0] = '\0';
    sink(tag, text);
}

} // namespace Platform
