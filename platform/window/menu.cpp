#include "platform/window/menu.h"

#include "platform/window/frame_window.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cerrno>
#include <unordered_map>
#include <vector>

namespace Platform {

namespace {

// One menu: a bar or a popup. A bar attached to a window belongs to that window's Qt widget from
// then on; the pointers follow the widgets' lives.
struct MenuEntry {
    QPointer<QMenuBar> bar;
    QPointer<QMenu> popup;
    MenuHandle parent = 0;
    WindowHandle window = 0; // bars: the window they are attached to
};

class CommandAction;

struct MenuState {
    std::unordered_map<MenuHandle, MenuEntry> menus;
    std::unordered_map<QMenu*, MenuHandle> byPopup;
    // The string items of every menu by command identifier, in the order they were inserted: a
    // lookup by command looks at the items of its identifier only, however many items the menus
    // hold. An item leaves when it is removed from its menu or destroyed.
    std::unordered_map<int, std::vector<CommandAction*>> byId;
    MenuHandle next = 1;
    PopupMenuHook hook;
    uint64_t lookupVisits = 0;
};

MenuState& menus() {
    static auto* state = new MenuState;
    return *state;
}

MenuEntry* entryOf(MenuHandle menu) {
    auto it = menus().menus.find(menu);
    if (it == menus().menus.end())
        return nullptr;
    if (!it->second.bar && !it->second.popup) {
        menus().menus.erase(it); // deleted with its window
        return nullptr;
    }
    return &it->second;
}

QWidget* widgetOf(MenuEntry& entry) {
    return entry.bar ? static_cast<QWidget*>(entry.bar.data()) : static_cast<QWidget*>(entry.popup.data());
}

QList<QAction*> actionsOf(MenuEntry& entry) { return widgetOf(entry)->actions(); }

QAction* actionAt(MenuEntry& entry, int position) {
    QList<QAction*> actions = actionsOf(entry);
    if (position < 0 || position >= actions.size())
        return nullptr;
    return actions[position];
}

// A string item: its command identifier and the menu it was inserted in, kept in the index by
// identifier from its insertion until it leaves its menu.
class CommandAction : public QAction {
public:
    CommandAction(const QString& caption, QObject* parent, int id, MenuHandle owner)
        : QAction(caption, parent), id(id), owner(owner) {
        menus().byId[id].push_back(this);
    }
    // Also for the items Qt deletes with their window.
    ~CommandAction() override { unindex(); }

    void unindex() {
        auto& index = menus().byId;
        auto it = index.find(id);
        if (it == index.end())
            return;
        std::erase(it->second, this);
        if (it->second.empty())
            index.erase(it);
    }

