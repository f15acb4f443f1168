#pragma once
// Natural-order comparison of names on ICU, for sorting what a person reads (font and file names).

#include <string>

namespace Platform {

// -1, 0 or 1 under the user's default locale (LANG/LC_*): letter case, character width, kana type and
// punctuation are ignored and runs of digits compare as numbers ("a2" < "a10"). Returns 0 when the
// collator cannot be made. Any thread may call it; each thread keeps its own collator.
int compareNatural(const std::wstring& a, const std::wstring& b);

} // namespace Platform
