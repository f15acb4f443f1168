#pragma once
// Parameter items: the values of an effect. Each item is a member of its effect class and appends
// itself to the effect's item vector when constructed, so the vector's order is the order of the
// panel rows and of the saved keys. The label is both the row title and the key of the value in
// project, alias, default and preset files. This file holds the base and the items whose values are
// plain data; choice items are in effect_item_select.h, media items in effect_item_media.h and the
// number item in effect_item_number.h.
//
// Text forms: toString gives UTF-8 text, fromString reads it back (a number text read as std::stoi
// reads it; an unreadable one throws and the caller logs it). Threads: the UI thread changes items
// under the edit lock; render workers read them under the shared lock.

#include "effect/item_label.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Render {
class RenderingObject;
}
namespace Component {
class EffectSettingPanel;
class EffectItemBaseControl;
struct EffectItemEditContext;
}

namespace Effect {

class EffectItemNumber;

// The editor a createControl asks for; the object setting window builds it.
enum class ItemControlKind {
    Check,
    CheckButton,
    Select,
    SelectButton,
    FontSelect,
    ComboFile,
    MaskSelect,
    Color,
    Text,
    String,
    File,
    Integer,
    LayerRange,
    Scene,
    MediaFile,
    Number,
    Button,
};

// Items that write their text into a file line as it is (strings, file paths) take no text that such
// a line cannot hold: a line feed would end the line, and a carriage return at the end would be read
// away. Throws "line break in a text of one line." with the place; the item then keeps its value, so
// an effect that could be loaded can always be saved.
void requireOneLine(const std::wstring& text, const char* place);

class EffectItem;
using ItemControl = std::shared_ptr<Component::EffectItemBaseControl>;
// Installed by the object setting window; empty: items have no editors.
using ItemControlFactory = std::function<ItemControl(ItemControlKind, EffectItem&, Component::EffectSettingPanel&,
                                                     Component::EffectItemEditContext&)>;
ItemControlFactory& itemControlFactory();

class EffectItem {
public:
    // Stores type and label, clears the flags and appends itself to owner.
    EffectItem(std::vector<EffectItem*>& owner, uint8_t type, ItemLabel label);
    virtual ~EffectItem() = default;
    EffectItem& operator=(const EffectItem&) = delete;

    // other is an item of the same class (items of two instances of one effect are paired).
    virtual void copyValue(const EffectItem& other) = 0;
    virtual bool equals(const EffectItem& other) const = 0;
    // A new item with the same type, label, flags and value, in no item vector.
    virtual std::unique_ptr<EffectItem> clone() const = 0;
    virtual std::string toString() const = 0;
    virtual void fromString(const std::string& text) = 0;
    virtual void fromStringAlt(const std::string& text);
    // The value of an old object file section; flag marks decimal colours.
    virtual void fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName, bool flag);
    // The editor row; null when the item has none.
    virtual ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context);
    virtual const wchar_t* getFilePath() const;
    // Throws "not implement." for items without a file.
    virtual void setFilePath(const wchar_t* path);

    uint8_t type;
    uint8_t notify = 0; // the small fields together, before the label: no padding between them
    uint8_t notStored = 0;
    uint8_t hidden = 0;
    ItemLabel label;

protected:
    // For clones: copies type, label and flags and joins no vector.
    EffectItem(const EffectItem& other) = default;
    // The factory's control of kind, or null without a factory.
    ItemControl makeControl(ItemControlKind kind, Component::EffectSettingPanel& panel,
                            Component::EffectItemEditContext& context);
};

// Integer with a range (0; 200 internal, never edited). Reading does not clamp.
class EffectItemInteger : public EffectItem {
public:
    EffectItemInteger(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultValue, int32_t min,
                      int32_t max, bool showControl = true, uint8_t type = 0);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    // What the editor shows instead of the number when the value is 0, as a number item's zeroText
    // (a literal, translated when shown; null: the number). Not written to files, not a value.
    const wchar_t* zeroText() const noexcept { return zeroText_; }
    void setZeroText(const wchar_t* text) noexcept { zeroText_ = text; }

