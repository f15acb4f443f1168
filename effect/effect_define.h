#pragma once
// Menu entries of effects and aliases. An EffectDefine is a registered effect: it owns the effect's
// prototype (whose item values are the effect's defaults), makes new instances from it, reads and
// writes the user's default parameter file "%Default%/<name>.effect" and remembers the output that
// goes with an input by default.
//
// Ownership: the registry keeps each define inside its map node for its whole life. Threads: UI
// thread, except createEffect, which scripts may call on render workers (it only reads the define).

#include "core/config.h"
#include "media/menu_define_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Object;
}

namespace Effect {

class EffectBase;

// Kinds of menu entries beyond the effect kinds 1 to 4.
inline constexpr uint8_t MenuObjectAlias = 100;
inline constexpr uint8_t MenuEffectAlias = 101;

class EffectMenuDefine : public Menu::MenuDefineBase {
public:
    using Menu::MenuDefineBase::MenuDefineBase;

    virtual uint8_t getType() = 0;
    virtual uint8_t getMediaType() = 0;
    virtual uint8_t getMenuMediaType() = 0;
    virtual bool isFilterObjectEffect() { return false; }
    virtual bool isHiddenFromMenu() { return false; }
    // Creates a new object from the entry at that place (through the edit model).
    virtual void createObject(int layer, int frame, bool asFilterObject) = 0;
    // Adds the entry's effect(s) to an object after the given effect (null: the edit model decides).
    virtual void addToObject(Edit::Object& object, EffectBase* after, bool flag) = 0;
    // Whether the effect is an instance of this entry.
    virtual bool equals(const EffectBase&) { return false; }
};

class EffectDefine : public EffectMenuDefine {
public:
    // Builds the menu part ("Effect.<name>", the prototype's category as group), runs the prototype's
    // createCommonResource once and binds "PresetExclude" (default from system.conf section
    // "PresetExclude"; a value stored in the settings ini wins).
    EffectDefine(std::shared_ptr<EffectBase> prototype, int order);
    ~EffectDefine() override;

    const wchar_t* getName() override;
    // The name translated through the Effect table while translation is on.
    const wchar_t* getLabel() override;
    uint8_t getType() override;
    uint8_t getMediaType() override;
    uint8_t getMenuMediaType() override;
    bool isFilterObjectEffect() override;
    bool isHiddenFromMenu() override;
    void createObject(int layer, int frame, bool asFilterObject) override;
    void addToObject(Edit::Object& object, EffectBase* after, bool flag) override;
    // Identity of the name pointers.
    bool equals(const EffectBase& effect) override;

    // A new instance whose shared resources come from the prototype; items at the class defaults.
    std::shared_ptr<EffectBase> createEffect();
    // "%Default%/<name>.effect", expanded.
    std::wstring getDefaultFilePath();
    // Reads the default parameter file into the prototype once (outputs never read one of their own;
    // an input also takes its default output from section Effect.1). Throws "ini file parameter
    // undefined." for an Effect.1 with keys but no "effect.name".
    void loadDefaultParameter();
    // Writes the default parameter file atomically when effect is an instance of this define; the
    // output is written too when this is an input and output is an output.
    void saveDefaultParameter(const EffectBase& effect, const EffectBase* output);

    System::Config::ParameterList parameters;
    std::wstring presetExclude;
    std::shared_ptr<EffectBase> prototype;
    std::shared_ptr<EffectBase> defaultOutput;
    EffectDefine* outputDefine = nullptr;
    uint8_t defaultsLoaded = 0;
    uint8_t hiddenFromMenu = 0;

private:
    System::Config::String presetExcludeParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
    std::wstring label_;
};

} // namespace Effect