    const int id;
    const MenuHandle owner;
};

int idOf(const QAction* action) {
    const auto* command = dynamic_cast<const CommandAction*>(action);
    return command ? command->id : -1;
}

// Whether inner is menu or lies below it.
bool holds(MenuHandle menu, MenuHandle inner) {
    while (inner) {
        if (inner == menu)
            return true;
        auto it = menus().menus.find(inner);
        if (it == menus().menus.end())
            return false;
        inner = it->second.parent;
    }
    return false;
}

// The item with the identifier in the menu or its submenus; of several, the one inserted first.
QAction* findById(MenuHandle menu, int id) {
    if (!entryOf(menu))
        return nullptr;
    MenuState& state = menus();
    auto it = state.byId.find(id);
    if (it == state.byId.end())
        return nullptr;
    for (CommandAction* action : it->second) {
        ++state.lookupVisits;
        if (holds(menu, action->owner))
            return action;
    }
    return nullptr;
}

// Takes the items of a menu that leaves its parent out of the index at once; Qt deletes them later.
void unindexTree(QWidget* widget) {
    for (QAction* action : widget->actions()) {
        if (QMenu* sub = action->menu())
            unindexTree(sub);
        else if (auto* command = dynamic_cast<CommandAction*>(action))
            command->unindex();
    }
}

// The window whose bar holds this menu (through its parents), 0 when none.
WindowHandle barWindow(MenuHandle menu) {
    for (int depth = 0; menu && depth < 64; ++depth) {
        MenuEntry* entry = entryOf(menu);
        if (!entry)
            return 0;
        if (entry->bar)
            return entry->window;
        menu = entry->parent;
    }
    return 0;
}

int positionInParent(MenuHandle menu) {
    MenuEntry* entry = entryOf(menu);
    if (!entry || !entry->popup)
        return -1;
    MenuEntry* parent = entryOf(entry->parent);
    if (!parent)
        return -1;
    QList<QAction*> actions = actionsOf(*parent);
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->menu() == entry->popup)
            return i;
    return -1;
}

MenuHandle registerMenu(MenuEntry entry) {
    MenuState& state = menus();
    MenuHandle handle = state.next++;
    if (entry.popup)
        state.byPopup[entry.popup.data()] = handle;
    state.menus.emplace(handle, std::move(entry));
    return handle;
}

void forgetTree(QWidget* widget) {
    MenuState& state = menus();
    for (QAction* action : widget->actions())
        if (QMenu* sub = action->menu())
            forgetTree(sub);
    if (auto* popup = qobject_cast<QMenu*>(widget)) {
        auto it = state.byPopup.find(popup);
        if (it != state.byPopup.end()) {
            state.menus.erase(it->second);
            state.byPopup.erase(it);
        }
    }
}

void applyFlags(QAction* action, unsigned flags) {
    action->setEnabled((flags & MF_GRAYED) == 0);
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
}

} // namespace

MenuHandle createMenu() {
    // The bar gives its hidden overflow button the style's extension icon, a PNG of Qt's resources.
    // Qt's image reader asks every image-format plug-in whether it reads a format before it takes
    // its own reader, so the process's first picture loads all of them with their libraries (about
    // twenty) for this one icon. Without plug-in paths while the bar is made the built-in PNG
    // reader reads the same icon; the plug-ins are found again with the paths and load at the first
    // picture that asks for them.
    struct PathsBack {
        const QStringList paths = QCoreApplication::libraryPaths();
        ~PathsBack() { QCoreApplication::setLibraryPaths(paths); } // also when the bar's making throws
    };
    auto* bar = [] {
        const PathsBack back;
        QCoreApplication::setLibraryPaths({});
        return new QMenuBar;
    }();
    bar->setNativeMenuBar(false);
    MenuEntry entry;
    entry.bar = bar;
    return registerMenu(std::move(entry));
}

MenuHandle createPopupMenu() {
    auto* popup = new QMenu;
    MenuEntry entry;
    entry.popup = popup;
    MenuHandle handle = registerMenu(std::move(entry));
    QObject::connect(popup, &QMenu::aboutToShow, popup, [handle] {
        WindowHandle window = barWindow(handle);
        if (window)
            deliverMessage(window, WM_INITMENUPOPUP, handle, positionInParent(handle));
    });
    return handle;
}

bool destroyMenu(MenuHandle menu) {
    MenuEntry* entry = entryOf(menu);
    if (!entry)
        return false;
    QWidget* widget = widgetOf(*entry);
    unindexTree(widget); // a window deletes its bar later
    forgetTree(widget);
    menus().menus.erase(menu);
    if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
        // The window deletes its bar; it gets no new empty one (menuBar() would make it).
        if (auto* window = qobject_cast<QMainWindow*>(bar->parentWidget()); window && window->menuWidget() == bar)
            window->setMenuBar(nullptr);
        else
            delete bar;
    } else {
        delete widget;
    }
    return true;
}

bool isMenu(MenuHandle menu) { return entryOf(menu) != nullptr; }

