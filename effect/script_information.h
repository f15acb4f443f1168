#pragma once
// What the script information dialog reads of a script effect or script movement. The script
// engine's classes (script inputs, filters, camera scripts, scene-change scripts and movements)
// implement it beside their own bases; the registry finds them by a checked cast.

#include <string>

namespace Effect {

class ScriptInformation {
public:
    enum class Kind { Input, Filter, Camera, SceneChange, Movement };

    virtual ~ScriptInformation() = default;
    virtual Kind scriptKind() const = 0;
    // The text of the "--information" header line; empty when there is none.
    virtual const std::wstring& scriptInformation() const = 0;
    // The folder of the script's file.
    virtual const std::wstring& scriptFolder() const = 0;
};

} // namespace Effect
