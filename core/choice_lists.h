#pragma once
// Fixed choice lists of the effects' selection items, and the list of built-in scene changes.
//
// A choice list maps an item value to the label shown for it and is iterated in ascending value
// order. Labels are static texts that live for the whole program, so select items may keep the
// pointers. The lists are built on first use and read-only afterwards; any thread may read them.

#include <functional>
#include <map>
#include <vector>

namespace System::Table {

using ChoiceList = std::map<int, const wchar_t*>;

const ChoiceList& blendModeChoices();      // "合成モード" of the output effects and the gradation filter
const ChoiceList& imageCompositeChoices(); // image composite effect
const ChoiceList& textDecorationChoices(); // text input
const ChoiceList& textAlignmentChoices();  // text input
const ChoiceList& flashModeChoices();      // flash filter
const ChoiceList& glowShapeChoices();      // glow filter
const ChoiceList& luminanceKeyChoices();   // luminance key filter
const ChoiceList& displacementKindChoices();  // displacement map filter
const ChoiceList& noiseCompositionChoices();  // noise filter
const ChoiceList& noiseTypeChoices();         // noise filter
const ChoiceList& colorShiftChoices();        // colour shift filter
const ChoiceList& gradationShapeChoices();    // gradation filter
const ChoiceList& deinterlaceChoices();       // deinterlace filter
const ChoiceList& objectOrientationChoices(); // camera control option: only 0 and 3 are offered

} // namespace System::Table

namespace Effect {

// The scene-change effect nests these names in its own class (Effect::SceneChange::SceneChangeDefine
// and ::SceneChangeParams) through aliases of these namespace-level types; the parameters are defined
// by the effect.
struct SceneChangeParams;

// One built-in transition: the choice label, the function that draws it and the flag bits of the
// items it uses (bit 0 invert, 1 angle, 2 divisions, 3 blur, 4 keep aspect, 5 vertical).
struct SceneChangeDefine {
    const wchar_t* label;
    std::function<void(SceneChangeParams&, SceneChangeDefine&)> draw; // empty until the effect sets it
    int flags;
};

// The thirteen built-in transitions in choice order; the value of an entry is its position, the
// transition masks follow after the last one. The drawing functions are assigned once by the
// scene-change effect when it registers, on the UI thread before any render starts; nothing else
// changes the list.
std::vector<SceneChangeDefine>& sceneChangeList();

} // namespace Effect
