// How a value written in the setting window reaches the edit model: one undo step, the same item of
// the selected objects that carry the same effect at the same place (and no other), the list rule,
// and the copy buffer pasted by media class.

#include "tests/ui/setting/setting_fixture.h"

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_select.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

namespace {

using namespace TimelineTest;
using namespace SettingTest;

template <class T>
T* firstItemOf(Effect::EffectBase& effect, size_t* index = nullptr) {
    for (size_t i = 0; i < effect.items.size(); ++i)
        if (auto* item = dynamic_cast<T*>(effect.items[i])) {
            if (index)
                *index = i;
            return item;
        }
    return nullptr;
}

// A row of the panel showing effect for item, as an editor makes it.
std::shared_ptr<Component::EffectItemControl<Effect::EffectItem>> rowFor(const std::shared_ptr<Effect::EffectBase>& effect,
                                                                         Effect::EffectItem& item) {
    auto& w = window();
    const int index = w.panelIndexOf(effect.get());
    if (index < 0)
        return nullptr;
    auto& panel = *w.panels[static_cast<size_t>(index)];
    auto* owner = panel.pairedEffect == effect ? &panel.pairedEffect : &panel.effect;
    Component::EffectItemEditContext context{panel, panel.children, owner, &w, nullptr};
    return std::make_shared<Component::EffectItemControl<Effect::EffectItem>>(context, item);
}

TEST(SettingWriteBack, AChangeReachesTheSameItemOfSelectedObjectsWithTheSameEffectOnly) {
    runInProgram([] {
        auto f = figureWith(0, 0, 99, {L"ぼかし"});
        auto same = figureWith(1, 0, 99, {L"ぼかし"});
        auto otherDefine = figureWith(2, 0, 99, {L"グロー", L"ぼかし"});
        auto otherType = figureWith(3, 0, 99, {L"ぼかし"});
        auto otherLabel = figureWith(4, 0, 99, {L"ぼかし"});
        auto fewItems = figureWith(5, 0, 99, {L"ぼかし"});
        auto unselected = figureWith(6, 0, 99, {L"ぼかし"});
        size_t index = 0;
        auto* check = firstItemOf<Effect::EffectItemCheck>(*f->effects[2], &index);
        ASSERT_NE(check, nullptr) << "the blur filter has a check";
        auto checkOf = [index](const std::shared_ptr<Edit::Object>& object) {
            return static_cast<Effect::EffectItemCheck*>(object->effects[2]->items[index]);
        };
        auto textAt = [index](const std::shared_ptr<Edit::Object>& object, size_t effect) {
            return object->effects[effect]->items.at(index)->toString();
        };
        // The peers' item differs in one way each.
        checkOf(otherType)->type = 102;
        checkOf(otherLabel)->label += L"2";
        auto& fewList = fewItems->effects[2]->items;
        std::vector<Effect::EffectItem*> cut(fewList.begin() + static_cast<std::ptrdiff_t>(index), fewList.end());
        fewList.resize(index);
        focus(f);
        for (const auto& object : {same, otherDefine, otherType, otherLabel, fewItems})
            edit().selectObject(object, false);
        const uint8_t before = check->value;
        const uint8_t after = before ? 0 : 1;
        const std::string afterText = after ? "1" : "0";
        struct Row {
            const char* name;
            std::shared_ptr<Edit::Object> object;
            size_t effect;
            bool written;
            std::string text = {};
        } rows[] = {{"focus", f, 2, true},
                    {"same effect", same, 2, true},
                    {"other define", otherDefine, 2, false},
                    {"other define, the same define later", otherDefine, 3, false},
                    {"other type", otherType, 2, false},
                    {"other label", otherLabel, 2, false},
                    {"not selected", unselected, 2, false}};
        for (Row& r : rows)
            r.text = textAt(r.object, r.effect);
        auto row = rowFor(f->effects[2], *check);
        ASSERT_NE(row, nullptr);
        const size_t steps = undoSteps();
        {
            Edit::UpdateSection section(edit());
            row->setCheckValue(section, after);
            // A second change in the same section is the same step.
            row->setCheckValue(section, after);
        }
        EXPECT_EQ(undoSteps(), steps + 1);
        for (const Row& r : rows)
            EXPECT_EQ(textAt(r.object, r.effect), r.written ? afterText : r.text) << r.name;
        // Undo restores the focus object and its peer together. It builds the panels anew, so the row
        // (listed in its panel's controls) goes first and is made again on the panel now shown.
        row.reset();
        undo().undo();
        pump();
        EXPECT_EQ(check->value, before);
        EXPECT_EQ(checkOf(same)->value, before);

        // The focus object among the selection is written once.
        row = rowFor(f->effects[2], *check);
        ASSERT_NE(row, nullptr);
        edit().selectObject(f, false);
        int writes = 0;
        {
            Edit::UpdateSection section(edit());
            row->writeItems<Effect::EffectItemCheck>(section, [&](Effect::EffectItemCheck& target) {
                if (&target == check)
                    ++writes;
            });
        }
        EXPECT_EQ(writes, 1);
        fewList.insert(fewList.end(), cut.begin(), cut.end());
        EXPECT_EQ(checkOf(fewItems)->value, before) << "too few items";
    });
}

TEST(SettingWriteBack, AKeyMissingFromAPeersListGivesThePeerItsSmallestKey) {
    runInProgram([] {
        auto f = figureWith(0, 0, 99, {});
        auto peer = figureWith(1, 0, 99, {});
        size_t index = 0;
        auto* select = firstItemOf<Effect::EffectItemSelect>(*f->effects[1], &index);
        ASSERT_NE(select, nullptr) << "the output has a choice";
        ASSERT_GE(select->list->entries.size(), 3u);
        auto* peerSelect = static_cast<Effect::EffectItemSelect*>(peer->effects[1]->items[index]);
        const int wanted = std::next(select->list->entries.begin(), 2)->first;
        // The peer's list lacks the key chosen here.
        Effect::SelectSharedList narrow;
        narrow.add(wanted + 100, L"a");
        narrow.add(wanted + 200, L"b");
        const auto* savedList = peerSelect->list;
        peerSelect->list = &narrow;
        focus(f);
        edit().selectObject(peer, false);
        auto row = rowFor(f->effects[1], *select);
        ASSERT_NE(row, nullptr);
        {
            Edit::UpdateSection section(edit());
            row->setSelectValue(section, wanted);
        }
        EXPECT_EQ(select->selected, wanted);
        EXPECT_EQ(peerSelect->selected, wanted + 100);
        // A key the own list lacks gives its smallest key too.
        {
            Edit::UpdateSection section(edit());
            row->setSelectValue(section, -12345);
        }
        EXPECT_EQ(select->selected, select->list->entries.begin()->first);
        peerSelect->list = savedList;
    });
}

TEST(SettingCopyBuffer, APasteTakesOnlyTheFiltersThatFitTheObjectsMedia) {
    runInProgram([] {
        auto video = figureWith(0, 0, 99, {L"ぼかし"});
        auto sound = Edit::EditCommand::createObject(edit(), L"音声ファイル", 1, 0);
        auto camera = Edit::EditCommand::createObject(edit(), L"カメラ制御", 2, 0);
        ASSERT_TRUE(sound && camera);
        Edit::EditCommand::setEffect(edit(), sound, L"音量調整", nullptr, false);
        Edit::EditCommand::setEffect(edit(), camera, L"並行光源(カメラ制御)", nullptr, false);
        pump();
        // The user copies one filter of each media; the buffers are put together.
        std::vector<std::shared_ptr<Effect::EffectBase>> buffer;
        for (const auto& object : {video, sound, camera}) {
            focus(object);
            auto& w = window();
            ASSERT_GE(w.panels.size(), 2u);
            w.panels.back()->copyEffect();
            ASSERT_EQ(w.copyBuffer.size(), 1u);
            buffer.push_back(w.copyBuffer.front());
        }
        struct Row {
            const char* name;
            std::shared_ptr<Edit::Object> object;
            const wchar_t* pasted;
        } rows[] = {{"video", video, L"ぼかし"}, {"audio", sound, L"音量調整"}, {"camera", camera, L"並行光源(カメラ制御)"}};
        for (const Row& r : rows) {
            focus(r.object);
            window().copyBuffer = buffer;
            const size_t before = r.object->effects.size();
            const size_t steps = undoSteps();
            Component::EffectSettingPanel::pasteEffect(nullptr);
            pump();
            ASSERT_EQ(r.object->effects.size(), before + 1) << r.name;
            EXPECT_EQ(std::wstring(r.object->effects.back()->name), r.pasted) << r.name;
            EXPECT_EQ(undoSteps(), steps + 1) << r.name;
            // The buffer stays for another paste.
            EXPECT_EQ(window().copyBuffer.size(), 3u);
        }
    });
}

} // namespace
