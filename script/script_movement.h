#pragma once
// A movement from a movement script file (tra2, or the older tra): its header lines declare the
// settings a built-in movement has (two-point mode, accelerate and decelerate entries, default
// parameters, time control), its body computes the value of a number item through the script
// engine. A failing script gives 0 for that evaluation and one WARN line.
//
// Ownership: made by the registry at start-up and kept until the registry goes; a rescan replaces
// only its code. Threads: registered on the UI thread; getValue runs on render threads, each
// evaluation under the global script lock.

#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/script_information.h"
#include "script/script_effect.h"

#include <string>

namespace Effect {

class ScriptMovement : public MovementBase,
                       public Plugin::ScriptInstance,
                       public ScriptFileParser,
                       public ScriptInformation {
public:
    explicit ScriptMovement(const std::wstring& name);

    // Stores the script (the movement's name points at the stored name) and its folder.
    void setScript(const RegistryHooks::ScriptEntry& entry, const std::wstring& folder);
    void setScriptCode(const std::string& code);
    // Reads the header directives; the engine is the "--script" one, else defaultEngine (null:
    // "luaJIT"). An unreadable number stops the header with "script params load faild [%s]\n%s".
    void makeScriptParams(std::wstring* labelTarget, const char* defaultEngine);

    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;

    Kind scriptKind() const override { return Kind::Movement; }
    const std::wstring& scriptInformation() const override { return resource.information; }
    const std::wstring& scriptFolder() const override { return resource.folder; }

    // Name, information, folder, code and engine of the script.
    ScriptResource resource;
};

} // namespace Effect
