#pragma once
// "テキスト": the input of a text object. Its text is laid out by the media layer's text drawer
// (inline tags, reveal speed, decorations) into one picture, or into one sub-object per character
// that the object's filters and output draw one by one; optionally the picture scrolls out over the
// object's length, and the object's length can follow the time the text takes to appear.
//
// Script blocks: every stretch of the text from "<?" to the nearest "?>" is code (see
// effects/object/text_blocks.h); its output replaces the block ("<?=expression?>" shows the value).
// The code comes from project files, so the effect is a script effect that runs project code: each
// block runs in a fresh restricted state of the default engine (no io, os, package, debug, dofile or
// loadfile) under the run-time limit. A block whose run fails, and every block while no engine is
// there, becomes empty text, with "script exception: %s" logged.
//
// Threads: inputVideo, the block runs and the per-character drawing on the video object worker;
// events (and the length fit, which also runs the blocks, without a render context) on the UI
// thread inside an edit.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/object/kept_picture.h"
#include "script/script_effect.h"

#include <array>
#include <cstdint>

#include <memory>
#include <string>

namespace Media {
class TextDraw;
}

namespace Effect {

class TextInput : public ScriptEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::TextInput;

    // One entry of "文字装飾": outline width as a fraction of the size, shadow strength, round joins.
    struct Decoration {
        const wchar_t* name;
        float outline;
        float shadow;
        bool roundJoin;
    };
    // One entry of "文字揃え": centre factors (the object's centre lies fx x width and fy x height
    // from the picture's centre), the line alignment (0 start, 0.5 centre, 1 end), vertical text.
    struct Alignment {
        const wchar_t* name;
        float fx;
        float fy;
        float line;
        bool vertical;
    };
    static const Decoration Decorations[7];
    static const Alignment Alignments[18];

    TextInput();
    explicit TextInput(std::shared_ptr<ScriptResource> resource);

    Image inputVideo(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void updateItemState() override;
    std::shared_ptr<EffectBase> create() override;
    // The empty definition, run by the default engine.
    void createCommonResource() override;
    bool runsProjectCode() const override { return true; }
    Kind scriptKind() const override { return Kind::Input; }

    // A laid-out text: the expanded text and the drawer that reads it (which keeps a pointer to it).
    // What a text's picture is drawn from: two layouts with equal values draw the same picture.
    struct Drawn {
        std::wstring text, font;
        float size = 0, letterSpacing = 0, lineSpacing = 0;
        double revealSpeed = 0, elapsed = 0;  // the elapsed time counts only when something depends on it
        int32_t decoration = 0, alignment = 0;
        bool bold = false, italic = false;
        std::array<float, 8> colours{};
        uint64_t colourNames = 0; // the preset colours' serial when the text names one ("<#")
        bool operator==(const Drawn&) const = default;
    };
    struct Layout {
        std::wstring text;
        std::unique_ptr<Media::TextDraw> draw;
        const Alignment* alignment = nullptr;
        Drawn drawn;
    };
    // The drawer for the text at a context (numbers at the context's time), or without one (the
    // numbers' first values, elapsed time 0). Throws "invalid map<K, T> key" for a font key the
    // font list lacks.
    Layout makeTextLayout(Render::RenderingObject* context);
    // Whole pictures drawn (not copied from the kept one) by every text input of the process.
    static uint64_t picturesDrawn();
    // The output of one block's code; empty (and logged) when it fails.
    std::wstring expandScript(Render::RenderingObject* context, std::wstring_view code);
    // Sets the object's length to the time the text takes to appear; false when nothing changed.
    bool fitObjectToText(EffectEvent& event);

    EffectItemNumber size{items, L"サイズ", 40, 1, 1000, 0.01};
    EffectItemNumber letterSpacing{items, L"字間", 0, -500, 500, 0.01};
    EffectItemNumber lineSpacing{items, L"行間", 0, -500, 500, 0.01};
    EffectItemNumber revealSpeed{items, L"表示速度", 0, 0, 100, 0.01};
    EffectItemFontSelect font{items, L"フォント"};
    EffectItemColor color{items, L"文字色", 0xffffff};
    EffectItemColor secondColor{items, L"影・縁色", 0x000000};
    EffectItemSelectButton decoration;
    EffectItemSelectButton alignment;
    EffectItemCheckButton bold{items, L"B", false};
    EffectItemCheckButton italic{items, L"I", false};
    EffectItemText text{items, L"テキスト"};
    EffectItemCheck perCharacter{items, L"文字毎に個別オブジェクト", false};
    EffectItemCheck autoScroll{items, L"自動スクロール", false};
    EffectItemCheck onPath{items, L"移動座標上に表示", false};
    EffectItemCheck autoLength{items, L"オブジェクトの長さを自動調節", false};

private:
    void drawCharacters(Render::RenderingObject& context, Layout& layout);
    Image scrolled(Render::RenderingObject& context, const Layout& layout, Image picture);

    KeptPicture<Drawn> kept_;      // the last whole picture (not per character, before a scroll)
    std::wstring displayName_;     // the timeline's name, kept for getDisplayName
    std::wstring displayNameText_; // the text it was made from
};

} // namespace Effect
