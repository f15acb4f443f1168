#pragma once
// The logger service: while it exists, every log line (core/log.h) goes, each output filtered by its
// own minimum level, to standard error (the debugger output), to a bounded newest-first list that the
// log window shows, and to a time-stamped file in "%Log%" created when the first line reaches it. Its
// settings are the section "Logger" of the settings document given to the constructor, loaded there and
// written back at destruction.
//
// Threads: any thread may log; write() is serialised by one mutex, and a log call made on the thread
// that is already inside write() (an exception maker reporting a failed log file) is dropped. The
// sink is installed and removed on the UI thread while no other thread logs.

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace System {

class IniFile;

class Logger {
public:
    struct ViewLine {
        const Log::Type* type;
        std::string text; // UTF-8, without line breaks
    };

    struct Settings {
        int maxViewLine;      // most entries of the view list (negative: unbounded)
        int maxFileNum;       // most "*.log" files left in "%Log%" after a new one (negative: all)
        int viewLogLevel;     // minimum level for the view; 0 switches it off
        int fileLogLevel;     // minimum level for the file; 0 switches it off
        int debuggerLogLevel; // minimum level for standard error; 0 switches it off
    };

    // Loads the settings from settings (which must outlive the logger) and installs the sink.
    explicit Logger(IniFile& settings);
    // Puts the discarding sink back first, then closes the file and writes the settings back.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The sink target: one line to the outputs its level reaches. Never throws.
    void write(const Log::Type& type, const char* tag, const char* text);

    // The view list, newest first. Hold mutex() while reading or changing it.
    std::mutex& mutex() { return mutex_; }
    std::deque<ViewLine>& viewLines() { return view_; }
    // Grows by one for every entry added to the view; read without the mutex to notice changes.
    int viewSerial() const { return viewSerial_.load(std::memory_order_acquire); }
    // A copy of the view list taken under the mutex.
    std::vector<ViewLine> copyView();

    Settings settings();
    void setSettings(const Settings& settings);
    // The path of the log file opened in this run; empty until a line reached the file.
    std::wstring logFilePath();

private:
    void addToView(const Log::Type& type, const char* line);
    void writeToFile(const char* line);
    void deleteOldLogFiles() noexcept;

    Config::ParameterList list_{"Logger"};
    int maxViewLine_;
    Config::Int maxViewLineParameter_{list_, "MaxViewLine", maxViewLine_, 200};
    int maxFileNum_;
    Config::Int maxFileNumParameter_{list_, "MaxFileNum", maxFileNum_, 5};
    int viewLogLevel_;
    Config::Int viewLogLevelParameter_{list_, "ViewLogLevel", viewLogLevel_, 2};
    int fileLogLevel_;
    Config::Int fileLogLevelParameter_{list_, "FileLogLevel", fileLogLevel_, 4};
    int debuggerLogLevel_;
    Config::Int debuggerLogLevelParameter_{list_, "DebuggerLogLevel", debuggerLogLevel_, 0};
    Config::Binding binding_;

    File file_;
    std::wstring filePath_;
    std::deque<ViewLine> view_;
    std::mutex mutex_; // guards the settings, the view list, the file and writingThread_ changes
    std::atomic<int> viewSerial_{1};
    std::atomic<std::thread::id> writingThread_{};
};

} // namespace System
