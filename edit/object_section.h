#pragma once
// Section operations of an object that keep the values of its number items in step: add and delete a
// boundary, split an object in two, join it to the one before it. None of them records undo or marks
// layer slots; the callers do.
//
// Threads: UI thread, inside an Edit::UpdateSection.

#include "edit/effect_manager.h"

namespace Edit {

class Object;

class ObjectSection {
public:
    // A boundary at or after frame (see Object::insertBoundary) with one value per number item.
    static void addSection(Object& object, int frame, const ItemValueMap* snapshot);
    // Removes the boundary of point k (1 <= k <= n) and the value of point k.
    static void deleteSection(Object& object, int k);
    // The two halves of object at frame made into left and right; false unless start < frame <= end.
    static bool splitAt(const Object& object, int frame, Object& left, Object& right);
    // Extends previous over object with a boundary at the junction; false unless previous ends on
    // the frame before object on the same layer.
    static bool joinPrevious(Object& object, Object& previous);
};

} // namespace Edit
