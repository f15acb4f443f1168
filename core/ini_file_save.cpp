// The writing half of the ini document: the checked line writer (IniFile::Save), the text of a
// document and its save through the atomic writer.
#include "core/ini_file.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/system/file_system.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace System {

// Checks every line against the reader's grammar before it is formatted, so no written file reads back
// differently from what was written.
class IniFile::Save::Lines {
public:
    // Rejects a name containing a line feed before anything is appended. An empty name is accepted
    // and written as "[]", but it marks the section as unnamed, so value() then refuses every key
    // under it. Because written_ is looked up with operator[], a repeated section name reuses the
    // same key set: a key written under an earlier "[a]" counts as a duplicate under a later
    // "[a]".
    void section(std::string_view name, std::string& out) {
        if (name.find('\n') != std::string_view::npos)
            refuseSection(name, "line feed in the section name");
        current_ = &written_[std::string(name)];
        named_ = !name.empty();
        out += '[';
        out += name;
        out += "]\r\n";
        // Kept only so that refuseValue can name the section in its message.
        currentName_ = name;
    }

    void value(std::string_view key, std::string_view text, std::string& out) {
        // The checks run in a fixed order: unnamed section first, then the line grammar, then
        // duplicates. The key is recorded as written only when no other reason applies. For
        // example, writing "k" twice under "[a]" passes the grammar check both times, but the
        // second emplace returns false, so the line is refused as "key written twice".
        const char* reason =
            !current_ || !named_ ? "key outside a named section" : IniFile::unwritableReason(key, text);
        if (!reason && !current_->emplace(key).second)
            reason = "key written twice";
        // The throw happens before anything is appended, so out never holds part of a refused
        // line.
        if (reason)
            refuseValue(key, reason);
        out += key;
        out += '=';
        out += text;
        out += "\r\n";
    }

private:
    [[noreturn]] void refuseSection(std::string_view name, const char* reason) {
        throw makeExceptionFormat("System::IniFile::Save::writeSection", "ini file section cannot be written.",
                                  L" section=%ls (%ls)", toWide(std::string(name)).c_str(), toWide(reason).c_str());
    }
    [[noreturn]] void refuseValue(std::string_view key, const char* reason) {
        throw makeExceptionFormat("System::IniFile::Save::writeValue", "ini file parameter cannot be written.",
                                  L" section=%ls key=%ls (%ls)", toWide(currentName_).c_str(),
                                  toWide(std::string(key)).c_str(), toWide(reason).c_str());
    }

    // Maps each section name to the keys already written under it. Element references in an
    // unordered_map survive rehashing, so current_ stays valid as later sections are added.
    std::unordered_map<std::string, std::unordered_set<std::string>> written_;
    std::unordered_set<std::string>* current_ = nullptr;
    std::string currentName_;
    bool named_ = false;
};

// Returns nullptr when key=text can be written as one line, otherwise a fixed reason string.
// Example: key "[x" with value "y]" would produce the line "[x=y]", so it is refused. A value
// ending in '\r' is refused because that '\r' would sit directly before the "\r\n" every line ends
// with.
const char* IniFile::unwritableReason(std::string_view key, std::string_view text) {
    if (key.find('=') != std::string_view::npos)
        return "\"=\" in the key";
    if (key.find('\n') != std::string_view::npos)
        return "line feed in the key";
    if (!key.empty() && key.front() == ';')
        return "key starting with \";\"";
    if (text.find('\n') != std::string_view::npos)
        return "line feed in the value";
    if (!text.empty() && text.back() == '\r')
        return "carriage return at the end of the value";
    if (!key.empty() && key.front() == '[' && !text.empty() && text.back() == ']')
        return "the line would read as a section header";
    return nullptr;
}

// A null path becomes empty. unwinding_ records how many exceptions are in flight at construction,
// so the destructor can tell whether it runs because of a newer exception.
IniFile::Save::Save(const wchar_t* path, int mode)
    : path_(path ? path : L""), lines_(std::make_unique<Lines>()), file_(std::make_unique<Platform::AtomicFile>()),
      unwinding_(std::uncaught_exceptions()) {
    Log::verbose("System::IniFile::Save::Save", L"saveFile : %ls", path_.c_str());
    if (!file_->open(toUtf8(path_), mode)) {
        makeLastErrorException("CreateFileW", "System::File::open"); // logs the system error
        throw makeExceptionFormat("System::File::open", "failed to open file.", L"%ls", path_.c_str());
    }
}

