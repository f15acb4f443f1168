#pragma once
// The translation of the interface. Texts are written in the code in Japanese; while a language file
// is loaded they are replaced, when shown, by its translations. A language file ("%Language%/<name>.kvl2")
// is ini text in UTF-8 with the sections Effect, Message, Menu, Dialog and Name, each line
// source=translation, where the two characters backslash and n stand for a line break on both sides
// and an empty translation leaves the source as it is.
//
// Threads: the language is loaded and switched on the UI thread. The tables and the flag are read
// without locks, also from workers, so the language must not be switched while others read (a switch
// happens only from the language dialog on the UI thread).
//
// Needs the settings service (its settings ini holds "Language" of section "Translate").

#include "core/config.h"
#include "core/hook.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Translate {

using Table = std::unordered_map<std::wstring, std::wstring>;

// On from the first successful load until a load with no language or a failed one. Test it before
// looking a text up.
extern std::atomic<bool> enabled;

// The translation of text in table, or text itself when the table has none; null gives null. The
// pointer stays valid until the language is loaded again.
const wchar_t* lookupText(const Table& table, const wchar_t* text);

// What the rest of the interface does when the language changes. Set by the subsystems that own the
// menus, the window layout and the edit windows while they exist; an empty hook is skipped and reported
// once (System::Hook). UI thread.
struct InterfaceHooks {
    // Deletes the menu-bar items, refreshes the shortcut names, empties the menu command tables, sets
    // the translated submenu captions, builds the five menus again (File, Edit, Display, Setting, Etc)
    // and redraws the menu bar.
    System::Hook<void()> rebuildMenus{"Translate::InterfaceHooks::rebuildMenus"};
    // Gives every window the texts it keeps (captions, title bars, labels) in the new language.
    System::Hook<void()> updateWindowTexts{"Translate::InterfaceHooks::updateWindowTexts"};
    // Lays the main window out again.
    System::Hook<void()> updateLayout{"Translate::InterfaceHooks::updateLayout"};
    // Runs an empty edit section that refreshes the scene and rebuilds the setting windows.
    System::Hook<void()> refreshWindows{"Translate::InterfaceHooks::refreshWindows"};
    // Shows an information box (caption "Korvel Zandri2") over the main window inside a modal scope,
    // task-modal without one; the text is already translated.
    System::Hook<void(const std::wstring& text)> showInformation{
        "Translate::InterfaceHooks::showInformation"};
};
InterfaceHooks& interfaceHooks();

class TranslateService {
public:
    // Binds "Language" (default "*") of section "Translate" in the settings ini and loads the language.
    TranslateService();
    // Writes "Language" back into the settings ini; Qt's texts go back to its own English.
    ~TranslateService();
    TranslateService(const TranslateService&) = delete;
    TranslateService& operator=(const TranslateService&) = delete;

    // While translation is on, the Menu table's entry for text; otherwise, or without one, text.
    std::wstring getMenuText(const std::wstring& text) const;
    // "Default", then the base name of every "*.kvl2" file of "%Language%", sorted by name.
    std::vector<std::wstring> getLanguageList() const;
    // Copies a language file into "%Language%" (replacing one of the same name), selects it, applies it
    // and tells the user. A failed copy throws ("CopyFile") and changes nothing.
    void registerLanguageFile(const std::wstring& path);
    // Loads the language again and rebuilds the interface texts through the hooks.
    void applyLanguage();

    Table effect;  // effect, item and panel labels
    Table message; // message boxes, errors and status texts
    Table menu;    // menu items and shortcut names
    Table dialog;  // dialog titles and controls
    Table name;    // default names of layers, scenes and the like

    // "*": choose automatically (once); empty: no translation; else the base name of a language file.
    System::Config::ParameterList parameters{"Translate"};
    std::wstring language;
    System::Config::String languageParameter{parameters, "Language", language, L"*"};

private:
    std::unique_ptr<System::Config::Binding> binding_;

    // Reads the language file (choosing one automatically at "*") and sets Qt's own language.
    void loadLanguage();
    void readLanguageFile();
    // Qt's own texts (standard buttons, file dialogs, the explorer's columns) follow the interface:
    // Japanese while no language file is in use; with one, the language its name gives ("en.kvl2",
    // "pt_BR.kvl2"), else the user's language unless that is Japanese, else Qt's own English.
    void applyQtLanguage() const;
};

// The text as shown: its translation from that table of the translation service while translation
// is on, else the text itself. Any thread, under the rules above.
std::wstring effectText(const std::wstring& text);
std::wstring messageText(const std::wstring& text);
std::wstring menuText(const std::wstring& text);
std::wstring dialogText(const std::wstring& text);
std::wstring nameText(const std::wstring& text);

} // namespace Translate
