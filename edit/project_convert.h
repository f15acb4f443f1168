#pragma once
// The import of zno files, the timelines of the older editor generation (ini text in CP932: a header
// section "zandri" and numbered object sections with their effect sections), into a scene: the header,
// the objects with chained ones joined as sections, the older effect names and the older movement
// texts of number items, both mapped through the "OldScript." sections of effect.conf.
//
// Threads: UI thread, inside an Edit::UpdateSection.

#include "core/ini_file.h"

#include <string>

namespace Edit {

class Scene;

class ProjectConvert {
public:
    // Fills scene (new and empty) from the file at path (variables expanded); the scene is named after
    // the file. Throws on what fails the whole import: a file that cannot be read, "zandri section not
    // found", a missing or refused header value (the scene then is as it was). An object that fails is
    // left out (logged); returns false when one did.
    static bool loadSceneFromZno(Scene& scene, const std::wstring& path);
    // The same from a document already read; an empty name gives the default scene name.
    static bool loadSceneFromZno(Scene& scene, System::IniFile& file, const std::wstring& name);

    // The effect name of a zno effect section: "_name", or for the script-backed older names the
    // section's "name", else the name "OldScript.<_name>" gives its "type".
    static std::wstring convertEffectName(const System::IniFile::SectionRef& section);
    // A number item's older value text "v0,v1,mode[@name][,params]" in the current form
    // "v0,v1,movement,flags[|params]"; a text of fewer than three fields is returned as it is. Throws
    // "invalid stoi argument" / "stoi argument out of range" for a mode that is no int.
    static std::string convertTrackMode(const std::string& text);
};

} // namespace Edit
