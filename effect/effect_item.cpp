/*
 * Implements the values of effect settings. Each EffectItem subclass registers itself in its
 * owner's list when built, copies and compares its value with an item of the same concrete type,
 * writes it as text with toString and reads it back with fromString. It gets its editing control
 * from a process-wide factory. fromStringAlt and fromZnoString fall back to fromString, while text
 * and colour items decode hex-coded keys of their own. Text items can be cut down to the differing
 * middle of two texts and later rebuilt around a kept prefix and suffix by copyValue.
 */
#include "effect/effect_item.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"
#include "media/yuv_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Effect {

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching the digit lookup as negative
// values; a negative result means the character is not a hex digit.
int hexDigit(char c) { return System::hexDigitValue(static_cast<unsigned char>(c)); }

// Two hex digits as one byte; -1 when either is not a digit.
int hexByte(const std::string& text, size_t at) {
    // Reads text[at] and text[at + 1] without a bounds check, so callers first make sure both are
    // inside the text; "1f" gives 1*16+15 = 31.
    int high = hexDigit(text[at]);
    int low = hexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string hexColor(uint8_t r, uint8_t g, uint8_t b) {
    // Eight chars hold the six digits and the terminator; 255,128,0 is written as "ff8000".
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%02x%02x%02x", r, g, b);
    return buffer;
}

std::wstring expandedPath(const std::wstring& path) {
    return System::FileName::expanded(path);
}

} // namespace

void requireOneLine(const std::wstring& text, const char* place) {
    // Any LF is refused, but a CR only at the very end, so "a\rb" passes while "ab\r" throws.
    if (text.find(L'\n') != std::wstring::npos || (!text.empty() && text.back() == L'\r'))
        throw System::makeException(place, "line break in a text of one line.");
}

ItemControlFactory& itemControlFactory() {
    // Empty until a host installs a factory; makeControl then gives an empty control for every
    // item.
    static ItemControlFactory factory;
    return factory;
}

// ---- EffectItem

EffectItem::EffectItem(std::vector<EffectItem*>& owner, uint8_t type, ItemLabel label)
    : type(type), label(std::move(label)) {
    // Items enter the owner's list in construction order; EffectItemData takes its entry back out
    // when its constructor fails.
    owner.push_back(this);
}

void EffectItem::fromStringAlt(const std::string& text) {
    // By default the alternative text format is read exactly like the normal one.
    fromString(text);
}

void EffectItem::fromZnoString(const std::string& value, const std::wstring&, const wchar_t*, bool) {
    // The key, effect name and flag are ignored here; subclasses with keyed formats override this.
    fromString(value);
}

ItemControl EffectItem::createControl(Component::EffectSettingPanel&, Component::EffectItemEditContext&) {
    return {};
}

// Only items that hold a path return one; the base returns null and its setFilePath throws.
const wchar_t* EffectItem::getFilePath() const {
    return nullptr;
}

void EffectItem::setFilePath(const wchar_t*) {
    throw System::makeException("Effect::EffectItem::setFilePath", "not implement.");
}

ItemControl EffectItem::makeControl(ItemControlKind kind, Component::EffectSettingPanel& panel,
                                    Component::EffectItemEditContext& context) {
    auto& factory = itemControlFactory();
    // With no factory installed the item simply has no control.
    return factory ? factory(kind, *this, panel, context) : ItemControl();
}

// ---- Integer, layer range, scene

EffectItemInteger::EffectItemInteger(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultValue,
                                     int32_t min, int32_t max, bool showControl, uint8_t type)
    : EffectItem(owner, type, std::move(label)), value(defaultValue), defaultValue(defaultValue), min(min), max(max),
      showControl(showControl) {}

void EffectItemInteger::copyValue(const EffectItem& other) {
    // The other item must really be an EffectItemInteger or a subclass of it, since the cast is
    // unchecked. The bounds are copied along with the value, while equals compares only the value.
    const auto& source = static_cast<const EffectItemInteger&>(other);
    value = source.value;
    defaultValue = source.defaultValue;
    min = source.min;
    max = source.max;
}

