#pragma once
// The reader and writer of every ini-style text of the program: named sections of keys with UTF-8 text
// values. Sections and keys keep the order of their first insertion, which is the order they are saved
// in. Files are read in binary (a 0x1A byte is text; CR LF and LF end lines) and written atomically
// (temporary file, flush, rename: the previous file survives every failure). The writer refuses what
// would read back differently (see docs/ini.md).
//
// Threads: a document is not synchronised; one thread changes it at a time. References to sections and
// values stay valid until the document is cleared (loadFile without merge), its read sections are
// dropped (dropSections) or it is destroyed.

#include "core/color.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {
class AtomicFile;
}

namespace System {

class IniFile {
public:
    // One value: the text as it followed "=", where it came from, and for a piece of split() the
    // value it was cut from.
    struct VALUE {
        std::string text;
        IniFile* file = nullptr;       // null for values made by a parameter list's save
        const VALUE* parent = nullptr; // the value a split() piece was cut from
        int line = 0;                  // line of the key in its file or text; 0 when made in memory

        // The forms without a default throw when the text is empty or not convertible; the forms with a
        // default return it for an empty text and throw only for a text that does not convert. Numbers
        // read as std::stoi/std::stof/std::stod read them in the C locale.
        int toInt() const;
        int toInt(int defaultValue) const;
        float toFloat() const;
        float toFloat(float defaultValue) const;
        double toDouble() const;
        std::wstring toString() const;
        std::wstring toString(const std::wstring& defaultValue) const;
        Color::RGBA toRGBA() const;
        Color::RGBA toRGBA(const Color::RGBA& defaultValue) const;

        // Cuts the text at every character of delimiters; empty pieces count and the piece after the
        // last delimiter is always added. Pieces keep file and line and point to this value as parent,
        // so they must not outlive it.
        std::vector<VALUE> split(const char* delimiters) const;
        // The same into pieces, whose room and texts' buffers are used again.
        void split(const char* delimiters, std::vector<VALUE>& pieces) const;
        // "file=<path>(line <n>) section=<s> key=<k>" for error notes; parts are left out as they are
        // unknown; empty without a file.
        std::wstring getPlaceText(int line = 0) const;
    };

    using Entry = std::pair<const std::string, VALUE>;

    // Where the keys of a document live: blocks of nodes that are never moved or freed one by one, so
    // reading a file costs no allocation per key beyond a text too long to be kept inline.
    class EntryPool {
    public:
        struct Node {
            Entry entry;
            Node* next = nullptr;
        };
        EntryPool() = default;
        ~EntryPool() { clear(); }
        EntryPool(const EntryPool&) = delete;
        EntryPool& operator=(const EntryPool&) = delete;
        Node* make(std::string_view key, VALUE&& value);
        // The same for a line's key and text; a node given back by recycle() keeps its text's buffer.
        Node* make(std::string_view key, std::string_view text, IniFile* file, int line);
        void clear();
        // Gives every node back for reuse, keeping the blocks (their nodes are no longer in use).
        void recycle();

    private:
        Node* next();
        struct Block {
            Node* nodes;
            size_t used;
            size_t made; // nodes constructed, in use or given back
            size_t capacity;
        };
        std::vector<Block> blocks_;
        size_t current_ = 0; // the first block that may have room
    };

    // Pointers to entries keyed by the entry's name: open addressing, doubled when half full. Each slot
    // keeps its name's hash, so a probe past another name and a regrowth read no entry.
    template <class T>
    class NameIndex {
    public:
        T* find(std::string_view name) const { return find(name, hashOf(name)); }
        T* find(std::string_view name, size_t hash) const;
        void add(T* entry) { add(entry, hashOf(entry->first)); }
        // hash is hashOf(entry->first).
        void add(T* entry, size_t hash);
        void clear() {
            slots_.clear();
            count_ = 0;
        }
        // Empties the index, keeping its room when that is small (a large one is given back, so an
        // index grown once does not cost every later reset its size).
        void reset() {
            if (slots_.size() > 64)
                slots_.clear();
            std::fill(slots_.begin(), slots_.end(), Slot{});
            count_ = 0;
        }
        bool empty() const { return slots_.empty(); }

    private:
        struct Slot {
            T* entry = nullptr;
            size_t hash = 0;
        };
        void grow();
        std::vector<Slot> slots_;
        size_t count_ = 0;
    };

    // The hash of keys and section names in the indexes and filters.
    static size_t hashOf(std::string_view name);
    // Whether two keys or section names hold the same bytes: the compare of every search here, for
    // callers that match names themselves.
    static bool sameName(std::string_view a, std::string_view b);

    // The keys of one section in insertion order, with lookup by exact bytes.
    class Section {
        using Node = EntryPool::Node;

