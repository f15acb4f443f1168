/*
 * Fills popup menus from the effect registry and the font service through fillDefineMenu, which
 * places each unhidden entry under its menu path and checks the one a mark function picks. The
 * effect switch menus narrow the registry's list twice: switchList keeps a single type whose media
 * fits the current effect, and sameLabel then keeps the current effect's menu group. Each choice
 * lambda captures the object's shared_ptr, which keeps the object alive as long as the menu
 * handlers are held, and adds the chosen definition to that object. installPresetMenuPresenter
 * registers the function that builds and shows a preset menu.
 */
#include "ui/menu/define_menu.h"

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "effect/effect_preset.h"
#include "effect/effect_service.h"
#include "effect/movement_define.h"
#include "effect/palette.h"
#include "edit/object.h"
#include "media/direct2d_service.h"
#include "platform/window/menu.h"
#include "ui/menu/define_fill.h"
#include "ui/menu/object_menu.h"

#include <algorithm>
#include <map>

namespace Menu {

namespace {

// The media rule of the input switch: a is the current effect's, c the entry's.
bool mediaFits(uint8_t a, uint8_t c) {
    // A time-control current effect matches no entry, so its switch list comes out empty.
    if (a == Effect::MediaTimeControl)
        return false;
    // Example: with a = MediaVideoAudio, an entry of MediaVideo, MediaAudio or MediaVideoAudio
    // fits; with a = 0 every entry fits; an entry of MediaVideoAudio fits any a except MediaCamera
    // (and the time control already rejected above).
    return c == a || a == 0 || ((c == Effect::MediaVideo || c == Effect::MediaAudio) && a == Effect::MediaVideoAudio) ||
           (c == Effect::MediaVideoAudio && a != Effect::MediaCamera);
}

// Entries of one effect type from both sources, media fitting the current effect, in menu order.
std::vector<Effect::EffectMenuDefine*> switchList(Effect::EffectService& registry, uint8_t type, uint8_t media) {
    std::vector<Effect::EffectMenuDefine*> list;
    // The order of getDefineList is kept, and fillDefineMenu inserts in that order.
    for (Effect::EffectMenuDefine* define : registry.getDefineList()) {
        if (define->isHiddenFromMenu() || define->getType() != type || !mediaFits(media, define->getMediaType()))
            continue;
        list.push_back(define);
    }
    return list;
}

// Only the entries of the current effect's menu group.
std::vector<Effect::EffectMenuDefine*> sameLabel(Effect::EffectService& registry,
                                                 std::vector<Effect::EffectMenuDefine*> list,
                                                 const Effect::EffectBase& current) {
    // The group is the label of the registry definition found by the current effect's name, not a
    // field of the effect itself.
    const std::wstring label = registry.findEffect(current.name).label;
    // erase_if works on the by-value copy of the list, which is then returned.
    std::erase_if(list, [&](Effect::EffectMenuDefine* define) { return define->label != label; });
    return list;
}

using EffectChoice = std::function<void(Effect::EffectMenuDefine&)>;
using EffectMark = std::function<bool(Effect::EffectMenuDefine&)>;

EffectMark isEffect(const Effect::EffectBase* effect) {
    // A null effect gives an empty function, which fillDefineMenu treats as nothing to check.
    if (!effect)
        return nullptr;
    return [effect](Effect::EffectMenuDefine& define) { return define.equals(*effect); };
}

} // namespace

void insertEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, int kind, int media,
                      Effect::EffectBase* position) {
    auto* registry = Effect::EffectService::instance();
    if (!registry || !object)
        return;
    const Effect::EffectBase* current = nullptr;
    const auto& chain = object->effects;
    // Only a chain that starts with an input gets a checked entry: kind 1 checks the input itself
    // and kind 2 the effect right after it; any other kind checks nothing.
    const bool inputFirst = !chain.empty() && chain.front()->kind == Effect::KindInput;
    // Example: a chain [input, output] with kind 2 marks chain[1]; a chain of only [input] with
    // kind 2 marks nothing.
    if (kind == 2 && inputFirst && chain.size() > 1)
        current = chain[1].get();
    else if (kind == 1 && inputFirst)
        current = chain.front().get();
    auto list = registry->getEffectMenuList(static_cast<uint8_t>(kind), static_cast<uint8_t>(media), 0);
    fillDefineMenu<Effect::EffectMenuDefine>(
        menu, list, EffectChoice([object, position](Effect::EffectMenuDefine& define) {
            define.addToObject(*object, position, false);
        }),
        isEffect(current));
}

void insertFilterEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                            Effect::EffectBase& current) {
    auto* registry = Effect::EffectService::instance();
    if (!registry || !object)
        return;
    const bool filterObject =
        !object->effects.empty() && std::wstring_view(object->effects.front()->name) == Effect::BuiltinName::FilterObject;
    // Which registry list is asked for depends on whether the chain starts with the built-in
    // filter object; the result is then cut down to the current filter's group.
    auto list = sameLabel(*registry, registry->getEffectMenuList(filterObject ? 203 : 201, current.media, 0), current);
    Effect::EffectBase* anchor = &current;
    // With allRadio every item is drawn as a radio item, and the chosen definition is added with
    // the current filter as its anchor and true as the last flag.
    fillDefineMenu<Effect::EffectMenuDefine>(
        menu, list, EffectChoice([object, anchor](Effect::EffectMenuDefine& define) {
            define.addToObject(*object, anchor, true);
        }),
        isEffect(&current), true);
}

void insertInputEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                           Effect::EffectBase& current) {
    auto* registry = Effect::EffectService::instance();
    if (!registry || !object)
        return;
    // The input and control menus share the same two-step narrowing and add the choice with a null
    // position.
    auto list = sameLabel(*registry, switchList(*registry, Effect::KindInput, current.media), current);
    fillDefineMenu<Effect::EffectMenuDefine>(
        menu, list,
        EffectChoice([object](Effect::EffectMenuDefine& define) { define.addToObject(*object, nullptr, false); }),
        isEffect(&current), true);
}

void insertControlEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                             Effect::EffectBase& current) {
    auto* registry = Effect::EffectService::instance();
    if (!registry || !object)
        return;
    // The edit model swaps only a control that stands in for a time control (menu media 5, the whole
    // chain replaced as the input switch replaces the input); any other control is fixed to its object.
    if (current.menuMedia != Effect::MediaTimeControl)
        return;
    auto list = sameLabel(*registry, switchList(*registry, Effect::KindControl, current.media), current);
    fillDefineMenu<Effect::EffectMenuDefine>(
        menu, list,
        EffectChoice([object](Effect::EffectMenuDefine& define) { define.addToObject(*object, nullptr, false); }),
        isEffect(&current), true);
}

void insertMovementMenu(Window::BaseMenu& menu, Effect::EffectItemNumber& item,
                        const std::function<void(Effect::MovementDefine&)>& choose) {
    auto* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    const Effect::MovementBase* current = item.movement;
    // The movement in use is matched by pointer identity with each definition's movement object.
    fillDefineMenu<Effect::MovementDefine>(menu, registry->getMovementList(item.offeredMovements()), choose,
                                 [current](Effect::MovementDefine& define) { return define.movement.get() == current; });
}

void insertPresetColorMenu(Window::BaseMenu& menu, const std::function<void(Effect::PresetColorDefine&)>& choose) {
    auto* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    // No mark function is passed, so no preset colour is checked.
    fillDefineMenu<Effect::PresetColorDefine>(menu, registry->palettes.getPresetColorList(), choose);
}

void insertFontMenu(Window::BaseMenu& menu, const std::function<void(Media::FontDefine&)>& choose,
                    const std::wstring& current) {
    // The comparison is exact string equality on the font's name.
    fillDefineMenu<Media::FontDefine>(menu, Media::Direct2DService::Get().getFontMenuList(), choose,
                            [current](Media::FontDefine& define) { return define.name() == current; });
}

void installPresetMenuPresenter() {
    // Assigning replaces any presenter installed before; each call of the presenter builds a fresh
    // popup.
    Effect::presetMenuPresenter() = [](Effect::PresetMenu& preset) {
        Window::PopupMenu menu;
        std::map<std::wstring, Window::BaseMenu> folders;
        // Folder submenus first, in the order of their first preset.
        for (const auto& folder : preset.subMenus)
            getSubMenuByPath(folder, menu, folders);
        // A preset whose folder has no created submenu falls back to the top menu.
        auto place = [&](const std::wstring& folder) {
            auto found = folders.find(folder);
            return found == folders.end() ? static_cast<Window::BaseMenu&>(menu) : found->second;
        };
        for (auto& item : preset.items) {
            Window::BaseMenu target = place(item.folder);
            target.insertItem(item.caption.c_str(), item.handler);
        }
        // The separator, when asked for, sits between the presets and the create item, which
        // always comes last.
        if (preset.separator)
            menu.insertSeparator();
        menu.insertItem(preset.createItem.caption.c_str(), preset.createItem.handler);
        menu.show();
    };
}

} // namespace Menu