bool insertMenu(MenuHandle menu, int position, unsigned flags, uintptr_t item, const std::wstring& text) {
    MenuEntry* entry = entryOf(menu);
    if (!entry) {
        errno = EINVAL;
        return false;
    }
    QWidget* widget = widgetOf(*entry);
    QAction* before = actionAt(*entry, position);
    QString caption = QString::fromStdWString(text);
    QAction* action = nullptr;
    if (flags & MF_SEPARATOR) {
        action = new QAction(widget);
        action->setSeparator(true);
    } else if (flags & MF_POPUP) {
        MenuEntry* sub = entryOf(item);
        if (!sub || !sub->popup || static_cast<MenuHandle>(item) == menu) {
            errno = EINVAL;
            return false;
        }
        sub->parent = menu;
        sub->popup->setTitle(caption);
        action = sub->popup->menuAction();
        // The menu goes with its parent.
        sub->popup->setParent(widget, sub->popup->windowFlags());
    } else {
        const int id = static_cast<int>(item);
        action = new CommandAction(caption, widget, id, menu);
        // A choice in a window's bar reaches the window as a posted command, after the menu closed.
        QObject::connect(action, &QAction::triggered, action, [menu, id] {
            if (WindowHandle window = barWindow(menu))
                postMessage(window, WM_COMMAND, makeWParam(id, 0), 0);
        });
    }
    applyFlags(action, flags);
    widget->insertAction(before, action);
    return true;
}

bool appendMenu(MenuHandle menu, unsigned flags, uintptr_t item, const std::wstring& text) {
    return insertMenu(menu, -1, flags, item, text);
}

bool deleteMenu(MenuHandle menu, int position) {
    MenuEntry* entry = entryOf(menu);
    if (!entry)
        return false;
    QAction* action = actionAt(*entry, position);
    if (!action)
        return false;
    widgetOf(*entry)->removeAction(action);
    if (QMenu* sub = action->menu()) {
        unindexTree(sub);
        forgetTree(sub);
        sub->deleteLater();
    } else {
        if (auto* command = dynamic_cast<CommandAction*>(action))
            command->unindex();
        action->deleteLater();
    }
    return true;
}

int menuItemCount(MenuHandle menu) {
    MenuEntry* entry = entryOf(menu);
    return entry ? static_cast<int>(actionsOf(*entry).size()) : -1;
}

MenuHandle subMenu(MenuHandle menu, int position) {
    MenuEntry* entry = entryOf(menu);
    if (!entry)
        return 0;
    QAction* action = actionAt(*entry, position);
    if (!action || !action->menu())
        return 0;
    auto it = menus().byPopup.find(action->menu());
    return it == menus().byPopup.end() ? 0 : it->second;
}

int menuItemId(MenuHandle menu, int position) {
    MenuEntry* entry = entryOf(menu);
    if (!entry)
        return -1;
    QAction* action = actionAt(*entry, position);
    if (!action || action->menu() || action->isSeparator())
        return -1;
    return idOf(action);
}

bool enableMenuItem(MenuHandle menu, int id, bool enabled) {
    QAction* action = findById(menu, id);
    if (!action)
        return false;
    action->setEnabled(enabled);
    return true;
}

bool checkMenuItem(MenuHandle menu, int id, bool checked) {
    QAction* action = findById(menu, id);
    if (!action)
        return false;
    action->setCheckable(true);
    action->setChecked(checked);
    return true;
}

namespace {

bool makeRadio(QAction* action) {
    if (!action)
        return false;
    // An exclusive group draws the check as a dot; one group per item keeps the checks independent.
    auto* group = new QActionGroup(action);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    action->setCheckable(true);
    action->setActionGroup(group);
    return true;
}

} // namespace

bool setMenuItemRadio(MenuHandle menu, int id) { return makeRadio(findById(menu, id)); }

bool setMenuItemRadioByPosition(MenuHandle menu, int position) {
    MenuEntry* entry = entryOf(menu);
    return makeRadio(entry ? actionAt(*entry, position) : nullptr);
}

bool isMenuItemCheckedByPosition(MenuHandle menu, int position) {
    MenuEntry* entry = entryOf(menu);
    QAction* action = entry ? actionAt(*entry, position) : nullptr;
    return action && action->isChecked();
}

bool menuItemText(MenuHandle menu, int id, std::wstring& text) {
    QAction* action = findById(menu, id);
    if (!action)
        return false;
    text = action->text().toStdWString();
    return true;
}

bool setMenuItemText(MenuHandle menu, int id, const std::wstring& text) {
    QAction* action = findById(menu, id);
    if (!action)
        return false;
    action->setText(QString::fromStdWString(text));
    return true;
}