        template <class E>
        class Iterator {
        public:
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using reference = E&;
            using pointer = E*;
            using iterator_category = std::forward_iterator_tag;
            Iterator() = default;
            explicit Iterator(Node* node) : node_(node) {}
            E& operator*() const { return node_->entry; }
            E* operator->() const { return &node_->entry; }
            Iterator& operator++() {
                node_ = node_->next;
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                node_ = node_->next;
                return before;
            }
            bool operator==(const Iterator& other) const { return node_ == other.node_; }

        private:
            Node* node_ = nullptr;
        };

    public:
        using Entry = IniFile::Entry;
        using iterator = Iterator<Entry>;
        using const_iterator = Iterator<const Entry>;

        // Without a pool the section keeps its keys in one of its own.
        Section() = default;
        explicit Section(EntryPool* pool) : pool_(pool) {}
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

        const VALUE* find(std::string_view key) const;
        VALUE* find(std::string_view key);
        // The same with hash = hashOf(key), for callers that keep the hashes of the keys they ask for.
        const VALUE* find(std::string_view key, size_t hash) const;
        bool contains(std::string_view key) const { return find(key) != nullptr; }
        // Inserts key with value unless it is there; returns the stored value and whether it was new.
        std::pair<VALUE*, bool> insert(std::string_view key, VALUE value);
        // The same for the key and text of a line of file.
        std::pair<VALUE*, bool> insertLine(std::string_view key, std::string_view text, IniFile* file, int line);
        // The same for a key known not to be there yet: no search.
        VALUE* appendLine(std::string_view key, std::string_view text, IniFile* file, int line);
        // The same with hash = hashOf(key).
        VALUE* appendLine(std::string_view key, std::string_view text, IniFile* file, int line, size_t hash);
        // The value of key, inserted empty (with the given file) when missing.
        VALUE& access(std::string_view key, IniFile* file);
        // The key under which value is stored here, or null.
        const std::string* keyOf(const VALUE* value) const;

        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const_iterator begin() const { return const_iterator(head_); }
        const_iterator end() const { return const_iterator(); }
        iterator begin() { return iterator(head_); }
        iterator end() { return iterator(); }

    private:
        // Sections this small keep no hash index: a search starts after the key found last (files
        // list keys in the order they are asked for) and a two-bit filter of the keys' hashes turns
        // most missing keys away at once.
        static constexpr size_t ScanLimit = 64;
        // hash is hashOf(key).
        Entry* findEntry(std::string_view key, size_t hash) const;
        bool mayHold(size_t hash) const;
        void link(Node* node, size_t hash);

        Node* head_ = nullptr;
        Node* tail_ = nullptr;
        size_t size_ = 0;
        mutable std::atomic<Node*> cursor_{nullptr}; // read by concurrent readers of a settled document
        uint64_t filter_[2] = {0, 0};
        EntryPool* pool_ = nullptr;
        std::unique_ptr<EntryPool> ownPool_;
        NameIndex<Entry> index_;
        size_t order_ = 0; // its place among the document's sections
        friend class IniFile;
    };

    // A handle on one section; a missing section is a handle on a shared empty one.
    struct SectionRef {
        const std::string* name;
        Section* section;

        bool exists() const;
        // Throws "ini file parameter undefined." with getKeyText(key) as note when key is missing.
        const VALUE& getValue(const char* key) const;
        // The value, or a shared empty value (so conversions with a default give the default).
        const VALUE& findValue(const char* key) const;
        // " section=<name> key=<key>".
        std::wstring getKeyText(const char* key) const;
    };

    using SectionEntry = std::pair<const std::string, Section>;

    IniFile();
    // Saves to path when autoSave is set, unless an exception is unwinding. An entry that cannot be
    // written is skipped alone with a WARN line (the rest is written); a failed save is logged by its
    // exception maker and goes no further.
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads a file (its leading path variable expanded). Without merge the document is emptied first
    // and remembers the expanded path; with merge only missing sections and keys are added and
    // duplicates are not reported. With ansi every line is converted from CP932. A file that cannot be
    // opened or read leaves the document as it is, silently: false then, with errno saying why (ENOENT
    // for a missing file).
    bool loadFile(const wchar_t* path, bool merge = false, bool ansi = false);
    // Parses UTF-8 text into the document without clearing it or touching the path.
    void loadMemory(const char* text);
    void loadMemory(const char* data, size_t size);
    // Reads at most the first limit bytes of a file as loadFile without merge reads a file of those
    // bytes, but logs nothing; when the file goes on past them, the last line (which the limit may
    // have cut) is left out. For telling what a file is from its head, in time and memory that do not
    // grow with the file. head, when given, receives the bytes read (byte-order mark included). False
    // as loadFile: errno says why.
    bool loadHead(const wchar_t* path, size_t limit, std::string* head = nullptr);