bool EffectItemInteger::equals(const EffectItem& other) const {
    return value == static_cast<const EffectItemInteger&>(other).value;
}

std::unique_ptr<EffectItem> EffectItemInteger::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemInteger(*this));
}

std::string EffectItemInteger::toString() const {
    return std::to_string(value);
}

void EffectItemInteger::fromString(const std::string& text) {
    // Read as std::stoi reads it; a text it refuses goes to std::stoi itself for its exception.
    if (int read = 0; System::readInt(text, read) == std::errc()) {
        value = read;
        return;
    }
    value = std::stoi(text);
}

ItemControl EffectItemInteger::createControl(Component::EffectSettingPanel& panel,
                                             Component::EffectItemEditContext& context) {
    // Type 200 never gets a control even when showControl is set; the layer range and scene items
    // override this rule.
    if (!showControl || type == 200)
        return {};
    return makeControl(ItemControlKind::Integer, panel, context);
}

EffectItemLayerRange::EffectItemLayerRange(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultValue,
                                           int32_t min, int32_t max, bool showControl)
    : EffectItemInteger(owner, std::move(label), defaultValue, min, max, showControl, 12) {}

std::unique_ptr<EffectItem> EffectItemLayerRange::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemLayerRange(*this));
}

ItemControl EffectItemLayerRange::createControl(Component::EffectSettingPanel& panel,
                                                Component::EffectItemEditContext& context) {
    // A layer range ignores the type-200 rule because its type is always 12.
    if (!showControl)
        return {};
    return makeControl(ItemControlKind::LayerRange, panel, context);
}

EffectItemScene::EffectItemScene(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultValue)
    : EffectItemInteger(owner, std::move(label), defaultValue, 0, INT32_MAX, true, 11) {}

std::unique_ptr<EffectItem> EffectItemScene::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemScene(*this));
}

ItemControl EffectItemScene::createControl(Component::EffectSettingPanel& panel,
                                           Component::EffectItemEditContext& context) {
    // Scenes always get a control: their constructor sets showControl and the flag is not checked
    // here.
    return makeControl(ItemControlKind::Scene, panel, context);
}

// ---- Checks

EffectItemCheck::EffectItemCheck(std::vector<EffectItem*>& owner, ItemLabel label, bool defaultValue,
                                 bool showControl, uint8_t type)
    : EffectItem(owner, type, std::move(label)), value(defaultValue), showControl(showControl) {}

void EffectItemCheck::copyValue(const EffectItem& other) {
    value = static_cast<const EffectItemCheck&>(other).value;
}

bool EffectItemCheck::equals(const EffectItem& other) const {
    return value == static_cast<const EffectItemCheck&>(other).value;
}

std::unique_ptr<EffectItem> EffectItemCheck::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemCheck(*this));
}

std::string EffectItemCheck::toString() const {
    // Checks are stored as "1" or "0".
    return value ? "1" : "0";
}

void EffectItemCheck::fromString(const std::string& text) {
    // Any non-zero integer reads as true, so "2" gives true; a text std::stoi refuses throws and
    // leaves the value unchanged.
    value = std::stoi(text) != 0;
}

ItemControl EffectItemCheck::createControl(Component::EffectSettingPanel& panel,
                                           Component::EffectItemEditContext& context) {
    if (!showControl)
        return {};
    return makeControl(ItemControlKind::Check, panel, context);
}

EffectItemCheckButton::EffectItemCheckButton(std::vector<EffectItem*>& owner, ItemLabel label, bool defaultValue)
    : EffectItemCheck(owner, std::move(label), defaultValue, true, 3) {}

ItemControl EffectItemCheckButton::createControl(Component::EffectSettingPanel& panel,
                                                 Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::CheckButton, panel, context);
}

EffectItemCheckInteger::EffectItemCheckInteger(std::vector<EffectItem*>& owner, ItemLabel label,
                                               bool defaultValue, bool showControl)
    : EffectItemCheck(owner, std::move(label), defaultValue, showControl, 102) {}

