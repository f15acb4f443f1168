#include "ui/menu/object_menu.h"

#include "core/translate_service.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "media/menu_define_base.h"
#include "ui/menu/define_fill.h"

namespace Menu {

std::wstring getDefineLabel(MenuDefineBase& define) { return Translate::effectText(define.label); }

Window::BaseMenu getSubMenuByPath(const std::wstring& path, const Window::BaseMenu& parent,
                                  std::map<std::wstring, Window::BaseMenu>& created) {
    Window::BaseMenu current = parent;
    if (path.empty())
        return current;
    std::wstring key;
    size_t begin = 0;
    while (true) {
        const size_t cut = path.find(L'\\', begin);
        const std::wstring part = path.substr(begin, cut == std::wstring::npos ? std::wstring::npos : cut - begin);
        if (!key.empty() || begin > 0)
            key += L'\\';
        key += part;
        if (auto found = created.find(key); found != created.end()) {
            current = found->second;
        } else {
            current = Window::BaseMenu(current, part.c_str());
            created.emplace(key, current);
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
            define.createObject(layer, frame, asFilterObject);
        });
}

PluginMenuList& pluginMenuList() {
    static PluginMenuList lists;
    return lists;
}

void insertPluginMenu(Window::BaseMenu& menu, const std::vector<PluginMenuEntry>& entries) {
    if (entries.empty())
        return;
    Window::BaseMenu plugins(menu, L"プラグイン");
    for (const auto& entry : entries)
        plugins.insertItem(entry.name.c_str(), entry.callback);
}

} // namespace Menu
