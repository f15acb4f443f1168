#pragma once
// What the script engine adds to the effect registry's registration: the script file parser and the
// registration of one script file of each kind (custom objects, animation effects, camera effects,
// scene changes and movements). Installed by the script service while it lives.
//
// Threads: UI thread.

namespace Plugin::ScriptRegistration {

// Sets the registry hooks loadScriptFile and registerScriptFile.
void install();
// Clears them.
void remove();

} // namespace Plugin::ScriptRegistration
