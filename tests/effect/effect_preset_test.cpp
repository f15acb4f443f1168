/*
 * Checks preset handling in EffectPresetManager: file names under "%Preset%" with escaped effect
 * names and optional folders, listing and folder lists, name checks, target lists, saving, and
 * loading presets onto objects. Objects are plain effect chains cast to Edit::Object. FakeSession
 * records each edit call the manager makes, and the Presets fixture routes every session open
 * through one counter, so a test can check that a load ran as one transaction, or that a refused
 * load left the log empty. The error, question and confirm answer fields come from HostFixture.
 */
#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_preset.h"
#include "effect/effect_service.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tests' object: an effect chain and nothing else. The framework only hands Edit::Object
// references on to the edit model's hooks, so the fakes travel under that type and are cast back.
struct FakeObject {
    // makeObject fills the chain as input at index 0, output at index 1, then the filters, so the
    // first filter is always chain[2].
    std::vector<std::shared_ptr<Effect::EffectBase>> chain;
};
// Only references made here may go through fake, since fake reads the same bytes back as a
// FakeObject.
Edit::Object& asObject(FakeObject& object) {
    return reinterpret_cast<Edit::Object&>(object);
}
FakeObject& fake(Edit::Object& object) {
    return reinterpret_cast<FakeObject&>(object);
}
const FakeObject& fake(const Edit::Object& object) {
    return reinterpret_cast<const FakeObject&>(object);
}

using namespace Effect;
using namespace EffectTest;

using TestText::u8;

// The expected path is built the same way the manager expands "%Preset%", then converted to UTF-8
// for std::filesystem.
std::filesystem::path presetFile(const std::wstring& name) {
    return System::toUtf8(System::FileName::expanded(L"%Preset%/" + name));
}

// The edit model's side, recording what it is asked to do.
class FakeSession : public PresetEditSession {
public:
    // The chain vector is returned by value, so adding or removing effects only reaches the object
    // through the hooks below, while edits to the effects themselves are shared.
    std::vector<std::shared_ptr<EffectBase>> getEffectChain(Edit::Object& object) override { return fake(object).chain; }
    // The arguments are ignored, and the tests choose the extra objects a load should touch by
    // filling selected.
    std::vector<Edit::Object*> getSameEffectObjects(Edit::Object&, EffectBase&) override { return selected; }
    void pushObjectEffect(Edit::Object&) override { log.push_back(L"pushObject"); }
    void pushEffectUpdate(EffectBase& effect) override { log.push_back(std::wstring(L"pushUpdate ") + effect.name); }
    // The last effect is logged and then popped, so the chain must not be empty. The log shows
    // which filter went first.
    void removeLastEffect(Edit::Object& object) override {
        log.push_back(std::wstring(L"remove ") + fake(object).chain.back()->name);
        fake(object).chain.pop_back();
    }
    // The new effect is appended at the end of the chain, so a load that adds filters relies on
    // removals having cut the chain first.
    std::shared_ptr<EffectBase> setEffectByDefine(Edit::Object& object, EffectDefine& define) override {
        auto effect = define.createEffect();
        fake(object).chain.push_back(effect);
        log.push_back(std::wstring(L"add ") + effect->name);
        return effect;
    }
    void setSectionCount(Edit::Object&, EffectBase& effect) override {
        log.push_back(std::wstring(L"sections ") + effect.name);
    }
    void fixOutputEffect(Edit::Object&) override { log.push_back(L"fixOutput"); }

    std::vector<Edit::Object*> selected;
    std::vector<std::wstring> log;
};

