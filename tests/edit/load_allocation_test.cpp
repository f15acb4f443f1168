// What loading a project allocates besides what it keeps: every block a load frees again before it
// returns is churn that a project of many objects pays once per key, item or effect.

#include "core/ini_file.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "tests/edit/chain_support.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace EditTest;
using TestText::wide;

constexpr double MadeEach = 10;
constexpr double FreedEach = 0.25;

struct Counts {
    long allocations;
    long frees;
    long blocks; // effects' blocks from their slabs, live after the load
};

class LoadAllocations : public ChainFixture {
protected:
    // One load before any is counted: the thread's label and key caches and the lists a load reuses
    // are then as full as a run of earlier tests would leave them, and the counts below do not depend
    // on what ran before (a cold first load would pay those once and hide as much per object).
    void SetUp() override {
        ChainFixture::SetUp();
        Edit::Project warm;
        load(save(20), warm);
    }

    // A project of count objects on two layers: an input with its standard output and a filter, two
    // section points, the input's number moving (so values, movement name and flags are read).
    std::string save(int count) {
        Edit::Project project;
        auto scene = project.getOrCreateScene(0);
        for (int i = 0; i < count; ++i) {
            const int start = (i / 2) * 100;
            auto object = scene->createEmptyObject(registry.get(), i % 2, start, start + 89);
            Edit::EffectManager::setEffectByName(*object, ImageInputName);
            Edit::EffectManager::setEffectByName(*object, VideoFilterName);
            Edit::ObjectSection::addSection(*object, start + 30, nullptr);
            Edit::ObjectSection::addSection(*object, start + 60, nullptr);
            static_cast<EffectItemNumber&>(*object->effects[0]->items[0]).setValue(2.5 + i, 1);
        }
        scene->updateLayers();
        const auto path = dir / ("objects" + std::to_string(count) + ".kvp2");
        project.saveProjectFile(wide(path));
        return path.string();
    }

    // What loadProjectIni allocates and frees for the document of path, parsed beforehand.
    static Counts load(const std::string& path, Edit::Project& project) {
        System::IniFile ini;
        ini.loadFile(wide(path).c_str());
        const size_t blocks = Effect::EffectBlocks::stats().liveBlocks;
        ::Test::AllocationCounter counter;
        EXPECT_TRUE(project.loadProjectIni(ini));
        return {counter.allocations(), counter.frees(),
                static_cast<long>(Effect::EffectBlocks::stats().liveBlocks) - static_cast<long>(blocks)};
    }

    struct PerObject {
        double made;
        double freed;
        double blocks;
    };
    // Allocations and frees per object of a load of many objects beyond those of a load of few.
    PerObject perObject(int few, int many) {
        Edit::Project small;
        Edit::Project large;
        const Counts a = load(save(few), small);
        const Counts b = load(save(many), large);
        return {static_cast<double>(b.allocations - a.allocations) / (many - few),
                static_cast<double>(b.frees - a.frees) / (many - few),
                static_cast<double>(b.blocks - a.blocks) / (many - few)};
    }

    ::Test::TempDir dir;
};

TEST_F(LoadAllocations, ObjectsLoadWithoutPassingAllocations) {
    constexpr int Few = 20;
    constexpr int Many = 220;
    Edit::Project small;
    Edit::Project large;
    const Counts few = load(save(Few), small);
    const Counts many = load(save(Many), large);
    const auto scene = large.getScene(0);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->getLayer(0).objects.size() + scene->getLayer(1).objects.size(), static_cast<size_t>(Many));
    EXPECT_EQ(scene->getLayer(1).objects.back()->effects.size(), 3u);

    // Per object beyond the first Few. What may pass: the span the overlap check keeps until the
    // load ends, the frame list cut into pieces, the two moving numbers' values grown from their
    // default one to the points, and the output's item list grown past its first room (six in
    // all). A name, key or text made per effect or item, or a list grown one element at a time,
    // costs more than two per object on top.
    const double made = static_cast<double>(many.allocations - few.allocations) / (Many - Few);
    const double freed = static_cast<double>(many.frees - few.frees) / (Many - Few);
    EXPECT_LE(freed, 8.0) << "blocks freed within the load, per object; " << made << " made";
    EXPECT_GT(made, 5.0) << "the objects' own allocations are counted";
}

// Per object, what the model keeps and what the load makes on the way: the object, its chain, each
// effect with its item list made at once and the texts that do not fit a string's own room (the
// items' labels are shared with the effect's earlier instances); number values of up to four points
// live in their items, the frame list is cut into a list used again, the overlap check keeps a
// layer's spans in a list grown a few times, and nothing made for one object is freed before the next.
// The standard output's block comes from the effects' slabs, not operator new (the stand-in input and
// filter here are made by std::make_shared).
TEST_F(LoadAllocations, ObjectsLoadWithAFewAllocationsEachAndNothingPassing) {
    const PerObject each = perObject(20, 220);
    // Without the slabs (address sanitizer builds) the output's block is an operator new of its own.
    const double made = MadeEach + (Effect::EffectBlocks::fromSlabs() ? 0 : 1);
    EXPECT_LE(each.made, made) << "allocations per object; " << each.freed << " freed";
    EXPECT_LE(each.freed, FreedEach) << "blocks freed within the load, per object; " << each.made << " made";
    if (Effect::EffectBlocks::fromSlabs()) {
        EXPECT_EQ(each.blocks, 1.0) << "the standard output's block from the effects' slabs, per object";
    }
}

} // namespace