    // Each read (loadFile, indexFile, loadMemory) logs the first MaxLineWarnings illegal lines and
    // repeated keys one by one and then, when there were more, one WARN line with their count: a
    // damaged or hostile file of millions of such lines logs a few.
    static constexpr size_t MaxLineWarnings = 10;
    // The lines the last read skipped: illegal lines and keys already in their section (a merge
    // counts no key, as it warns about none).
    size_t rejectedLines() const { return rejected_; }
    // Reads a file as loadFile without merge does, with the same warnings in the same order, but keeps
    // its text and where each section's lines are instead of its keys: a section's keys are read when
    // it is first asked for, and dropSections() forgets the sections read so far (asked for again,
    // they are read again). For a large file read once, a few sections at a time; iterating the
    // document visits the sections read and not dropped.
    void indexFile(const wchar_t* path);
    // For an indexed document, forgets the sections read (their references become invalid); nothing
    // for any other.
    void dropSections();
    // The bytes of the document as text: per section its name and 3, per key its key and value and 2
    // (an indexed document counts every section of its file).
    size_t textSize() const;
    // Writes the whole document atomically to path (not expanded). Throws on a file that cannot be
    // written and on an entry that would not read back the same; the old file is then unchanged.
    void saveFile(const wchar_t* path) const;
    // The exact bytes saveFile writes (same refusals).
    std::string toText() const;
    // Why key=text cannot be written as a line that reads back the same (a line feed, a trailing
    // carriage return, "=" in the key, ...); null when it can.
    static const char* unwritableReason(std::string_view key, std::string_view text);

    bool hasSection(const char* name) const;
    Section& accessSection(const char* name);
    SectionRef getSection(const char* name);
    // The section named "%s.%d" (name, n), the name cut to 63 bytes.
    SectionRef getSection(const char* name, int n);
    // The value, inserting the section and an empty value {"" , this, null, 0} when missing.
    VALUE& accessValue(const char* section, const char* key);
    // The name under which section is stored, or null.
    const std::string* nameOf(const Section* section) const;

    size_t sectionCount() const { return indexed_ ? indexed_->sections.size() : sections_.size(); }
    auto begin() const { return sections_.begin(); }
    auto end() const { return sections_.end(); }
    auto begin() { return sections_.begin(); }
    auto end() { return sections_.end(); }
    // Removes every section.
    void clear();

    std::wstring path; // expanded path of the last loadFile without merge
    bool autoSave = false;

    // Streams a file section by section. Refuses (throws, writing nothing of it) a section name with a
    // line feed; a key outside a named section, a key holding "=" or a line feed or starting with ";",
    // a value holding a line feed or ending in a carriage return, a line that would read as a section
    // header, and a key written twice in one section. The file replaces the target only at close(), or
    // at destruction when no exception is unwinding; otherwise the target keeps its old contents.
    class Save {
    public:
        // Logs VERBOSE "saveFile : <path>" and creates the temporary file beside path (not expanded).
        // mode, when given, is the saved file's permission bits (Platform::AtomicFile::open).
        explicit Save(const wchar_t* path, int mode = -1);
        // Writes into memory instead: close() appends the text to target, which must outlive the writer.
        explicit Save(std::string& target);
        ~Save();
        Save(const Save&) = delete;
        Save& operator=(const Save&) = delete;

        void writeSection(const char* name);
        void writeSection(const std::string& name);
        void writeValue(const char* key, const wchar_t* value);
        void writeValue(const char* key, const char* value);
        void writeValue(const std::string& key, const std::string& value);
        // Flushes and puts the file in place; throws when that fails. Further writes are errors.
        void close();

        // Checks and formats lines; shared with toText().
        class Lines;

    private:
        void flush(bool force);

