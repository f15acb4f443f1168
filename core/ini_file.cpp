#include "core/ini_file.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/grow_along.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/system/codepage.h"
#include "platform/system/file_system.h"
#include "platform/system/utf8.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// last byte is dropped. Encoded straight into a text of its exact size (counted first), so a large
// file costs its UTF-8 beside its bytes and nothing more.
std::string utf16ToUtf8(const char* data, size_t size, bool littleEndian) {
    const auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<uint8_t>(data[i]);
        const auto b = static_cast<uint8_t>(data[i + 1]);
        return littleEndian ? char32_t(a | b << 8) : char32_t(b | a << 8);
    };
    // Calls put(code point) for each character in order.
    const auto decode = [&](auto&& put) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            const char32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < size) {
                const char32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            put(c); // (a lone surrogate becomes U+FFFD in appendUtf8)
        }
    };
    size_t bytes = 0;
    // (A lone surrogate takes three bytes as U+FFFD does.)
    decode([&](char32_t c) { bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; });
    std::string text;
    text.reserve(bytes);
    decode([&](char32_t c) { Platform::appendUtf8(text, c); });
    return text;
}

// The next line of data[start, end) as the reader takes it: cut at separator, ended at a NUL (values are
// C strings to everything that writes them, so the text after one would be dropped at the next save),
// its trailing CRs and LFs dropped. start moves past the line.
// A text known to hold no NUL (MayHoldNul false) is not searched for one line by line.
template <bool MayHoldNul = true>
std::string_view nextLine(const char* data, size_t end, char separator, size_t& start) {
    const char* found = static_cast<const char*>(std::memchr(data + start, separator, end - start));
    const size_t stop = found ? static_cast<size_t>(found - data) : end;
    std::string_view line(data + start, stop - start);
    start = stop + 1;
    if (const size_t nul = MayHoldNul ? line.find('\0') : std::string_view::npos; nul != std::string_view::npos)
        line = line.substr(0, nul);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// The hash of keys and section names in the document's indexes and filters: every byte counts, eight
// at a time (names are mostly shorter than sixteen bytes), with a final mix that spreads them over
// the low bits the indexes use and the two halves the filters use.
inline size_t keyHash(std::string_view name) {
    const char* const at = name.data();
    const size_t size = name.size();
    const auto word = [at](size_t i) {
        uint64_t value;
        std::memcpy(&value, at + i, 8);
        return value;
    };
    const auto half = [at](size_t i) {
        uint32_t value;
        std::memcpy(&value, at + i, 4);
        return uint64_t(value);
    };
    // (The size spread over every byte: xored in as it was, names of up to eight bytes whose bytes
    // differed as their sizes did were one hash, "12" and "2", "1000.0" and "10000.1".)
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ uint64_t(size) * 0xD6E8FEB86659FD93ull;
    uint64_t last = 0;
    if (size >= 8) {
        for (size_t i = 0; i + 8 < size; i += 8) {
            hash = (hash ^ word(i)) * 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 32;
        }
        last = word(size - 8); // overlaps the word before when the size is no multiple of eight
    } else if (size >= 4) {
        last = half(0) | half(size - 4) << 32;
    } else if (size > 0) {
        last = uint64_t(uint8_t(at[0])) | uint64_t(uint8_t(at[size / 2])) << 8 | uint64_t(uint8_t(at[size - 1])) << 16;
    }
    hash = (hash ^ last) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 29;
    hash *= 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(hash ^ (hash >> 32));
}

// The name filter of an indexed file: blocks of 512 bits (a cache line each, the vector's first
// words skipped up to one), a name setting six bits of one block, 64 bits a name or more. Its block
// is taken from the hash's upper half, its bits from the top of the hash multiplied again. One name
// of no section in about a million passes, so the index of the sections' names is seldom needed.
constexpr size_t FilterWords = 8;
constexpr int FilterBits = 6;
constexpr size_t NamesPerBlock = 8;

inline size_t filterBlocks(const std::vector<uint64_t>& filter) {
    return filter.size() > FilterWords ? (filter.size() - FilterWords) / FilterWords : 0;
}

inline const uint64_t* filterBlock(const std::vector<uint64_t>& filter, size_t hash) {
    constexpr uintptr_t Line = FilterWords * sizeof(uint64_t);
    const auto* base = reinterpret_cast<const uint64_t*>((reinterpret_cast<uintptr_t>(filter.data()) + Line - 1) & ~(Line - 1));
    return base + ((hash >> 32) & (filterBlocks(filter) - 1)) * FilterWords;
}

inline void setFilterBits(std::vector<uint64_t>& filter, size_t hash) {
    auto* block = const_cast<uint64_t*>(filterBlock(filter, hash));
    uint64_t bits = uint64_t(hash) * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < FilterBits; ++i, bits <<= 9) {
        const auto bit = static_cast<unsigned>(bits >> 55);
        block[bit >> 6] |= uint64_t(1) << (bit & 63);
    }
}

// (Most names asked for are turned away by their first or second bit.)
inline bool filterHolds(const std::vector<uint64_t>& filter, size_t hash) {
    const uint64_t* block = filterBlock(filter, hash);
    uint64_t bits = uint64_t(hash) * 0x9E3779B97F4A7C15ull;
#pragma GCC unroll 6
    for (int i = 0; i < FilterBits; ++i, bits <<= 9) {
        const auto bit = static_cast<unsigned>(bits >> 55);
        if (!(block[bit >> 6] & uint64_t(1) << (bit & 63)))
            return false;
    }
    return true;
}

// A filter of blocks (a power of two) for the given names, empty.
inline void makeFilter(std::vector<uint64_t>& filter, size_t blocks) {
    filter.assign((blocks + 1) * FilterWords, 0);
}