class Presets : public HostFixture {
protected:
    // getEffectChain serves reads made outside a session. The session opener runs apply at once on
    // the single session and counts each opening.
    void SetUp() override {
        HostFixture::SetUp();
        hostHooks().getEffectChain = [](const Edit::Object& object) { return fake(object).chain; };
        presetSessionOpener() = [this](Edit::Object&, const std::function<void(PresetEditSession&)>& apply) {
            ++transactions;
            apply(session);
        };
        // TestPicture, TestBlur and TestShift are registered here, and makeObject adds the
        // built-in video output, so these four names are what objects and presets can hold.
        registry = std::make_unique<EffectService>();
        registry->registerEffect<TestPicture>();
        registry->registerEffect<TestBlur>();
        registry->registerEffect<TestShift>();
    }
    // The registry goes first, and the hooks are cleared so no later test reaches this fixture's
    // session through the captured this.
    void TearDown() override {
        registry.reset();
        presetSessionOpener() = nullptr;
        presetDialog() = nullptr;
        HostFixture::TearDown();
    }
    // An object: picture input, video output, then the given filters.
    FakeObject makeObject(std::initializer_list<const wchar_t*> filters) {
        FakeObject object;
        object.chain.push_back(registry->createEffect(TestPicture::Name));
        object.chain.push_back(registry->createEffect(BuiltinName::VideoOutput));
        for (const wchar_t* name : filters)
            object.chain.push_back(registry->createEffect(name));
        return object;
    }

    std::unique_ptr<EffectService> registry;
    FakeSession session;
    int transactions = 0;
};

// An effect of any name, as script effects are named by their files and headers.
struct NamedEffect : EffectBase {
    // create keeps the name, so a copy made through a define has the same preset file name.
    explicit NamedEffect(const wchar_t* name) : EffectBase(name, KindFilter, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<NamedEffect>(name); }
};

TEST_F(Presets, EffectNamesWithDotsOrWildcardsKeepTheirPresetsApart) {
    // "." and wildcards are escaped as %2E and %2A. Because "x%2Ey" and "x.y" must get different
    // paths, "%" itself is escaped too.
    NamedEffect dotted(L"影.v2"), plain(L"影"), star(L"a*"), ab(L"ab"), percent(L"x%2Ey"), xy(L"x.y");
    // The effect's part of the file name holds no "." and no wildcard.
    EXPECT_EQ(EffectPresetManager::getPresetFilePath(dotted, L"p", L""),
              System::toWide(presetFile(L"影%2Ev2.p.preset").string()));
    EXPECT_EQ(EffectPresetManager::getPresetFilePath(star, L"p", L"f"),
              System::toWide(presetFile(L"a%2A.f.p.preset").string()));
    EXPECT_NE(EffectPresetManager::getPresetFilePath(percent, L"p", L""),
              EffectPresetManager::getPresetFilePath(xy, L"p", L""));
    // Folder "v2" of the effect "影" and the effect "影.v2" without a folder.
    struct Files {
        // The destructor removes the written files even when an expectation fails first.
        std::vector<std::string> paths;
        ~Files() {
            for (const auto& path : paths)
                std::filesystem::remove(path);
        }
    } files;
    for (const NamedEffect* effect : {&plain, &dotted, &star, &ab}) {
        // Only plain gets the folder "v2", so without escaping, plain's file and dotted's file
        // would both be named 影.v2.p.preset.
        std::wstring path = EffectPresetManager::getPresetFilePath(*effect, L"p", effect == &plain ? L"v2" : L"");
        files.paths.push_back(System::toUtf8(path));
        ::Test::writeFile(files.paths.back(), "[Preset]\ntarget=self\n");
    }
    auto listed = [](const EffectBase& effect) {
        std::vector<std::wstring> seen;
        for (const auto& entry : EffectPresetManager::getPresetList(effect))
            seen.push_back(entry.folder + L"/" + entry.name);
        return seen;
    };
    EXPECT_EQ(listed(plain), std::vector<std::wstring>{L"v2/p"});
    EXPECT_EQ(EffectPresetManager::getFolderList(plain), std::vector<std::wstring>{L"v2"});
    // dotted lists its file with an empty folder, and plain's folder file does not show up under
    // dotted.
    EXPECT_EQ(listed(dotted), std::vector<std::wstring>{L"/p"});
    EXPECT_TRUE(EffectPresetManager::getFolderList(dotted).empty());
    // star's escaped name does not match ab's file as a pattern would.
    EXPECT_EQ(listed(star), std::vector<std::wstring>{L"/p"});
    EXPECT_EQ(listed(ab), std::vector<std::wstring>{L"/p"});
    EXPECT_TRUE(listed(xy).empty());
}

