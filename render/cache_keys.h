#pragma once
// The keys of the media caches and the names of their sources.
//
// A key is a source name and an index (a frame, a one-second block, or 0). Names: a media file path
// (track 0), ":" + the character '0' + t + path for track t of a multi-track file, "*" + a scene id
// for a scene used as media, "*" + path for a model loaded with the coordinate adjustment, ":" + an
// effect instance id for an effect's GPU temporaries (VRAM cache).

#include <cstddef>
#include <cstdint>
#include <string>

namespace Edit {
class Scene;
}

namespace Cache {

struct MediaCacheKey {
    std::wstring name;
    int32_t index = 0;

    bool operator==(const MediaCacheKey& other) const { return index == other.index && name == other.name; }
};

// h1 XOR h2: 64-bit FNV-1a over the index sign-extended to 8 bytes (least significant first), and
// over the name's UTF-16 code units, low byte first.
struct MediaCacheKeyHash {
    size_t operator()(const MediaCacheKey& key) const;
};

using ImageCacheKey = MediaCacheKey;
using AudioCacheKey = MediaCacheKey;
using ModelCacheKey = MediaCacheKey;
using WaveformCacheKey = MediaCacheKey;

// "*" + the decimal id.
std::wstring makeSceneFileName(int32_t sceneId);
// The scene a "*" name names in the edit service's project, or null: the text after the first
// character read as stoi does (blanks, a sign, then digits; none gives 0); 0 names no scene.
Edit::Scene* getSceneFromFileName(const std::wstring& name);
// ":" + the decimal effect id.
std::wstring makeObjectKeyName(uint64_t effectId);
// Whether a name is a scene source.
inline bool isSceneName(const std::wstring& name) { return !name.empty() && name[0] == L'*'; }

} // namespace Cache
