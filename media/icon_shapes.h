#pragma once
// The built-in vector icons of the controls, in unit coordinates (0..1 both ways), drawn scaled by
// RenderTarget::drawIcon. Static tables; any thread may read them.

#include "media/render_target.h"

namespace Media::IconShapes {

extern const IconShape up; // scroll bar arrows
extern const IconShape down;
extern const IconShape left;
extern const IconShape right;
extern const IconShape decrement; // slider step buttons
extern const IconShape increment;
extern const IconShape menu;  // title header menu sign
extern const IconShape cross; // close and clear boxes
extern const IconShape play;  // player bar
extern const IconShape pause;
extern const IconShape stop;
extern const IconShape previousFrame;
extern const IconShape nextFrame;
extern const IconShape previousSection;
extern const IconShape nextSection;
extern const IconShape rangeStart;
extern const IconShape rangeEnd;
extern const IconShape unfolded; // effect panel fold button
extern const IconShape folded;
extern const IconShape preset;    // object setting window: apply a preset
extern const IconShape addFilter; // object setting window: add a filter effect

} // namespace Media::IconShapes