    int32_t value;
    int32_t defaultValue;
    int32_t min;
    int32_t max;
    uint8_t showControl;

protected:
    EffectItemInteger(const EffectItemInteger&) = default;

private:
    const wchar_t* zeroText_ = nullptr;
};

// Number of layers a control object affects (0 = all).
class EffectItemLayerRange : public EffectItemInteger {
public:
    EffectItemLayerRange(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultValue, int32_t min,
                         int32_t max, bool showControl = true);
    std::unique_ptr<EffectItem> clone() const override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

protected:
    EffectItemLayerRange(const EffectItemLayerRange&) = default;
};

// A scene id.
class EffectItemScene : public EffectItemInteger {
public:
    EffectItemScene(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultValue = 0);
    std::unique_ptr<EffectItem> clone() const override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

protected:
    EffectItemScene(const EffectItemScene&) = default;
};

// Check box (2), toggle button (3) and a check scripts read as an integer (102); "1" or "0".
class EffectItemCheck : public EffectItem {
public:
    EffectItemCheck(std::vector<EffectItem*>& owner, ItemLabel label, bool defaultValue, bool showControl = true,
                    uint8_t type = 2);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    // The clone of every check kind is a plain EffectItemCheck with the same type code.
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    uint8_t value;
    uint8_t showControl;

protected:
    EffectItemCheck(const EffectItemCheck&) = default;
};

class EffectItemCheckButton : public EffectItemCheck {
public:
    EffectItemCheckButton(std::vector<EffectItem*>& owner, ItemLabel label, bool defaultValue);
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    // The part of its row the button takes, as fractions of the row's width (buttons of one effect
    // whose spans follow each other share a row).
    float rowStart = 0.0f;
    float rowEnd = 1.0f;
    // A switch of a text style shows its label in that style.
    bool boldLabel = false;
    bool italicLabel = false;
};

class EffectItemCheckInteger : public EffectItemCheck {
public:
    EffectItemCheckInteger(std::vector<EffectItem*>& owner, ItemLabel label, bool defaultValue,
                           bool showControl = true);
};

// Multi-line text. Line breaks are written as backslash n and backslashes doubled. An undo copy may
// keep only the changed middle (prefix and suffix are the lengths left out).
class EffectItemText : public EffectItem {
public:
    EffectItemText(std::vector<EffectItem*>& owner, ItemLabel label, std::wstring defaultText = L"");
    // From a reduced item: the target's first prefix characters, the source's middle, the target's
    // last suffix characters; from an unreduced one the text.
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    // Under the key "text" the value is hexadecimal UTF-16, low byte first.
    void fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                       bool flag) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;
    // Both items keep only the part in which they differ.
    void reduceToDifference(EffectItemText& other);

    std::wstring text;
    int32_t prefix = 0;
    int32_t suffix = 0;

protected:
    EffectItemText(const EffectItemText&) = default;
};

// Single-line text (5; 100 and 101 from script headers), UTF-8 without escapes.
class EffectItemString : public EffectItem {
public:
    EffectItemString(std::vector<EffectItem*>& owner, ItemLabel label, std::wstring defaultText = L"",
                     uint8_t type = 5);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    std::wstring text;

protected:
    EffectItemString(const EffectItemString&) = default;
};

// A file path; leading path variables are expanded when set.
class EffectItemFile : public EffectItem {
public:
    // filter: the file dialog's filter, a text that lives for the whole run.
    EffectItemFile(std::vector<EffectItem*>& owner, ItemLabel label, std::wstring defaultPath,
                   const wchar_t* filter);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;

