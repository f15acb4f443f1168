#pragma once
// The point functions of the obj table: obj.getpoint, a movement script's view of the number item it
// computes (its point values, section, timing, curve and flags), and obj.setanchor, which shows a
// list of the script's values as draggable anchors in the preview with connecting lines.
//
// Threads: on the thread of the script run, under the global script lock. setanchor adds to the
// anchor list of the frame being rendered for the preview.

#include "script/lua_module.h"

namespace Plugin::ScriptLibrary {

int objGetPoint(lua_State* L);
int objSetAnchor(lua_State* L);

// The largest point count obj.setanchor accepts for its value lists.
inline constexpr int MaxAnchorCount = 4096;

} // namespace Plugin::ScriptLibrary
