#include "core/ini_file.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/system/codepage.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace System {

namespace {

const std::string& emptyName() {
    static const std::string name;
    return name;
}

IniFile::Section& emptySection() {
    static IniFile::Section section; // never given keys: every lookup in it finds nothing
    return section;
}

const IniFile::VALUE& emptyValue() {
    static const IniFile::VALUE value;
    return value;
}

[[noreturn]] void throwConversion(const IniFile::VALUE& value, const char* place, const char* message) {
    throw makeExceptionFormat(place, message, L"%ls", value.getPlaceText().c_str());
}

// "file=<path>(line <n>) section=<s> key=<k>", leaving out what is unknown.
std::wstring placeText(const IniFile& file, int line, const std::string* section, const std::string* key) {
    std::wstring place;
    if (!file.path.empty()) {
        place = L"file=" + file.path;
        if (line != 0) {
            wchar_t number[128];
            formatTo(number, 128, L"(line %d)", line);
            place += number;
        }
    }
    if (section && key)
        place += L" section=" + toWide(*section) + L" key=" + toWide(*key);
    return place;
}

// UTF-16 text (after its byte-order mark) as UTF-8; an unpaired surrogate becomes U+FFFD and an odd
// last byte is dropped.
std::string utf16ToUtf8(const char* data, size_t size, bool littleEndian) {
    std::wstring text;
    text.reserve(size / 2);
    const auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<uint8_t>(data[i]);
        const auto b = static_cast<uint8_t>(data[i + 1]);
        return littleEndian ? char32_t(a | b << 8) : char32_t(b | a << 8);
    };
    for (size_t i = 0; i + 1 < size; i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < size) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        text.push_back(static_cast<wchar_t>(c));
    }
    return toUtf8(text);
}

// Reads a whole file in binary; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    // One buffer of the file's size: a project of many objects is read without regrowing it.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace

// ---- values ---------------------------------------------------------------------------------------

int IniFile::VALUE::toInt() const {
    auto value = parseInt(text);
    if (text.empty() || !value)
        throwConversion(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int) or undefined.");
    return *value;
}

int IniFile::VALUE::toInt(int defaultValue) const {
    if (text.empty())
        return defaultValue;
    auto value = parseInt(text);
    if (!value)
        throwConversion(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).");
    return *value;
}

float IniFile::VALUE::toFloat() const {
    auto value = parseFloat(text);
    if (text.empty() || !value)
        throwConversion(*this, "System::IniFile::VALUE::toFloat",
                        "ini file parameter invalid format(float) or undefined.");
    return *value;
}

float IniFile::VALUE::toFloat(float defaultValue) const {
    if (text.empty())
        return defaultValue;
    auto value = parseFloat(text);
    if (!value)
        throwConversion(*this, "System::IniFile::VALUE::toFloat", "ini file parameter invalid format(float).");
    return *value;
}

double IniFile::VALUE::toDouble() const {
    auto value = parseDouble(text);
    if (text.empty() || !value)
        throwConversion(*this, "System::IniFile::VALUE::toDouble",
                        "ini file parameter invalid format(double) or undefined.");
    return *value;
}

std::wstring IniFile::VALUE::toString() const {
    if (text.empty())
        throwConversion(*this, "System::IniFile::VALUE::toString",
                        "ini file parameter invalid format(UTF8) or undefined.");
    return toWide(text);
}

std::wstring IniFile::VALUE::toString(const std::wstring& defaultValue) const {
    return text.empty() ? defaultValue : toWide(text);
}

Color::RGBA IniFile::VALUE::toRGBA() const {
    try {
        return Color::fromHexText(text);
    } catch (const std::exception&) {
        throwConversion(*this, "System::IniFile::VALUE::toRGBA", "ini file parameter invalid format(RGB) or undefined.");
    }
}

Color::RGBA IniFile::VALUE::toRGBA(const Color::RGBA& defaultValue) const {
    if (text.empty())
        return defaultValue;
    try {
        return Color::fromHexText(text);
    } catch (const std::exception&) {
        throwConversion(*this, "System::IniFile::VALUE::toRGBA", "ini file parameter invalid format(RGB).");
    }
}

