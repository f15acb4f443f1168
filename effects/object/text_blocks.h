#pragma once
// The plain-text parts of the text object: the replacement of its script blocks (as
// System::findScriptBlock finds them, in one linear pass) by the output of their code, and the
// one-line name the timeline shows for a text.
//
// Threads: pure functions; any thread.

#include <functional>
#include <string>
#include <string_view>

namespace Effect::TextBlocks {

// The text with its blocks replaced: the blocks are visited in order; each block's code goes to
// evaluate, and every occurrence of the whole block text in the result so far is replaced by what
// evaluate returned (so identical blocks all show the first block's output). A text without blocks
// comes back unchanged. The result stops growing at maxLength characters (identical blocks would
// otherwise multiply one block's output).
std::wstring expandBlocks(std::wstring_view text,
                          const std::function<std::wstring(std::wstring_view code)>& evaluate,
                          size_t maxLength = std::wstring::npos);

// The timeline's name of a text (empty for an empty text): a text of at most 100 characters
// without control characters as it is; otherwise its first 100 characters with a line feed shown
// as U+23CE and any other control character as a space, followed by "..." when it is longer.
std::wstring displayName(std::wstring_view text);

} // namespace Effect::TextBlocks