// ---- Text

EffectItemText::EffectItemText(std::vector<EffectItem*>& owner, ItemLabel label, std::wstring defaultText)
    : EffectItem(owner, 4, std::move(label)), text(std::move(defaultText)) {}

void EffectItemText::copyValue(const EffectItem& other) {
    const auto& source = static_cast<const EffectItemText&>(other);
    // Without a prefix or suffix the whole text is copied. Otherwise the source holds only the
    // changed middle left by reduceToDifference, and it is put between this item's first prefix
    // and last suffix characters. With "abcXYZdef", prefix 3, suffix 3 and source text "Q", the
    // result is "abcQdef".
    if (source.prefix == 0 && source.suffix == 0) {
        text = source.text;
        return;
    }
    size_t keepFront = std::min<size_t>(source.prefix, text.size());
    // The kept tail is limited to what remains after the kept head, so a text shorter than prefix
    // plus suffix is never taken twice.
    size_t keepBack = std::min<size_t>(source.suffix, text.size() - keepFront);
    text = text.substr(0, keepFront) + source.text + text.substr(text.size() - keepBack);
}

bool EffectItemText::equals(const EffectItem& other) const {
    return text == static_cast<const EffectItemText&>(other).text;
}

std::unique_ptr<EffectItem> EffectItemText::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemText(*this));
}

std::string EffectItemText::toString() const {
    std::wstring escaped;
    escaped.reserve(text.size());
    // A backslash is doubled and CRLF, a lone CR and a lone LF all become backslash-n, so the
    // stored text is one line. Reading it back turns each of them into LF, so CRLF and a lone CR
    // return as LF.
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\\') {
            escaped += L"\\\\";
        } else if (c == L'\r') {
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            escaped += L"\\n";
        } else if (c == L'\n') {
            escaped += L"\\n";
        } else {
            escaped += c;
        }
    }
    return System::toUtf8(escaped);
}

void EffectItemText::fromString(const std::string& value) {
    // The thread_local buffer keeps its capacity from call to call on each thread, including
    // render workers.
    thread_local std::wstring wide; // the decoded text, reused from item to item
    System::toWideIn(wide, value);
    if (wide.find(L'\\') == std::wstring::npos) { // nothing escaped (most texts): the text as decoded
        text.assign(wide);
        return;
    }
    std::wstring result;
    result.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        // A backslash followed by anything other than a backslash or n, or one at the very end, is
        // kept as it is.
        if (wide[i] == L'\\' && i + 1 < wide.size()) {
            if (wide[i + 1] == L'\\') {
                result += L'\\';
                ++i;
                continue;
            }
            if (wide[i + 1] == L'n') {
                result += L'\n';
                ++i;
                continue;
            }
        }
        result += wide[i];
    }
    text = std::move(result);
}

void EffectItemText::fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                                   bool flag) {
    // Only the "text" key is hex-coded; every other key goes to the plain reader.
    if (key != L"text") {
        EffectItem::fromZnoString(value, key, effectName, flag);
        return;
    }
    // Groups of four hex digits, one UTF-16 unit each, low byte first.
    std::u16string units;
    // A trailing group shorter than four digits is ignored. Reading stops at the first group that
    // is not hex or that is a zero unit. "41004200" gives the units 0x0041 and 0x0042.
    for (size_t at = 0; at + 4 <= value.size(); at += 4) {
        int low = hexByte(value, at);
        int high = hexByte(value, at + 2);
        if (low < 0 || high < 0)
            break;
        char16_t unit = static_cast<char16_t>(low | (high << 8));
        if (unit == 0)
            break;
        units += unit;
    }
    std::wstring result;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one becomes one code point, so D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Unpaired surrogates pass through as they are.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        result += static_cast<wchar_t>(c);
    }
    text = std::move(result);
}

ItemControl EffectItemText::createControl(Component::EffectSettingPanel& panel,
                                          Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::Text, panel, context);
}

