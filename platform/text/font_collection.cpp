/*
 * Lists the installed outline fonts through fontconfig, groups them into families and keeps one
 * shared process-wide collection. load turns each listed pattern into a Font description, sorts
 * them and starts a new family wherever the lowercased first family name changes; families hold
 * their fonts and the collection holds its families. currentSystem rebuilds the shared collection
 * whenever addApplicationFont has raised the added-font counter, and prepareSystem can run that
 * build on a thread of its own, which getSystem joins before reading. Every fontconfig call here
 * runs under fontconfigMutex.
 */
#include "platform/text/font_collection.h"

#include "platform/system/utf8.h"
#include "platform/text/font_face.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

std::mutex fontconfigMutex; // fontconfig's configuration calls are not thread-safe

// fontconfig's strings are UTF-8.
std::wstring utf8Text(const FcChar8* text) {
    const char* bytes = reinterpret_cast<const char*>(text);
    // A null string from fontconfig gives an empty name instead of reaching strlen.
    return bytes ? utf8ToWide(bytes, std::strlen(bytes)) : std::wstring();
}

// Pairs each value of object with the language at the same position in langObject; a value with no
// language there is tagged "en". Example: families "Foo", "Bar" with languages "en", "de" give
// (en, Foo), (de, Bar).
LocalizedNames readNames(FcPattern* pattern, const char* object, const char* langObject) {
    LocalizedNames names;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        FcChar8* lang = nullptr;
        std::string tag = FcPatternGetString(pattern, langObject, i, &lang) == FcResultMatch
                              ? reinterpret_cast<const char*>(lang)
                              : "en";
        names.emplace_back(tag, utf8Text(value));
    }
    return names;
}

std::wstring lower(const std::wstring& text) {
    // Lowercases one wide character at a time with towlower, whose mapping follows the C library's
    // current locale; used for case-insensitive name comparison and the family key.
    std::wstring out(text);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

} // namespace

bool findLocalizedName(const LocalizedNames& names, const std::string& locale, std::wstring& name) {
    // Example: locale "ja-JP" gives want "ja-jp" and language "ja"; a tag "ja-JP" wins in the
    // first pass, otherwise "ja" or any "ja-" tag in the second. Only '-' splits, which is why
    // userLocaleName turns '_' into '-'.
    if (locale.empty())
        return false;
    std::string want = locale;
    std::transform(want.begin(), want.end(), want.begin(), ::tolower);
    std::string language = want.substr(0, want.find('-'));
    // A full match first ("en-us"), then the language alone ("en").
    for (const auto& [tag, value] : names) {
        std::string t = tag;
        std::transform(t.begin(), t.end(), t.begin(), ::tolower);
        if (t == want) {
            name = value;
            return true;
        }
    }
    for (const auto& [tag, value] : names) {
        std::string t = tag;
        std::transform(t.begin(), t.end(), t.begin(), ::tolower);
        if (t == language || t.substr(0, t.find('-')) == language) {
            name = value;
            return true;
        }
    }
    return false;
}

std::string userLocaleName() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The first variable that is set and non-empty decides, LC_ALL first, so a "C" there yields
    // empty even when a later variable names a locale.
    for (const char* variable : names) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string text(value);
        // Strips codeset and modifier: "ja_JP.UTF-8" becomes "ja_JP", then "ja-JP" below.
        text = text.substr(0, text.find_first_of(".@"));
        if (text == "C" || text == "POSIX")
            return {};
        std::replace(text.begin(), text.end(), '_', '-');
        return text;
    }
    return {};
}

FontFamily* Font::getFontFamily() const {
    // The font keeps an uncounted pointer, so the caller is given a reference of its own.
    if (family_)
        family_->addRef();
    return family_;
}

FontFace* Font::createFontFace() const {
    return FontFace::create(description_.file, description_.index);
}

FontFamily::~FontFamily() {
    for (Font* font : fonts_)
        font->release();
}

