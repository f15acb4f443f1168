#pragma once
// A registry of test effects and the edit services, with helpers to place objects and read layers back.

#include "edit/edit_hooks.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "tests/edit/chain_support.h"
#include "tests/edit/edit_fixture.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace EditTest {

using Span = std::pair<int, int>;
using Spans = std::vector<Span>;

class CommandFixture : public ChainFixture, public Test::EditServices {
protected:
    // An image object placed without an undo step.
    std::shared_ptr<Edit::Object> place(int layer, int start, int end) {
        return placeWith(ImageInputName, layer, start, end);
    }
    // The same with the named effect.
    std::shared_ptr<Edit::Object> placeWith(const wchar_t* name, int layer, int start = 0, int end = 9) {
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        auto object = section.scene().createEmptyObject(registry.get(), layer, start, end);
        Edit::EffectManager::setEffectByName(*object, name);
        return object;
    }
    Spans spans(int layer) {
        Spans result;
        for (const auto& object : scene().getLayer(layer).objects)
            result.emplace_back(object->start, object->end);
        return result;
    }
    Spans buffered() {
        Spans result;
        for (const auto& object : edit().copyBuffer.objects)
            result.emplace_back(object->start, object->end);
        return result;
    }
    void select(std::initializer_list<std::shared_ptr<Edit::Object>> objects) {
        for (const auto& object : objects)
            scene().addToSelection(object);
    }
    void setRange(int start, int end) {
        scene().rangeStart = start;
        scene().rangeEnd = end;
    }
};

} // namespace EditTest