// What the name filter takes for a name (hash = keyHash(name)): its block from its group, its bits from
// its own hash. "<base>.<n>" (n up to nine digits) is grouped with its base and the names of n's
// neighbours by eight, so an object's section and its effects' sections ("12", "12.0", "12.1", ...)
// share one block: the scan meets them one after another and misses the cache once for them, not
// once each. A base of up to nine digits takes the block of its number halved (two objects a block),
// so that a file's objects, numbered in order as projects save them, walk the filter in order, in the
// scan and in the reads' look for the name after an object's last effect; any other name takes the
// block of its hash. (Numbers far apart by a power of two share blocks: such a file only passes more
// names to the index.)
inline size_t filterKey(std::string_view name, size_t hash) {
    const auto withHash = [hash](uint64_t group) {
        return static_cast<size_t>(group << 32 | (uint64_t(hash) & 0xFFFFFFFFull));
    };
    // Read forward: the leading digits, then a point and the digits after it.
    const char* const begin = name.data();
    const char* const end = begin + name.size();
    const char* p = begin;
    uint64_t base = 0;
    unsigned digit;
    while (p != end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0')) <= 9 && p - begin < 10) {
        base = base * 10 + digit;
        ++p;
    }
    const auto baseDigits = static_cast<size_t>(p - begin);
    const bool numbered = baseDigits != 0 && baseDigits <= 9;
    if (numbered && p == end)
        return withHash(base >> 1); // a numbered base alone
    // "<base>.<n>": the point after the leading digits, else the last one; n its digits to the end.
    const char* point = numbered && *p == '.' ? p : nullptr;
    if (!point) {
        if (name.size() < 3 || static_cast<unsigned>(static_cast<unsigned char>(end[-1]) - '0') > 9)
            return hash; // no "." and digits at the end: the common names of other files stop here
        const void* last = ::memrchr(begin, '.', name.size());
        if (!last)
            return hash;
        point = static_cast<const char*>(last);
    }
    uint64_t n = 0;
    const char* q = point + 1;
    while (q != end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*q) - '0')) <= 9 && q - point <= 9) {
        n = n * 10 + digit;
        ++q;
    }
    if (q != end || q == point + 1)
        return hash;
    uint64_t group = point == p && numbered ? base >> 1 : uint64_t(keyHash(std::string_view(begin, point - begin))) >> 32;
    if (const uint64_t eighth = n >> 3) {
        group = (group ^ eighth) * 0xFF51AFD7ED558CCDull;
        group = (group ^ (group >> 29)) >> 32;
    }
    return withHash(group & 0xFFFFFFFFull);
}

// The indexed file's section named name (hash = keyHash(name)), through the index of the names, which
// is made here when no lookup needed it before (the scan leaves it unmade while no section came
// twice, and the name filter turns most other names away before this).
template <class Indexed>
auto* findKnown(Indexed& indexed, std::string_view name, size_t hash) {
    if (indexed.index.empty())
        for (auto& known : indexed.sections)
            indexed.index.add(&known, keyHash(known.first));
    return indexed.index.find(name, hash);
}

bool isHeader(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// Lines end at LF; a text without any LF but with CRs has CR line ends.
char separatorOf(const char* data, size_t size) {
    return !std::memchr(data, '\n', size) && std::memchr(data, '\r', size) ? '\r' : '\n';
}

// Reads a file in binary, whole or (with a limit) its first limit bytes; false when it cannot be
// opened or read. With keep, the file stays open for later reads and *keep is its descriptor. With a
// limit, *more tells whether the file goes on past the bytes read.
bool readFileBytes(const std::string& path, std::string& bytes, int* keep = nullptr, size_t limit = SIZE_MAX,
                   bool* more = nullptr) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // Read straight into one buffer of the file's size: a project of many objects is read without
    // regrowing it or copying it through a chunk. What a growing file adds past that goes by chunks.
    // A limited read takes one byte more than it keeps, to learn whether the file goes on.
    const size_t wanted = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
    bytes.clear();
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.resize(std::min(static_cast<size_t>(info.st_size), wanted));
    size_t have = 0;
    char chunk[65536];
    while (have < wanted) {
        const bool full = have == bytes.size();
        const size_t room = full ? std::min(sizeof(chunk), wanted - have) : bytes.size() - have;
        ssize_t n = ::read(fd, full ? chunk : bytes.data() + have, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        if (full)
            bytes.append(chunk, static_cast<size_t>(n));
        have += static_cast<size_t>(n);
    }
    bytes.resize(std::min(have, limit)); // a file cut short while it was read; the byte past a limit
    if (more)
        *more = have > limit;
    if (keep)
        *keep = fd;
    else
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
    split(delimiters, pieces);
    return pieces;
}

void IniFile::VALUE::split(const char* delimiters, std::vector<VALUE>& pieces) const {
    size_t count = 1;
    for (size_t at = text.find_first_of(delimiters); at != std::string::npos; at = text.find_first_of(delimiters, at + 1))
        ++count;
    pieces.resize(count);
    size_t start = 0;
    for (VALUE& piece : pieces) {
        const size_t at = text.find_first_of(delimiters, start);
        piece.text.assign(text, start, at == std::string::npos ? std::string::npos : at - start);
        piece.file = file;
        piece.parent = this;
        piece.line = line;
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

// The place of the next node: a given-back node (still constructed) or raw room.
IniFile::EntryPool::Node* IniFile::EntryPool::next() {
    while (current_ < blocks_.size() && blocks_[current_].used == blocks_[current_].capacity)
        ++current_;
    if (current_ == blocks_.size()) {
        // Blocks grow with the document: a settings file takes a few small ones, a project of many
        // objects few large ones.
        const size_t capacity = blocks_.empty() ? 16 : std::min<size_t>(blocks_.back().capacity * 2, 4096);
        static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        auto* nodes = static_cast<Node*>(::operator new(capacity * sizeof(Node)));
        blocks_.push_back({nodes, 0, 0, capacity});
    }
    Block& block = blocks_[current_];
    return block.nodes + block.used++;
}

IniFile::EntryPool::Node* IniFile::EntryPool::make(std::string_view key, VALUE&& value) {
    Block& block = (next(), blocks_[current_]);
    Node* node = block.nodes + block.used - 1;
    if (block.used <= block.made)
        std::destroy_at(node);
    else
        ++block.made;
    return new (node) Node{Entry(std::string(key), std::move(value)), nullptr};
}

namespace {

// Puts text in place of a kept value's text. Files of alike sections mostly give a kept node a text of
// the size it had: that is copied over the old one without a call. Otherwise it is emptied and
// appended to (the text mostly fits the room it had, which assign checks at more cost).
inline void replaceText(std::string& target, std::string_view text) {
    const size_t size = text.size();
    if (size != target.size() || size > 16) [[unlikely]] {
        target.clear();
        target.append(text);
        return;
    }
    char* to = target.data();
    const char* from = text.data();
    if (size >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < size; ++i)
            to[i] = from[i];
    }
}

// A given-back node made again for another key; its text's buffer serves the new text.
__attribute__((noinline)) IniFile::EntryPool::Node* remakeNode(IniFile::EntryPool::Node* node, std::string_view key,
                                                               std::string_view text, IniFile* file, int line) {
    std::string kept = std::move(node->entry.second.text);
    std::destroy_at(node);
    kept.assign(text);
    return new (node) IniFile::EntryPool::Node{IniFile::Entry(std::string(key), IniFile::VALUE{std::move(kept), file, nullptr, line}),
                                               nullptr};
}

} // namespace

// Inline, as only this file makes nodes: a node per line of every section read.
inline IniFile::EntryPool::Node* IniFile::EntryPool::make(std::string_view key, std::string_view text, IniFile* file,
                                                          int line) {
    // The current block's next place without the call.
    if (current_ >= blocks_.size() || blocks_[current_].used == blocks_[current_].capacity) [[unlikely]]
        next();
    else
        ++blocks_[current_].used;
    Block& block = blocks_[current_];
    Node* node = block.nodes + block.used - 1;
    if (block.used <= block.made) {
        if (!sameName(node->entry.first, key)) [[unlikely]]
            return remakeNode(node, key, text, file, line);
        // Files of many alike sections give a node back to the same key: it is kept whole.
        replaceText(node->entry.second.text, text);
        node->entry.second.file = file;
        node->entry.second.parent = nullptr;
        node->entry.second.line = line;
        node->next = nullptr;
        return node;
    }
    ++block.made;
    std::string kept;
    kept.assign(text);
    return new (node) Node{Entry(std::string(key), VALUE{std::move(kept), file, nullptr, line}), nullptr};
}

void IniFile::EntryPool::clear() {
    for (Block& block : blocks_) {
        for (size_t i = 0; i < block.made; ++i)
            block.nodes[i].~Node();
        ::operator delete(block.nodes);
    }
    blocks_.clear();
    current_ = 0;
}

void IniFile::EntryPool::recycle() {
    for (Block& block : blocks_)
        block.used = 0;
    current_ = 0;
}

size_t IniFile::hashOf(std::string_view name) { return keyHash(name); }

template <class T>
T* IniFile::NameIndex<T>::find(std::string_view name, size_t hash) const {
    if (slots_.empty())
        return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && sameName(slot.entry->first, name))
            return slot.entry;
    }
}

