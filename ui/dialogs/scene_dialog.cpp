/*
 * Builds the value-entry dialogs and two custom items: a width and height pair, and a hex colour
 * field with an owner-drawn swatch. Each show adds its items, runs create(0) modally and, only
 * when that returns true, copies item values back to the caller. SceneDialog and FrameLengthDialog
 * also watch messages in procMessage while the dialog runs: the first repaints the swatch as the
 * colour is typed, the second keeps seconds and frames in step by remembering each field's last
 * text.
 */
#include "ui/dialogs/scene_dialog.h"

#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/scene.h"
#include "platform/window/dialog_window.h"
#include "window/tool_tips.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Dialog {

namespace {

constexpr int SwatchId = 200;

uint8_t toByte(float channel) {
    const float scaled = std::round(channel * 255.0f);
    return static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

} // namespace

// ---- image size --------------------------------------------------------------------------------

DialogItemImageSize::DialogItemImageSize(const wchar_t* itemLabel, int w, int h, int low, int high)
    : valueWidth(w), valueHeight(h), minimum(low), maximum(high) {
    label = itemLabel;
}

void DialogItemImageSize::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    // Splits the width into two equal fields with a 4-pixel gap; e.g. w = 100 gives two 48-pixel
    // fields at x and x + 52. Below 4 pixels both fields get zero width.
    const int half = w >= 4 ? (w - 4) / 2 : 0;
    const uint32_t style = Platform::WS_BORDER | Platform::WS_TABSTOP | Platform::ES_NUMBER;
    control = createControl(parent, L"Edit", style, L"", 0, x, y, half, h);
    heightControl = createControl(parent, L"Edit", style, L"", 0, x + half + 4, y, half, h);
    installFilter();
    Platform::setControlIme(control, false);
    Platform::setControlIme(heightControl, false);
    update();
}

void DialogItemImageSize::update() {
    Platform::setControlText(control, std::to_wstring(valueWidth));
    Platform::setControlText(heightControl, std::to_wstring(valueHeight));
}

bool DialogItemImageSize::submit() {
    // The && short-circuits, so when the width fails the height is not checked at all.
    return checkInteger(control, valueWidth, minimum, maximum) && checkInteger(heightControl, valueHeight, minimum, maximum);
}

// ---- colour ------------------------------------------------------------------------------------

DialogItemColor::DialogItemColor(const wchar_t* itemLabel, const Color& color) : value(color) { label = itemLabel; }

std::wstring DialogItemColor::formatColor(const Color& color) {
    // The negated test also treats a NaN alpha as no colour; e.g. alpha 0 gives empty text, alpha
    // 0.5 gives six digits.
    if (!(color[3] > 0))
        return {};
    wchar_t text[8];
    std::swprintf(text, 8, L"%02x%02x%02x", toByte(color[0]), toByte(color[1]), toByte(color[2]));
    return text;
}

bool DialogItemColor::parseColor(const std::wstring& text, Color& color) {
    // Empty text is valid and means no colour: all four channels become 0, which formatColor turns
    // back into empty text.
    if (text.empty()) {
        color = {0, 0, 0, 0};
        return true;
    }
    if (text.size() != 6)
        return false;
    int digits[6];
    for (size_t i = 0; i < 6; ++i)
        if ((digits[i] = System::hexDigitValue(text[i])) < 0)
            return false;
    // Each pair of digits is one channel, high digit first; e.g. "ff8000" gives 255/255, 128/255
    // and 0, about 1.0, 0.502 and 0.0.
    for (size_t c = 0; c < 3; ++c)
        color[c] = static_cast<float>(digits[c * 2] * 16 + digits[c * 2 + 1]) / 255.0f;
    color[3] = 1.0f;
    return true;
}

