#pragma once
// Files dropped on the timeline or the preview become objects: an object alias file loads its alias,
// any other file becomes an object of the input effect that accepts it. UI thread only.

#include <string>
#include <vector>

namespace Edit {
class EditService;
}

namespace Component {

// An object alias file (extension "object").
bool isAliasFile(const std::wstring& path);
// Whether the first of the files can go on a layer (an alias or a supported media file).
bool acceptsLayerDrop(const std::vector<std::wstring>& files);
// With the edit setting AdjustSceneByDropFile on, one file dropped on an empty scene sets the scene
// from that file.
void adjustSceneByDrop(Edit::EditService& edit, const std::vector<std::wstring>& files);
// Places each file at frame, one layer further down per file from layer; with separateAudio a new
// object whose audio can be separated is split into video and audio. A file no input effect accepts
// posts "このファイルには対応していません" and ends the drop with false (files before it stay).
bool placeDroppedFiles(Edit::EditService& edit, const std::vector<std::wstring>& files, int layer, int frame,
                       bool separateAudio);

} // namespace Component
