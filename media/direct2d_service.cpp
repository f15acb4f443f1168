#include "media/direct2d_service.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/style_config.h"
#include "platform/system/collation.h"

#include <algorithm>
#include <atomic>

namespace Media {

namespace {
std::atomic<Direct2DService*> instance{nullptr};

// Family names compared as the font lists show them: natural digit order, case and width ignored.
bool naturalLess(const std::wstring& a, const std::wstring& b) {
    return System::compareNatural(a, b) < 0;
}
} // namespace

FontDefine::FontDefine(std::wstring name, int32_t order, bool localized, Platform::Font* font)
    : Menu::MenuDefineBase(Kind, name.c_str(), order, L"", localized,
                           System::Singleton<System::IniFile>::instance()),
      name_(std::move(name)), defaultOrder_(order), localized_(localized), font_(font) {
    font_->addRef();
}

FontDefine::~FontDefine() {
    font_->release();
}

FontManager::FontManager() {
    table_.max_load_factor(1.0f);
    table_.rehash(16);
}

FontManager::~FontManager() = default;

void FontManager::ensureTable() const {
    std::call_once(tableFilled_, [this] { const_cast<FontManager*>(this)->fillTable(); });
}

void FontManager::registerFont(Platform::FontCollection* collection) {
    const char* tag = "Media::FontManager::registerFont";
    // Without a language of the user's own (the C locale) the English names are the user's.
    std::string locale = Platform::userLocaleName();
    if (locale.empty())
        locale = "en-us";
    table_.rehash(collection->familyCount());
    for (uint32_t i = 0; i < collection->familyCount(); ++i) {
        Platform::Ref<Platform::FontFamily> family(collection->getFontFamily(i));
        std::wstring familyName;
        bool localized = Platform::findLocalizedName(family->familyNames(), locale, familyName);
        if (!localized && !Platform::findLocalizedName(family->familyNames(), "en-us", familyName))
            continue; // no readable name
        // Font files here rarely carry names in every language they serve (the CJK families are
        // named in English only), so a family that covers the user's language counts as localized
        // too; otherwise a Japanese user would start with every font hidden.
        localized = localized || family->supportsLanguage(locale);
        try {
            for (uint32_t f = 0; f < family->fontCount(); ++f) {
                Platform::Ref<Platform::Font> font(family->getFont(f));
                if (font->style() != Platform::FontStyle::Normal)
                    continue;
                std::wstring name;
                const auto& legacy = font->description().legacyFamilyNames;
                if (legacy.empty() || (!Platform::findLocalizedName(legacy, locale, name) &&
                                       !Platform::findLocalizedName(legacy, "en-us", name)))
                    name = familyName;
                int32_t order = counter_++;
                if (table_.count(name))
                    continue;
                table_.emplace(name, std::make_unique<FontDefine>(name, order, localized, font.get()));
                System::Log::info(tag, L"register font [%ls]%lc", name.c_str(), localized ? L'*' : L' ');
            }
        } catch (const std::exception&) {
            System::Log::warn(tag, L"register font failed family=%ls", familyName.c_str());
        }
    }
}

Platform::Font* FontManager::getFont(const std::wstring& family, bool bold, bool italic) const {
    const char* place = "Media::FontManager::getFont";
    ensureTable();
    auto it = table_.find(family);
    if (it != table_.end()) {
        Platform::Font* font = it->second->font();
        if (!bold && !italic) {
            font->addRef();
            return font;
        }
        Platform::Ref<Platform::FontFamily> fontFamily(font->getFontFamily());
        if (!fontFamily)
            throw System::makeHresultException("font->GetFontFamily", place, System::Hresult::Fail);
        int weight = bold ? std::clamp(font->weight() + 200, 1, 999) : font->weight();
        auto style = italic ? Platform::FontStyle::Italic : font->style();
        return fontFamily->getFirstMatchingFont(weight, font->stretch(), style);
    }
    // Unknown names take the default family; the requested name plays no further part. A default
    // family that is not installed is substituted by fontconfig, so a fresh machine still draws.
    Platform::FontCollection* collection = Direct2DService::Get().fontCollection();
    uint32_t index = 0;
    if (!collection->matchFamily(StyleConfig::defaultFamily(), index))
        throw System::makeHresultException("collection->FindFamilyName", place, System::Hresult::Fail);
    Platform::Ref<Platform::FontFamily> fallback(collection->getFontFamily(index));
    return fallback->getFirstMatchingFont(bold ? 600 : 400, 5,
                                          italic ? Platform::FontStyle::Italic : Platform::FontStyle::Normal);
}

const FontDefine* FontManager::find(const std::wstring& family) const {
    ensureTable();
    auto it = table_.find(family);
    return it == table_.end() ? nullptr : it->second.get();
}

std::vector<FontDefine*> FontManager::getFontListByName() const {
    ensureTable();
    std::vector<FontDefine*> list;
    for (const auto& [name, define] : table_)
        list.push_back(define.get());
    std::sort(list.begin(), list.end(),
              [](FontDefine* a, FontDefine* b) { return naturalLess(a->name(), b->name()); });
    return list;
}

std::vector<FontDefine*> FontManager::getFontMenuList() const {
    ensureTable();
    std::vector<FontDefine*> list;
    for (const auto& [name, define] : table_)
        list.push_back(define.get());
    std::sort(list.begin(), list.end(), [](FontDefine* a, FontDefine* b) { return a->order < b->order; });
    return list;
}

void Direct2DService::prepareFonts() {
    // The font list is sorted by natural order while the start registers the effects: the collator
    // for it is made on the listing thread too.
    Platform::FontCollection::prepareSystem(Platform::prepareNaturalCompare());
}

bool Direct2DService::fontsPending() { return Platform::FontCollection::systemPreparing(); }

Direct2DService::Direct2DService() {
    instance.store(this);
}

void Direct2DService::fillTable() {
    collection_ = Platform::FontCollection::getSystem();
    if (!collection_)
        throw System::makeHresultException("writeFactory->GetSystemFontCollection",
                                           "Media::FontManager::registerFont", System::Hresult::Fail);
    registerFont(collection_);
}

Direct2DService::~Direct2DService() {
    instance.store(nullptr);
    if (collection_)
        collection_->release();
}

Direct2DService& Direct2DService::Get() {
    Direct2DService* service = instance.load();
    if (!service)
        throw System::makeException("Media::Direct2DService::Get", "Direct2DService not created.");
    return *service;
}

bool Direct2DService::exists() {
    return instance.load() != nullptr;
}

} // namespace Media
