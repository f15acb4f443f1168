/*
 * Gives tests one QApplication per process, bounded waits, and recorders that replace a global
 * hook for their lifetime. pumpUntil runs a nested event loop that checks the condition every 2
 * ms, so queued UI work keeps running while the test waits, whereas waitUntil only sleeps, for
 * threads without a loop. LogRecorder and BoxAnswerer guard their lists with a mutex because the
 * hooks may fire on other threads.
 */
#include "tests/support/ui_thread.h"

#include "platform/window/message_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace Test {

void ensureUiThread() {
    if (!QCoreApplication::instance()) {
        // Static, because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "korvel-test";
        static char* argv[] = {name, nullptr};
        // Kept for the whole process: Qt allows one application object per process.
        new QApplication(argc, argv);
    }
    Platform::attachUiThread();
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
    poll.start(2);
    deadline.start(timeoutMs);
    loop.exec();
    // Checked again after the loop, since the deadline may have ended it just as the condition
    // came true.
    return condition();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

LogRecorder::LogRecorder() : saved_(System::Log::sink) {
    // The sink captures this, so the recorder has to outlive every thread still logging; the
    // destructor restores the sink that was there before.
    System::Log::sink = [this](const System::Log::Type& type, const char* tag, const char* text) {
        std::lock_guard lock(mutex_);
        lines_.push_back({type.name, tag, text});
    };
}

LogRecorder::~LogRecorder() { System::Log::sink = saved_; }

std::vector<LogLine> LogRecorder::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<LogLine> LogRecorder::withType(const std::string& type) const {
    std::lock_guard lock(mutex_);
    std::vector<LogLine> found;
    for (auto& line : lines_) {
        if (line.type == type)
            found.push_back(line);
    }
    return found;
}

BoxAnswerer::BoxAnswerer(std::function<int(const Platform::MessageBoxRequest&)> answer) : answer_(std::move(answer)) {
    Platform::setMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
        Platform::WindowHandle main = Platform::mainWindow();
        {
            std::lock_guard lock(mutex_);
            // Only the record is made under the lock; the answer runs outside it, so an answer
            // that shows another box or reads shown() does not block on the same mutex.
            shown_.push_back({request, main != 0 && Platform::isWindowEnabled(main), Platform::isUiThread()});
        }
        return answer_ ? answer_(request) : Platform::IDOK;
    });
}

BoxAnswerer::~BoxAnswerer() { Platform::setMessageBoxHook(nullptr); }

std::vector<BoxAnswerer::Shown> BoxAnswerer::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

size_t BoxAnswerer::count() const {
    std::lock_guard lock(mutex_);
    return shown_.size();
}

} // namespace Test