void EffectItemText::reduceToDifference(EffectItemText& other) {
    // Finds the longest common prefix and then the longest common suffix in what lies past that
    // prefix, so the two never overlap. Both items keep only their differing middles. For
    // "abcXdef" and "abcYZdef", p = 3 and s = 3, giving "X" and "YZ" with prefix 3 and suffix 3 on
    // both.
    const std::wstring& a = text;
    const std::wstring& b = other.text;
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p])
        ++p;
    // Equal texts are left whole, and their prefix and suffix fields keep whatever values they
    // had.
    if (p == a.size() && p == b.size())
        return;
    size_t s = 0;
    while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    prefix = other.prefix = static_cast<int32_t>(p);
    suffix = other.suffix = static_cast<int32_t>(s);
    text = a.substr(p, a.size() - p - s);
    other.text = b.substr(p, b.size() - p - s);
}

// ---- String

EffectItemString::EffectItemString(std::vector<EffectItem*>& owner, ItemLabel label, std::wstring defaultText,
                                   uint8_t type)
    : EffectItem(owner, type, std::move(label)), text(std::move(defaultText)) {}

void EffectItemString::copyValue(const EffectItem& other) {
    text = static_cast<const EffectItemString&>(other).text;
}

bool EffectItemString::equals(const EffectItem& other) const {
    return text == static_cast<const EffectItemString&>(other).text;
}

std::unique_ptr<EffectItem> EffectItemString::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemString(*this));
}

std::string EffectItemString::toString() const {
    return System::toUtf8(text);
}

void EffectItemString::fromString(const std::string& value) {
    std::wstring wide = System::toWide(value);
    // A text with a line break throws before any assignment, so the old text stays.
    requireOneLine(wide, "Effect::EffectItemString::fromString");
    text = std::move(wide);
}

ItemControl EffectItemString::createControl(Component::EffectSettingPanel& panel,
                                            Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::String, panel, context);
}

// ---- File

EffectItemFile::EffectItemFile(std::vector<EffectItem*>& owner, ItemLabel label, std::wstring defaultPath,
                               const wchar_t* filter)
    : EffectItem(owner, 6, std::move(label)), filter(filter), path(expandedPath(defaultPath)) {}

void EffectItemFile::copyValue(const EffectItem& other) {
    path = static_cast<const EffectItemFile&>(other).path;
}

bool EffectItemFile::equals(const EffectItem& other) const {
    return path == static_cast<const EffectItemFile&>(other).path;
}

std::unique_ptr<EffectItem> EffectItemFile::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemFile(*this));
}

std::string EffectItemFile::toString() const {
    return System::toUtf8(path);
}

void EffectItemFile::fromString(const std::string& text) {
    std::wstring wide = System::toWide(text);
    requireOneLine(wide, "Effect::EffectItemFile::fromString");
    // Paths are stored in expanded form, so toString writes the expanded path and not the text
    // that was read.
    path = expandedPath(wide);
}

ItemControl EffectItemFile::createControl(Component::EffectSettingPanel& panel,
                                          Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::File, panel, context);
}

const wchar_t* EffectItemFile::getFilePath() const {
    return path.c_str();
}

void EffectItemFile::setFilePath(const wchar_t* newPath) {
    // A null path is taken as an empty one.
    std::wstring wide = newPath ? newPath : L"";
    requireOneLine(wide, "Effect::EffectItemFile::setFilePath");
    path = expandedPath(wide);
}

// ---- Colour

EffectItemColor::EffectItemColor(std::vector<EffectItem*>& owner, ItemLabel label, uint32_t rgb, bool allowUnset,
                                 bool unsetValue)
    : EffectItem(owner, allowUnset ? 14 : 7, std::move(label)), red(static_cast<uint8_t>(rgb >> 16)),
      green(static_cast<uint8_t>(rgb >> 8)), blue(static_cast<uint8_t>(rgb)), unset(unsetValue) {}

