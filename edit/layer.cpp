/*
 * Reads and writes one layer's settings as ini values, writing only values that differ from a
 * fresh record. It also searches a layer's objects, kept sorted by start, by frame, and swaps the
 * layer record for a fresh one.
 */
#include "edit/layer.h"

#include "core/text.h"
#include "edit/file_text.h"
#include "edit/object.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Edit {

bool Layer::isDefault() const {
    // These checks match the conditions under which saveIniSection writes a value, so a default
    // record writes only "layer" and "scene".
    return !hide && !lock && x == 0 && y == 0 && name.empty() && volume == 100.0f && balance == 0.0f;
}

void Layer::loadIniSection(const System::IniFile::SectionRef& section) {
    // Every fallback equals the fresh record's default, so a section without these keys reads as
    // isDefault.
    name = section.findValue("name").toString(L"");
    lock = section.findValue("lock").toInt(0) != 0;
    hide = section.findValue("hide").toInt(0) != 0;
    x = section.findValue("x").toInt(0);
    y = section.findValue("y").toInt(0);
    volume = section.findValue("volume").toFloat(100.0f);
    balance = section.findValue("balance").toFloat(0.0f);
}


void Layer::saveIniSection(System::IniFile::Save& writer, int sceneId, int layerIndex) const {
    writer.writeValue("layer", std::to_string(layerIndex).c_str());
    if (sceneId != 0)
        writer.writeValue("scene", std::to_string(sceneId).c_str());
    if (!name.empty())
        writer.writeValue("name", oneLine(name).c_str());
    if (lock)
        writer.writeValue("lock", "1");
    if (hide)
        writer.writeValue("hide", "1");
    if (x != 0)
        writer.writeValue("x", std::to_string(x).c_str());
    if (y != 0)
        writer.writeValue("y", std::to_string(y).c_str());
    if (volume != 100.0f)
        writer.writeValue("volume", System::formatFixed6(volume).c_str());
    if (balance != 0.0f)
        writer.writeValue("balance", System::formatFixed6(balance).c_str());
}

LayerObjectList::LayerObjectList(int32_t index) : layer(std::make_shared<Layer>()) { layer->index = index; }

LayerObjectList::ObjectList::const_iterator LayerObjectList::lowerBoundEnd(int frame) const {
    // The search is partitioned by end, so it relies on ends rising in the same order as starts.
    return std::lower_bound(objects.begin(), objects.end(), frame,
                            [](const std::shared_ptr<Object>& o, int f) { return o->end < f; });
}

LayerObjectList::ObjectList::const_iterator LayerObjectList::upperBoundStart(int frame) const {
    return std::upper_bound(objects.begin(), objects.end(), frame,
                            [](int f, const std::shared_ptr<Object>& o) { return f < o->start; });
}

// Example: with objects [0,9] and [20,29], frame 25 finds the second object, while frame 15 lands
// on the second, whose start 20 is after 15, and returns the empty pointer.
const std::shared_ptr<Object>& LayerObjectList::findObjectAt(int frame) const {
    auto it = lowerBoundEnd(frame);
    if (it != objects.end() && (*it)->start <= frame && frame <= (*it)->end)
        return *it;
    return emptyObject();
}

const std::shared_ptr<Object>& LayerObjectList::findNearestObject(int a, int b) const {
    // The sum is taken in 64 bits, so a and b near the int32 limits cannot overflow.
    const int64_t middle = (static_cast<int64_t>(a) + b) / 2;
    int64_t best = std::numeric_limits<int32_t>::max();
    const std::shared_ptr<Object>* result = &emptyObject();
    bool found = false;
    // Example: a=0 and b=10 give middle 5, and an object [2,3] scores min(2,3) = 2. The strict "<"
    // keeps the earlier object on a tie, and the loop stops at the first object starting after b.
    for (auto it = lowerBoundEnd(a); it != objects.end() && (*it)->start <= b; ++it) {
        const int64_t d = std::min(std::llabs((*it)->end - middle), std::llabs((*it)->start - middle));
        if (!found || d < best) {
            best = d;
            result = &*it;
            found = true;
        }
    }
    return *result;
}

std::shared_ptr<Layer>& LayerObjectList::resetLayer() {
    const int32_t index = layer->index;
    // Holders of the old record keep its values and see index -1.
    layer->index = -1;
    layer = std::make_shared<Layer>();
    layer->index = index;
    return layer;
}

LayerObjectList& LayerObjectList::emptyLayer() {
    // A function-local static is built once, on first use.
    static LayerObjectList empty(-1);
    return empty;
}

const std::shared_ptr<Object>& LayerObjectList::emptyObject() {
    static const std::shared_ptr<Object> empty;
    return empty;
}

} // namespace Edit
