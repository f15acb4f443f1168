// Fuzzes the word list reader and checks what it promises: no entry keeps a field separator, a label
// never begins with ";" nor holds a line break, no text keeps the two characters "\n", and the
// entries written back as a word list (line breaks as "\n") read back to the same entries.

#include "core/text.h"
#include "ui/panels/word_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void fail(int line) {
    std::fprintf(stderr, "word list check failed at line %d\n", line);
    std::abort();
}

#define check(condition) ((condition) ? (void)0 : fail(__LINE__))

bool keepsEscape(const std::wstring& text) { return text.find(L"\\n") != std::wstring::npos; }

std::string escaped(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c == L'\n')
            out += "\\n";
        else
            out += System::toUtf8(std::wstring(1, c));
    }
    return out;
}

bool same(const Component::WordItem& a, const Component::WordItem& b) {
    return a.label == b.label && a.text == b.text && a.closeText == b.closeText;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto items = Component::parseWordList(bytes);
    // The first line a comment, so nothing written can pass for a byte order mark.
    std::string written = ";\n";
    for (const auto& item : items) {
        check(item.label.find(L'|') == std::wstring::npos && item.text.find(L'|') == std::wstring::npos &&
              item.closeText.find(L'|') == std::wstring::npos);
        check(item.label.find(L'\n') == std::wstring::npos);
        check(!keepsEscape(item.text) && !keepsEscape(item.closeText));
        check(item.label.empty() || item.label[0] != L';');
        // A fourth field, ignored, keeps a closing text that ends with CR from being cut as the line end.
        written += escaped(item.label) + "|" + escaped(item.text) + "|" + escaped(item.closeText) + "|\n";
    }
    const auto again = Component::parseWordList(written);
    check(again.size() == items.size());
    for (size_t i = 0; i < items.size(); ++i)
        check(same(items[i], again[i]));
    return 0;
}
