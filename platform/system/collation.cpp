#include "platform/system/collation.h"

#include <cstring>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Platform {

namespace {

std::unique_ptr<icu::Collator> makeCollator() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    // A C or POSIX environment maps to en_US_POSIX, whose tailoring orders letters by code point
    // (case counts at the primary level): use the root order there instead.
    if (std::strcmp(locale.getVariant(), "POSIX") == 0)
        locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    // Secondary strength drops case, width and kana-type differences (all tertiary) but keeps accents;
    // shifted alternates make punctuation and symbols ignorable.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status))
        return nullptr;
    return collator;
}

icu::UnicodeString toUnicode(const std::wstring& text) {
    static_assert(sizeof(wchar_t) == sizeof(UChar32));
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                         static_cast<int32_t>(text.size()));
}

} // namespace

int compareNatural(const std::wstring& a, const std::wstring& b) {
    // Collators are costly to make; one per thread keeps concurrent callers apart.
    thread_local std::unique_ptr<icu::Collator> collator = makeCollator();
    if (!collator)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compare(toUnicode(a), toUnicode(b), status);
    if (U_FAILURE(status))
        return 0;
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

} // namespace Platform
