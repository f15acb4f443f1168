#pragma once
// What the effect framework asks of services that are built elsewhere (settings documents, the
// translation, the error boxes, the edit model, the project's scenes). Each is one stored callable
// or interface pointer that its owner installs while it lives; an empty one gives the neutral
// answer written beside it, so the framework and its tests run without those services.
//
// Threads: installed on the UI thread before any effect is used and cleared at shutdown; the
// callables are then only read. The render workers read translateEffect only.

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

struct HostHooks {
    // The settings document "%AppData%/korvel2.ini"; empty: the process-wide System::IniFile
    // singleton when one is held, else none (menu settings then stay at their defaults).
    std::function<System::IniFile*()> settingsIni;
    // system.conf and effect.conf; empty: those of the settings service while it lives, else none.
    std::function<System::IniFile*()> systemConfig;
    std::function<System::IniFile*()> effectConfig;

    // Translation of texts shown to the user through the Effect, Menu and Dialog tables; empty: the
    // translation service's tables (the text itself while translation is off).
    std::function<std::wstring(const std::wstring&)> translateEffect;
    std::function<std::wstring(const std::wstring&)> translateMenu;
    std::function<std::wstring(const std::wstring&)> translateDialog;

    // The modal error boxes (wide text translated by the box, narrow text shown as it is) and the
    // OK/Cancel question; empty: the program's boxes (window/dialog/message_box.h).
    std::function<void(const std::wstring&)> showError;
    std::function<void(const std::string&)> showErrorA;
    std::function<bool(const std::wstring&)> showConfirm;

    // Scenes of the current project: the id of a scene by its exact name (-1 when none), the name of
    // a scene (empty when none) and whether a scene exists. Empty: there are no scenes.
    std::function<int(const std::wstring&)> findSceneByName;
    std::function<std::wstring(int)> getSceneName;
    std::function<bool(int)> hasScene;

    // Object commands of the edit model used by the menu entries.
    std::function<void(const wchar_t* effectName, int layer, int frame,
                       std::function<void(Edit::Object&)> initialiser)> createObject;
    std::function<void(Edit::Object&, const wchar_t* effectName, EffectBase* after, bool flag)> setEffect;
    std::function<void(Edit::Object&, const wchar_t* effectName)> setEffectByName;
    std::function<void(const wchar_t* path, int layer, int frame)> loadObjectAlias;
    std::function<void(Edit::Object&, const wchar_t* path, EffectBase* after, bool flag)> loadEffectAlias;
    // The effect chain of an object, top effect first (input, output, filters).
    std::function<std::vector<std::shared_ptr<EffectBase>>(const Edit::Object&)> getEffectChain;
};

// The one set of hooks of the process.
HostHooks& hostHooks();

// Convenience readers of the hooks with their neutral answers.
System::IniFile* settingsIni();
System::IniFile* systemConfig();
System::IniFile* effectConfig();
// Whether names shown to the user go through the translation at all.
bool translationActive();
std::wstring translateEffect(const std::wstring& text);
std::wstring translateMenu(const std::wstring& text);
std::wstring translateDialog(const std::wstring& text);
void showError(const std::wstring& text);
void showErrorA(const std::string& text);
bool showConfirm(const std::wstring& text);

} // namespace Effect
