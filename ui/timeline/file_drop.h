#pragma once
// Files dropped on the timeline or the preview become objects: an object alias file loads its alias,
// any other file becomes an object of the input effect that accepts it. UI thread only.

#include <string>
#include <vector>

namespace Edit {
class EditService;
}

namespace Component {

// The error of a dropped file no input effect accepts; also the hint while such a file is dragged.
inline constexpr wchar_t UnsupportedFileText[] = L"このファイルには対応していません";

// An object alias file (extension "object").
bool isAliasFile(const std::wstring& path);
// Whether the first of the files can go on a layer (an alias or a supported media file).
bool acceptsLayerDrop(const std::vector<std::wstring>& files);
// Files whose first one cannot go on a layer: the drag shows why at the cursor and is taken, so that
// its drop can tell the user (refuseLayerDrop posts UnsupportedFileText and gives false).
void hintRefusedLayerDrop();
bool refuseLayerDrop();
// With the edit setting AdjustSceneByDropFile on, one file dropped on an empty scene sets the scene
// from that file.
void adjustSceneByDrop(Edit::EditService& edit, const std::vector<std::wstring>& files);
// Places each file at frame, one layer further down per file from layer; with separateAudio a new
// object whose audio can be separated is split into video and audio. A file no input effect accepts
// posts UnsupportedFileText and ends the drop with false (files before it stay).
bool placeDroppedFiles(Edit::EditService& edit, const std::vector<std::wstring>& files, int layer, int frame,
                       bool separateAudio);

} // namespace Component