template <class T>
void IniFile::NameIndex<T>::add(T* entry, size_t hash) {
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry)
        i = (i + 1) & mask;
    slots_[i] = {entry, hash};
    ++count_;
}

template <class T>
void IniFile::NameIndex<T>::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, old.size() * 2), Slot{});
    count_ = 0;
    for (const Slot& slot : old)
        if (slot.entry)
            add(slot.entry, slot.hash);
}

// ---- sections -------------------------------------------------------------------------------------

namespace {

// The two filter bits of a hash: one of 128 in each half of the hash.
uint64_t filterBit(size_t hash, int half) { return uint64_t(1) << ((hash >> (half * 32)) & 63); }
int filterWord(size_t hash, int half) { return static_cast<int>((hash >> (half * 32 + 6)) & 1); }

} // namespace

inline bool IniFile::Section::mayHold(size_t hash) const {
    return (filter_[filterWord(hash, 0)] & filterBit(hash, 0)) && (filter_[filterWord(hash, 1)] & filterBit(hash, 1));
}

IniFile::Entry* IniFile::Section::findEntry(std::string_view key, size_t hash) const {
    if (!index_.empty())
        return index_.find(key, hash);
    if (!mayHold(hash))
        return nullptr;
    Node* const start = cursor_.load(std::memory_order_relaxed);
    for (Node* node = start ? start->next : head_; node; node = node->next)
        if (sameName(node->entry.first, key)) {
            cursor_.store(node, std::memory_order_relaxed);
            return &node->entry;
        }
    for (Node* node = head_; node && start && node != start->next; node = node->next)
        if (sameName(node->entry.first, key)) {
            cursor_.store(node, std::memory_order_relaxed);
            return &node->entry;
        }
    return nullptr;
}

const IniFile::VALUE* IniFile::Section::find(std::string_view key) const {
    const Entry* entry = findEntry(key, keyHash(key));
    return entry ? &entry->second : nullptr;
}

const IniFile::VALUE* IniFile::Section::find(std::string_view key, size_t hash) const {
    const Entry* entry = findEntry(key, hash);
    return entry ? &entry->second : nullptr;
}

IniFile::VALUE* IniFile::Section::find(std::string_view key) {
    Entry* entry = findEntry(key, keyHash(key));
    return entry ? &entry->second : nullptr;
}

std::pair<IniFile::VALUE*, bool> IniFile::Section::insert(std::string_view key, VALUE value) {
    const size_t hash = keyHash(key);
    if (Entry* existing = findEntry(key, hash))
        return {&existing->second, false};
    if (!pool_) {
        ownPool_ = std::make_unique<EntryPool>();
        pool_ = ownPool_.get();
    }
    Node* node = pool_->make(key, std::move(value));
    link(node, hash);
    return {&node->entry.second, true};
}

std::pair<IniFile::VALUE*, bool> IniFile::Section::insertLine(std::string_view key, std::string_view text,
                                                              IniFile* file, int line) {
    const size_t hash = keyHash(key);
    if (Entry* existing = findEntry(key, hash))
        return {&existing->second, false};
    if (!pool_) {
        ownPool_ = std::make_unique<EntryPool>();
        pool_ = ownPool_.get();
    }
    Node* node = pool_->make(key, text, file, line);
    link(node, hash);
    return {&node->entry.second, true};
}

IniFile::VALUE* IniFile::Section::appendLine(std::string_view key, std::string_view text, IniFile* file, int line) {
    return appendLine(key, text, file, line, keyHash(key));
}

inline IniFile::VALUE* IniFile::Section::appendLine(std::string_view key, std::string_view text, IniFile* file,
                                                    int line, size_t hash) {
    if (!pool_) {
        ownPool_ = std::make_unique<EntryPool>();
        pool_ = ownPool_.get();
    }
    Node* node = pool_->make(key, text, file, line);
    link(node, hash);
    return &node->entry.second;
}

inline void IniFile::Section::link(Node* node, size_t hash) {
    (tail_ ? tail_->next : head_) = node;
    tail_ = node;
    ++size_;
    if (!index_.empty()) {
        index_.add(&node->entry, hash);
    } else if (size_ > ScanLimit) {
        for (Node* each = head_; each; each = each->next)
            index_.add(&each->entry);
    } else {
        for (int half : {0, 1})
            filter_[filterWord(hash, half)] |= filterBit(hash, half);
    }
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
    bool quiet = false;          // loadHead: lines are counted, not logged
    bool cut = false;            // loadHead of a file that goes on: the last line is left out
    std::wstring pathAsGiven;    // for the illegal-line warning of loadFile
};

