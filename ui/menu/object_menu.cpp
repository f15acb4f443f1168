/*
 * Builds pieces of object menus from definitions. getSubMenuByPath turns a backslash-separated
 * path into nested submenus, reusing ones already made through the caller's map so entries sharing
 * a prefix land in one submenu. insertObjectMenu fills a menu with effect definitions whose
 * handler creates an object at a fixed layer and frame, and insertPluginMenu groups plug-in
 * entries under a single submenu. pluginMenuList hands every caller the same function-local list.
 */
#include "ui/menu/object_menu.h"

#include "core/log.h"
#include "core/translate_service.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "media/menu_define_base.h"
#include "ui/menu/define_fill.h"

namespace Menu {

std::wstring getDefineLabel(MenuDefineBase& define) { return Translate::effectText(define.label); }

// created is keyed by the full prefix, not the segment: "A\B" makes keys "A" and "A\B", and a
// later "A\C" reuses "A" and adds only "A\C"; an empty path returns parent itself.
Window::BaseMenu getSubMenuByPath(const std::wstring& path, const Window::BaseMenu& parent,
                                  std::map<std::wstring, Window::BaseMenu>& created) {
    Window::BaseMenu current = parent;
    if (path.empty())
        return current;
    size_t begin = 0;
    for (size_t level = 1;; ++level) {
        // The last level takes the rest of the path, its backslashes kept.
        const size_t cut = level < MaxMenuPathLevels ? path.find(L'\\', begin) : std::wstring::npos;
        const size_t end = cut == std::wstring::npos ? path.size() : cut;
        // The levels so far joined with '\' are the path up to here.
        std::wstring key = path.substr(0, end);
        if (auto found = created.find(key); found != created.end()) {
            current = found->second;
        } else {
            // The warning fires only when a backslash is actually left inside the last level.
            if (level == MaxMenuPathLevels && path.find(L'\\', begin) != std::wstring::npos)
                System::Log::warn("Menu::getSubMenuByPath",
                                  L"menu path of more than %d levels: the rest joins the last level. {%ls}",
                                  static_cast<int>(MaxMenuPathLevels), path.substr(0, 80).c_str());
            // The new submenu is labelled with this level's segment alone and hung under the
            // previous level.
            current = Window::BaseMenu(current, path.substr(begin, end - begin).c_str());
            created.emplace(std::move(key), current);
        }
        if (cut == std::wstring::npos)
            return current;
        begin = cut + 1;
    }
}

void insertObjectMenu(Window::BaseMenu& menu, int layer, int frame, int kind) {
    auto* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    const bool asFilterObject = kind == 202;
    fillDefineMenu<Effect::EffectMenuDefine>(
        menu, registry->getEffectMenuList(static_cast<uint8_t>(kind), 0, 0),
        [layer, frame, asFilterObject](Effect::EffectMenuDefine& define) {
            // layer and frame are captured by value because the handler runs later, when the item
            // is chosen.
            define.createObject(layer, frame, asFilterObject);
        });
}

PluginMenuList& pluginMenuList() {
    // Built on first use and kept until program exit.
    static PluginMenuList lists;
    return lists;
}

void insertPluginMenu(Window::BaseMenu& menu, const std::vector<PluginMenuEntry>& entries) {
    // No empty submenu is made when there are no entries.
    if (entries.empty())
        return;
    Window::BaseMenu plugins(menu, L"プラグイン");
    for (const auto& entry : entries)
        plugins.insertItem(entry.name.c_str(), entry.callback);
}

} // namespace Menu
