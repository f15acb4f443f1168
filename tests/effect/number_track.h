#pragma once
// A number item on an object of the test's shape, evaluated at frames as a render would.

#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace Test {

struct NumberTrack {
    std::vector<Effect::EffectItem*> items;
    Effect::EffectItemNumber item;
    std::vector<int32_t> offsets;
    Render::ValueContext context;

    explicit NumberTrack(double step = 1, double min = -10000, double max = 10000, const wchar_t* label = L"X")
        : item(items, label, 0, min, max, step) {}

    // The object's frames start .. end with boundaries at the given offsets from start.
    void setObject(int32_t start, int32_t end, std::vector<int32_t> boundaries = {}) {
        offsets = std::move(boundaries);
        context.object = {start, end, offsets};
    }
    int points() const { return static_cast<int>(offsets.size()) + 2; }
    // Chooses the movement as the editor does and stores the unit values.
    void setMovement(const wchar_t* name, std::initializer_list<double> values, uint32_t flags = 0) {
        item.changeMovement(Effect::findBuiltInMovement(name), points());
        // The whole-object bit follows the movement; the test chooses the others.
        item.flags = (item.flags & Effect::EffectItemNumber::FlagIgnoreMidPoints) | flags;
        item.resizeValues(points());
        item.values.resize(values.size(), 0);
        int i = 0;
        for (double v : values)
            item.setValue(v, i++);
    }
    double at(double time) {
        context.time = time;
        context.frame = static_cast<int32_t>(time);
        context.updateSectionPosition();
        return item.getValue(context);
    }
};

} // namespace Test
