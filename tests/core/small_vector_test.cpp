/*
 * Checks System::SmallVector<int32_t, 4>, a list with room for four values stored inline, against
 * std::vector as the reference. A table of edits applies the same operation to both types,
 * starting from lists below, at and above the inline room, and then compares contents and
 * capacity. Copies, moves and self-assignment are checked for both an inline and a heap list,
 * along with equality against lists of a different size or content and against std::vector.
 */
#include "core/small_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Values = System::SmallVector<int32_t, 4>;

// Every edit, made on the list and on a std::vector alike, from short lists that stay inline through
// the step that crosses the inline room to lists on the heap.
TEST(SmallVector, EditsMatchStdVectorAcrossTheInlineRoom) {
    // edit and same hold the identical operation written once for each type. Captureless lambdas
    // convert to these plain function pointers.
    struct Case {
        const char* name;
        std::vector<int32_t> start;
        void (*edit)(Values&);
        void (*same)(std::vector<int32_t>&);
    };
    // Four-element starts make the next value cross from inline to heap storage. "push own last
    // while growing" passes a reference into the very storage being replaced. Six-element starts
    // are already on the heap, and "resize down" and "assign one after many" shrink a heap list
    // below the inline room.
    const Case cases[] = {
        {"push to five", {1, 2, 3, 4}, [](Values& v) { v.push_back(5); }, [](std::vector<int32_t>& v) { v.push_back(5); }},
        {"push own last while growing", {1, 2, 3, 9},
         [](Values& v) { v.push_back(v.back()); }, [](std::vector<int32_t>& v) { v.push_back(v.back()); }},
        {"insert at front past the room", {1, 2, 3, 4},
         [](Values& v) { v.insert(v.begin(), 7); }, [](std::vector<int32_t>& v) { v.insert(v.begin(), 7); }},
        {"insert in the middle inline", {1, 2},
         [](Values& v) { v.insert(v.begin() + 1, 7); }, [](std::vector<int32_t>& v) { v.insert(v.begin() + 1, 7); }},
        {"insert at the end on the heap", {1, 2, 3, 4, 5, 6},
         [](Values& v) { v.insert(v.end(), 7); }, [](std::vector<int32_t>& v) { v.insert(v.end(), 7); }},
        {"erase before the last", {1, 2, 3, 4, 5, 6},
         [](Values& v) { v.erase(v.end() - 2); }, [](std::vector<int32_t>& v) { v.erase(v.end() - 2); }},
        {"erase the first inline", {4, 5, 6},
         [](Values& v) { v.erase(v.begin()); }, [](std::vector<int32_t>& v) { v.erase(v.begin()); }},
        {"resize up with a value", {1},
         [](Values& v) { v.resize(6, -3); }, [](std::vector<int32_t>& v) { v.resize(6, -3); }},
        {"resize down", {1, 2, 3, 4, 5, 6},
         [](Values& v) { v.resize(2, 9); }, [](std::vector<int32_t>& v) { v.resize(2, 9); }},
        {"assign many", {1},
         [](Values& v) { v.assign(7, 8); }, [](std::vector<int32_t>& v) { v.assign(7, 8); }},
        {"assign one after many", {1, 2, 3, 4, 5, 6},
         [](Values& v) { v.assign(1, 8); }, [](std::vector<int32_t>& v) { v.assign(1, 8); }},
        {"clear then push", {1, 2, 3, 4, 5, 6}, [](Values& v) { v.clear(); v.push_back(4); },
         [](std::vector<int32_t>& v) { v.clear(); v.push_back(4); }},
        {"from a list", {},
         [](Values& v) { v = {5, 6, 7, 8, 9}; }, [](std::vector<int32_t>& v) { v = {5, 6, 7, 8, 9}; }},
    };
    for (const Case& c : cases) {
        // The list is built from the same std::vector that seeds the reference, so both start
        // equal.
        Values list(c.start);
        std::vector<int32_t> expected = c.start;
        c.edit(list);
        c.same(expected);
        EXPECT_EQ(list, expected) << c.name;
        // The conversion to std::vector is compared as well as direct equality, so both read paths
        // must agree with the reference.
        EXPECT_EQ(std::vector<int32_t>(list), expected) << c.name;
        // capacity at least size must hold after every edit, whether the storage is inline or on
        // the heap.
        EXPECT_GE(list.capacity(), list.size()) << c.name;
    }
}

// Copies and moves of inline and heap lists are independent of their source, and a moved-from list
// is empty and usable.
TEST(SmallVector, CopiesAndMovesStandAlone) {
    // Two elements stay inline and six live on the heap, so each copy and move path is taken for
    // both kinds of storage.
    const std::vector<int32_t> starts[] = {{1, 2}, {1, 2, 3, 4, 5, 6}};
    for (const auto& start : starts) {
        Values source(start);
        Values copy(source);
        Values assigned;
        assigned = source;
        // Writing to the source after copying shows that copy and assigned have their own storage.
        source[0] = 100;
        EXPECT_EQ(copy, start);
        EXPECT_EQ(assigned, start);

        Values moved(std::move(copy));
        EXPECT_EQ(moved, start);
        // The moved-from list must be empty and still accept a push_back.
        EXPECT_TRUE(copy.empty());
        copy.push_back(3);
        EXPECT_EQ(copy, std::vector<int32_t>{3});

        // The target starts with seven elements on the heap, so the move assignment has to replace
        // existing heap contents.
        Values target{9, 9, 9, 9, 9, 9, 9};
        target = std::move(moved);
        EXPECT_EQ(target, start);
        const Values& alias = target;
        target = alias; // assignment from itself keeps the values
        EXPECT_EQ(target, start);
    }
    // These cover unequal length, unequal element at the same length, and != against a std::vector
    // one element shorter.
    EXPECT_FALSE(Values({1, 2}) == Values({1, 2, 3}));
    EXPECT_FALSE(Values({1, 2}) == Values({1, 3}));
    EXPECT_TRUE(Values({1, 2, 3, 4, 5}) != std::vector<int32_t>({1, 2, 3, 4}));
}

} // namespace