void IniFile::warnDuplicate(const ParseMode& mode, int lineNumber, std::string_view section, std::string_view key) {
    if (mode.merge)
        return;
    if (++rejected_ > MaxLineWarnings || mode.quiet)
        return;
    if (mode.memory) {
        Log::warn("System::IniFile::loadMemory", L"parameter duplicate key? line=%d", lineNumber);
    } else {
        const std::string sectionText(section);
        const std::string keyText(key);
        Log::warn("System::IniFile::loadFile", L"ini file parameter duplicate key? %ls",
                  placeText(*this, lineNumber, &sectionText, &keyText).c_str());
    }
}

void IniFile::warnIllegal(const ParseMode& mode, int lineNumber) {
    if (++rejected_ > MaxLineWarnings || mode.quiet)
        return;
    if (mode.memory)
        Log::warn("System::IniFile::loadMemory", L"illegal format. line=%d", lineNumber);
    else
        Log::warn("System::IniFile::loadFile", L"ini file line illegal format. file=%ls(line %d)",
                  mode.pathAsGiven.c_str(), lineNumber);
}

void IniFile::warnLeftOut(const ParseMode& mode) const {
    if (rejected_ <= MaxLineWarnings || mode.quiet)
        return;
    const auto more = static_cast<unsigned long long>(rejected_ - MaxLineWarnings);
    if (mode.memory)
        Log::warn("System::IniFile::loadMemory", L"warnings left out: %llu more lines skipped.", more);
    else
        Log::warn("System::IniFile::loadFile", L"ini file warnings left out: %llu more lines skipped. file=%ls", more,
                  mode.pathAsGiven.c_str());
}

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
    indexed_.reset();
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

bool IniFile::hasSection(const char* name) const {
    // The name filter first, as the reads do: a name it turns away makes no index.
    const std::string_view wanted(name);
    const size_t hash = keyHash(wanted);
    return index_.find(wanted, hash) != nullptr ||
           (indexed_ && indexed_->mayName(filterKey(wanted, hash)) && findKnown(*indexed_, wanted, hash));
}

IniFile::Section& IniFile::accessSection(const char* name) {
    if (SectionEntry* read = indexed_ ? readIndexed(name) : nullptr)
        return read->second;
    return findOrAddSection(name).second;
}

IniFile::SectionRef IniFile::getSection(const char* name) { return findSection(name); }

IniFile::SectionRef IniFile::getSection(const char* name, int n) {
    // "%s.%d" cut to 63 bytes, made without the formatter: loaders ask for a few of these per object.
    char buffer[64];
    char number[16];
    const size_t digits = static_cast<size_t>(std::to_chars(number, number + sizeof(number), n).ptr - number);
    size_t size = ::strnlen(name, sizeof(buffer) - 1);
    std::memcpy(buffer, name, size);
    if (size < sizeof(buffer) - 1)
        buffer[size++] = '.';
    const size_t kept = std::min(digits, sizeof(buffer) - 1 - size);
    std::memcpy(buffer + size, number, kept);
    buffer[size + kept] = '\0';
    return findSection(std::string_view(buffer, size + kept));
}

IniFile::SectionRef IniFile::findSection(std::string_view name) {
    // The section after the one found last, then that one again, then the index.
    const size_t next = next_.load(std::memory_order_relaxed);
    SectionEntry* found = nullptr;
    if (next < sections_.size() && sameName(sections_[next].first, name))
        found = &sections_[next];
    else if (next > 0 && next <= sections_.size() && sameName(sections_[next - 1].first, name))
        found = &sections_[next - 1];
    else if (const size_t hash = keyHash(name);
             !(found = indexed_ ? readIndexed(name, hash) : index_.find(name, hash))) // (which looks in index_ first)
        return {&emptyName(), &emptySection()};
    next_.store(found->second.order_ + 1, std::memory_order_relaxed);
    return {&found->first, &found->second};
}

IniFile::VALUE& IniFile::accessValue(const char* section, const char* key) {
    return accessSection(section).access(key, this);
}

const std::string* IniFile::nameOf(const Section* section) const {
    for (const SectionEntry& entry : sections_)
        if (&entry.second == section)
            return &entry.first;
    return nullptr;
}

bool IniFile::loadFile(const wchar_t* givenPath, bool merge, bool ansi) {
    std::wstring expanded = FileName::expanded(givenPath ? givenPath : L"");
    if (!merge) {
        path = expanded;
        clear();
    }
    rejected_ = 0;
    std::string bytes;
    if (!readFileBytes(toUtf8(expanded), bytes))
        return false;
    ParseMode mode;
    mode.merge = merge;
    mode.ansi = ansi;
    mode.pathAsGiven = givenPath ? givenPath : L"";
    parse(bytes.data(), bytes.size(), mode);
    warnLeftOut(mode);
    Log::verbose("System::IniFile::loadFile", L"load ini file : %ls (section=%d)", expanded.c_str(),
                 static_cast<int>(sections_.size()));
    return true;
}

void IniFile::loadMemory(const char* text) { loadMemory(text, text ? std::strlen(text) : 0); }

void IniFile::loadMemory(const char* data, size_t size) {
    rejected_ = 0;
    ParseMode mode;
    mode.memory = true;
    parse(data, size, mode);
    warnLeftOut(mode);
}

bool IniFile::loadHead(const wchar_t* givenPath, size_t limit, std::string* head) {
    path = FileName::expanded(givenPath ? givenPath : L"");
    clear();
    rejected_ = 0;
    std::string own;
    std::string& bytes = head ? *head : own;
    ParseMode mode;
    mode.quiet = true;
    if (!readFileBytes(toUtf8(path), bytes, nullptr, limit, &mode.cut))
        return false;
    parse(bytes.data(), bytes.size(), mode);
    return true;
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
    const char separator = separatorOf(data, size);
    if (mode.cut) {
        const void* last = ::memrchr(data, separator, size);
        size = last ? static_cast<size_t>(static_cast<const char*>(last) - data) + 1 : 0;
    }
    int lineNumber = 1;
    Section* current = nullptr;
    const std::string* currentName = nullptr;
    bool currentNamed = false;
    std::string converted; // the line from CP932, reused from line to line
    for (size_t start = 0; start < size; ++lineNumber) {
        std::string_view line = nextLine(data, size, separator, start);
        if (line.empty() || line[0] == ';')
            continue;
        if (mode.ansi) {
            converted = toUtf8(Platform::decodeCp932(line.data(), line.size()));
            line = converted;
        }
        if (isHeader(line)) {
            std::string_view name = line.substr(1, line.size() - 2);
            SectionEntry& entry = findOrAddSection(name);
            current = &entry.second;
            currentName = &entry.first;
            currentNamed = !name.empty();
        } else if (size_t equals = line.find('='); equals != std::string_view::npos && current && currentNamed) {
            std::string_view key = line.substr(0, equals);
            // One search per key: insert keeps the value already there and says so.
            if (!current->insertLine(key, line.substr(equals + 1), this, lineNumber).second)
                warnDuplicate(mode, lineNumber, *currentName, key);
        } else {
            warnIllegal(mode, lineNumber);
        }
    }
}