TEST_F(Presets, FileNamesListsAndFolders) {
    TestBlur blur;
    EXPECT_EQ(EffectPresetManager::getPresetFilePath(blur, L"test", L""),
              System::toWide(presetFile(L"テストぼかし.test.preset").string()));
    EXPECT_EQ(EffectPresetManager::getPresetFilePath(blur, L"test", L"soft"),
              System::toWide(presetFile(L"テストぼかし.soft.test.preset").string()));
    // A file counts when it is <effect>.<name>.preset or <effect>.<folder>.<name>.preset. The .txt
    // file, the other effect's file and the four-part a.b.c file are left out.
    for (const wchar_t* name : {L"テストぼかし.b.preset", L"テストぼかし.soft.z.preset", L"テストぼかし.a.preset",
                                L"テストぼかし.soft.a.preset", L"テストぼかし.hard.x.preset", L"テストぼかし.a.b.c.preset",
                                L"テストずらし.other.preset", L"テストぼかし.note.txt"})
        ::Test::writeFile(presetFile(name), "[Preset]\ntarget=self\n");
    auto list = EffectPresetManager::getPresetList(blur);
    std::vector<std::wstring> seen;
    for (const auto& entry : list)
        seen.push_back(entry.folder + L"/" + entry.name);
    // Sorted by file name; a.b.c fits neither pattern.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"/a", L"/b", L"hard/x", L"soft/a", L"soft/z"}));
    EXPECT_EQ(list[0].path, System::toWide(presetFile(L"テストぼかし.a.preset").string()));
    // The folder list holds each folder once, in sorted order.
    EXPECT_EQ(EffectPresetManager::getFolderList(blur), (std::vector<std::wstring>{L"hard", L"soft"}));

    FakeObject object;
    auto effect = std::make_shared<TestBlur>();
    // Menu items follow the list order, so index 2 is hard/x, and there is one sub menu per
    // folder.
    auto menu = EffectPresetManager::buildPresetMenu(asObject(object), effect, false);
    EXPECT_EQ(menu.subMenus, (std::vector<std::wstring>{L"hard", L"soft"}));
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[2].folder, L"hard");
    EXPECT_EQ(menu.items[2].caption, L"x");
    EXPECT_TRUE(menu.separator);
    EXPECT_EQ(menu.createItem.caption, L"現在の設定でプリセットを作成");
}

TEST_F(Presets, NamesThatWouldLeaveTheFolderOrBreakTheListsAreRefused) {
    struct Case {
        const wchar_t* name;
        bool valid;
    };
    // Refused names include an empty name, anything with a dot, path separators, a drive colon,
    // control characters, wildcards and DEL. A dot would also confuse the split of a file name
    // into folder and name.
    for (const Case& c : {Case{L"ふんわり", true}, Case{L"soft 2", true}, Case{L"", false}, Case{L"..", false},
                          Case{L"a.b", false}, Case{L"../x", false}, Case{L"a/b", false}, Case{L"a\\b", false},
                          Case{L"c:x", false}, Case{L"a\nb", false}, Case{L"a\tb", false}, Case{L"*", false},
                          Case{L"a?", false}, Case{L"\x7f", false}})
        EXPECT_EQ(EffectPresetManager::isValidPresetName(c.name), c.valid) << System::toUtf8(c.name);

    // The dialog loop refuses such a name and asks again; nothing is written outside "%Preset%".
    FakeObject object = makeObject({TestBlur::Name});
    std::vector<std::wstring> names{L"../escape", L"ok"};
    size_t calls = 0;
    // Each call hands out the next name. A third call would return false, so a count of two shows
    // the loop stopped right after saving "ok".
    presetDialog() = [&](const std::wstring&, std::wstring& name, std::wstring& folder, bool&,
                         EffectPresetTargetList&, const std::vector<std::wstring>&) {
        if (calls == names.size())
            return false;
        name = names[calls++];
        folder = L"";
        return true;
    };
    EffectPresetManager::createPreset(asObject(object), *object.chain[2], false);
    EXPECT_EQ(calls, 2u);
    // The refused "../escape" gives one error and the dialog opens again.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(presetFile(L"テストぼかし.ok.preset")));
    std::filesystem::path preset(System::toUtf8(System::FileName::expanded(L"%Preset%")));
    EXPECT_FALSE(std::filesystem::exists(preset.parent_path() / "escape.preset"));
    // The preset folder must hold only the saved file.
    size_t files = std::distance(std::filesystem::directory_iterator(preset), std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1u);
}

