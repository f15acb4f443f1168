#pragma once
// The label of a parameter item: an immutable wide text shared by every copy. Every instance of an
// effect class carries a label per item, so a project of many objects would otherwise allocate and
// copy each label per instance: a label made from the same text at the same address (the literal an
// item is declared with) is taken from a small per-thread cache and costs a reference, not a copy.
// Changing a label (assignment, +=) gives this label a text of its own; other labels that shared the
// old text keep it.
//
// Threads: a label is changed as the item holding it is; the shared texts are counted atomically, so
// items made on one thread may be freed on another. The cache's texts (up to PinnedLimit of them in
// the process) are kept for the whole run instead and not counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Effect {

class ItemLabel {
public:
    ItemLabel() noexcept = default;
    // Shared with earlier labels made from the same address holding the same text (per thread).
    ItemLabel(const wchar_t* text);
    ItemLabel(const std::wstring& text);
    ItemLabel(std::wstring&& text);
    ItemLabel(const ItemLabel& other) noexcept : text_(other.text_) { retain(text_); }
    ItemLabel(ItemLabel&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    ~ItemLabel() { release(text_); }
    ItemLabel& operator=(const ItemLabel& other) noexcept {
        retain(other.text_);
        release(text_);
        text_ = other.text_;
        return *this;
    }
    ItemLabel& operator=(ItemLabel&& other) noexcept {
        if (this != &other) {
            release(text_);
            text_ = other.text_;
            other.text_ = nullptr;
        }
        return *this;
    }
    ItemLabel& operator=(const wchar_t* text) { return *this = ItemLabel(std::wstring(text)); }
    ItemLabel& operator=(const std::wstring& text) { return *this = ItemLabel(text); }
    ItemLabel& operator=(std::wstring&& text) { return *this = ItemLabel(std::move(text)); }
    ItemLabel& operator+=(std::wstring_view more);

    const std::wstring& str() const noexcept { return text_ ? text_->text : empty_; }
    operator const std::wstring&() const noexcept { return str(); }
    const wchar_t* c_str() const noexcept { return str().c_str(); }
    const wchar_t* data() const noexcept { return str().data(); }
    size_t size() const noexcept { return str().size(); }
    size_t length() const noexcept { return str().size(); }
    bool empty() const noexcept { return str().empty(); }
    auto begin() const noexcept { return str().begin(); }
    auto end() const noexcept { return str().end(); }
    wchar_t operator[](size_t i) const noexcept { return str()[i]; }
    // Whether both refer to one text (then they are equal; unequal texts may still be equal).
    bool sharesText(const ItemLabel& other) const noexcept { return text_ == other.text_; }
    // How many texts the process keeps for the whole run at most; the cache's texts past it are
    // counted and freed as any other.
    static constexpr size_t PinnedLimit = 4096;
    // Whether this label's text is one of those kept.
    bool pinned() const noexcept { return text_ && text_->pinned; }

    friend bool operator==(const ItemLabel& a, const ItemLabel& b) noexcept {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const ItemLabel& a, const std::wstring& b) noexcept { return a.str() == b; }
    friend bool operator==(const ItemLabel& a, std::wstring_view b) noexcept { return std::wstring_view(a.str()) == b; }
    friend bool operator==(const ItemLabel& a, const wchar_t* b) noexcept { return a.str() == b; }
    friend auto operator<=>(const ItemLabel& a, const ItemLabel& b) noexcept { return a.str() <=> b.str(); }
    friend auto operator<=>(const ItemLabel& a, const std::wstring& b) noexcept { return a.str() <=> b; }

private:
    struct Text {
        std::atomic<uint32_t> refs{1};
        // Kept for the whole run and not counted: the texts of the per-thread cache (a bounded number
        // of them), so the many instances of an effect class make and free their labels without an
        // atomic operation each.
        bool pinned = false;
        std::wstring text;
    };
    static void retain(Text* text) noexcept {
        if (text && !text->pinned)
            text->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Text* text) noexcept {
        if (text && !text->pinned && text->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete text;
    }
    // A text for the cache: pinned while the process keeps fewer than PinnedLimit.
    static Text* makeCached(const wchar_t* text);
    static const std::wstring empty_;
    Text* text_ = nullptr;
};

// As UTF-8 (test messages and logs).
std::ostream& operator<<(std::ostream& out, const ItemLabel& label);

} // namespace Effect
