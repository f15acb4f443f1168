#pragma once
// Collects the log lines written while it lives (the program-wide sink is restored afterwards).

#include "core/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace Test {

class LogCapture {
public:
    struct Line {
        std::string type;
        std::string tag;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    // Lines of this type and tag whose text contains the fragment.
    int count(const std::string& type, const std::string& tag, const std::string& fragment) const;

private:
    System::Log::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace Test
