#pragma once
// The dialogs the edit commands and the setting menu open to ask for values: the scene settings
// (name, resolution, frame rate, sampling rate, background colour), the frame length given in
// seconds or in frames, the alias name and the language. Each runs modally and copies its values
// back only on OK; Cancel changes nothing. UI thread only.

#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"

#include <array>
#include <string>

namespace Edit {
class Scene;
}

namespace Dialog {

// A width and height pair side by side, digits only, both within one range.
class DialogItemImageSize : public DialogItem {
public:
    DialogItemImageSize(const wchar_t* label, int width, int height, int minimum, int maximum);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    // The width first, then the height; the first out of range shows why under its field.
    bool submit() override;
    void update() override;

    int valueWidth, valueHeight, minimum, maximum;
    Platform::WindowHandle heightControl = 0;
};

// A colour typed as six hexadecimal digits (empty: no colour), with a swatch its dialog paints.
class DialogItemColor : public DialogItem {
public:
    using Color = std::array<float, 4>;
    DialogItemColor(const wchar_t* label, const Color& color);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;

    // "rrggbb" in lower case while alpha > 0, else empty.
    static std::wstring formatColor(const Color& color);
    // Empty: no colour (all 0); six hexadecimal digits: that colour with alpha 1; false otherwise.
    static bool parseColor(const std::wstring& text, Color& color);

    Color value;
    Platform::WindowHandle swatch = 0;
};

class SceneDialog : public DialogTemplate {
public:
    // A null pointer leaves its field out; true on OK, the values then written back.
    bool show(std::wstring* name, int* width, int* height, int* rate, int* scale, int* audioRate,
              std::array<float, 4>* background);
    // Paints the swatch and follows the colour text while it is typed.
    bool procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                     Platform::LPARAM lparam) override;

    DialogItemColor* color = nullptr;
};

// A length typed either in seconds or in frames; each field follows the other at the scene's rate.
// The caller adds the seconds item, then the frames item, sets scene and runs create.
class FrameLengthDialog : public DialogTemplate {
public:
    // Fills both fields of a length of frames (0 .. 2000000000) at the scene's rate; true on OK with
    // frames written back.
    bool show(const Edit::Scene& scene, int& frames);
    bool procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                     Platform::LPARAM lparam) override;

    const Edit::Scene* scene = nullptr;
    DialogItemInteger* frameItem = nullptr;
    DialogItemNumber* secondItem = nullptr;
    std::wstring frameText;
    std::wstring secondText;
};

// The name and folder of an alias being saved; the title names what is saved.
class AliasDialog : public DialogTemplate {
public:
    explicit AliasDialog(const std::wstring& suffix);
    std::wstring titleText;
};

class LanguageDialog : public DialogTemplate {
public:
    // The language among the translation service's list; OK stores it and applies it.
    bool show();
};

} // namespace Dialog