std::vector<IniFile::VALUE> IniFile::VALUE::split(const char* delimiters) const {
    std::vector<VALUE> pieces;
    size_t count = 1;
    for (size_t at = text.find_first_of(delimiters); at != std::string::npos; at = text.find_first_of(delimiters, at + 1))
        ++count;
    pieces.reserve(count);
    size_t start = 0;
    for (;;) {
        size_t at = text.find_first_of(delimiters, start);
        VALUE piece{text.substr(start, at == std::string::npos ? std::string::npos : at - start), file, this, line};
        pieces.push_back(std::move(piece));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

std::wstring IniFile::VALUE::getPlaceText(int lineNumber) const {
    if (!file)
        return {};
    try {
        const VALUE* stored = this;
        while (stored->parent)
            stored = stored->parent;
        // A search through the document: for error texts only, never once per line of a file.
        for (const auto& [name, section] : *file) {
            if (const std::string* key = section.keyOf(stored))
                return placeText(*file, lineNumber != 0 ? lineNumber : line, &name, key);
        }
        return placeText(*file, lineNumber != 0 ? lineNumber : line, nullptr, nullptr);
    } catch (const std::exception&) {
        return {};
    }
}

// ---- sections -------------------------------------------------------------------------------------

// ---- storage ----------------------------------------------------------------------------------------

IniFile::EntryPool::Node* IniFile::EntryPool::make(std::string_view key, VALUE&& value) {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
        // Blocks grow with the document: a settings file takes a few small ones, a project of many
        // objects few large ones.
        const size_t capacity = blocks_.empty() ? 16 : std::min<size_t>(blocks_.back().capacity * 2, 4096);
        static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        auto* nodes = static_cast<Node*>(::operator new(capacity * sizeof(Node)));
        blocks_.push_back({nodes, 0, capacity});
    }
    Block& block = blocks_.back();
    Node* node = new (block.nodes + block.used) Node{Entry(std::string(key), std::move(value)), nullptr};
    ++block.used;
    return node;
}

void IniFile::EntryPool::clear() {
    for (Block& block : blocks_) {
        for (size_t i = 0; i < block.used; ++i)
            block.nodes[i].~Node();
        ::operator delete(block.nodes);
    }
    blocks_.clear();
}

template <class T>
T* IniFile::NameIndex<T>::find(std::string_view name) const {
    if (slots_.empty())
        return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
        T* entry = slots_[i];
        if (!entry)
            return nullptr;
        if (entry->first == name)
            return entry;
    }
}

template <class T>
void IniFile::NameIndex<T>::add(T* entry) {
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    size_t i = std::hash<std::string_view>()(entry->first) & mask;
    while (slots_[i])
        i = (i + 1) & mask;
    slots_[i] = entry;
    ++count_;
}

template <class T>
void IniFile::NameIndex<T>::grow() {
    std::vector<T*> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, old.size() * 2), nullptr);
    count_ = 0;
    for (T* entry : old)
        if (entry)
            add(entry);
}

// ---- sections -------------------------------------------------------------------------------------

namespace {

// The two filter bits of a hash: one of 128 in each half of the hash.
uint64_t filterBit(size_t hash, int half) { return uint64_t(1) << ((hash >> (half * 32)) & 63); }
int filterWord(size_t hash, int half) { return static_cast<int>((hash >> (half * 32 + 6)) & 1); }

} // namespace

bool IniFile::Section::mayHold(size_t hash) const {
    return (filter_[filterWord(hash, 0)] & filterBit(hash, 0)) && (filter_[filterWord(hash, 1)] & filterBit(hash, 1));
}

IniFile::Entry* IniFile::Section::findEntry(std::string_view key) const {
    if (!index_.empty())
        return index_.find(key);
    if (!mayHold(std::hash<std::string_view>()(key)))
        return nullptr;
    Node* const start = cursor_.load(std::memory_order_relaxed);
    for (Node* node = start ? start->next : head_; node; node = node->next)
        if (node->entry.first == key) {
            cursor_.store(node, std::memory_order_relaxed);
            return &node->entry;
        }
    for (Node* node = head_; node && start && node != start->next; node = node->next)
        if (node->entry.first == key) {
            cursor_.store(node, std::memory_order_relaxed);
            return &node->entry;
        }
    return nullptr;
}

const IniFile::VALUE* IniFile::Section::find(std::string_view key) const {
    const Entry* entry = findEntry(key);
    return entry ? &entry->second : nullptr;
}

IniFile::VALUE* IniFile::Section::find(std::string_view key) {
    Entry* entry = findEntry(key);
    return entry ? &entry->second : nullptr;
}

std::pair<IniFile::VALUE*, bool> IniFile::Section::insert(std::string_view key, VALUE value) {
    if (VALUE* existing = find(key))
        return {existing, false};
    if (!pool_) {
        ownPool_ = std::make_unique<EntryPool>();
        pool_ = ownPool_.get();
    }
    Node* node = pool_->make(key, std::move(value));
    (tail_ ? tail_->next : head_) = node;
    tail_ = node;
    ++size_;
    if (!index_.empty()) {
        index_.add(&node->entry);
    } else if (size_ > ScanLimit) {
        for (Node* each = head_; each; each = each->next)
            index_.add(&each->entry);
    } else {
        const size_t hash = std::hash<std::string_view>()(node->entry.first);
        for (int half : {0, 1})
            filter_[filterWord(hash, half)] |= filterBit(hash, half);
    }
    return {&node->entry.second, true};
}

