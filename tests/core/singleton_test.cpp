/*
 * Exercises System::Singleton's counted single instance with a component that counts how many
 * objects are alive and how many were made, and that can be told to throw once from its
 * constructor. The first holder builds the instance from its arguments, and later holders only add
 * to the count. The instance is destroyed when the last holder goes. recreateInstance swaps in a
 * new visible instance under the same count, and a constructor that throws, in either path, leaves
 * the instance null.
 */
#include "core/singleton.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Component {

// A stand-in for a single-instance window that records its life.
struct LogComponent {
    // alive drops in the destructor while made never does, so together they show whether a
    // recreate destroyed the old object as well as building a new one.
    static inline int alive = 0;
    static inline int made = 0;
    static inline bool failNext = false;
    explicit LogComponent(int tag = 0) : tag(tag) {
        // failNext clears itself before throwing, so only one construction fails. The counters are
        // raised only after this check, so a failed construction is never counted.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("window creation failed");
        }
        ++alive;
        ++made;
    }
    ~LogComponent() { --alive; }
    void setVisible(bool on) { visible = on; }
    int tag;
    bool visible = false;
};

} // namespace Component

namespace {

using Holder = System::Singleton<Component::LogComponent>;

TEST(Singleton, OneInstanceUntilTheLastHolderGoes) {
    ASSERT_EQ(Holder::instance(), nullptr);
    {
        Holder first(5);
        Component::LogComponent* instance = Holder::instance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->tag, 5);
        {
            // The argument 9 is never used, because the instance already exists and its tag stays
            // 5.
            Holder second(9); // only counts
            EXPECT_EQ(Holder::instance(), instance);
            EXPECT_EQ(Holder::count(), 2);
        }
        EXPECT_EQ(Holder::instance(), instance);
        EXPECT_EQ(Component::LogComponent::alive, 1);
    }
    EXPECT_EQ(Holder::instance(), nullptr);
    EXPECT_EQ(Holder::count(), 0);
    EXPECT_EQ(Component::LogComponent::alive, 0);
}

TEST(Singleton, FailedConstructionLeavesNothing) {
    Component::LogComponent::failNext = true;
    EXPECT_THROW(Holder holder, std::runtime_error);
    EXPECT_EQ(Holder::instance(), nullptr);
    // A count of zero shows that the holder whose construction threw kept no reference.
    EXPECT_EQ(Holder::count(), 0);
}

TEST(Singleton, RecreateReplacesAndShows) {
    Holder holder(1);
    int madeBefore = Component::LogComponent::made;
    // Trace: made rises by one and alive stays at 1, so the old object was destroyed and a new one
    // built, while the holder count stays at 1.
    Holder::recreateInstance(2);
    ASSERT_NE(Holder::instance(), nullptr);
    EXPECT_EQ(Holder::instance()->tag, 2);
    EXPECT_TRUE(Holder::instance()->visible);
    EXPECT_EQ(Component::LogComponent::made, madeBefore + 1);
    EXPECT_EQ(Component::LogComponent::alive, 1);
    EXPECT_EQ(Holder::count(), 1);
}

TEST(Singleton, RecreateWhoseConstructorThrowsLeavesNull) {
    {
        Holder holder;
        Component::LogComponent::failNext = true;
        EXPECT_THROW(Holder::recreateInstance(), std::runtime_error);
        EXPECT_EQ(Holder::instance(), nullptr); // never the destroyed window
        EXPECT_EQ(Component::LogComponent::alive, 0);
        // The holder still counts as 1 even though the instance is null, and its release later
        // deletes nothing.
        EXPECT_EQ(Holder::count(), 1);
    } // the holder's release finds nothing to delete
    EXPECT_EQ(Component::LogComponent::alive, 0);
}

TEST(Singleton, RecreateWithoutInstanceNamesTheClass) {
    try {
        // No holder exists here, so recreateInstance throws a System::Exception whose place names
        // the instantiated class.
        Holder::recreateInstance();
        ADD_FAILURE() << "no exception";
    } catch (const System::Exception& e) {
        EXPECT_STREQ(e.what(), "singleton instance not created.\n\n[Place]\n"
                               "System::Singleton<class Component::LogComponent>::recreateInstance()");
    }
}

} // namespace
