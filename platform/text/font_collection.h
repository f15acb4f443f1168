#pragma once
// The installed fonts, listed through fontconfig and grouped into families by their first family
// name. Read-only after creation: safe to read from several threads.

#include "platform/draw/draw_object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

class FontFace;
class FontFamily;

// Names of a family or font in several languages: (language tag such as "en" or "ja", name).
using LocalizedNames = std::vector<std::pair<std::string, std::wstring>>;

// Looks a name up by locale ("ja-JP" matches "ja"); false when no entry fits.
bool findLocalizedName(const LocalizedNames& names, const std::string& locale, std::wstring& name);

enum class FontStyle { Normal = 0, Oblique = 1, Italic = 2 };

class Font : public DrawObject {
public:
    struct Description {
        std::string file;
        int index = 0;
        int weight = 400; // 1..999, OpenType scale
        int stretch = 5;  // 1..9
        FontStyle style = FontStyle::Normal;
        // The legacy (style-linked) family names: the name a regular/bold/italic group shares,
        // under which a heavy or light weight forms a family of its own.
        LocalizedNames legacyFamilyNames;
        // Languages the font covers (fontconfig's language tags, such as "ja" or "en").
        std::vector<std::string> languages;
    };

    explicit Font(Description description) : description_(std::move(description)) {}

    const Description& description() const { return description_; }
    int weight() const { return description_.weight; }
    int stretch() const { return description_.stretch; }
    FontStyle style() const { return description_.style; }
    // The family this font belongs to (a new reference); null for a font made on its own.
    FontFamily* getFontFamily() const;
    // A new face of this font (new reference); null when the file cannot be read.
    FontFace* createFontFace() const;

private:
    friend class FontCollection;
    Description description_;
    FontFamily* family_ = nullptr; // not counted: the family owns its fonts
};

class FontFamily : public DrawObject {
public:
    const LocalizedNames& familyNames() const { return names_; }
    uint32_t fontCount() const { return static_cast<uint32_t>(fonts_.size()); }
    // A new reference to the font at the index; null beyond the end.
    Font* getFont(uint32_t index) const;
    // Whether a font of the family covers the language of the locale ("ja-JP" asks for "ja").
    bool supportsLanguage(const std::string& locale) const;
    // The font closest to the request: same stretch first, then style, then weight (a heavier
    // request prefers heavier fonts, a lighter one lighter fonts). New reference.
    Font* getFirstMatchingFont(int weight, int stretch, FontStyle style) const;
    ~FontFamily() override;

private:
    friend class FontCollection;
    LocalizedNames names_;
    std::vector<Font*> fonts_;
};

class FontCollection : public DrawObject {
public:
    // The fonts fontconfig knows, made on first use and shared (new reference). After a font file was
    // added the next call makes a new collection that lists it; holders of the earlier one keep theirs.
    static FontCollection* getSystem();
    // Starts making the system collection on a thread of its own, so that fontconfig's listing runs
    // while the caller goes on; getSystem then takes that collection, waiting while it is being made.
    // Does nothing once the collection exists or is under way. That thread runs then (if any) after the
    // listing.
    static void prepareSystem(std::function<void()> then = {});
    // Whether the thread prepareSystem started is still at work (its listing or its then): a caller
    // about to wait for it in getSystem may do other work first.
    static bool systemPreparing();
    // Makes a font file known to this process (tests, fonts shipped with the program). False when
    // fontconfig refuses the file.
    static bool addApplicationFont(const std::string& file);
    ~FontCollection() override;

    uint32_t familyCount() const { return static_cast<uint32_t>(families_.size()); }
    FontFamily* getFontFamily(uint32_t index) const; // new reference
    // Exact family name, case-insensitive, in any language.
    bool findFamilyName(const std::wstring& name, uint32_t& index) const;
    // The family fontconfig substitutes for a name (aliases, similar names, a Japanese-capable
    // default); index of that family, or false when the collection is empty.
    bool matchFamily(const std::wstring& name, uint32_t& index) const;

private:
    FontCollection() = default;
    // getSystem without waiting for a preparation (the preparing thread itself).
    static FontCollection* currentSystem();
    void load();
    std::vector<FontFamily*> families_;
};

// The user's locale as a BCP 47 tag ("ja-JP"); empty when unknown.
std::string userLocaleName();

} // namespace Platform