Font* FontFamily::getFont(uint32_t index) const {
    if (index >= fonts_.size())
        return nullptr;
    fonts_[index]->addRef();
    return fonts_[index];
}

bool FontFamily::supportsLanguage(const std::string& locale) const {
    if (locale.empty())
        return false;
    // Splits at '-' or '_' and lowercases, so "ja_JP" and "JA-jp" both ask for "ja"; a tag matches
    // when it equals the language or starts with it plus '-', so "zh_CN" matches a tag "zh-cn".
    std::string language = locale.substr(0, locale.find_first_of("-_"));
    std::transform(language.begin(), language.end(), language.begin(), ::tolower);
    for (const Font* font : fonts_)
        for (const std::string& tag : font->description().languages)
            if (tag == language || tag.rfind(language + "-", 0) == 0)
                return true;
    return false;
}

Font* FontFamily::getFirstMatchingFont(int weight, int stretch, FontStyle style) const {
    if (fonts_.empty())
        return nullptr;
    // Distance 0 for the same style, 1 between italic and oblique, 2 whenever exactly one side is
    // normal.
    auto styleDistance = [style](FontStyle s) {
        if (s == style)
            return 0;
        if (style != FontStyle::Normal && s != FontStyle::Normal)
            return 1; // italic and oblique stand in for each other
        return 2;
    };
    auto weightDistance = [weight](int w) {
        int d = std::abs(w - weight);
        // Prefer the side the request leans to: heavier for bold, lighter for light.
        bool wrongSide = weight >= 500 ? w < weight : w > weight;
        return d + (wrongSide ? 1000 : 0);
    };
    Font* best = nullptr;
    std::tuple<int, int, int> bestKey{};
    // Keys compare as tuples: stretch distance decides first, style only breaks its ties, weight
    // only theirs. The strict < keeps the earliest of equal fonts, the first in load's sort order.
    for (Font* font : fonts_) {
        std::tuple<int, int, int> key{std::abs(font->stretch() - stretch), styleDistance(font->style()),
                                      weightDistance(font->weight())};
        if (!best || key < bestKey) {
            best = font;
            bestKey = key;
        }
    }
    // fonts_ is not empty, so the loop set best on its first font.
    best->addRef();
    return best;
}

namespace {
// The process's collection (one reference held here) and how many added font files it knows.
std::mutex systemMutex; // taken before fontconfigMutex, never after it
FontCollection* systemCollection = nullptr;
uint64_t systemAddedFonts = 0;
std::atomic<uint64_t> addedFonts{0};

// The thread prepareSystem started; joined by the next getSystem, or at exit.
struct Preparation {
    std::mutex mutex;
    std::thread thread;
    // Set before the thread starts and cleared by it after then has run; the thread stays joinable
    // afterwards until join, and that is what prepareSystem tests.
    std::atomic<bool> running{false};
    ~Preparation() { join(); }
    // Moves the thread out under the lock and joins outside it, so a prepareSystem waiting for
    // mutex is not held through the whole listing, and a second join finds nothing left.
    void join() {
        std::thread done;
        {
            std::lock_guard lock(mutex);
            done = std::move(thread);
        }
        if (done.joinable())
            done.join();
    }
};

Preparation& preparation() {
    // A function-local static is built once on first use and destroyed at exit, when its
    // destructor joins a preparation still running.
    static Preparation p;
    return p;
}
} // namespace

void FontCollection::prepareSystem(std::function<void()> then) {
    Preparation& p = preparation();
    std::lock_guard lock(p.mutex);
    // A started thread not yet joined, running or finished, counts as under way.
    if (p.thread.joinable())
        return;
    {
        std::lock_guard system(systemMutex);
        // Nothing to do when the shared collection already reflects every added font.
        if (systemCollection && systemAddedFonts == addedFonts.load())
            return;
    }
    p.running.store(true);
    try {
        // p is the static Preparation, so the reference outlives the thread. currentSystem builds
        // and stores the collection; release drops only the reference handed to this thread,
        // leaving the one systemCollection keeps.
        p.thread = std::thread([&p, then = std::move(then)] {
            currentSystem()->release();
            if (then)
                then();
            p.running.store(false);
        });
    } catch (...) {
        // Starting a thread can throw; running is cleared so systemPreparing never reports a
        // preparation that did not begin.
        p.running.store(false);
        throw;
    }
}

