#pragma once
// The UI thread of a test process: an offscreen QApplication made once and kept for the process,
// the message queue attached to the calling thread, bounded waits that keep the UI thread
// dispatching, a log recorder usable from any thread, and an answerer for modal boxes.

#include "core/log.h"
#include "platform/window/message_box.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Test {

// Creates the QApplication when there is none and makes the calling thread the UI thread.
void ensureUiThread();

// Runs the UI thread's events until condition() holds or timeoutMs passed; returns condition().
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Waits on a non-UI thread until condition() holds or timeoutMs passed; returns condition().
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

struct LogLine {
    std::string type;
    std::string tag;
    std::string text;
};

// Records every log line while it lives, from any thread. Create it before starting threads.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
    std::vector<LogLine> lines() const;
    std::vector<LogLine> withType(const std::string& type) const;

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    System::Log::Sink saved_;
};

// Answers every modal box with answer(request) (IDOK by default) and records the requests, with
// the enabled state of the main window at the time. Removes the hook when destroyed.
class BoxAnswerer {
public:
    struct Shown {
        Platform::MessageBoxRequest request;
        bool mainWindowEnabled;
        bool onUiThread;
    };
    explicit BoxAnswerer(std::function<int(const Platform::MessageBoxRequest&)> answer = nullptr);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    std::vector<Shown> shown() const;
    size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    std::function<int(const Platform::MessageBoxRequest&)> answer_;
};

} // namespace Test
