#include "platform/system/collation.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Platform {

namespace {

std::unique_ptr<icu::Collator> makeCollator(icu::Locale locale) {
    UErrorCode status = U_ZERO_ERROR;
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

// One collator made ahead by prepareNaturalCompare, waiting for the first thread that compares.
std::mutex spareMutex;
std::unique_ptr<icu::Collator> spare;

std::unique_ptr<icu::Collator> takeOrMakeCollator() {
    {
        std::lock_guard lock(spareMutex);
        if (spare)
            return std::move(spare);
    }
    return makeCollator(icu::Locale::getDefault());
}

icu::UnicodeString toUnicode(const std::wstring& text) {
    static_assert(sizeof(wchar_t) == sizeof(UChar32));
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                         static_cast<int32_t>(text.size()));
}

// Collators are costly to make; one per thread keeps concurrent callers apart.
icu::Collator* threadCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = takeOrMakeCollator();
    return collator.get();
}

} // namespace

int compareNatural(const std::wstring& a, const std::wstring& b) {
    icu::Collator* collator = threadCollator();
    if (!collator)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compare(toUnicode(a), toUnicode(b), status);
    if (U_FAILURE(status))
        return 0;
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string naturalSortKey(const std::wstring& text) {
    icu::Collator* collator = threadCollator();
    if (!collator)
        return {};
    const icu::UnicodeString unicode = toUnicode(text);
    std::string key(64, '\0');
    for (;;) {
        // The length asked for includes the key's closing zero byte, left out of the result.
        const int32_t length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()),
                                                    static_cast<int32_t>(key.size()));
        if (length <= 0)
            return {};
        if (static_cast<size_t>(length) <= key.size()) {
            key.resize(static_cast<size_t>(length) - 1);
            return key;
        }
        key.resize(static_cast<size_t>(length));
    }
}

std::function<void()> prepareNaturalCompare() {
    // The default locale is read here: ICU takes it from the C library's locale, which the caller's
    // thread may set again while the work runs.
    return [locale = icu::Locale::getDefault()] {
        {
            std::lock_guard lock(spareMutex);
            if (spare)
                return;
        }
        std::unique_ptr<icu::Collator> made = makeCollator(locale);
        std::lock_guard lock(spareMutex);
        if (!spare)
            spare = std::move(made);
    };
}

bool naturalCompareWaiting() {
    std::lock_guard lock(spareMutex);
    return spare != nullptr;
}

} // namespace Platform
