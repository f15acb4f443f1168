#pragma once
// Orders shared by the program's lists of names and menu entries. Any thread.

#include <algorithm>
#include <string_view>
#include <vector>

namespace System {

// UTF-16 code-unit order over UTF-32 text (code points U+E000..U+FFFF come after the supplementary
// ones, whose surrogates start at U+D800), a prefix before the longer text.
bool lessUtf16(std::wstring_view a, std::wstring_view b);

// Sorts entries by their member order, then by name (lessUtf16), so entries of equal order never
// change places between calls. name(entry) gives an entry's name as a wide text.
template <typename T, typename Name>
void sortByOrderThenName(std::vector<T*>& list, Name name) {
    std::sort(list.begin(), list.end(), [&name](T* a, T* b) {
        if (a->order != b->order)
            return a->order < b->order;
        return lessUtf16(name(*a), name(*b));
    });
}

} // namespace System
