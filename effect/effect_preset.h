#pragma once
// Effect presets: the parameter values of one effect, or of one effect and every effect after it in
// an object's chain, kept as a file "%Preset%/<effect>[.<folder>].<name>.preset" and applied later to
// the same effect on any object. The object setting window offers them through a popup menu; a new
// preset is made through the preset dialog, where the user picks which items it holds.
//
// The manager keeps no state; the only lasting state besides the files is "PresetExclude" of each
// effect define. Preset names and folders typed by the user are checked (isValidPresetName) so that
// a preset never lands outside "%Preset%" or under a name the lists cannot show. Preset files are
// written atomically. UI thread only.

#include "core/hook.h"
#include "effect/effect_preset_target.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace System {
class IniFile;
}
namespace Edit {
class Object;
}

namespace Effect {

class EffectBase;
class EffectDefine;

// The edit model's side of applying a preset, valid inside one open edit transaction (undo step,
// refresh of the setting window and the side panels, object-changed event).
class PresetEditSession {
public:
    virtual ~PresetEditSession() = default;
    // The effect chain of an object, top effect first.
    virtual std::vector<std::shared_ptr<EffectBase>> getEffectChain(Edit::Object& object) = 0;
    // The other selected objects that hold an effect of the same define at the same index.
    virtual std::vector<Edit::Object*> getSameEffectObjects(Edit::Object& object, EffectBase& effect) = 0;
    // Undo records.
    virtual void pushObjectEffect(Edit::Object& object) = 0;
    virtual void pushEffectUpdate(EffectBase& effect) = 0;
    // Chain edits of the effect manager.
    virtual void removeLastEffect(Edit::Object& object) = 0;
    virtual std::shared_ptr<EffectBase> setEffectByDefine(Edit::Object& object, EffectDefine& define) = 0;
    // Gives the effect's number items as many per-section values as the object has sections.
    virtual void setSectionCount(Edit::Object& object, EffectBase& effect) = 0;
    virtual void fixOutputEffect(Edit::Object& object) = 0;
};

// Opens the edit transaction for object, runs apply with its session and closes it. Installed by the
// edit model; without it presets cannot be applied.
using PresetSessionOpener =
    System::Hook<void(Edit::Object& object, const std::function<void(PresetEditSession&)>& apply)>;
PresetSessionOpener& presetSessionOpener();

// The preset dialog: name, folder and include-following in/out, the targets (check boxes change
// their included flags), the folder names offered. True on OK. Installed by the dialogs.
using PresetDialog = System::Hook<bool(const std::wstring& title, std::wstring& name, std::wstring& folder,
                                       bool& includeFollowing, EffectPresetTargetList& targets,
                                       const std::vector<std::wstring>& folders)>;
PresetDialog& presetDialog();

// The popup menu as data: folder submenus in the order of their first preset, then the presets
// without folder, a separator, and the item that creates a preset.
struct PresetMenu {
    struct Item {
        std::wstring folder; // "" for the menu itself
        std::wstring caption;
        std::function<void()> handler;
    };
    std::vector<std::wstring> subMenus; // in creation order
    std::vector<Item> items;            // in append order
    bool separator = false;             // a separator follows the presets
    Item createItem;                    // "現在の設定でプリセットを作成", translated
};
// Shows a built menu at the mouse cursor and runs the chosen handler. Installed by the window layer.
using PresetMenuPresenter = System::Hook<void(PresetMenu& menu)>;
PresetMenuPresenter& presetMenuPresenter();

class EffectPresetManager {
public:
    struct Entry {
        std::wstring path; // expanded
        std::wstring name;
        std::wstring folder; // empty when none
    };

    // A name or folder the user may type: not empty, and without ".", "/", "\", ":", "*", "?" or
    // control characters (they would leave the folder, or break the file name's parts).
    static bool isValidPresetName(const std::wstring& text);

    // "%Preset%/" + the effect's part + ("." + folder) + "." + name + ".preset", expanded. The effect's
    // part is its name with ".", "*", "?" and the characters no file name holds written as "%XX"
    // (effectFilePart): a script effect's name may hold them, and the file names of two effects must
    // neither meet nor match each other's list patterns.
    static std::wstring getPresetFilePath(const EffectBase& effect, const std::wstring& name,
                                          const std::wstring& folder);
    static std::wstring effectFilePart(const EffectBase& effect);
    // The presets of the effect, sorted by file name.
    static std::vector<Entry> getPresetList(const EffectBase& effect);
    // The distinct folders used by the effect's presets, in file name order.
    static std::vector<std::wstring> getFolderList(const EffectBase& effect);

    static PresetMenu buildPresetMenu(Edit::Object& object, const std::shared_ptr<EffectBase>& effect,
                                      bool includeFollowing);
    static void showPresetMenu(Edit::Object& object, const std::shared_ptr<EffectBase>& effect, bool includeFollowing);

    static EffectPresetTargetList createTargetList(Edit::Object& object, const EffectBase& effect);
    // The labels left out, joined with "|", become "PresetExclude" of each target's define.
    static void saveExcludeList(const EffectPresetTargetList& targets);
    // The dialog loop: asks before overwriting, refuses names isValidPresetName rejects, stores the
    // exclusions and writes the file; failures show "プリセットの保存に失敗しました".
    static void createPreset(Edit::Object& object, const EffectBase& effect, bool includeFollowing);
    // Writes the preset atomically. Throws "invalid effect index" when the effect is not in the chain.
    static bool saveEffectPresetFile(const std::wstring& path, Edit::Object& object, const EffectBase& effect,
                                     bool all, const EffectPresetTargetList& targets);

    // Applies a preset file to the effect of the object and of the selected objects holding the same
    // effect at the same place, in one edit transaction; failures show "プリセットの読み込みに失敗しました".
    static void loadMultiEffectPresetFile(const std::wstring& path, Edit::Object& object, EffectBase& effect);
    // Applies a loaded preset to one object from chain index start; selfEnd is the end of the self
    // range. Every section's "effect.name" is checked first (missing: "ini file parameter
    // undefined."; the first naming another effect: "different top effect"; an unknown effect: "not
    // found effect.") so that a failure leaves the object unchanged.
    static void loadEffectPresetFile(System::IniFile& file, PresetEditSession& session, Edit::Object& object,
                                     int start, int selfEnd, bool all);
};

} // namespace Effect