        std::wstring path_;
        std::string buffer_;
        std::unique_ptr<Lines> lines_;
        std::unique_ptr<Platform::AtomicFile> file_; // null when writing into memory
        std::string* memory_ = nullptr;
        int unwinding_;
        bool closed_ = false;
    };

private:
    struct ParseMode;
    // An indexed file: its text and, for each section, the runs of lines after its headers.
    struct Indexed {
        struct Run {
            size_t begin;
            size_t end;
            int line;      // the line number of the run's first line
            uint32_t next; // the section's next run + 1; 0 for none
            // Its key lines' marks: marks[firstMark, firstMark + markCount); Unmarked: its lines are
            // read again as text.
            uint32_t firstMark = 0;
            uint32_t markCount = 0;
        };
        static constexpr uint32_t Unmarked = UINT32_MAX;
        // Where the scan found a key line of a run, so that reading the section again needs neither
        // the line's end nor its "=" nor its key's hash. 20 bytes a line.
        struct Mark {
            uint32_t offset;  // the line's start, from the run's begin
            uint32_t line;    // its line number, from the run's first
            uint32_t hashLow; // hashOf(key), in two halves (no padding)
            uint32_t hashHigh;
            uint16_t key;     // the key's size
            uint16_t text;    // the value's size, as the line was cut
        };
        struct Known {
            std::string_view first; // the name, in text
            uint32_t firstRun = 0;  // run + 1; 0 for none
            uint32_t lastRun = 0;
            size_t order = 0;       // its place in sections
        };
        Indexed() = default;
        ~Indexed();
        Indexed(const Indexed&) = delete;
        Indexed& operator=(const Indexed&) = delete;
        // The text of run: data + at to data + end (cut short where the file now ends).
        const char* lines(const Run& run, size_t& at, size_t& end);

        std::string text;     // the bytes scanned (converted when the file was UTF-16), kept for the reads
        bool keepsText = false; // the text is not the file's bytes: no file to follow
        int file = -1;        // open while the sections are read, to learn whether it was cut short since
        size_t start = 0;     // after a byte-order mark
        size_t textEnd = 0;   // the text's size from start
        char separator = '\n';
        // A stretch of the text (from start) that the file was last seen to still hold.
        size_t heldBegin = 0;
        size_t heldSize = 0;
        std::deque<Known> sections;
        size_t next = 0; // the section after the one read last: readers mostly follow the file
        NameIndex<Known> index;
        // Two bits per name's hash: most names of no section (the one after an object's last
        // effect) are turned away without a probe into the index.
        std::vector<uint64_t> nameFilter;
        bool mayName(size_t hash) const;
        // By order, the sections in which a key stands twice; the others' lines are read again without
        // a search per key.
        std::vector<bool> repeatsKeys;
        std::vector<Run> runs;
        std::vector<Mark> marks;
        size_t textSize = 0;
    };
    class KeySet;
    void parse(const char* data, size_t size, const ParseMode& mode);
    void parseLines(const char* data, size_t size, const ParseMode& mode);
    void scanLines(Indexed& indexed, const ParseMode& mode);
    // A line skipped: counted, and logged while the read has logged fewer than MaxLineWarnings.
    void warnDuplicate(const ParseMode& mode, int line, std::string_view section, std::string_view key);
    void warnIllegal(const ParseMode& mode, int line);
    // The closing line of a read that skipped more lines than it logged.
    void warnLeftOut(const ParseMode& mode) const;
    SectionEntry& findOrAddSection(std::string_view name);
    // getSection's lookup, for a name whose size is known.
    SectionRef findSection(std::string_view name);
    // The section as read from the indexed text (read now unless it was), or null.
    SectionEntry* readIndexed(std::string_view name);
    SectionEntry* readIndexed(std::string_view name, size_t hash);
    void write(const wchar_t* target, bool skipUnwritable) const;

    EntryPool pool_; // declared first, so the keys go after the sections that point to them
    std::deque<SectionEntry> sections_;
    NameIndex<SectionEntry> index_;
    // The section after the one found last: readers ask for sections in file order, so most
    // lookups are one comparison (atomic for concurrent readers of a settled document).
    mutable std::atomic<size_t> next_{0};
    std::unique_ptr<Indexed> indexed_;
    size_t rejected_ = 0; // lines the last read skipped
    int unwinding_;
};

namespace IniDetail {

// Whether the first and the last sizeof(Word) bytes of two runs of size bytes (at least one word)
// are the same: two loads a side, overlapping where the run is shorter than two words.
template <class Word>
inline bool sameEnds(const char* x, const char* y, size_t size) {
    Word x0, y0, x1, y1;
    std::memcpy(&x0, x, sizeof(Word));
    std::memcpy(&y0, y, sizeof(Word));
    std::memcpy(&x1, x + size - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, y + size - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

} // namespace IniDetail

// Names are mostly short: up to 16 bytes are compared as two words each (overlapping) instead of
// through memcmp's call.
inline bool IniFile::sameName(std::string_view a, std::string_view b) {
    const size_t size = a.size();
    if (size != b.size())
        return false;
    const char* const x = a.data();
    const char* const y = b.data();
    if (size > 16)
        return std::memcmp(x, y, size) == 0;
    if (size >= 8)
        return IniDetail::sameEnds<uint64_t>(x, y, size);
    if (size >= 4)
        return IniDetail::sameEnds<uint32_t>(x, y, size);
    for (size_t i = 0; i < size; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

} // namespace System