// ---- indexed files -------------------------------------------------------------------------------

// The keys seen in one section while a file is indexed, for its duplicate warnings: views into the
// text, open addressing, emptied in one step by a new generation.
class IniFile::KeySet {
public:
    // False when key was there. hash is keyHash(key).
    bool insert(std::string_view key, size_t hash) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.generation != generation_) {
                // Field by field: a slot built whole on the stack and copied in stalled on its store.
                slot.key = key;
                slot.hash = hash;
                slot.generation = generation_;
                ++count_;
                return true;
            }
            if (slot.hash == hash && sameName(slot.key, key))
                return false;
        }
    }
    void reset() {
        count_ = 0;
        if (++generation_ == 0) { // wrapped: old stamps could pass for new ones
            slots_.assign(slots_.size(), Slot{});
            generation_ = 1;
        }
    }

private:
    struct Slot {
        std::string_view key;
        size_t hash = 0;
        uint32_t generation = 0;
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(32, old.size() * 2), Slot{});
        count_ = 0;
        for (const Slot& slot : old)
            if (slot.generation == generation_)
                insert(slot.key, slot.hash);
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
    uint32_t generation_ = 1;
};

template class IniFile::NameIndex<IniFile::Indexed::Known>;

void IniFile::indexFile(const wchar_t* givenPath) {
    const std::wstring expanded = FileName::expanded(givenPath ? givenPath : L"");
    path = expanded;
    clear();
    rejected_ = 0;
    auto indexed = std::make_unique<Indexed>();
    if (!readFileBytes(toUtf8(expanded), indexed->text, &indexed->file))
        return;
    // Only a regular file can be asked later how far it still reaches; the text read from anything
    // else (a pipe) is all there is, and its sections are read from it as a converted text's are.
    if (struct stat info {}; ::fstat(indexed->file, &info) != 0 || !S_ISREG(info.st_mode))
        indexed->keepsText = true;
    // A byte-order mark names the encoding as in parse().
    const std::string& text = indexed->text;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        indexed->start = 3;
    else if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        indexed->text = utf16ToUtf8(text.data() + 2, text.size() - 2, byte(0) == 0xFF);
        indexed->keepsText = true;
    }
    ParseMode mode;
    mode.pathAsGiven = givenPath ? givenPath : L"";
    scanLines(*indexed, mode); // (which makes the name filter and the index)
    warnLeftOut(mode);
    // The text stays for the sections' reads (the names point into it): reading them from the file again
    // would copy every byte a second time. (A replaced file does not change them; one cut short since
    // is followed through the descriptor, which keeps the file that was scanned.)
    indexed->textEnd = indexed->text.size() - indexed->start;
    if (indexed->keepsText) {
        ::close(indexed->file);
        indexed->file = -1;
    }
    indexed_ = std::move(indexed);
    Log::verbose("System::IniFile::loadFile", L"load ini file : %ls (section=%d)", expanded.c_str(),
                 static_cast<int>(sectionCount()));
}

namespace {

// Where the line separator and "=" stand in a text, one bit a byte, made 4 kB at a time as the scan
// reaches them: a line's end and its "=" are found by their bits instead of by two calls of memchr.
class ByteMarks {
public:
    ByteMarks(const char* data, size_t size, char separator)
        : data_(data), size_(size), separator_(separator), count_(size / 64 + 1), blocks_(new Block[count_]) {
        make(0);
        pending_ = blocks_[0].separator;
    }

    // The separators in order: the first after the one given last (the text's first at first), or the
    // text's size when there is none.
    size_t nextLineEnd() {
        while (pending_ == 0) {
            if (++block_ >= count_)
                return size_;
            if (block_ >= made_)
                make(block_);
            pending_ = blocks_[block_].separator;
        }
        const size_t at = block_ * 64 + static_cast<size_t>(__builtin_ctzll(pending_));
        pending_ &= pending_ - 1;
        return at;
    }
    // The first "=" at or after from (within the text), or the text's size.
    size_t nextEquals(size_t from) {
        size_t block = from / 64;
        if (block >= made_)
            make(block);
        uint64_t bits = blocks_[block].equals & (~uint64_t(0) << (from % 64));
        while (bits == 0) {
            if (++block >= count_)
                return size_;
            if (block >= made_)
                make(block);
            bits = blocks_[block].equals;
        }
        return block * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    }

private:
    struct Block {
        uint64_t separator;
        uint64_t equals;
    };
    // Makes the blocks up to block and a stretch after it. The bytes past the text's end count as
    // zeros, which are neither a separator nor "=".
    __attribute__((noinline)) void make(size_t block) {
        const size_t end = std::min(count_, std::max(block + 1, made_ + 64));
        for (; made_ < end; ++made_) {
            const size_t at = made_ * 64;
            const char* bytes = data_ + at;
            char padded[64];
            if (size_ - at < 64) {
                std::memset(padded, 0, sizeof(padded));
                std::memcpy(padded, bytes, size_ - at);
                bytes = padded;
            }
            blocks_[made_] = {bitsOf(bytes, separator_), bitsOf(bytes, '=')};
        }
    }
    static uint64_t bitsOf(const char* bytes, char wanted) {
#if defined(__SSE2__)
        const __m128i match = _mm_set1_epi8(wanted);
        const auto part = [&](int i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            return uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, match))));
        };
        return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
#else
        uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            bits |= uint64_t(bytes[i] == wanted) << i;
        return bits;
#endif
    }

    const char* data_;
    size_t size_;
    char separator_;
    size_t count_;
    std::unique_ptr<Block[]> blocks_; // not cleared: a block is made before it is read
    size_t made_ = 0;
    size_t block_ = 0;     // the block of the separator given last
    uint64_t pending_ = 0; // its separators after that one
};

} // namespace