bool FontCollection::systemPreparing() { return preparation().running.load(); }

FontCollection* FontCollection::getSystem() {
    // Waits for a preparation so its listing is not repeated; when none was started, join finds no
    // thread and currentSystem lists the fonts itself.
    preparation().join();
    return currentSystem();
}

FontCollection* FontCollection::currentSystem() {
    std::lock_guard lock(systemMutex);
    // Example: after two successful addApplicationFont calls the counter reads 2 while
    // systemAddedFonts still holds 0, so a new collection is listed, taking fontconfigMutex inside
    // systemMutex.
    const uint64_t added = addedFonts.load();
    if (!systemCollection || systemAddedFonts != added) {
        auto* fresh = new FontCollection;
        fresh->load();
        if (systemCollection)
            systemCollection->release(); // holders of the old collection keep it alive
        systemCollection = fresh;
        systemAddedFonts = added;
    }
    // One reference for the caller, on top of the one systemCollection keeps.
    systemCollection->addRef();
    return systemCollection;
}

bool FontCollection::addApplicationFont(const std::string& file) {
    bool added;
    {
        std::lock_guard lock(fontconfigMutex);
        // FcInit makes sure the default configuration exists before a file is added to it.
        FcInit();
        added = FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    }
    // Raised outside fontconfigMutex; the next currentSystem sees the difference and lists the
    // fonts again.
    if (added)
        addedFonts.fetch_add(1);
    return added;
}

FontCollection::~FontCollection() {
    for (FontFamily* family : families_)
        family->release();
}

FontFamily* FontCollection::getFontFamily(uint32_t index) const {
    if (index >= families_.size())
        return nullptr;
    families_[index]->addRef();
    return families_[index];
}

