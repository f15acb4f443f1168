#pragma once
// The plain-text parts of the text object: the script blocks of a text (a stretch from "<?" to the
// nearest following "?>" with no NUL character in between) and their replacement by the output of
// their code, and the one-line name the timeline shows for a text.
//
// Both scan in one linear pass. A regular-expression engine that recurses per character would
// overflow the stack on the long texts a project may hold.
//
// Threads: pure functions; any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Effect::TextBlocks {

// One script block: [begin, end) is the whole block including "<?" and "?>"; the code lies in
// between.
struct Block {
    size_t begin = 0;
    size_t end = 0;
    std::wstring_view code(std::wstring_view text) const { return text.substr(begin + 2, end - begin - 4); }
};

// The first block that begins at or after from; false when there is none.
bool findBlock(std::wstring_view text, size_t from, Block& block);

// The text with its blocks replaced: the blocks are visited in order; each block's code goes to
// evaluate, and every occurrence of the whole block text in the result so far is replaced by what
// evaluate returned (so identical blocks all show the first block's output). A text without blocks
// comes back unchanged.
std::wstring expandBlocks(std::wstring_view text, const std::function<std::wstring(std::wstring_view code)>& evaluate);

// The timeline's name of a text (empty for an empty text): a text of at most 100 characters
// without control characters as it is; otherwise its first 100 characters with a line feed shown
// as U+23CE and any other control character as a space, followed by "..." when it is longer.
std::wstring displayName(std::wstring_view text);

} // namespace Effect::TextBlocks
