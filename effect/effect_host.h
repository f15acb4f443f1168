#pragma once
// What the effect framework asks of services that are built elsewhere (settings documents, the
// translation, the error boxes, the edit model, the project's scenes). Each is one System::Hook that its
// owner installs while it lives. The first nine override a default written beside them, which an
// empty hook uses silently; the edit model's hooks below them, called empty, log once that they are
// missing (System::Hook) and give the neutral answer written beside them.
//
// Threads: installed on the UI thread before any effect is used and cleared at shutdown; the
// callables are then only read. The render workers read translateEffect only.

#include "core/hook.h"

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
    System::Hook<System::IniFile*()> settingsIni{"Effect::HostHooks::settingsIni"};
    // system.conf and effect.conf; empty: those of the settings service while it lives, else none.
    System::Hook<System::IniFile*()> systemConfig{"Effect::HostHooks::systemConfig"};
    System::Hook<System::IniFile*()> effectConfig{"Effect::HostHooks::effectConfig"};

    // Translation of texts shown to the user through the Effect, Menu and Dialog tables; empty: the
    // translation service's tables (the text itself while translation is off).
    System::Hook<std::wstring(const std::wstring&)> translateEffect{"Effect::HostHooks::translateEffect"};
    System::Hook<std::wstring(const std::wstring&)> translateMenu{"Effect::HostHooks::translateMenu"};
    System::Hook<std::wstring(const std::wstring&)> translateDialog{"Effect::HostHooks::translateDialog"};

    // The modal error boxes (wide text translated by the box, narrow text shown as it is) and the
    // OK/Cancel question; empty: the program's boxes (window/dialog/message_box.h).
    System::Hook<void(const std::wstring&)> showError{"Effect::HostHooks::showError"};
    System::Hook<void(const std::string&)> showErrorA{"Effect::HostHooks::showErrorA"};
    System::Hook<bool(const std::wstring&)> showConfirm{"Effect::HostHooks::showConfirm"};

    // Scenes of the current project: the id of a scene by its exact name (-1 when none), the name of
    // a scene (empty when none) and whether a scene exists. Empty: there are no scenes.
    System::Hook<int(const std::wstring&)> findSceneByName{"Effect::HostHooks::findSceneByName"};
    System::Hook<std::wstring(int)> getSceneName{"Effect::HostHooks::getSceneName"};
    System::Hook<bool(int)> hasScene{"Effect::HostHooks::hasScene"};

    // Object commands of the edit model used by the menu entries; empty: nothing happens.
    System::Hook<void(const wchar_t* effectName, int layer, int frame,
                      std::function<void(Edit::Object&)> initialiser)>
        createObject{"Effect::HostHooks::createObject"};
    System::Hook<void(Edit::Object&, const wchar_t* effectName, EffectBase* after, bool flag)> setEffect{
        "Effect::HostHooks::setEffect"};
    System::Hook<void(Edit::Object&, const wchar_t* effectName)> setEffectByName{
        "Effect::HostHooks::setEffectByName"};
    System::Hook<void(const wchar_t* path, int layer, int frame)> loadObjectAlias{
        "Effect::HostHooks::loadObjectAlias"};
    System::Hook<void(Edit::Object&, const wchar_t* path, EffectBase* after, bool flag)> loadEffectAlias{
        "Effect::HostHooks::loadEffectAlias"};
    // The effect chain of an object, top effect first (input, output, filters); empty: no effects.
    System::Hook<std::vector<std::shared_ptr<EffectBase>>(const Edit::Object&)> getEffectChain{
        "Effect::HostHooks::getEffectChain"};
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