bool isMenuItemEnabled(MenuHandle menu, int id) {
    QAction* action = findById(menu, id);
    return action && action->isEnabled();
}

bool isMenuItemChecked(MenuHandle menu, int id) {
    QAction* action = findById(menu, id);
    return action && action->isChecked();
}

bool setMenuItemTextByPosition(MenuHandle menu, int position, const std::wstring& text) {
    MenuEntry* entry = entryOf(menu);
    QAction* action = entry ? actionAt(*entry, position) : nullptr;
    if (!action)
        return false;
    action->setText(QString::fromStdWString(text));
    return true;
}

bool menuItemTextByPosition(MenuHandle menu, int position, std::wstring& text) {
    MenuEntry* entry = entryOf(menu);
    QAction* action = entry ? actionAt(*entry, position) : nullptr;
    if (!action)
        return false;
    text = action->text().toStdWString();
    return true;
}

bool enableMenuItemByPosition(MenuHandle menu, int position, bool enabled) {
    MenuEntry* entry = entryOf(menu);
    QAction* action = entry ? actionAt(*entry, position) : nullptr;
    if (!action)
        return false;
    action->setEnabled(enabled);
    return true;
}

bool isMenuItemEnabledByPosition(MenuHandle menu, int position) {
    MenuEntry* entry = entryOf(menu);
    QAction* action = entry ? actionAt(*entry, position) : nullptr;
    return action && action->isEnabled();
}

bool checkMenuItemByPosition(MenuHandle menu, int position, bool checked) {
    MenuEntry* entry = entryOf(menu);
    QAction* action = entry ? actionAt(*entry, position) : nullptr;
    if (!action)
        return false;
    action->setCheckable(true);
    action->setChecked(checked);
    return true;
}

bool setWindowMenu(WindowHandle window, MenuHandle bar) {
    QMainWindow* frame = frameWidget(window);
    if (!frame)
        return false;
    if (bar == 0) {
        for (auto& [handle, entry] : menus().menus)
            if (entry.window == window && entry.bar)
                entry.bar->hide();
        return true;
    }
    MenuEntry* entry = entryOf(bar);
    if (!entry || !entry->bar)
        return false;
    entry->window = window;
    frame->setMenuBar(entry->bar);
    entry->bar->show();
    return true;
}

MenuHandle windowMenu(WindowHandle window) {
    for (auto& [handle, entry] : menus().menus)
        if (entry.window == window && entry.bar)
            return handle;
    return 0;
}

void drawMenuBar(WindowHandle window) {
    MenuHandle bar = windowMenu(window);
    if (MenuEntry* entry = entryOf(bar))
        entry->bar->update();
}

bool openAndChooseMenuItem(WindowHandle window, int barPosition, int id) {
    MenuHandle bar = windowMenu(window);
    MenuHandle sub = subMenu(bar, barPosition);
    MenuEntry* entry = entryOf(sub);
    if (!entry)
        return false;
    Q_EMIT entry->popup->aboutToShow();
    QAction* action = findById(sub, id);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

uint64_t menuLookupVisits() { return menus().lookupVisits; }

void setPopupMenuHook(PopupMenuHook hook) { menus().hook = std::move(hook); }

int trackPopupMenu(MenuHandle menu, Point screenPoint, WindowHandle) {
    releaseCapture();
    if (menus().hook) {
        PopupMenuHook hook = menus().hook;
        return hook(menu);
    }
    MenuEntry* entry = entryOf(menu);
    if (!entry || !entry->popup || quitRequested())
        return 0;
    QPointer<QMenu> popup = entry->popup;
    QAction* chosen = nullptr;
    {
        ModalLoopScope modal([popup] {
            if (popup)
                popup->close();
        });
        chosen = popup->exec(QPoint(screenPoint.x, screenPoint.y));
    }
    rethrowPendingException();
    if (!chosen || chosen->menu() || chosen->isSeparator())
        return 0;
    int id = idOf(chosen);
    return id < 0 ? 0 : id;
}

} // namespace Platform