IniFile::Save::Save(std::string& target)
    : lines_(std::make_unique<Lines>()), memory_(&target), unwinding_(std::uncaught_exceptions()) {}

// Closes implicitly only on normal scope exit. While a newer exception unwinds, it skips close, so
// nothing is committed.
IniFile::Save::~Save() {
    if (closed_)
        return;
    if (std::uncaught_exceptions() > unwinding_)
        return; // the unique_ptr discards the temporary file; the target keeps its old contents
    try {
        close();
    } catch (...) {
        // Logged by the exception maker; callers that must know call close() themselves.
    }
}

// A memory target never writes here; it receives the buffer in close(). Otherwise the buffer is
// written once it reaches 65536 bytes, or on force. Example: a line that takes the buffer to 70000
// bytes causes all 70000 to be written and the buffer cleared.
void IniFile::Save::flush(bool force) {
    if (memory_ || buffer_.empty() || (!force && buffer_.size() < 65536))
        return;
    if (!file_->write(buffer_.data(), buffer_.size()))
        throw makeLastErrorException("WriteFile", "System::File::write");
    buffer_.clear();
}

// A null name becomes the empty section, so any values that follow it are refused.
void IniFile::Save::writeSection(const char* name) { writeSection(std::string(name ? name : "")); }

void IniFile::Save::writeSection(const std::string& name) {
    if (closed_)
        throw makeException("System::IniFile::Save::writeSection", "ini file already closed.");
    lines_->section(name, buffer_);
    flush(false);
}

void IniFile::Save::writeValue(const char* key, const wchar_t* value) {
    writeValue(std::string(key ? key : ""), toUtf8(value ? value : L""));
}

void IniFile::Save::writeValue(const char* key, const char* value) {
    writeValue(std::string(key ? key : ""), std::string(value ? value : ""));
}

void IniFile::Save::writeValue(const std::string& key, const std::string& value) {
    if (closed_)
        throw makeException("System::IniFile::Save::writeValue", "ini file already closed.");
    lines_->value(key, value, buffer_);
    flush(false);
}

// closed_ is set first, so a failing flush or commit is not retried by the destructor. The memory
// target gets the text appended after whatever it already held.
void IniFile::Save::close() {
    if (closed_)
        return;
    closed_ = true;
    if (memory_) {
        memory_->append(buffer_);
        buffer_.clear();
        return;
    }
    flush(true);
    if (!file_->commit())
        throw makeLastErrorException("rename", "System::IniFile::Save::close");
}

// Applies the same checks through a fresh Lines, so the first unwritable section or key throws
// instead of being skipped. Lines follow the iteration order of sections_.
std::string IniFile::toText() const {
    std::string out;
    Save::Lines lines;
    for (const auto& [name, section] : sections_) {
        lines.section(name, out);
        for (const auto& [key, value] : section)
            lines.value(key, value.text, out);
    }
    return out;
}

// Passing false means any unwritable line throws, and the Save destructor then leaves the target
// file's contents as they were.
void IniFile::saveFile(const wchar_t* target) const { write(target, false); }

// With skipUnwritable, it repeats the line-feed, named-section and grammar checks before each
// call. Those lines are logged as warnings and dropped, and the rest of the file is still written.
// A section whose name holds a line feed is dropped together with all its keys.
void IniFile::write(const wchar_t* target, bool skipUnwritable) const {
    Save save(target);
    for (const auto& [name, section] : sections_) {
        if (skipUnwritable && name.find('\n') != std::string::npos) {
            Log::warn("System::IniFile::saveFile", L"ini file section not written. file=%ls section=%ls (%ls)",
                      target, toWide(name).c_str(), L"line feed in the section name");
            continue;
        }
        save.writeSection(name);
        for (const auto& [key, value] : section) {
            if (skipUnwritable) {
                const char* reason = name.empty() ? "key outside a named section" : unwritableReason(key, value.text);
                if (reason) {
                    Log::warn("System::IniFile::saveFile",
                              L"ini file parameter not written. file=%ls section=%ls key=%ls (%ls)", target,
                              toWide(name).c_str(), toWide(key).c_str(), toWide(reason).c_str());
                    continue;
                }
            }
            save.writeValue(key, value.text);
        }
    }
    save.close();
}

} // namespace System