void DialogItemColor::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    // The text field leaves room on the right for a square swatch h pixels wide plus a 4-pixel
    // gap; e.g. w = 200, h = 20 gives a 176-pixel field and the swatch at x + 180.
    control = createControl(parent, L"Edit", Platform::WS_BORDER | Platform::WS_TABSTOP, L"", 0, x, y,
                            std::max(w - h - 4, 0), h);
    installFilter();
    Platform::setControlIme(control, false);
    swatch = createControl(parent, L"Static", Platform::SS_OWNERDRAW | Platform::WS_BORDER, L"", SwatchId,
                           x + std::max(w - h, 0), y, h, h);
    update();
}

void DialogItemColor::update() { Platform::setControlText(control, formatColor(value)); }

bool DialogItemColor::submit() {
    // Parses into a copy, so a failed parse leaves value untouched while the tooltip under the
    // field explains the refusal.
    Color read = value;
    if (!parseColor(Platform::controlText(control), read)) {
        Window::ToolTips::showUnderControl(Platform::controlScreenRect(control), L"値が不正です", L"");
        return false;
    }
    value = read;
    return true;
}

// ---- scene -------------------------------------------------------------------------------------

bool SceneDialog::show(std::wstring* name, int* width, int* height, int* rate, int* scale, int* audioRate,
                       std::array<float, 4>* background) {
    // Each field is added only when its output pointer is given; the item pointer stays null
    // otherwise and gates the write-back below.
    DialogItemNameText* nameItem = name ? addNameText(*name, true) : nullptr;
    DialogItemImageSize* size = nullptr;
    if (width && height)
        size = addItem(std::make_unique<DialogItemImageSize>(L"解像度", *width, *height, 32, 16384));
    DialogItemNumber* fps = nullptr;
    if (rate && scale)
        fps = addNumber(L"フレームレート", Edit::Scene::frameRateToDouble(*rate, *scale), 0.001, 1000.0);
    DialogItemInteger* sampling = audioRate ? addInteger(L"サンプリングレート", *audioRate, 1, 3072000) : nullptr;
    // Stored in the member so procMessage can reach the item; null when no background is asked
    // for, which makes procMessage ignore every message.
    color = background ? addItem(std::make_unique<DialogItemColor>(L"背景色", *background)) : nullptr;
    if (!create(0))
        return false;
    if (nameItem)
        *name = nameItem->value;
    if (size) {
        *width = size->valueWidth;
        *height = size->valueHeight;
    }
    if (fps) {
        int32_t r = 0, s = 1;
        Edit::Scene::doubleToFrameRate(r, s, fps->value);
        *rate = r;
        *scale = s;
    }
    if (sampling)
        *audioRate = sampling->value;
    if (color)
        *background = color->value;
    return true;
}

bool SceneDialog::procMessage(Platform::WindowHandle, uint32_t message, Platform::WPARAM wparam,
                              Platform::LPARAM lparam) {
    if (!color)
        return false;
    if (message == Platform::WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const Platform::DrawItem*>(lparam);
        if (!item || item->control != color->swatch || !item->painter)
            return false;
        QPainter& painter = *item->painter;
        const QRect rect(item->rect.left, item->rect.top, item->rect.width(), item->rect.height());
        const auto& c = color->value;
        // A colour with alpha > 0 fills the swatch; no colour is drawn as a light grey box crossed
        // by a diagonal line.
        if (c[3] > 0) {
            painter.fillRect(rect, QColor(toByte(c[0]), toByte(c[1]), toByte(c[2])));
        } else {
            painter.fillRect(rect, QColor(240, 240, 240));
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(rect.topLeft(), rect.bottomRight());
        }
        return true;
    }
    // On each EN_CHANGE from the colour edit, text that parses (empty or six hex digits) becomes
    // the value and the swatch is repainted; partial text keeps the last valid colour.
    if (message == Platform::WM_COMMAND && Platform::hiWord(wparam) == Platform::EN_CHANGE &&
        static_cast<Platform::WindowHandle>(lparam) == color->control && color->control) {
        DialogItemColor::Color read = color->value;
        if (DialogItemColor::parseColor(Platform::controlText(color->control), read)) {
            color->value = read;
            Platform::redrawControl(color->swatch);
        }
    }
    return false;
}

// ---- frame length ------------------------------------------------------------------------------