IniFile::VALUE& IniFile::Section::access(std::string_view key, IniFile* file) {
    return *insert(key, VALUE{std::string(), file, nullptr, 0}).first;
}

const std::string* IniFile::Section::keyOf(const VALUE* value) const {
    for (const Entry& entry : *this)
        if (&entry.second == value)
            return &entry.first;
    return nullptr;
}

bool IniFile::SectionRef::exists() const { return section != &emptySection(); }

const IniFile::VALUE& IniFile::SectionRef::getValue(const char* key) const {
    if (const VALUE* value = section->find(key))
        return *value;
    throw makeExceptionFormat("System::IniFile::SectionRef::getValue", "ini file parameter undefined.", L"%ls",
                              getKeyText(key).c_str());
}

const IniFile::VALUE& IniFile::SectionRef::findValue(const char* key) const {
    const VALUE* value = section->find(key);
    return value ? *value : emptyValue();
}

std::wstring IniFile::SectionRef::getKeyText(const char* key) const {
    return L" section=" + toWide(*name) + L" key=" + toWide(key);
}

// ---- document -------------------------------------------------------------------------------------

struct IniFile::ParseMode {
    bool merge = false;
    bool ansi = false;
    bool memory = false;         // loadMemory: its own log texts
    std::wstring pathAsGiven;    // for the illegal-line warning of loadFile
};

IniFile::IniFile() : unwinding_(std::uncaught_exceptions()) {}

IniFile::~IniFile() {
    if (!autoSave || std::uncaught_exceptions() > unwinding_)
        return;
    try {
        // One setting that cannot be written must not cost all the others.
        write(path.c_str(), true);
    } catch (...) {
        // The exception maker has logged the failure; a destructor cannot report it further.
    }
}

void IniFile::clear() {
    next_.store(0, std::memory_order_relaxed);
    index_.clear();
    sections_.clear();
    pool_.clear();
}

IniFile::SectionEntry& IniFile::findOrAddSection(std::string_view name) {
    if (SectionEntry* found = index_.find(name))
        return *found;
    SectionEntry& entry =
        sections_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(&pool_));
    entry.second.order_ = sections_.size() - 1;
    index_.add(&entry);
    return entry;
}

bool IniFile::hasSection(const char* name) const { return index_.find(name) != nullptr; }

IniFile::Section& IniFile::accessSection(const char* name) { return findOrAddSection(name).second; }

IniFile::SectionRef IniFile::getSection(const char* name) {
    // The section after the one found last, then that one again, then the index.
    const std::string_view wanted(name);
    const size_t next = next_.load(std::memory_order_relaxed);
    SectionEntry* found = nullptr;
    if (next < sections_.size() && sections_[next].first == wanted)
        found = &sections_[next];
    else if (next > 0 && next <= sections_.size() && sections_[next - 1].first == wanted)
        found = &sections_[next - 1];
    else if (!(found = index_.find(wanted)))
        return {&emptyName(), &emptySection()};
    next_.store(found->second.order_ + 1, std::memory_order_relaxed);
    return {&found->first, &found->second};
}

IniFile::SectionRef IniFile::getSection(const char* name, int n) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s.%d", name, n);
    return getSection(buffer);
}

IniFile::VALUE& IniFile::accessValue(const char* section, const char* key) {
    return findOrAddSection(section).second.access(key, this);
}

const std::string* IniFile::nameOf(const Section* section) const {
    for (const SectionEntry& entry : sections_)
        if (&entry.second == section)
            return &entry.first;
    return nullptr;
}

void IniFile::loadFile(const wchar_t* givenPath, bool merge, bool ansi) {
    std::wstring expanded = FileName::expanded(givenPath ? givenPath : L"");
    if (!merge) {
        path = expanded;
        clear();
    }
    std::string bytes;
    if (!readWholeFile(toUtf8(expanded), bytes))
        return;
    ParseMode mode;
    mode.merge = merge;
    mode.ansi = ansi;
    mode.pathAsGiven = givenPath ? givenPath : L"";
    parse(bytes.data(), bytes.size(), mode);
    Log::verbose("System::IniFile::loadFile", L"load ini file : %ls (section=%d)", expanded.c_str(),
                 static_cast<int>(sections_.size()));
}

void IniFile::loadMemory(const char* text) { loadMemory(text, text ? std::strlen(text) : 0); }

