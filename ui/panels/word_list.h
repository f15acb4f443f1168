#pragma once
// The text window's word list, default.word: one entry a line, "label|text" or "label|text|close",
// read from "%Default%/default.word", else the copy installed beside the program. The file is UTF-8
// (a leading byte order mark is skipped); lines end at LF, trailing CR and LF are cut; an empty line,
// a line beginning with ";" and a line of one field are skipped; fields past the third are ignored.
// In the text and the closing text the two characters "\n" stand for a line break. Nothing writes
// the file. Any thread; parseWordList keeps nothing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Component {

struct WordItem {
    std::wstring label;     // shown in the menu (translated there), taken as written
    std::wstring text;      // inserted before the selection, or at the caret
    std::wstring closeText; // inserted after the selection; empty for a two-field line
};

// The most entries the word menu lists: the first ones of a longer file. A menu of a thousand items
// is already far past a screen; a file of a million lines kept the menu busy for over a minute.
inline constexpr size_t MaxWordListEntries = 1000;

// The entries of the file's bytes, in file order, at most limit of them; more (when given) tells
// whether the bytes held further entries past the limit.
std::vector<WordItem> parseWordList(std::string_view bytes, size_t limit = MaxWordListEntries, bool* more = nullptr);

} // namespace Component
