/*
 * Swaps the program-wide log sink for one that appends every line under a mutex. The old sink is
 * kept and put back on destruction. Reads copy or count the stored lines under the same lock.
 */
#include "tests/mediafiles/log_capture.h"

namespace Test {

LogCapture::LogCapture() : previous_(System::Log::sink) {
    System::Log::sink = [this](const System::Log::Type& type, const char* tag, const char* text) {
        std::lock_guard lock(mutex_);
        lines_.push_back({type.name, tag, text});
    };
}

LogCapture::~LogCapture() { System::Log::sink = previous_; }

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

int LogCapture::count(const std::string& type, const std::string& tag, const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Line& line : lines_) {
        // Type and tag must match exactly, while the text only has to contain the fragment.
        if (line.type == type && line.tag == tag && line.text.find(fragment) != std::string::npos)
            ++n;
    }
    return n;
}

} // namespace Test
