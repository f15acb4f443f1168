#pragma once
// What the input effects share: the colour of a colour item as a render draws it, the input
// readers' file-dialog filters, the file name a media input shows, the error of a file no reader
// takes, and the setting window's editor customisations the inputs ask for.
//
// Threads: inputColor on the render workers; the rest on the UI thread.

#include "effect/effect_item.h"

#include <functional>
#include <memory>
#include <string>

namespace Render {
class RenderingObject;
}
namespace Edit {
class Object;
}
namespace Component {
class EffectSettingPanel;
}

namespace Effect {

class EffectBase;

// The item's colour for a render: a script's override colour of the context when it carries one,
// else the item's colour (which "拡張色設定" may replace), alpha 1.
EffectItemColor::ColorF inputColor(const EffectItemColor& item, const Render::RenderingObject& context);

// The input readers' file-dialog filters ("VideoFile", "AudioFile", "ImageFile"). The text lives
// for the whole run (file items keep a pointer to it); empty while there is no input service.
enum class InputFilter { Video, Audio, Image };
const wchar_t* inputFileFilter(InputFilter kind);
// The media file items' dialog filter: the image entry, then the video entry, then the empty end
// entry; empty (no filter) while there is no input service or neither lists an extension.
std::wstring mediaFileFilter();

// The part of a path after its last "/" or "\".
std::wstring fileNameOf(const std::wstring& path);

// Posts "このファイルには対応していません" to the user-interface thread's error box.
void postUnsupportedFile();

// The setting window's side of customizeSettingControls: the editors of an effect's items, found by
// item, and what an input may change about them. Installed by the object setting window while it
// lives; an empty member does nothing (no window: nothing to customise).
struct SettingControlAccess {
    // Converts a value for the number editor's display or back; flag: the editor's converter flag.
    using Converter = std::function<double(double value, bool flag)>;
    std::function<ItemControl(Component::EffectSettingPanel& panel, EffectItem& item)> findItemControl;
    // The editor sends event 100 to its effect while the mouse hovers over it.
    std::function<void(const ItemControl& control)> setNotifyEffect;
    std::function<void(const ItemControl& control, Converter toDisplay, Converter toValue, double step)>
        setValueConverter;
    // A second button on a file editor, its width taken from the editor's text metrics.
    std::function<void(const ItemControl& control, const std::wstring& text, std::function<void()> onClick)>
        setSecondButton;
    // The setting "DisplayPositionByFrame" of section "Setting".
    std::function<bool()> displayPositionByFrame;
    // The focused object of the setting window (the current scene's), or empty.
    std::function<std::shared_ptr<Edit::Object>()> focusedObject;
};
SettingControlAccess& settingControlAccess();

// Makes the editor of item send event 100 while hovered (the media inputs' file and scene editors).
void notifyOnHover(Component::EffectSettingPanel& panel, EffectItem& item);

// Runs change in an edit section of the setting window's focused object when effect belongs to
// it: undo step opened if none is, the effect's undo state recorded, the time-curve panel and the
// object listeners refreshed (and the item values when values is set). False, with nothing run,
// when there is no edit service or effect is not the focused object's. UI thread.
bool editFocusedEffect(const EffectBase& effect, bool values, const std::function<void()>& change);

// Shows text in the shared tool tip at the mouse, below the cursor, until it moves away.
void showToolTip(const std::wstring& text);

} // namespace Effect
