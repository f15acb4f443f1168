#pragma once
// The tables a generic plug-in edits the project through: EDIT_SECTION (the scene values and 26
// functions, valid while an edit callback runs), PROJECT_FILE (the plug-in's key/value data kept in
// the project) and the EDIT_INFO record.
//
// The functions take no context, so the running callback's state is program-wide: the open update
// section, the objects and effects already recorded for undo in it, the owner of the project data
// and the buffers returned texts live in. Every function works inside that section with
// section-level calls (never an Edit::EditCommand, which opens a section of its own), catches every
// error and answers null, false, 0 or nothing; outside a callback each does nothing.
//
// OBJECT_HANDLE: the object's id, looked up among the objects on the section scene's layers before
// any use, so a handle kept past its object's life is invalid, never a dangling pointer. Layers,
// frames and lengths passed in must stay within the project file limits (layers 0 .. 9999, frames
// 0 .. 0x3FFFFFFF) or the call fails.
//
// Returned texts: get_object_alias and get_object_item_value share one buffer (valid until the next
// call of either), get_object_name and get_project_file_path have one each (valid until the next call
// of the same function), get_param_string points into the project data (valid until it changes).
//
// Threads: UI thread inside the edit callback; PROJECT_FILE also inside project handlers.

#include "plugin/sdk/common_plugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Edit {
class Object;
class Scene;
class UpdateSection;
} // namespace Edit

namespace Plugin::CommonEditSection {

struct State {
    Edit::UpdateSection* section = nullptr;
    std::unordered_set<const void*> touched; // objects and effects recorded in this section
    std::unordered_set<uint64_t> created;    // ids of the objects this section created
    std::wstring callerModuleName = L"unknown";
    std::string projectDataOwner;
    std::string resultText;
    std::u16string nameText;
    std::u16string pathText;
    // The objects on the section scene's layers by id; rebuilt after a change.
    std::unordered_map<uint64_t, std::shared_ptr<Edit::Object>> live;
    bool liveValid = false;
};
State& state();

// The tables handed to plug-ins (filled once).
EDIT_SECTION& editSection();
PROJECT_FILE& projectFile();
EDIT_INFO& editInfo();

// Prepares the state for section (its undo step opened) and fills info from its scene.
void beginEditSection(Edit::UpdateSection& section, EDIT_INFO& info);
// Forgets the section; the functions do nothing until the next begins.
void endEditSection();
// The 18 values of scene (the view values as the scene keeps them).
void fillInfo(const Edit::Scene& scene, EDIT_INFO& info);

// The live object a handle names in the open section, or empty.
std::shared_ptr<Edit::Object> findLiveObject(OBJECT_HANDLE handle);
OBJECT_HANDLE handleOf(const Edit::Object* object);

// The UTF-8 name of the plug-in owning an edit handle the host made; empty for any other pointer
// (plugin/common_plugin_service.cpp).
std::string handleOwnerName(const EDIT_HANDLE* handle);

// The EDIT_SECTION functions that do not change objects (plugin/common_edit_view.cpp).
void fillViewFunctions(EDIT_SECTION& table);
// The PROJECT_FILE functions (plugin/common_project_file.cpp).
void fillProjectFunctions(PROJECT_FILE& table);

} // namespace Plugin::CommonEditSection
