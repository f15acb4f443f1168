#include "core/logger.h"

#include "core/file_name.h"
#include "core/ini_file.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace System {

namespace {

// Clears the writing-thread mark when write() leaves, however it leaves.
class WritingMark {
public:
    explicit WritingMark(std::atomic<std::thread::id>& mark) : mark_(mark) {
        mark_.store(std::this_thread::get_id());
    }
    ~WritingMark() { mark_.store(std::thread::id()); }
    WritingMark(const WritingMark&) = delete;
    WritingMark& operator=(const WritingMark&) = delete;

private:
    std::atomic<std::thread::id>& mark_;
};

bool reaches(int setting, const Log::Type& type) { return setting > 0 && type.level >= setting; }

} // namespace

Logger::Logger(IniFile& settings) : binding_(list_, settings) {
    Log::sink = [this](const Log::Type& type, const char* tag, const char* text) { write(type, tag, text); };
}

Logger::~Logger() { Log::sink = Log::discard; }

void Logger::write(const Log::Type& type, const char* tag, const char* text) {
    if (writingThread_.load() == std::this_thread::get_id())
        return; // logged from inside write() on this thread: locking again would deadlock
    std::lock_guard lock(mutex_);
    WritingMark mark(writingThread_);
    char line[1024];
    Log::formatLine(line, type.name, tag ? tag : "", text ? text : "");
    if (reaches(debuggerLogLevel_, type)) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }
    try {
        if (reaches(viewLogLevel_, type))
            addToView(type, line);
        if (reaches(fileLogLevel_, type))
            writeToFile(line);
    } catch (const std::exception&) {
        // A log file that cannot be opened or written loses this line; the next one tries again.
    }
}

void Logger::addToView(const Log::Type& type, const char* line) {
    const char* p = line;
    while (*p) {
        size_t length = std::strcspn(p, "\r\n");
        if (length > 0) {
            view_.push_front({&type, std::string(p, length)});
            viewSerial_.fetch_add(1, std::memory_order_release);
        }
        p += length;
        if (*p)
            ++p;
    }
    while (view_.size() > static_cast<unsigned>(maxViewLine_))
        view_.pop_back();
}

void Logger::writeToFile(const char* line) {
    if (!file_.isOpen()) {
        std::wstring path = FileName::makeTimeStampName(L"%Log%/", L"korvel2", L"log");
        file_.open(path.c_str(), File::ModeWriteShared);
        filePath_ = path;
        deleteOldLogFiles();
    }
    file_.write(line, static_cast<int>(std::strlen(line)));
}

void Logger::deleteOldLogFiles() noexcept {
    try {
        std::wstring pattern = FileName::expanded(L"%Log%/*.log");
        std::wstring folder = FileName::getDirectory(pattern);
        std::vector<File::Entry> entries = File::getFileList(pattern, folder.c_str());
        // Time-stamped names sort by time: walk newest first and keep the first maxFileNum.
        std::vector<const File::Entry*> sorted = File::getSortedList(entries);
        size_t keep = static_cast<unsigned>(maxFileNum_);
        size_t seen = 0;
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it, ++seen) {
            // The open file is never deleted (POSIX would allow it, leaving the log nameless).
            if (seen >= keep && (*it)->path != filePath_)
                File::deleteFile((*it)->path.c_str());
        }
    } catch (const std::exception&) {
        // Old files stay; the new file is open and in use.
    }
}

std::vector<Logger::ViewLine> Logger::copyView() {
    std::lock_guard lock(mutex_);
    return {view_.begin(), view_.end()};
}

Logger::Settings Logger::settings() {
    std::lock_guard lock(mutex_);
    return {maxViewLine_, maxFileNum_, viewLogLevel_, fileLogLevel_, debuggerLogLevel_};
}

void Logger::setSettings(const Settings& settings) {
    std::lock_guard lock(mutex_);
    maxViewLine_ = settings.maxViewLine;
    maxFileNum_ = settings.maxFileNum;
    viewLogLevel_ = settings.viewLogLevel;
    fileLogLevel_ = settings.fileLogLevel;
    debuggerLogLevel_ = settings.debuggerLogLevel;
}

std::wstring Logger::logFilePath() {
    std::lock_guard lock(mutex_);
    return filePath_;
}

} // namespace System
