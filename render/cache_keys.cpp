/*
 * Hashes the media cache keys and builds and resolves the source names that mark scene and effect
 * entries. The hash XORs two separate FNV-1a passes, one over the index bytes and one over the
 * name as UTF-16 code units. The same text therefore hashes alike whatever the width of wchar_t.
 */
#include "render/cache_keys.h"

#include "core/hash.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_service.h"
#include "edit/project.h"
#include "edit/scene.h"

#include <optional>

namespace Cache {

size_t MediaCacheKeyHash::operator()(const MediaCacheKey& key) const {
    uint8_t index[8];
    // Sign-extended first, so index -1 becomes eight 0xFF bytes.
    const auto value = static_cast<uint64_t>(static_cast<int64_t>(key.index));
    for (int i = 0; i < 8; ++i)
        index[i] = static_cast<uint8_t>(value >> (8 * i));
    const uint64_t h1 = System::fnv1a64(index, sizeof(index));
    uint64_t h2 = System::Fnv1aOffsetBasis;
    auto unit = [&h2](uint32_t u) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
        h2 = System::fnv1a64(bytes, 2, h2);
    };
    for (wchar_t c : key.name) {
        const auto cp = static_cast<uint32_t>(c);
        // Code points above 0xFFFF, which occur only with a 32-bit wchar_t, are split into a
        // surrogate pair; U+1F600 gives 0xD83D, then 0xDE00.
        if (cp > 0xFFFF) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return static_cast<size_t>(h1 ^ h2);
}

std::wstring makeSceneFileName(int32_t sceneId) { return L"*" + std::to_wstring(sceneId); }

std::wstring makeObjectKeyName(uint64_t effectId) { return L":" + std::to_wstring(effectId); }

Edit::Scene* getSceneFromFileName(const std::wstring& name) {
    // An empty name gives no id; otherwise the first character is dropped without being checked.
    const std::optional<int> id = name.empty() ? std::nullopt : System::parseInt(name.substr(1));
    if (!id || *id == 0)
        return nullptr;
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit)
        return nullptr;
    return edit->project.getScene(*id).get();
}

} // namespace Cache
