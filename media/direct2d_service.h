#pragma once
// The 2-D drawing service: the installed font families (the font manager) and the one lock under
// which 2-D drawing into GPU pictures happens. Created once on the UI thread at start-up, after the
// image service and before the Direct3D service, and released at shutdown; users reach it through
// Direct2DService::Get or the Direct2DInstance mix-in. The font table is filled once, from the font
// listing, before its first read (or when the start takes the fonts), and only read afterwards, from
// any thread, without a lock.

#include "platform/draw/draw_object.h"
#include "platform/text/font_collection.h"
#include "media/menu_define_base.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Media {

// One registered font family of the font menus and font choice items. Its menu settings (label,
// order, hide) live in the section "Font.<name>" of the settings ini; a family without a name in the
// user's language starts hidden. Made by the font manager at start, never changed afterwards except
// its menu settings, on the UI thread.
class FontDefine : public Menu::MenuDefineBase {
public:
    static constexpr const char* Kind = "Font";

    // font: one reference is taken and held for the define's life.
    FontDefine(std::wstring name, int32_t order, bool localized, Platform::Font* font);
    ~FontDefine() override;

    const wchar_t* getName() override { return name_.c_str(); }
    const wchar_t* getName() const { return name_.c_str(); }
    const std::wstring& name() const { return name_; }
    bool localized() const { return localized_; }
    int32_t defaultOrder() const { return defaultOrder_; }
    // The font it was registered from (not a new reference).
    Platform::Font* font() const { return font_; }

private:
    std::wstring name_;
    int32_t defaultOrder_;
    bool localized_;
    Platform::Font* font_;
};

class FontManager {
public:
    // Fills the table from the collection: every upright font under its legacy family name, the
    // first font of a name wins. Called once by the service's constructor.
    void registerFont(Platform::FontCollection* collection);
    // The font of a family (new reference): the registered face, a bolder (+200) or italic variant of
    // it, or for an unknown name the default family's face (weight 600 when bold, 400 otherwise).
    // Never null while any font is installed; throws when none is.
    Platform::Font* getFont(const std::wstring& family, bool bold, bool italic) const;
    // Every entry sorted by natural order of the names.
    std::vector<FontDefine*> getFontListByName() const;
    // Every entry sorted by the current order value.
    std::vector<FontDefine*> getFontMenuList() const;
    const FontDefine* find(const std::wstring& family) const;
    size_t fontCount() const {
        ensureTable();
        return table_.size();
    }

protected:
    FontManager();
    ~FontManager();
    // Fills the table (registerFont); called once, before the table's first read.
    virtual void fillTable() {}
    // Fills the table unless it is: every read of the table comes after this. A fill that throws is
    // tried again by the next read.
    void ensureTable() const;

private:
    std::unordered_map<std::wstring, std::unique_ptr<FontDefine>> table_;
    int32_t counter_ = 0;
    mutable std::once_flag tableFilled_;
};

class Direct2DService final : public FontManager {
public:
    Direct2DService();
    ~Direct2DService();
    Direct2DService(const Direct2DService&) = delete;
    Direct2DService& operator=(const Direct2DService&) = delete;

    // The live service; throws when none exists.
    static Direct2DService& Get();
    static bool exists();
    // Starts listing the installed fonts on a thread of its own (fontconfig takes a good part of the
    // start); the service takes that list with its fonts, waiting for it only if it is not done.
    static void prepareFonts();
    // Whether the listing prepareFonts started is still being made (taking the fonts would wait).
    static bool fontsPending();
    // Takes the font listing and fills the font table now, unless a read of the table did already
    // (the service is made before the window service, which needs the service but not its fonts;
    // the start takes the fonts before the effects register). Throws when no font can be listed.
    void takeFonts() { ensureTable(); }

    // The installed fonts (not a new reference).
    Platform::FontCollection* fontCollection() const {
        ensureTable();
        return collection_;
    }

    // Held while drawing into GPU pictures from any thread (the multithread lock).
    std::mutex& multithreadLock() { return lock_; }

protected:
    // Takes the font listing (waiting for what is left of a prepared one) and registers its fonts.
    void fillTable() override;

private:
    Platform::FontCollection* collection_ = nullptr;
    std::mutex lock_;
};

// Mix-in of classes that draw: a copy of the service pointer taken at construction, no reference.
class Direct2DInstance {
protected:
    Direct2DInstance() : Direct2D(&Direct2DService::Get()) {}
    Direct2DService* Direct2D;
};

// Scoped multithread lock of the 2-D service.
class Direct2DLock {
public:
    Direct2DLock() : lock_(Direct2DService::Get().multithreadLock()) {}

private:
    std::lock_guard<std::mutex> lock_;
};

} // namespace Media
