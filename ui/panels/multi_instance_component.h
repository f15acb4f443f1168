#pragma once
// Windows of one class made several times, each with its index (0 … n − 1): the list of the live
// instances in index order, made and released as a whole, and the re-creation of one instance in
// its place (what switching between docked and floating needs). T is constructed from its index
// and is a window client (setVisible).
//
// UI thread only. The slot of an instance being re-created is empty from the destruction of the old
// one until the new one is constructed, so a throwing constructor leaves an empty slot, never a
// destroyed object.

#include "core/exception.h"

#include <memory>
#include <vector>

namespace Component {

template <class T>
class MultiInstanceComponent {
public:
    explicit MultiInstanceComponent(int index) : instanceIndex(index) {}
    virtual ~MultiInstanceComponent() = default;
    MultiInstanceComponent(const MultiInstanceComponent&) = delete;
    MultiInstanceComponent& operator=(const MultiInstanceComponent&) = delete;

    // The live instances by index; a slot is empty while its instance is re-created.
    static const std::vector<std::unique_ptr<T>>& instances() { return list(); }
    // The instance of index, null when there is none.
    static T* instance(int index) {
        auto& all = list();
        return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)].get() : nullptr;
    }
    // Makes the instances 0 … count − 1 in index order (after releasing any).
    static void createInstances(int count) {
        releaseInstances();
        for (int i = 0; i < count; ++i)
            list().push_back(std::make_unique<T>(i));
    }
    // Destroys the instances in list order, 0 first.
    static void releaseInstances() {
        auto& all = list();
        for (auto& slot : all)
            slot.reset();
        all.clear();
    }
    // Destroys instance index and builds a new one in its place, shown. Throws when there is none.
    static void recreateInstance(int index) {
        auto& all = list();
        if (index < 0 || static_cast<size_t>(index) >= all.size() || !all[static_cast<size_t>(index)])
            throw System::makeException("Component::MultiInstanceComponent::recreateInstance",
                                        "instance not created.");
        auto& slot = all[static_cast<size_t>(index)];
        slot.reset();
        slot = std::make_unique<T>(index);
        slot->setVisible(true);
    }

    const int instanceIndex;

private:
    static std::vector<std::unique_ptr<T>>& list() {
        static std::vector<std::unique_ptr<T>> all;
        return all;
    }
};

} // namespace Component