// parseLines without keeping keys: the same warnings, each section's runs of lines and the text size.
void IniFile::scanLines(Indexed& indexed, const ParseMode& mode) {
    const char* data = indexed.text.data() + indexed.start;
    const size_t size = indexed.text.size() - indexed.start;
    indexed.separator = separatorOf(data, size);

    // The keys of the current section, checked for repeats. Files of many alike sections list the
    // same keys in the same order: while a section's keys are those of an earlier section that held
    // each key once (a pattern), in its order, each is known to stand once and the pattern's hash is
    // its hash, so no key is hashed or put in a set. A section that leaves every pattern is checked
    // through a set from there on and, holding no key twice, becomes a pattern. A section met again
    // is checked through a set of its own.
    struct SectionKeys {
        struct Key {
            std::string_view name;
            size_t hash;
        };
        // The pattern followed: its key the section's next key would be, and its end (both null when
        // none is followed).
        const Key* next = nullptr;
        const Key* end = nullptr;
        const std::vector<Key>* following = nullptr;
        std::vector<Key> patterns[16];
        size_t used = 0;
        size_t replace = 0;  // the pattern the next one takes the place of, once all are used
        // Sections mostly come in the same order (an object's, then its effects'): by the patterns the
        // two sections before ended on (+1; 0 for none), the one the section after them ended on (+1),
        // the next section's first guess. (Two, as alike effects share a pattern.)
        uint8_t successor[17][17] = {};
        int before = 0; // the patterns the two sections before ended on, +1
        int last = 0;
        bool checking = false;
        bool repeated = false;
        std::vector<Key> keys; // the section's keys while checking
        KeySet set;
        KeySet* reopened = nullptr;

        void start(KeySet* reopenedSet) {
            const int ended = finish() + 1;
            successor[before][last] = static_cast<uint8_t>(ended);
            before = last;
            last = ended;
            following = nullptr;
            next = end = nullptr;
            checking = false;
            repeated = false;
            reopened = reopenedSet;
            // Any pattern is a safe guess: a key is taken as the next of a pattern only when it is it.
            if (!reopened && successor[before][last] != 0) {
                following = &patterns[successor[before][last] - 1];
                next = following->data();
                end = next + following->size();
            }
        }
        // For a key that is not the next of the pattern followed: whether it is new in the section;
        // hash is keyHash(key) either way.
        bool add(std::string_view key, size_t& hash) {
            if (reopened) {
                hash = keyHash(key);
                return reopened->insert(key, hash);
            }
            if (!checking) {
                const size_t at = following ? static_cast<size_t>(next - following->data()) : 0;
                if (const std::vector<Key>* other = switchTo(key, at)) {
                    following = other;
                    next = other->data() + at;
                    end = other->data() + other->size();
                    hash = (next++)->hash;
                    return true;
                }
                checking = true;
                set.reset();
                keys.clear();
                for (size_t i = 0; i < at; ++i) {
                    set.insert((*following)[i].name, (*following)[i].hash);
                    keys.push_back((*following)[i]);
                }
                next = end = nullptr;
            }
            hash = keyHash(key);
            if (!set.insert(key, hash)) {
                repeated = true;
                return false;
            }
            keys.push_back({key, hash});
            return true;
        }
        // Another pattern whose first at keys are the section's and whose next one is key.
        const std::vector<Key>* switchTo(std::string_view key, size_t at) const {
            for (size_t p = 0; p < used; ++p) {
                const std::vector<Key>& other = patterns[p];
                if (&other == following || other.size() <= at || !sameName(key, other[at].name))
                    continue;
                size_t same = 0;
                while (same < at && other[same].hash == (*following)[same].hash &&
                       sameName(other[same].name, (*following)[same].name))
                    ++same;
                if (same == at)
                    return &other;
            }
            return nullptr;
        }
        // Ends the section; returns the pattern it ended on (followed, or became), or -1.
        int finish() {
            if (reopened || repeated)
                return -1;
            if (!checking)
                return following ? static_cast<int>(following - patterns) : -1;
            if (keys.empty())
                return -1;
            constexpr size_t Count = std::extent_v<decltype(patterns)>;
            const size_t slot = used < Count ? used++ : replace++ % Count;
            patterns[slot].swap(keys); // the replaced pattern's room serves the next section's keys
            return static_cast<int>(slot);
        }
    };

    Indexed::Known* current = nullptr;
    std::string_view currentName;
    SectionKeys keys;
    // A section met again keeps a set of its own, filled once from its earlier runs: every run is
    // read again at most once however often the file returns to its section.
    std::unordered_map<const Indexed::Known*, std::unique_ptr<KeySet>> reopened;
    const auto fill = [&](KeySet& set, const Indexed::Known& known) {
        for (uint32_t r = known.firstRun; r != 0; r = indexed.runs[r - 1].next) {
            const Indexed::Run& run = indexed.runs[r - 1];
            for (size_t at = run.begin; at < run.end;) {
                const std::string_view line = nextLine(data, run.end, indexed.separator, at);
                if (const size_t equals = line.find('='); !line.empty() && line[0] != ';' && equals != line.npos)
                    set.insert(line.substr(0, equals), keyHash(line.substr(0, equals)));
            }
        }
    };
    // Ends the marks of the current run, or drops them where a line did not fit a mark.
    const auto closeMarks = [&](bool fits) {
        if (indexed.runs.empty() || indexed.runs.back().firstMark == Indexed::Unmarked)
            return;
        Indexed::Run& run = indexed.runs.back();
        if (fits && indexed.marks.size() - run.firstMark < Indexed::Unmarked) {
            run.markCount = static_cast<uint32_t>(indexed.marks.size() - run.firstMark);
            return;
        }
        indexed.marks.resize(run.firstMark);
        run.firstMark = Indexed::Unmarked;
        run.markCount = 0;
    };
    // The names met so far, for whether a header opens a section met before: the name filter the
    // reads use (see filterHolds), grown along the text, and the hashes by order. A name the filter
    // lets pass is looked for among the hashes; the first section found again there (a file that
    // returns to a section) or too long a search makes the index of the names, which from then on
    // takes the new names in batches and answers such lookups (a probe of it is a cache miss in a
    // large file: the probes of a batch overlap). A file whose sections each come once makes no index.
    std::vector<size_t> hashes; // by order
    std::vector<size_t> filterKeys; // filterKey of each, by order (the filter's refills)
    size_t inIndex = 0;         // the sections added to the index
    bool indexing = false;      // the index is made and kept up to date at each lookup
    size_t searched = 0;        // hashes compared in searches without the index
    std::vector<uint64_t>& filter = indexed.nameFilter;
    makeFilter(filter, 1);
    const auto catchUpIndex = [&]() {
        for (; inIndex < hashes.size(); ++inIndex)
            indexed.index.add(&indexed.sections[inIndex], hashes[inIndex]);
    };
    const auto findMet = [&](std::string_view name, size_t hash) -> Indexed::Known* {
        if (!indexing) {
            searched += hashes.size();
            for (size_t i = 0; i < hashes.size(); ++i)
                if (hashes[i] == hash && sameName(indexed.sections[i].first, name)) {
                    indexing = true; // sections met again: more are likely
                    break;
                }
            if (!indexing && searched <= 4 * hashes.size() + 65536)
                return nullptr;
            indexing = true;
        }
        catchUpIndex();
        return indexed.index.find(name, hash);
    };
    // A header line at lineStart (start is after it): its section found or made, its run begun. Returns
    // the bytes the section adds to the text size. Out of the line loop, as headers are few.
    const auto header = [&](std::string_view name, size_t lineStart, size_t start, int lineNumber)
                            __attribute__((noinline)) -> size_t {
        closeMarks(true);
        if (current && current->lastRun != 0)
            indexed.runs[current->lastRun - 1].end = std::max(lineStart, indexed.runs[current->lastRun - 1].begin);
        const size_t hash = keyHash(name);
        const size_t key = filterKey(name, hash);
        current = nullptr;
        if (indexed.mayName(key))
            current = findMet(name, hash);
        size_t added = 0;
        if (!current) {
            current = &indexed.sections.emplace_back(Indexed::Known{name, 0, 0, indexed.sections.size()});
            hashes.push_back(hash);
            filterKeys.push_back(key);
            if (const size_t blocks = filterBlocks(filter); hashes.size() > blocks * NamesPerBlock) {
                // Doubled while small; then grown to what the rest of the text likely needs, from the
                // names per byte so far (a header and its separator take three bytes at least).
                size_t names = hashes.size();
                if (hashes.size() >= 4096 && start < size) {
                    const auto projected = static_cast<size_t>(static_cast<double>(hashes.size()) *
                                                               static_cast<double>(size) / static_cast<double>(start) * 1.0625);
                    names = std::max(names, std::min(projected, hashes.size() + (size - start) / 3 + 1));
                }
                makeFilter(filter, std::bit_ceil(std::max(blocks * 2, names / NamesPerBlock + 1)));
                for (const size_t met : filterKeys)
                    setFilterBits(filter, met);
            } else {
                setFilterBits(filter, key);
            }
            added = name.size() + 3;
            keys.start(nullptr);
        } else {
            auto& own = reopened[current];
            if (!own) {
                own = std::make_unique<KeySet>();
                fill(*own, *current);
            }
            keys.start(own.get());
        }
        currentName = name;
        if (!name.empty()) {
            if (indexed.runs.size() >= UINT32_MAX)
                throw makeException("System::IniFile::indexFile", "too many sections.");
            growAlong(indexed.runs, lineStart, size);
            indexed.runs.push_back({start, size, lineNumber + 1, 0,
                                    indexed.marks.size() < Indexed::Unmarked ? static_cast<uint32_t>(indexed.marks.size())
                                                                             : Indexed::Unmarked,
                                    0});
            const auto run = static_cast<uint32_t>(indexed.runs.size());
            (current->lastRun != 0 ? indexed.runs[current->lastRun - 1].next : current->firstRun) = run;
            current->lastRun = run;
        }
        return added;
    };
    const auto repeat = [&](std::string_view key, int lineNumber) __attribute__((noinline)) {
        if (indexed.repeatsKeys.size() <= current->order)
            indexed.repeatsKeys.resize(current->order + 1);
        indexed.repeatsKeys[current->order] = true;
        warnDuplicate(mode, lineNumber, currentName, key);
    };
    const auto slowKey = [&](std::string_view key, size_t& hash) __attribute__((noinline)) {
        return keys.add(key, hash);
    };

    // A text without a NUL is not searched for one line by line.
    const bool mayHoldNul = std::memchr(data, '\0', size) != nullptr;
    ByteMarks bits(data, size, indexed.separator);
    // The current section's state, kept here rather than read from its run at every line.
    bool named = false;     // a named section is open: key lines belong to it
    bool marked = false;    // its run keeps marks
    size_t runBegin = 0;
    int runLine = 0;
    size_t textSize = 0;
    size_t equalsAt = size > 0 ? bits.nextEquals(0) : 0; // the first "=" at or after the line it was found for
    int lineNumber = 1;
    for (size_t start = 0; start < size; ++lineNumber) {
        // The line as nextLine cuts it: to the separator, ended at a NUL, its trailing CRs and LFs dropped.
        const size_t lineStart = start;
        const size_t stop = bits.nextLineEnd();
        start = stop + 1;
        size_t end = stop;
        if (mayHoldNul)
            if (const void* nul = std::memchr(data + lineStart, '\0', stop - lineStart))
                end = static_cast<size_t>(static_cast<const char*>(nul) - data);
        // (A line holds no LF: LF separates the lines, or the text holds none and CR does.)
        while (end > lineStart && data[end - 1] == '\r')
            --end;
        if (end == lineStart)
            continue;
        const char first = data[lineStart];
        const bool isHeaderLine = first == '[' && data[end - 1] == ']' && end - lineStart >= 2;
        size_t equals;
        size_t hash;
        bool once = true;
        if (const SectionKeys::Key* next = keys.next;
            next != keys.end && !isHeaderLine && end - lineStart > next->name.size() &&
            data[lineStart + next->name.size()] == '=' && sameName(std::string_view(data + lineStart, next->name.size()), next->name)) {
            // The next key of the pattern followed, then "=": a key holds no "=", so this is the line's
            // first, and the line no comment (no key starts with ";").
            equals = lineStart + next->name.size();
            hash = next->hash;
            keys.next = next + 1;
        } else {
            if (first == ';')
                continue;
            if (isHeaderLine) {
                textSize += header(std::string_view(data + lineStart + 1, end - lineStart - 2), lineStart, start, lineNumber);
                named = !currentName.empty();
                if (named) {
                    const Indexed::Run& run = indexed.runs.back();
                    marked = run.firstMark != Indexed::Unmarked;
                    runBegin = run.begin;
                    runLine = run.line;
                } else {
                    keys.next = keys.end = nullptr; // the keys of an unnamed section are illegal lines
                }
                continue;
            }
            if (equalsAt < lineStart)
                equalsAt = bits.nextEquals(lineStart);
            if (equalsAt >= end || !named) {
                warnIllegal(mode, lineNumber);
                continue;
            }
            equals = equalsAt;
            once = slowKey(std::string_view(data + lineStart, equals - lineStart), hash);
        }
        const size_t keySize = equals - lineStart;
        // A repeated key is read as nothing: it takes no mark, so a file of repeats costs its text alone.
        if (marked && once) {
            const size_t text = end - equals - 1;
            const size_t offset = lineStart - runBegin;
            if ((keySize | text) <= UINT16_MAX && offset <= UINT32_MAX) {
                growAlong(indexed.marks, lineStart, size);
                // (The line is after its run's first: lineNumber >= runLine.)
                indexed.marks.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(lineNumber - runLine),
                                         static_cast<uint32_t>(hash), static_cast<uint32_t>(uint64_t(hash) >> 32),
                                         static_cast<uint16_t>(keySize), static_cast<uint16_t>(text)});
            } else {
                closeMarks(false);
                marked = false;
            }
        }
        if (once)
            textSize += end - lineStart + 1;
        else
            repeat(std::string_view(data + lineStart, keySize), lineNumber);
    }
    closeMarks(true);
    keys.finish();
    if (indexing)
        catchUpIndex();
    indexed.textSize = textSize;
}