void IniFile::loadMemory(const char* data, size_t size) {
    ParseMode mode;
    mode.memory = true;
    parse(data, size, mode);
}

void IniFile::parse(const char* data, size_t size, const ParseMode& mode) {
    // A byte-order mark names the encoding, whatever the caller expected: UTF-8 is read without it,
    // UTF-16 is decoded first.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    if (size >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        ParseMode utf8 = mode;
        utf8.ansi = false;
        parseLines(data + 3, size - 3, utf8);
    } else if (size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const std::string text = utf16ToUtf8(data + 2, size - 2, byte(0) == 0xFF);
        ParseMode utf8 = mode;
        utf8.ansi = false;
        parseLines(text.data(), text.size(), utf8);
    } else {
        parseLines(data, size, mode);
    }
}

void IniFile::parseLines(const char* data, size_t size, const ParseMode& mode) {
    // Lines end at LF (a CR before it is dropped with the line's other trailing CRs); a text without
    // any LF but with CRs has CR line ends.
    const bool crLines = !std::memchr(data, '\n', size) && std::memchr(data, '\r', size);
    const char separator = crLines ? '\r' : '\n';
    int lineNumber = 1;
    Section* current = nullptr;
    const std::string* currentName = nullptr;
    bool currentNamed = false;
    std::string converted; // the line from CP932, reused from line to line
    size_t start = 0;
    while (start < size) {
        const char* found = static_cast<const char*>(std::memchr(data + start, separator, size - start));
        size_t end = found ? static_cast<size_t>(found - data) : size;
        std::string_view line(data + start, end - start);
        start = end + 1;
        // Values are C strings to everything that writes them: a line ends at a NUL, or the text
        // after it would be dropped at the next save.
        if (const size_t nul = line.find('\0'); nul != std::string_view::npos)
            line = line.substr(0, nul);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';') {
            ++lineNumber;
            continue;
        }
        if (mode.ansi) {
            converted = toUtf8(Platform::decodeCp932(line.data(), line.size()));
            line = converted;
        }
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            std::string_view name = line.substr(1, line.size() - 2);
            SectionEntry& entry = findOrAddSection(name);
            current = &entry.second;
            currentName = &entry.first;
            currentNamed = !name.empty();
        } else if (size_t equals = line.find('='); equals != std::string_view::npos && current && currentNamed) {
            std::string_view key = line.substr(0, equals);
            // One search per key: insert keeps the value already there and says so.
            if (!current->insert(key, VALUE{std::string(line.substr(equals + 1)), this, nullptr, lineNumber}).second) {
                if (mode.memory) {
                    Log::warn("System::IniFile::loadMemory", L"parameter duplicate key? line=%d", lineNumber);
                } else if (!mode.merge) {
                    const std::string keyText(key);
                    Log::warn("System::IniFile::loadFile", L"ini file parameter duplicate key? %ls",
                              placeText(*this, lineNumber, currentName, &keyText).c_str());
                }
            }
        } else if (mode.memory) {
            Log::warn("System::IniFile::loadMemory", L"illegal format. line=%d", lineNumber);
        } else {
            Log::warn("System::IniFile::loadFile", L"ini file line illegal format. file=%ls(line %d)",
                      mode.pathAsGiven.c_str(), lineNumber);
        }
        ++lineNumber;
    }
}

// ---- writing --------------------------------------------------------------------------------------

// Checks every line against the reader's grammar before it is formatted, so no written file reads back
// differently from what was written.
class IniFile::Save::Lines {
public:
    void section(std::string_view name, std::string& out) {
        if (name.find('\n') != std::string_view::npos)
            refuseSection(name, "line feed in the section name");
        current_ = &written_[std::string(name)];
        named_ = !name.empty();
        out += '[';
        out += name;
        out += "]\r\n";
        currentName_ = name;
    }

    void value(std::string_view key, std::string_view text, std::string& out) {
        const char* reason =
            !current_ || !named_ ? "key outside a named section" : IniFile::unwritableReason(key, text);
        if (!reason && !current_->emplace(key).second)
            reason = "key written twice";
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

    std::unordered_map<std::string, std::unordered_set<std::string>> written_;
    std::unordered_set<std::string>* current_ = nullptr;
    std::string currentName_;
    bool named_ = false;
};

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

void IniFile::Save::flush(bool force) {
    if (memory_ || buffer_.empty() || (!force && buffer_.size() < 65536))
        return;
    if (!file_->write(buffer_.data(), buffer_.size()))
        throw makeLastErrorException("WriteFile", "System::File::write");
    buffer_.clear();
}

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

void IniFile::saveFile(const wchar_t* target) const { write(target, false); }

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