TEST_F(Presets, SelfPresetOfAnInputHoldsItsOutputAndOnlyIncludedItems) {
    FakeObject object = makeObject({TestBlur::Name, TestShift::Name});
    auto& picture = static_cast<TestPicture&>(*object.chain[0]);
    picture.size.value = 77;
    // The registered exclusion "テキスト" leaves the picture's first item out of the target.
    registry->findEffect(TestPicture::Name).presetExclude = L"テキスト";
    auto targets = EffectPresetManager::createTargetList(asObject(object), picture);
    // An input's target list holds the input and the output, both marked self, then the two
    // filters.
    ASSERT_EQ(targets.targets.size(), 4u);
    EXPECT_TRUE(targets.targets[0].self);
    EXPECT_TRUE(targets.targets[1].self);
    EXPECT_FALSE(targets.targets[2].self);
    EXPECT_FALSE(targets.getTarget(TestPicture::Name).items[0].included);
    EXPECT_TRUE(targets.getTarget(TestPicture::Name).items[1].included);
    // Items of internal kinds (group labels) are never part of a preset.
    EXPECT_EQ(targets.getTarget(TestBlur::Name).items.size(), 4u);
    // Asking for an effect that is not in the list throws.
    EXPECT_THROW(targets.getTarget(L"無い"), std::exception);

    auto path = EffectPresetManager::getPresetFilePath(picture, L"p", L"");
    // A self save (false) of an input writes only its self targets, so the picture and the output
    // are written, without the excluded テキスト and without the filters.
    EffectPresetManager::saveEffectPresetFile(path, asObject(object), picture, false, targets);
    EXPECT_EQ(::Test::readFile(presetFile(L"テスト画像.p.preset")),
              u8(u8"[Preset]\r\ntarget=self\r\n[Effect.0]\r\neffect.name=テスト画像\r\nサイズ=77\r\n"
                 u8"[Effect.1]\r\neffect.name=標準描画\r\nX=0.00\r\nY=0.00\r\nZ=0.00\r\n中心X=0.00\r\n中心Y=0.00\r\n"
                 u8"中心Z=0.00\r\nX軸回転=0.00\r\nY軸回転=0.00\r\nZ軸回転=0.00\r\n拡大率=100.000\r\n縦横比=0.000\r\n"
                 u8"透明度=0.00\r\n合成モード=通常\r\n"));

    // Unchecked items become "PresetExclude".
    targets.getTarget(TestBlur::Name).items[1].included = false;
    // Unchecked items are written back to each registered effect's presetExclude, and the picture
    // keeps its own.
    EffectPresetManager::saveExcludeList(targets);
    EXPECT_EQ(registry->findEffect(TestBlur::Name).presetExclude, L"サイズ固定");
    EXPECT_EQ(registry->findEffect(TestPicture::Name).presetExclude, L"テキスト");

    TestBlur stranger;
    // An effect that is not in the object's chain cannot be saved and throws.
    EXPECT_THROW(EffectPresetManager::saveEffectPresetFile(path, asObject(object), stranger, false, targets), std::exception);
}