bool IniFile::Indexed::mayName(size_t hash) const {
    return filterBlocks(nameFilter) == 0 || filterHolds(nameFilter, hash);
}

IniFile::SectionEntry* IniFile::readIndexed(std::string_view name) { return readIndexed(name, keyHash(name)); }

__attribute__((flatten)) IniFile::SectionEntry* IniFile::readIndexed(std::string_view name, size_t hash) {
    if (SectionEntry* read = index_.find(name, hash))
        return read;
    const Indexed::Known* known = nullptr;
    if (indexed_->next < indexed_->sections.size() && sameName(indexed_->sections[indexed_->next].first, name))
        known = &indexed_->sections[indexed_->next];
    else if (!indexed_->mayName(filterKey(name, hash)) || !(known = findKnown(*indexed_, name, hash)))
        return nullptr;
    indexed_->next = known->order + 1;
    // Not read yet (looked for above): added without a second search.
    SectionEntry& entry =
        sections_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(&pool_));
    entry.second.order_ = sections_.size() - 1;
    index_.add(&entry, hash);
    // The scan found no key twice in the section: no search before each.
    const bool once = known->order >= indexed_->repeatsKeys.size() || !indexed_->repeatsKeys[known->order];
    // A marked line of such a section, with the hash the scan kept: appended as appendLine does, a
    // section of up to ScanLimit keys (no index yet) chained and filtered here without the call.
    Section& section = entry.second;
    const auto appendMarked = [&](std::string_view key, std::string_view text, int line, size_t hash) {
        EntryPool::Node* node = pool_.make(key, text, this, line);
        if (section.size_ >= Section::ScanLimit) {
            section.link(node, hash);
            return;
        }
        (section.tail_ ? section.tail_->next : section.head_) = node;
        section.tail_ = node;
        ++section.size_;
        section.filter_[filterWord(hash, 0)] |= filterBit(hash, 0);
        section.filter_[filterWord(hash, 1)] |= filterBit(hash, 1);
    };
    for (uint32_t r = known->firstRun; r != 0; r = indexed_->runs[r - 1].next) {
        const Indexed::Run& run = indexed_->runs[r - 1];
        size_t at = 0;
        size_t end = 0;
        const char* data = indexed_->lines(run, at, end);
        int lineNumber = run.line;
        if (run.firstMark != Indexed::Unmarked) {
            // The key lines where the scan found them. From a line the text no longer holds whole (the
            // file was cut short since) on, the lines are read as text again, as an unmarked run's.
            const size_t base = at;
            const Indexed::Mark* mark = indexed_->marks.data() + run.firstMark;
            const Indexed::Mark* const last = mark + run.markCount;
            for (; mark != last; ++mark) {
                const size_t lineAt = base + mark->offset;
                if (lineAt + mark->key + 1 + mark->text > end) {
                    at = lineAt;
                    lineNumber = run.line + static_cast<int>(mark->line);
                    break;
                }
                const std::string_view key(data + lineAt, mark->key);
                const std::string_view text(data + lineAt + mark->key + 1, mark->text);
                if (once)
                    appendMarked(key, text, run.line + static_cast<int>(mark->line),
                                 static_cast<size_t>(uint64_t(mark->hashHigh) << 32 | mark->hashLow));
                else
                    entry.second.insertLine(key, text, this, run.line + static_cast<int>(mark->line));
            }
            if (mark == last)
                continue;
        }
        for (; at < end; ++lineNumber) {
            const std::string_view line = nextLine(data, end, indexed_->separator, at);
            // The scan warned about the lines that hold no key.
            if (const size_t equals = line.find('='); !line.empty() && line[0] != ';' && equals != line.npos) {
                if (once)
                    entry.second.appendLine(line.substr(0, equals), line.substr(equals + 1), this, lineNumber);
                else
                    entry.second.insertLine(line.substr(0, equals), line.substr(equals + 1), this, lineNumber);
            }
        }
    }
    return &entry;
}

