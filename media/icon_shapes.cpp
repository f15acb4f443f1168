/*
 * Static vector icons in unit coordinates: each IconShape combines up to three parts (a six-value
 * triangle, a list of rects and a list of lines), and a null pointer leaves that part out, so some
 * shapes mix parts, for example a triangle with a bar or a triangle with a chevron. The shapes
 * point at tables in an unnamed namespace with static storage, so the pointers stay valid for the
 * whole program.
 */
#include "media/icon_shapes.h"

namespace Media::IconShapes {

namespace {
using Rects = std::vector<IconShape::Rect>;
using Lines = std::vector<IconShape::Line>;

// Each triangle is six values, read in pairs. The left/right and up/down arrays hold the same
// pairs mirrored across 0.5 (0.75 ↔ 0.25, 0.2 ↔ 0.8), in a different order.
const float upTriangle[6] = {0.5f, 0.2f, 0.85f, 0.75f, 0.15f, 0.75f};
const float downTriangle[6] = {0.15f, 0.25f, 0.85f, 0.25f, 0.5f, 0.8f};
const float leftTriangle[6] = {0.75f, 0.15f, 0.75f, 0.85f, 0.2f, 0.5f};
const float rightTriangle[6] = {0.25f, 0.15f, 0.8f, 0.5f, 0.25f, 0.85f};
const float playTriangle[6] = {0.3f, 0.2f, 0.8f, 0.5f, 0.3f, 0.8f};
const float backTriangle[6] = {0.75f, 0.2f, 0.75f, 0.8f, 0.35f, 0.5f};
const float forwardTriangle[6] = {0.25f, 0.2f, 0.65f, 0.5f, 0.25f, 0.8f};
const float sectionBackTriangle[6] = {0.85f, 0.2f, 0.85f, 0.8f, 0.5f, 0.5f};
const float sectionForwardTriangle[6] = {0.15f, 0.2f, 0.5f, 0.5f, 0.15f, 0.8f};

// These vectors are built during dynamic initialization, so they hold their items only once this
// file's static initializers have run; the IconShapes only store their addresses, which are fixed
// before that.
const Rects minusBar = {{0.2f, 0.45f, 0.8f, 0.55f}};
const Rects plusBars = {{0.2f, 0.45f, 0.8f, 0.55f}, {0.45f, 0.2f, 0.55f, 0.8f}};
const Rects pauseBars = {{0.25f, 0.2f, 0.42f, 0.8f}, {0.58f, 0.2f, 0.75f, 0.8f}};
const Rects stopSquare = {{0.25f, 0.25f, 0.75f, 0.75f}};
const Rects leftBar = {{0.25f, 0.2f, 0.33f, 0.8f}};
const Rects rightBar = {{0.67f, 0.2f, 0.75f, 0.8f}};
// The three bars of each bracket mirror the other bracket's across 0.5: 0.3..0.4 becomes 0.6..0.7,
// and 0.3..0.65 becomes 0.35..0.7.
const Rects openBracket = {
    {0.3f, 0.15f, 0.4f, 0.85f}, {0.3f, 0.15f, 0.65f, 0.25f}, {0.3f, 0.75f, 0.65f, 0.85f}};
const Rects closeBracket = {
    {0.6f, 0.15f, 0.7f, 0.85f}, {0.35f, 0.15f, 0.7f, 0.25f}, {0.35f, 0.75f, 0.7f, 0.85f}};

const float unfoldedTriangle[6] = {0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.75f};
const float foldedTriangle[6] = {0.3f, 0.2f, 0.3f, 0.8f, 0.75f, 0.5f};
// Three slider bars with their knobs.
const Rects presetBars = {{0.15f, 0.25f, 0.85f, 0.3f}, {0.15f, 0.475f, 0.85f, 0.525f},
                          {0.15f, 0.7f, 0.85f, 0.75f},  {0.55f, 0.17f, 0.67f, 0.38f},
                          {0.27f, 0.39f, 0.39f, 0.61f}, {0.62f, 0.62f, 0.74f, 0.83f}};
// A layer bar with a plus beside it.
const Rects addFilterBars = {{0.1f, 0.2f, 0.55f, 0.35f}, {0.1f, 0.45f, 0.55f, 0.6f},
                             {0.6f, 0.67f, 0.9f, 0.75f}, {0.71f, 0.56f, 0.79f, 0.86f}};

// Each line has five values. The fifth is shared by every line of a shape: 0.08 for the menu and
// the chevrons, 0.1 for the cross.
const Lines menuLines = {
    {0.2f, 0.3f, 0.8f, 0.3f, 0.08f}, {0.2f, 0.5f, 0.8f, 0.5f, 0.08f}, {0.2f, 0.7f, 0.8f, 0.7f, 0.08f}};
const Lines crossLines = {{0.25f, 0.25f, 0.75f, 0.75f, 0.1f}, {0.75f, 0.25f, 0.25f, 0.75f, 0.1f}};
const Lines backChevron = {{0.45f, 0.2f, 0.15f, 0.5f, 0.08f}, {0.15f, 0.5f, 0.45f, 0.8f, 0.08f}};
const Lines forwardChevron = {{0.55f, 0.2f, 0.85f, 0.5f, 0.08f}, {0.85f, 0.5f, 0.55f, 0.8f, 0.08f}};
} // namespace

const IconShape up{upTriangle, nullptr, nullptr};
const IconShape down{downTriangle, nullptr, nullptr};
const IconShape left{leftTriangle, nullptr, nullptr};
const IconShape right{rightTriangle, nullptr, nullptr};
const IconShape decrement{nullptr, &minusBar, nullptr};
const IconShape increment{nullptr, &plusBars, nullptr};
const IconShape menu{nullptr, nullptr, &menuLines};
const IconShape cross{nullptr, nullptr, &crossLines};
const IconShape play{playTriangle, nullptr, nullptr};
const IconShape pause{nullptr, &pauseBars, nullptr};
const IconShape stop{nullptr, &stopSquare, nullptr};
// The frame-step and section-step shapes draw a triangle plus a second part, and their back and
// forward tables mirror each other across 0.5.
const IconShape previousFrame{backTriangle, &leftBar, nullptr};
const IconShape nextFrame{forwardTriangle, &rightBar, nullptr};
const IconShape previousSection{sectionBackTriangle, nullptr, &backChevron};
const IconShape nextSection{sectionForwardTriangle, nullptr, &forwardChevron};
const IconShape rangeStart{nullptr, &openBracket, nullptr};
const IconShape rangeEnd{nullptr, &closeBracket, nullptr};
const IconShape unfolded{unfoldedTriangle, nullptr, nullptr};
const IconShape folded{foldedTriangle, nullptr, nullptr};
const IconShape preset{nullptr, &presetBars, nullptr};
const IconShape addFilter{nullptr, &addFilterBars, nullptr};

} // namespace Media::IconShapes
