#pragma once
// The preview's option dialogs: the XY grid (intervals and custom axis lines of the current scene),
// the camera grid (step and range of the current scene) and the level meter's thresholds. Each
// stores its values on OK, also as the defaults for new scenes where the scene keeps them.
//
// Threads: UI thread only.

#include "window/dialog/dialog_template.h"

#include <string>

namespace Dialog {

class GridDialog : public DialogTemplate {
public:
    // Works on the current scene; true on OK.
    bool show();
};

class GridCameraDialog : public DialogTemplate {
public:
    bool show();
};

class LevelMeterDialog : public DialogTemplate {
public:
    // The player's LevelMeterThresholdRed and LevelMeterThresholdYellow.
    bool show();
};

} // namespace Dialog