IniFile::Indexed::~Indexed() {
    if (file >= 0)
        ::close(file);
}

const char* IniFile::Indexed::lines(const Run& run, size_t& at, size_t& end) {
    at = run.begin;
    end = run.end;
    if (keepsText || run.begin >= run.end) // (a header on the last line has an empty run past the end)
        return text.data() + start;
    // Runs come mostly in file order: how far the file still reaches is asked once for the next many
    // bytes, so a file cut short since reads as ending there, as reading it again would.
    if (run.begin < heldBegin || run.end > heldBegin + heldSize) {
        constexpr size_t Least = size_t(1) << 20;
        const size_t want = std::max(run.end - run.begin, std::min(Least, textEnd - run.begin));
        struct stat info {};
        size_t held = 0;
        if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) > start)
            held = std::min(textEnd, static_cast<size_t>(info.st_size) - start);
        heldBegin = run.begin;
        heldSize = held > run.begin ? std::min(want, held - run.begin) : 0;
    }
    end = std::max(run.begin, std::min(run.end, heldBegin + heldSize));
    return text.data() + start;
}

void IniFile::dropSections() {
    if (!indexed_)
        return;
    next_.store(0, std::memory_order_relaxed);
    index_.reset();
    sections_.clear();
    pool_.recycle();
}

size_t IniFile::textSize() const {
    if (indexed_)
        return indexed_->textSize;
    size_t bytes = 0;
    for (const auto& [name, section] : sections_) {
        bytes += name.size() + 3;
        for (const auto& [key, value] : section)
            bytes += key.size() + value.text.size() + 2;
    }
    return bytes;
}

} // namespace System