void EffectItemColor::copyValue(const EffectItem& other) {
    const auto& source = static_cast<const EffectItemColor&>(other);
    red = source.red;
    green = source.green;
    blue = source.blue;
    unset = source.unset;
}

bool EffectItemColor::equals(const EffectItem& other) const {
    const auto& source = static_cast<const EffectItemColor&>(other);
    return red == source.red && green == source.green && blue == source.blue && unset == source.unset;
}

std::unique_ptr<EffectItem> EffectItemColor::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemColor(*this));
}

std::string EffectItemColor::toString() const {
    // An unset colour is written as an empty text, and fromString reads an empty text back as
    // unset black.
    return unset ? std::string() : hexColor(red, green, blue);
}

void EffectItemColor::fromString(const std::string& text) {
    if (text.empty()) {
        red = green = blue = 0;
        unset = 1;
        return;
    }
    // Spaces around the digits are trimmed and a text of only spaces throws. A length other than
    // six or a non-hex pair keeps the previous colour without a word; " ff8000 " gives 255,128,0.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        throw System::makeException("Effect::EffectItemColor::fromString", "RGB argument is invalid.");
    size_t last = text.find_last_not_of(' ');
    std::string digits = text.substr(first, last - first + 1);
    if (digits.size() != 6)
        return; // not a colour: keep the previous one
    int r = hexByte(digits, 0), g = hexByte(digits, 2), b = hexByte(digits, 4);
    if (r < 0 || g < 0 || b < 0)
        return;
    red = static_cast<uint8_t>(r);
    green = static_cast<uint8_t>(g);
    blue = static_cast<uint8_t>(b);
    unset = 0;
}

void EffectItemColor::fromStringAlt(const std::string& text) {
    int rgb;
    try {
        // Any text std::stoi accepts, including one that merely starts with digits, is read as a
        // decimal 0xRRGGBB value. "16744448" is 0xFF8000, which gives 255,128,0. Only a text
        // std::stoi refuses is read as hex digits.
        rgb = std::stoi(text);
    } catch (const std::exception&) {
        fromString(text);
        return;
    }
    red = static_cast<uint8_t>(rgb >> 16);
    green = static_cast<uint8_t>(rgb >> 8);
    blue = static_cast<uint8_t>(rgb);
    unset = 0;
}

void EffectItemColor::fromZnoString(const std::string& value, const std::wstring& key, const wchar_t*, bool flag) {
    // For a "no_" key only a positive number changes anything, and it makes the colour unset
    // black; zero or less leaves the colour as it was.
    if (key.rfind(L"no_", 0) == 0) {
        if (std::stoi(value) > 0) {
            red = green = blue = 0;
            unset = 1;
        }
        return;
    }
    // Keys that are not "color_yc..." are read as decimal when flag is set and as hex digits
    // otherwise.
    if (key.rfind(L"color_yc", 0) != 0) {
        if (flag)
            fromStringAlt(value);
        else
            fromString(value);
        return;
    }
    // Three low-byte-first signed 16-bit values, Y, Cb and Cr, where 4096 stands for full scale.
    // They are turned to RGB with the BT.601 factors and each channel is clamped to 0..255. Y =
    // 4096 with Cb = Cr = 0 gives 255,255,255.
    if (value.size() != 12)
        return;
    float yc[3];
    for (int i = 0; i < 3; ++i) {
        int low = hexByte(value, i * 4);
        int high = hexByte(value, i * 4 + 2);
        if (low < 0 || high < 0)
            return;
        // Going through int16_t makes values above 0x7FFF negative, so 0xF000 becomes -4096.
        yc[i] = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8))));
    }
    float y = yc[0], cb = yc[1], cr = yc[2];
    auto channel = [](float v) {
        long n = std::lround(v * 255.0f / 4096.0f);
        return static_cast<uint8_t>(std::clamp<long>(n, 0, 255));
    };
    red = channel(y + 1.402f * cr);
    green = channel(y - 0.344f * cb - 0.714f * cr);
    blue = channel(y + 1.772f * cb);
    unset = 0;
}