void FontCollection::load() {
    std::lock_guard lock(fontconfigMutex);
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    // An empty pattern matches every font; the object set limits each result to the properties
    // read below.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH,
                                            FC_SLANT, FC_OUTLINE, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return;

    struct Entry {
        std::string key;
        Font::Description description;
        LocalizedNames familyNames;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool outline = FcTrue;
        // A font without the outline property is kept; only an explicit false skips it.
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline)
            continue; // bitmap fonts give no outlines
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        Entry entry;
        entry.description.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &entry.description.index);
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(font, FC_WEIGHT, 0, &weight);
        // Converts fontconfig's weight scale to OpenType's, rounds half up and keeps the result
        // within 1..999.
        entry.description.weight =
            std::clamp(static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5), 1, 999);
        int width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        // Maps fontconfig width percentages onto stretch 1..9: the first bound not below the width
        // picks the class, so 87 gives 4, 88 and 100 give 5, and anything past 200 stays 9.
        static const int widths[] = {50, 63, 75, 87, 100, 113, 125, 150, 200};
        entry.description.stretch = 9;
        for (int s = 0; s < 9; ++s)
            if (width <= widths[s]) {
                entry.description.stretch = s + 1;
                break;
            }
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        // Any other slant value counts as normal.
        entry.description.style = slant == FC_SLANT_ITALIC    ? FontStyle::Italic
                                  : slant == FC_SLANT_OBLIQUE ? FontStyle::Oblique
                                                              : FontStyle::Normal;
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && langs) {
            // The tags are copied into the description before the list and the set are freed.
            FcStrSet* set = FcLangSetGetLangs(langs);
            FcStrList* list = FcStrListCreate(set);
            while (FcChar8* lang = FcStrListNext(list))
                entry.description.languages.emplace_back(reinterpret_cast<const char*>(lang));
            FcStrListDone(list);
            FcStrSetDestroy(set);
        }
        LocalizedNames all = readNames(font, FC_FAMILY, FC_FAMILYLANG);
        if (all.empty())
            continue;
        // fontconfig lists the typographic family first and the style-linked names after it, one per
        // language; the last name of each language is the legacy one.
        std::map<std::string, std::wstring> legacy;
        // Example: (en, "Foo"), (en, "Foo Light") give the legacy name (en, "Foo Light") and below
        // the family name (en, "Foo"). Each language is emitted once, at its first position, with
        // its last name; erasing it stops later duplicates.
        for (const auto& [lang, name] : all)
            legacy[lang] = name;
        for (const auto& [lang, name] : all) {
            if (legacy.count(lang)) {
                entry.description.legacyFamilyNames.emplace_back(lang, legacy[lang]);
                legacy.erase(lang);
            }
        }
        // The family groups by its first name; its names per language are the first of each.
        std::map<std::string, bool> seen;
        for (const auto& [lang, name] : all)
            if (!seen[lang]) {
                seen[lang] = true;
                entry.familyNames.emplace_back(lang, name);
            }
        // The grouping key is the lowercased first name in UTF-8, whatever its language.
        entry.key = Platform::wideToUtf8(lower(all.front().second));
        entries.push_back(std::move(entry));
    }
    FcFontSetDestroy(set);

    // Stable order: families by name, fonts by weight, stretch and style, so every run lists alike.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Within a family normal-stretch fonts come first (false sorts before true), then Normal,
        // Oblique, Italic, then lighter weights; file and index order fonts equal in all of these.
        auto ka = std::make_tuple(a.key, a.description.stretch != 5, a.description.style,
                                  a.description.weight, a.description.file, a.description.index);
        auto kb = std::make_tuple(b.key, b.description.stretch != 5, b.description.style,
                                  b.description.weight, b.description.file, b.description.index);
        return ka < kb;
    });
    FontFamily* family = nullptr;
    std::string familyKey;
    // Equal keys are adjacent after sorting, so a new family starts exactly where the key changes,
    // and it takes the names of its first entry.
    for (auto& entry : entries) {
        if (!family || entry.key != familyKey) {
            family = new FontFamily;
            family->names_ = entry.familyNames;
            familyKey = entry.key;
            families_.push_back(family);
        }
        auto* font = new Font(std::move(entry.description));
        // Uncounted back-pointer; Font::getFontFamily adds the reference when handing it out.
        font->family_ = family;
        family->fonts_.push_back(font);
    }
}

bool FontCollection::findFamilyName(const std::wstring& name, uint32_t& index) const {
    // Both sides lowercased; the first family in sorted order with the name in any language wins.
    std::wstring want = lower(name);
    for (uint32_t i = 0; i < families_.size(); ++i)
        for (const auto& entry : families_[i]->names_)
            if (lower(entry.second) == want) {
                index = i;
                return true;
            }
    return false;
}

bool FontCollection::matchFamily(const std::wstring& name, uint32_t& index) const {
    if (findFamilyName(name, index))
        return true;
    std::wstring matched;
    {
        std::lock_guard lock(fontconfigMutex);
        FcPattern* pattern = FcPatternCreate();
        // An empty name adds no family, leaving the choice to fontconfig's defaults and the
        // language below.
        if (!name.empty())
            FcPatternAddString(pattern, FC_FAMILY,
                               reinterpret_cast<const FcChar8*>(Platform::wideToUtf8(name).c_str()));
        // Text of this program is mostly Japanese: among equal candidates prefer fonts that cover it.
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        // Configuration and default substitution fill in aliases and unset properties before
        // FcFontMatch compares candidates.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* font = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (font) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
                matched = utf8Text(family);
            FcPatternDestroy(font);
        }
    }
    // The matched font may be one load skipped, such as a bitmap font, so its family name has to
    // be found in this collection again.
    if (!matched.empty() && findFamilyName(matched, index))
        return true;
    if (families_.empty())
        return false;
    // Last resort: the first family in sorted order.
    index = 0;
    return true;
}

} // namespace Platform