    const wchar_t* filter;
    std::wstring path;
    int32_t flag = 0;
    // What the editor shows (translated with the labels) while the path is empty; empty: nothing.
    std::wstring emptyText;

protected:
    EffectItemFile(const EffectItemFile&) = default;
};

// Colour as six lower-case hex digits; code 14 may be unset (empty text).
class EffectItemColor : public EffectItem {
public:
    // rgb is 0xRRGGBB.
    EffectItemColor(std::vector<EffectItem*>& owner, ItemLabel label, uint32_t rgb, bool allowUnset = false,
                    bool unset = false);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Empty: unset. Six hex digits (spaces around allowed): the colour. Blanks only throw
    // "RGB argument is invalid."; any other text keeps the colour.
    void fromString(const std::string& text) override;
    // A decimal 0xRRGGBB; text std::stoi rejects goes to fromString.
    void fromStringAlt(const std::string& text) override;
    void fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                       bool flag) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    struct ColorF {
        float r, g, b, a;
    };
    // The colour as floats with alpha 1. With a context whose expanded-colour flag is set, the
    // resolver installed by the colour filters decides the bytes.
    ColorF getColorF(const Render::RenderingObject* context = nullptr) const;
    using ExpandedColorResolver = std::function<bool(const Render::RenderingObject&, const EffectItemColor&,
                                                     uint8_t (&rgb)[3])>;
    static ExpandedColorResolver& expandedColorResolver();

    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t unset;

protected:
    EffectItemColor(const EffectItemColor&) = default;
};

// A binary block of at most 1024 bytes, as lower-case hex pairs.
class EffectItemData : public EffectItem {
public:
    EffectItemData(std::vector<EffectItem*>& owner, ItemLabel label, size_t size, const void* initial = nullptr);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;

    std::vector<uint8_t> bytes;
    void* tag = nullptr;

protected:
    EffectItemData(const EffectItemData&) = default;
};

// YUV colour space (0 automatic, n = entry n of the colour-space table) and range (0 limited, 1 full).
class EffectItemYUV : public EffectItem {
public:
    EffectItemYUV(std::vector<EffectItem*>& owner, ItemLabel label);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;

    // The names of the colour-space table in entry order (entry n at index n - 1). Empty: the media
    // layer's YUV-to-RGB table.
    static std::function<const std::vector<std::wstring>&()>& colorSpaceNames();

    int32_t colorSpace = 0;
    int32_t range = 0;

protected:
    EffectItemYUV(const EffectItemYUV&) = default;
};

// Number items edited as one (X/Y/Z); linked: a movement chosen for one is set on all. The effect
// that declares the group points each member's group reference at it where the members are to act
// as one (the group does not change its members).
class EffectItemNumberGroup : public EffectItem {
public:
    EffectItemNumberGroup(std::vector<EffectItem*>& owner, ItemLabel label, std::vector<EffectItemNumber*> members,
                          bool linked = true);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    // The clone refers to the same number items.
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;

    std::vector<EffectItemNumber*> members;
    uint8_t linked;

protected:
    EffectItemNumberGroup(const EffectItemNumberGroup&) = default;
};

// A push button; its callback runs when pressed. No value.
class EffectItemButton : public EffectItem {
public:
    EffectItemButton(std::vector<EffectItem*>& owner, ItemLabel label, std::function<void()> callback,
                     int32_t layout0 = 0, int32_t layout1 = 0);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    std::function<void()> callback;
    int32_t layout0;
    int32_t layout1;
    // The part of its row the button takes, as fractions of the row's width.
    float rowStart = 0.0f;
    float rowEnd = 1.0f;

protected:
    EffectItemButton(const EffectItemButton&) = default;
};

// A group heading row; hidden means the group is collapsed. No value.
class EffectItemGroupLabel : public EffectItem {
public:
    EffectItemGroupLabel(std::vector<EffectItem*>& owner, ItemLabel label);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;

protected:
    EffectItemGroupLabel(const EffectItemGroupLabel&) = default;
};

} // namespace Effect