ItemControl EffectItemColor::createControl(Component::EffectSettingPanel& panel,
                                           Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::Color, panel, context);
}

EffectItemColor::ExpandedColorResolver& EffectItemColor::expandedColorResolver() {
    // Empty unless a host installs one; getColorF then uses the stored colour.
    static ExpandedColorResolver resolver;
    return resolver;
}

EffectItemColor::ColorF EffectItemColor::getColorF(const Render::RenderingObject* context) const {
    uint8_t rgb[3] = {red, green, blue};
    auto& resolver = expandedColorResolver();
    // The resolver may rewrite the three channels only when a rendering object is given; alpha is
    // always 1.
    if (context && resolver)
        resolver(*context, *this, rgb);
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
}

// ---- Data

EffectItemData::EffectItemData(std::vector<EffectItem*>& owner, ItemLabel label, size_t size, const void* initial)
    : EffectItem(owner, 19, std::move(label)) {
    // The base constructor has already pushed this item last, so it is popped before throwing,
    // leaving the owner no pointer to an unbuilt item.
    if (size > 1024) {
        owner.pop_back(); // the item does not come to exist
        throw System::makeException("Effect::EffectItemData::EffectItemData", "invalid data size");
    }
    bytes.assign(size, 0);
    if (initial)
        std::copy_n(static_cast<const uint8_t*>(initial), size, bytes.begin());
}

void EffectItemData::copyValue(const EffectItem& other) {
    const auto& source = static_cast<const EffectItemData&>(other);
    bytes = source.bytes;
    // The tag is copied, but equals compares the bytes only.
    tag = source.tag;
}

bool EffectItemData::equals(const EffectItem& other) const {
    return bytes == static_cast<const EffectItemData&>(other).bytes;
}

std::unique_ptr<EffectItem> EffectItemData::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemData(*this));
}

std::string EffectItemData::toString() const {
    std::string text;
    text.reserve(bytes.size() * 2);
    char buffer[3];
    for (uint8_t byte : bytes) {
        // Three chars hold two hex digits and the terminator.
        std::snprintf(buffer, sizeof(buffer), "%02x", byte);
        text += buffer;
    }
    return text;
}

void EffectItemData::fromString(const std::string& text) {
    // A text whose length is not twice the byte count is ignored and the old bytes stay. A bad
    // high digit logs a warning and stops, with the earlier bytes already overwritten. A bad low
    // digit makes the byte the high digit alone, so "fz" gives 15.
    if (text.size() != bytes.size() * 2)
        return;
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = hexDigit(text[i * 2]);
        if (high < 0) {
            System::Log::warn("Effect::EffectItemData::fromString", "invalid hex format");
            return;
        }
        int low = hexDigit(text[i * 2 + 1]);
        bytes[i] = static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
    }
}

// ---- YUV

EffectItemYUV::EffectItemYUV(std::vector<EffectItem*>& owner, ItemLabel label) : EffectItem(owner, 18, std::move(label)) {}

std::function<const std::vector<std::wstring>&()>& EffectItemYUV::colorSpaceNames() {
    // Empty by default; the names then come from the yuv2rgb table's entries.
    static std::function<const std::vector<std::wstring>&()> names;
    return names;
}

namespace {
// The names of the YUV-to-RGB colour table in entry order.
std::vector<std::wstring> yuvNames() {
    auto& names = EffectItemYUV::colorSpaceNames();
    if (names)
        return names();
    std::vector<std::wstring> table;
    for (const auto& entry : Media::YUVformat::yuv2rgb().entries)
        table.push_back(entry.name);
    return table;
}
} // namespace

void EffectItemYUV::copyValue(const EffectItem& other) {
    const auto& source = static_cast<const EffectItemYUV&>(other);
    colorSpace = source.colorSpace;
    range = source.range;
}

bool EffectItemYUV::equals(const EffectItem& other) const {
    const auto& source = static_cast<const EffectItemYUV&>(other);
    return colorSpace == source.colorSpace && range == source.range;
}

