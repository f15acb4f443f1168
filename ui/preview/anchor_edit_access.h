#pragma once
// What the effects' anchor events ask of the edit model and the render settings
// (Effect::anchorEditAccess), installed by the preview window while it lives: the object's section
// frames, the cursor, the view toggles, the free camera and the nudge steps of section "Edit". The
// setting window's section selection is the setting window's to install.
//
// Threads: installed and removed on the UI thread; the hooks run there, inside anchor events.

namespace Component {

void installAnchorEditAccess();
void removeAnchorEditAccess();

} // namespace Component
