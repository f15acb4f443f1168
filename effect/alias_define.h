#pragma once
// An object alias ("%Alias%/<name>.object", creates a new object) or an effect alias
// ("%Alias%/<name>.effect", adds its effects to an object), offered in the effect menus. The media
// and kind of the alias's first effect are read from the file when first asked; a file that cannot
// be read answers 0 and is read again at the next question. UI thread.

#include "effect/effect_define.h"

#include <string>

namespace Effect {

class AliasDefine : public EffectMenuDefine {
public:
    // The menu part: kind "Effect", name "<extension>.<name>", the order, an empty group, visible.
    AliasDefine(std::wstring name, std::wstring extension, uint8_t type, int order);

    const wchar_t* getName() override;
    uint8_t getType() override;
    uint8_t getMediaType() override;
    uint8_t getMenuMediaType() override;
    bool isFilterObjectEffect() override;
    void createObject(int layer, int frame, bool asFilterObject) override;
    void addToObject(Edit::Object& object, EffectBase* after, bool flag) override;

    // "%Alias%/<name>.<extension>", expanded.
    std::wstring getFilePath() const;
    // Reads the first effect's media, menu media and filter-object flag; errors are dropped.
    void loadFlags();

    std::wstring name;
    std::wstring extension;
    uint8_t type;
    uint8_t mediaType = 0;
    uint8_t menuMediaType = 0;
    uint8_t filterObject = 0;
};

} // namespace Effect