std::unique_ptr<EffectItem> EffectItemYUV::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemYUV(*this));
}

std::string EffectItemYUV::toString() const {
    std::string text;
    // colorSpace is a 1-based index into the names, and 0 writes no name at all. An index outside
    // the table writes the fixed fallback name. The range follows a comma only when it is
    // non-zero, so colorSpace 0 with range 2 gives ",2".
    if (colorSpace != 0) {
        const auto names = yuvNames();
        if (colorSpace >= 1 && static_cast<size_t>(colorSpace) <= names.size())
            text = System::toUtf8(names[colorSpace - 1]);
        else
            text = System::toUtf8(L"自動");
    }
    if (range != 0)
        text += "," + std::to_string(range);
    return text;
}

void EffectItemYUV::fromString(const std::string& text) {
    // Both fields are reset first, so an empty text or an unknown name leaves colorSpace at 0.
    // ",2" gives colorSpace 0 and range 2.
    colorSpace = 0;
    range = 0;
    if (text.empty())
        return;
    auto parts = System::split(text, ',');
    std::wstring name = System::toWide(parts[0]);
    const auto names = yuvNames();
    if (!name.empty()) {
        auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            colorSpace = static_cast<int32_t>(found - names.begin()) + 1;
    }
    if (parts.size() >= 2)
        range = std::stoi(parts[1]);
}

// ---- Number group

EffectItemNumberGroup::EffectItemNumberGroup(std::vector<EffectItem*>& owner, ItemLabel label,
                                             std::vector<EffectItemNumber*> members, bool linked)
    : EffectItem(owner, 201, std::move(label)), members(std::move(members)), linked(linked) {}

void EffectItemNumberGroup::copyValue(const EffectItem& other) {
    // Only the linked flag is copied and compared; the member list stays as it was built.
    linked = static_cast<const EffectItemNumberGroup&>(other).linked;
}

bool EffectItemNumberGroup::equals(const EffectItem& other) const {
    return linked == static_cast<const EffectItemNumberGroup&>(other).linked;
}

std::unique_ptr<EffectItem> EffectItemNumberGroup::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemNumberGroup(*this));
}

std::string EffectItemNumberGroup::toString() const {
    return linked ? "1" : "0";
}

void EffectItemNumberGroup::fromString(const std::string& text) {
    linked = std::stoi(text, nullptr, 10) != 0;
}

// ---- Button and group label

EffectItemButton::EffectItemButton(std::vector<EffectItem*>& owner, ItemLabel label, std::function<void()> callback,
                                   int32_t layout0, int32_t layout1)
    : EffectItem(owner, 202, std::move(label)), callback(std::move(callback)), layout0(layout0), layout1(layout1) {}

// Buttons hold no value: copying does nothing, any two compare equal, the text is empty and
// reading ignores its input.
void EffectItemButton::copyValue(const EffectItem&) {}

bool EffectItemButton::equals(const EffectItem&) const {
    return true;
}

std::unique_ptr<EffectItem> EffectItemButton::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemButton(*this));
}

std::string EffectItemButton::toString() const {
    return {};
}

void EffectItemButton::fromString(const std::string&) {}

ItemControl EffectItemButton::createControl(Component::EffectSettingPanel& panel,
                                            Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::Button, panel, context);
}

EffectItemGroupLabel::EffectItemGroupLabel(std::vector<EffectItem*>& owner, ItemLabel label)
    : EffectItem(owner, 203, std::move(label)) {}

// Group labels, like buttons, carry no value, so copy, compare and text round trips do nothing.
void EffectItemGroupLabel::copyValue(const EffectItem&) {}

bool EffectItemGroupLabel::equals(const EffectItem&) const {
    return true;
}

std::unique_ptr<EffectItem> EffectItemGroupLabel::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemGroupLabel(*this));
}

std::string EffectItemGroupLabel::toString() const {
    return {};
}

void EffectItemGroupLabel::fromString(const std::string&) {}

} // namespace Effect