TEST_F(Presets, AllPresetReplacesTheFollowingFiltersAndSelfLeavesThem) {
    FakeObject source = makeObject({TestBlur::Name, TestShift::Name});
    static_cast<TestBlur&>(*source.chain[2]).amount.setValue(50, 0);
    static_cast<TestShift&>(*source.chain[3]).distance.value = 3;
    auto targets = EffectPresetManager::createTargetList(asObject(source), *source.chain[0]);
    auto path = EffectPresetManager::getPresetFilePath(*source.chain[0], L"all", L"");
    // The all save (true) from the input also writes the two filters with their changed values.
    EffectPresetManager::saveEffectPresetFile(path, asObject(source), *source.chain[0], true, targets);

    // Three filters before: exactly the preset's two remain.
    FakeObject target = makeObject({TestShift::Name, TestShift::Name, TestBlur::Name});
    FakeObject selected = makeObject({});
    session.selected = {&asObject(selected)};
    // The focus object and the selected object are both changed inside one session, so
    // transactions stays at 1.
    EffectPresetManager::loadMultiEffectPresetFile(path, asObject(target), *target.chain[0]);
    EXPECT_EQ(transactions, 1);
    EXPECT_TRUE(errors.empty());
    for (FakeObject* object : {&target, &selected}) {
        ASSERT_EQ(object->chain.size(), 4u);
        EXPECT_EQ(object->chain[2]->name, TestBlur::Name);
        EXPECT_EQ(static_cast<TestBlur&>(*object->chain[2]).amount.toString(), "50");
        EXPECT_EQ(static_cast<TestShift&>(*object->chain[3]).distance.value, 3);
    }
    EXPECT_EQ(session.log[0], L"pushObject");
    // Filters are removed from the end, so the blur, the last filter, goes first.
    EXPECT_EQ(session.log[1], L"remove テストぼかし");

    // A self preset of the blur changes it alone and completes the chain.
    auto blurTargets = EffectPresetManager::createTargetList(asObject(source), *source.chain[2]);
    auto blurPath = EffectPresetManager::getPresetFilePath(*source.chain[2], L"self", L"");
    EffectPresetManager::saveEffectPresetFile(blurPath, asObject(source), *source.chain[2], false, blurTargets);
    FakeObject other = makeObject({TestBlur::Name, TestShift::Name});
    session.selected.clear();
    session.log.clear();
    // A self preset of a filter changes only that filter, and the shift after it keeps its default
    // of 10.
    EffectPresetManager::loadMultiEffectPresetFile(blurPath, asObject(other), *other.chain[2]);
    EXPECT_EQ(static_cast<TestBlur&>(*other.chain[2]).amount.toString(), "50");
    EXPECT_EQ(static_cast<TestShift&>(*other.chain[3]).distance.value, 10);
    // The session is asked to record the object, the effect update, the section count and the
    // output fix, in that order.
    EXPECT_EQ(session.log, (std::vector<std::wstring>{L"pushObject", L"pushUpdate テストぼかし",
                                                       L"sections テストぼかし", L"fixOutput"}));
}

TEST_F(Presets, LoadFailuresShowTheLoadError) {
    FakeObject object = makeObject({TestBlur::Name, TestShift::Name});
    ::Test::writeFile(presetFile(L"テストずらし.bad.preset"), "[Preset]\ntarget=some\n");
    EffectPresetManager::loadMultiEffectPresetFile(System::toWide(presetFile(L"テストずらし.bad.preset").string()),
                                                   asObject(object), *object.chain[3]);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"プリセットの読み込みに失敗しました");
    // The first section names another effect: "different top effect".
    ::Test::writeFile(presetFile(L"テストずらし.other.preset"),
                      u8(u8"[Preset]\ntarget=self\n[Effect.0]\neffect.name=テストぼかし\n範囲=9\n"));
    // The first section must name the effect the preset is loaded onto. Here it names the blur
    // while the shift is the focus, so the load is refused and the blur keeps 5.
    EffectPresetManager::loadMultiEffectPresetFile(System::toWide(presetFile(L"テストずらし.other.preset").string()),
                                                   asObject(object), *object.chain[3]);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(static_cast<TestBlur&>(*object.chain[2]).amount.toString(), "5");

    // An "all" preset naming an unknown effect further down is refused before any filter goes.
    ::Test::writeFile(presetFile(L"テスト画像.broken.preset"),
                      u8(u8"[Preset]\ntarget=all\n[Effect.0]\neffect.name=テスト画像\nサイズ=1\n"
                         u8"[Effect.1]\neffect.name=標準描画\n[Effect.2]\neffect.name=無い効果\n"));
    session.log.clear();
    // The unknown effect sits in the third section, yet nothing is logged and nothing is removed,
    // so every section is checked before any change.
    EffectPresetManager::loadMultiEffectPresetFile(System::toWide(presetFile(L"テスト画像.broken.preset").string()),
                                                   asObject(object), *object.chain[0]);
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_TRUE(session.log.empty());
    EXPECT_EQ(object.chain.size(), 4u);
    // The picture keeps 34 instead of taking the preset's 1, so not even the first section is
    // applied.
    EXPECT_EQ(static_cast<TestPicture&>(*object.chain[0]).size.value, 34);

    // An effect of another kind than its place takes is refused: a filter written in the output's
    // place (it would be added at the end on every apply), an output after the object's own range.
    struct Case {
        const wchar_t* file;
        const char8_t* text;
    };
    const Case misplaced[] = {
        {L"テスト画像.filter_as_output.preset",
         u8"[Preset]\ntarget=self\n[Effect.0]\neffect.name=テスト画像\nサイズ=1\n"
         u8"[Effect.1]\neffect.name=テストぼかし\n範囲=9\n"},
        {L"テスト画像.output_as_filter.preset",
         u8"[Preset]\ntarget=all\n[Effect.0]\neffect.name=テスト画像\nサイズ=1\n"
         u8"[Effect.1]\neffect.name=標準描画\n[Effect.2]\neffect.name=標準描画\n"},
    };
    for (const Case& bad : misplaced) {
        SCOPED_TRACE(System::toUtf8(bad.file));
        // Each refusal must add exactly one error to those already counted.
        const size_t reported = errors.size();
        ::Test::writeFile(presetFile(bad.file), u8(bad.text));
        session.log.clear();
        EffectPresetManager::loadMultiEffectPresetFile(System::toWide(presetFile(bad.file).string()),
                                                       asObject(object), *object.chain[0]);
        EXPECT_EQ(errors.size(), reported + 1);
        EXPECT_TRUE(session.log.empty());
        EXPECT_EQ(object.chain.size(), 4u);
        EXPECT_EQ(static_cast<TestPicture&>(*object.chain[0]).size.value, 34);
    }
}

