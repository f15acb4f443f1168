#pragma once
// The base of every menu entry that the user may regroup, reorder or hide (fonts, effects,
// movements, movement parameter presets, aliases, preset colours). An entry keeps three settings in
// its own section of the settings ini, named by its kind, "." and its name in UTF-8: "label" (the
// menu group, a "\"-separated submenu path), "order" and "hide". They are loaded when the entry is
// made and written back when it is destroyed.
//
// Threads: made, read and destroyed on the UI thread. The settings document must outlive the entry.

#include "core/config.h"

#include <memory>
#include <string>

namespace System {
class IniFile;
}

namespace Menu {

class MenuDefineBase {
public:
    // settings: the document the three settings are bound to; null: the defaults stay and nothing is
    // written. The effect framework's entries pass the settings ini of its host (Effect::settingsIni).
    // Throws "invalid menu define name." for a name with a line feed, which no section name can hold
    // (such names come from file names: aliases, scripts, presets).
    MenuDefineBase(const char* kind, const wchar_t* name, int order, const wchar_t* defaultLabel, bool visible,
                   System::IniFile* settings = nullptr);
    virtual ~MenuDefineBase();
    MenuDefineBase(const MenuDefineBase&) = delete;
    MenuDefineBase& operator=(const MenuDefineBase&) = delete;

    virtual const wchar_t* getName() = 0;
    virtual const wchar_t* getLabel() { return getName(); }

    const std::string& getSectionName() const { return sectionName_; }
    // Writes the three settings now (the destructor writes them again).
    void saveSettings();

    std::wstring label; // menu group
    int order = 0;
    int hide = 0;

private:
    std::string sectionName_;
    System::Config::ParameterList list_;
    System::Config::String labelParameter_;
    System::Config::Int orderParameter_;
    System::Config::Int hideParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Menu