bool FrameLengthDialog::show(const Edit::Scene& target, int& frames) {
    constexpr int MaxFrames = 2000000000;
    scene = &target;
    // A non-positive rate or scale is replaced by 1 to avoid dividing by zero. Seconds are frames
    // × scale / rate; e.g. rate 30, scale 1 and 90 frames give 3 s.
    const double rate = target.rate > 0 ? target.rate : 1;
    const double scale = target.scale > 0 ? target.scale : 1;
    secondItem = addNumber(L"秒数指定", scale * frames / rate, 0, MaxFrames * scale / rate);
    frameItem = addInteger(L"フレーム数指定", frames, 0, MaxFrames);
    if (!create(0))
        return false;
    frames = frameItem->value;
    return true;
}

bool FrameLengthDialog::procMessage(Platform::WindowHandle, uint32_t message, Platform::WPARAM wparam,
                                    Platform::LPARAM lparam) {
    if (message != Platform::WM_COMMAND || Platform::hiWord(wparam) != Platform::EN_UPDATE || !scene || !frameItem ||
        !secondItem || !frameItem->control || !secondItem->control)
        return false;
    const auto from = static_cast<Platform::WindowHandle>(lparam);
    if (from != frameItem->control && from != secondItem->control)
        return false;
    // Comparing each field with its last seen text tells which one the user edited; the text
    // written into the other field is stored too, so a notification caused by that write finds
    // both unchanged and does nothing.
    const std::wstring frames = Platform::controlText(frameItem->control);
    const bool framesChanged = frames != frameText;
    frameText = frames;
    const std::wstring seconds = Platform::controlText(secondItem->control);
    const bool secondsChanged = seconds != secondText;
    secondText = seconds;
    const double rate = scene->rate > 0 ? scene->rate : 1;
    const double scale = scene->scale > 0 ? scene->scale : 1;
    // Frames win when both changed; e.g. at rate 30, scale 1, typing 45 shows 1.5 s, and
    // unparsable frames empty the seconds field.
    if (framesChanged) {
        const std::optional<int> count = System::parseInt(frames);
        secondText = count ? formatNumber(scale * *count / rate) : std::wstring();
        Platform::setControlText(secondItem->control, secondText);
    } else if (secondsChanged) {
        // Seconds become the nearest whole frame, clamped to the int range before the cast; e.g.
        // 2.5 s at 30/1 gives 75. A non-number or infinite value empties the frames field.
        const std::optional<double> time = System::parseDouble(System::toUtf8(seconds));
        if (time && std::isfinite(*time)) {
            const double count = std::clamp(std::round(rate * *time / scale), double(INT_MIN), double(INT_MAX));
            frameText = std::to_wstring(static_cast<int>(count));
        } else {
            frameText.clear();
        }
        Platform::setControlText(frameItem->control, frameText);
    }
    return false;
}

// ---- alias -------------------------------------------------------------------------------------

AliasDialog::AliasDialog(const std::wstring& suffix) {
    // The title is kept in a member so the title pointer refers to text that lives as long as the
    // dialog.
    titleText = Translate::dialogText(L"エイリアスを作成") + L" - " + suffix;
    title = titleText.c_str();
}

// ---- language ----------------------------------------------------------------------------------

bool LanguageDialog::show() {
    auto* translate = System::Singleton<Translate::TranslateService>::instance();
    if (!translate)
        return false;
    if (!title)
        title = L"言語の設定";
    auto* list = addListBox(L"言語", 0);
    for (const std::wstring& language : translate->getLanguageList())
        list->addItem(language);
    list->selectItem(translate->language);
    buttonMode = 1;
    if (!create(0))
        return false;
    // Index 0 and any index outside the list store an empty language; a negative selection turns
    // into a huge size_t and lands there too. Any other choice is stored by name and applied at
    // once.
    const size_t index = static_cast<size_t>(list->selected);
    translate->language = index == 0 || index >= list->choices.size() ? std::wstring() : list->choices[index];
    translate->applyLanguage();
    return true;
}

} // namespace Dialog