TEST_F(Presets, ASelectedObjectThatDoesNotFitLeavesEveryObjectAsItWas) {
    FakeObject source = makeObject({TestBlur::Name, TestShift::Name});
    static_cast<TestBlur&>(*source.chain[2]).amount.setValue(50, 0);
    auto targets = EffectPresetManager::createTargetList(asObject(source), *source.chain[0]);
    auto path = EffectPresetManager::getPresetFilePath(*source.chain[0], L"all", L"");
    EffectPresetManager::saveEffectPresetFile(path, asObject(source), *source.chain[0], true, targets);

    // The selected object holds another effect at the top: the preset does not fit it, and the
    // focus object, which it fits, keeps its filters too.
    FakeObject target = makeObject({TestShift::Name, TestShift::Name, TestBlur::Name});
    FakeObject selected = makeObject({});
    // Replacing the picture with a blur gives the selected object a top effect that differs from
    // the preset's first section.
    selected.chain[0] = registry->createEffect(TestBlur::Name);
    session.selected = {&asObject(selected)};
    EffectPresetManager::loadMultiEffectPresetFile(path, asObject(target), *target.chain[0]);
    // One object that does not fit stops the whole load: nothing is logged, the target keeps all
    // five effects, and the selected object keeps its two.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"プリセットの読み込みに失敗しました");
    EXPECT_TRUE(session.log.empty());
    ASSERT_EQ(target.chain.size(), 5u);
    EXPECT_EQ(target.chain[2]->name, TestShift::Name);
    EXPECT_EQ(selected.chain.size(), 2u);
}

TEST_F(Presets, OverwriteIsAskedAndDeclineShowsTheDialogAgain) {
    FakeObject object = makeObject({TestBlur::Name});
    ::Test::writeFile(presetFile(L"テストぼかし.same.preset"), "old");
    int calls = 0;
    std::wstring seenName;
    presetDialog() = [&](const std::wstring& title, std::wstring& name, std::wstring&, bool&,
                         EffectPresetTargetList& targets, const std::vector<std::wstring>&) {
        EXPECT_EQ(title, L"プリセットを作成 - テストぼかし");
        ++calls;
        if (calls == 1) {
            name = L"same";
            return true;
        }
        seenName = name; // the dialog comes back with the values just entered
        targets.targets[0].items[0].included = false;
        return false; // cancel still stores the exclusions
    };
    // The overwrite is declined, so the file keeps "old" and the dialog opens again.
    confirmAnswer = false;
    EffectPresetManager::createPreset(asObject(object), *object.chain[2], false);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seenName, L"same");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"同名のプリセットが存在しています\n変更しますか？");
    EXPECT_EQ(::Test::readFile(presetFile(L"テストぼかし.same.preset")), "old");
    // The second call unchecks 範囲 and cancels, and the exclusion is still stored in the registry.
    EXPECT_EQ(registry->findEffect(TestBlur::Name).presetExclude, L"範囲");
}

} // namespace
