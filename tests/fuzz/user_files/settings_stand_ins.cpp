// The window and drawing calls the settings values target reaches, answered by plain models (see
// settings_stand_ins.h); the registry's menu lists, which the fuzz tree leaves out, are empty; and
// what object_readers/stand_ins.cpp answers for the other edit model targets (this target has the
// settings service's own interface language).

#include "tests/fuzz/user_files/settings_stand_ins.h"

#include "effect/builtin_registration.h"
#include "effect/effect_service.h"
#include "media/image_resource.h"
#include "media/image_service.h"
#include "media/text_resources.h"
#include "media/yuv_format.h"
#include "window/dialog/message_box.h"
#include "window/window_menu.h"

#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace MenuModel {

namespace {

// Every menu the model holds, by handle. Handles count up from 1 and reset does not rewind them,
// so a handle from before a reset finds nothing afterwards.
struct State {
    std::unordered_map<Platform::MenuHandle, Menu> menus;
    Platform::MenuHandle next = 1;
    int nextId = 0; // command identifiers in the order the items were made
};

// One state for the whole process, made on first use; every function below reads and changes it.
State& state() {
    static State s;
    return s;
}

// Null for a handle the map lacks, such as 0 or one from before the last reset.
Menu* menuOf(Platform::MenuHandle handle) {
    auto found = state().menus.find(handle);
    return found == state().menus.end() ? nullptr : &found->second;
}

// Adds an empty menu to the map without linking it into its parent; append does that linking.
Platform::MenuHandle make(Platform::MenuHandle parent, const std::wstring& caption) {
    const Platform::MenuHandle handle = state().next++;
    state().menus[handle] = {parent, caption, {}};
    return handle;
}

// For the window layer's calls below.
Menu& at(Platform::MenuHandle handle) {
    Menu* menu = menuOf(handle);
    // An unknown handle throws instead of giving null, so the window layer's calls below stop on a
    // menu that is not there.
    if (!menu)
        throw std::runtime_error("menu model: unknown menu");
    return *menu;
}

// The parent gets an entry pointing at the new menu, with id -1 and neither radio nor checked.
Platform::MenuHandle append(Platform::MenuHandle parent, const std::wstring& caption) {
    const Platform::MenuHandle handle = make(parent, caption);
    at(parent).entries.push_back({caption, handle, -1, false, false});
    return handle;
}

} // namespace

// Empties the model and starts command identifiers again at FirstCommand; the new root has parent
// 0.
Platform::MenuHandle reset() {
    state().menus.clear();
    state().nextId = Window::RootMenu::FirstCommand;
    return make(0, L"");
}

const Menu* find(Platform::MenuHandle handle) { return menuOf(handle); }

size_t menuCount() { return state().menus.size(); }

} // namespace MenuModel

namespace BrushModel {

// The colours brushes were asked for, in call order, never cleared here.
std::vector<Platform::ColorF>& colors() {
    static std::vector<Platform::ColorF> list;
    return list;
}

} // namespace BrushModel

namespace Window {

// The submenu keeps its parent's root and becomes the last entry of the parent menu.
BaseMenu::BaseMenu(const BaseMenu& parent, const wchar_t* caption) : root(parent.root) {
    menu = MenuModel::append(parent.menu, caption);
}

// The action is dropped. Identifiers come from one counter shared by all menus: after a reset the
// first item gets FirstCommand, the next FirstCommand + 1, whatever menu they are in.
BaseMenu::Item BaseMenu::insertItem(const wchar_t* caption, std::function<void()>) {
    const int id = MenuModel::state().nextId++;
    MenuModel::at(menu).entries.push_back({caption, 0, id, false, false});
    return {menu, id};
}

// Positions count items and submenus alike; -1 when the submenu is not an entry here.
int BaseMenu::findSubMenuPosition(const BaseMenu& submenu) const {
    const auto& entries = MenuModel::at(menu).entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].submenu == submenu.menu)
            return static_cast<int>(i);
    return -1;
}

// Only plain items (submenu 0) match, so a submenu entry is never marked.
BaseMenu::Item BaseMenu::setRadioCheck(Item item) {
    for (auto& entry : MenuModel::at(item.menu).entries)
        if (entry.submenu == 0 && entry.id == item.id)
            entry.radio = true;
    return item;
}

void BaseMenu::Item::check(bool checked) const {
    for (auto& entry : MenuModel::at(menu).entries)
        if (entry.submenu == 0 && entry.id == id)
            entry.checked = checked;
}

} // namespace Window

namespace Platform {

// By position any entry counts, submenus too; a position out of range gives false, not a throw.
bool setMenuItemRadioByPosition(MenuHandle menu, int position) {
    auto& entries = MenuModel::at(menu).entries;
    if (position < 0 || static_cast<size_t>(position) >= entries.size())
        return false;
    entries[position].radio = true;
    return true;
}

bool checkMenuItemByPosition(MenuHandle menu, int position, bool checked) {
    auto& entries = MenuModel::at(menu).entries;
    if (position < 0 || static_cast<size_t>(position) >= entries.size())
        return false;
    entries[position].checked = checked;
    return true;
}

} // namespace Platform

namespace Effect {

// An empty list for any arguments.
std::vector<EffectMenuDefine*> EffectService::getEffectMenuList(uint8_t, uint8_t, uint8_t) { return {}; }

} // namespace Effect

namespace Resource {

// Records the colour and gives no brush; a gradient records both ends.
Platform::Brush* ColorBrush::create(Platform::DrawTarget*, const Platform::ColorF& color) {
    BrushModel::colors().push_back(color);
    return nullptr;
}

Platform::Brush* GradientBrush::create(Platform::DrawTarget*, const Platform::ColorF& color0,
                                       const Platform::ColorF& color1) {
    BrushModel::colors().push_back(color0);
    BrushModel::colors().push_back(color1);
    return nullptr;
}

} // namespace Resource

namespace Media {

// No bitmap for any resource.
Platform::Bitmap* loadResourceBitmap(int, Platform::DrawTarget*) { return nullptr; }

Platform::Bitmap* ImageService::loadFromResource(int, Platform::DrawTarget*) { return nullptr; }

} // namespace Media

namespace Dialog {

// The error goes to standard error instead of a box.
void showErrorText(const std::wstring& text) { std::fprintf(stderr, "error box: %ls\n", text.c_str()); }

// Prints the format itself; the arguments are not formatted.
void showErrorA(const char* format, ...) { std::fprintf(stderr, "error box: %s\n", format); }

// Every confirmation is answered no.
bool showConfirm(const wchar_t*, bool) { return false; }

} // namespace Dialog

namespace Media::YUVformat {

// One default-made table shared by every caller.
Table& yuv2rgb() {
    static Table table;
    return table;
}

} // namespace Media::YUVformat

namespace Effect {

// No registration for any name.
BuiltinClassRegistration builtinClass(const wchar_t*) { return nullptr; }

} // namespace Effect
