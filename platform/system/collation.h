#pragma once
// Natural-order comparison of names on ICU, for sorting what a person reads (font and file names).

#include <functional>
#include <string>

namespace Platform {

// -1, 0 or 1 under the user's default locale (LANG/LC_*): letter case, character width, kana type and
// punctuation are ignored and runs of digits compare as numbers ("a2" < "a10"). Returns 0 when the
// collator cannot be made. Any thread may call it; each thread keeps its own collator.
int compareNatural(const std::wstring& a, const std::wstring& b);
// The bytes that order as compareNatural does: for texts a and b, naturalSortKey(a) compared with
// naturalSortKey(b) byte by byte (as std::string compares) gives the sign of compareNatural(a, b).
// For sorting many names (each key made once). Empty when the collator cannot be made.
std::string naturalSortKey(const std::wstring& text);

// Work that makes, on the thread that runs it, the collator that the next thread to compare without
// one of its own takes instead of making one, for the default locale as it is at this call (nothing
// when one already waits). The start runs it beside the UI thread, which sorts the font list.
std::function<void()> prepareNaturalCompare();
// Whether a collator made by prepareNaturalCompare still waits to be taken.
bool naturalCompareWaiting();

} // namespace Platform
