#pragma once
// Swaps the program-wide log sink for one that records lines, and puts the old one back. Lines may
// come from any thread (render workers log too); read them once those threads are done.

#include "core/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace Test {

struct CapturedLine {
    std::string type;
    std::string tag;
    std::string text;
};

class LogCapture {
public:
    LogCapture() : saved_(System::Log::sink) {
        System::Log::sink = [this](const System::Log::Type& type, const char* tag, const char* text) {
            std::lock_guard lock(mutex_);
            lines.push_back({type.name, tag, text});
        };
    }
    ~LogCapture() { System::Log::sink = saved_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of one type.
    std::vector<CapturedLine> ofType(const std::string& type) const {
        std::vector<CapturedLine> out;
        for (const auto& line : lines)
            if (line.type == type)
                out.push_back(line);
        return out;
    }

    std::vector<CapturedLine> lines;

private:
    System::Log::Sink saved_;
    std::mutex mutex_;
};

} // namespace Test
