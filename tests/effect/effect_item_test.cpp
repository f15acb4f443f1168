#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "core/text.h"
#include "tests/core/log_capture.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace Effect;

struct SmallEffect : EffectBase {
    SmallEffect() : EffectBase(L"小さい効果", KindFilter, MediaVideo) {}
    EffectItemInteger count{items, L"数", 3, 0, 10};
    EffectItemCheck check{items, L"反転", false};
    EffectItemText text{items, L"テキスト"};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<SmallEffect>(); }
};

using TestText::u8;

TEST(EffectBase, IdsAreTakenFromOneCounterAndItemsListInDeclarationOrder) {
    int64_t before = EffectBase::lastId(); // 0 when this test runs alone in its process
    SmallEffect first;
    EXPECT_EQ(first.id, before + 1);
    auto second = first.create();
    EXPECT_GT(second->id, first.id);
    ASSERT_EQ(first.items.size(), 3u);
    EXPECT_EQ(first.items[0], &first.count);
    EXPECT_EQ(first.items[1], &first.check);
    EXPECT_EQ(first.items[2], &first.text);
    EXPECT_EQ(first.menuMedia, first.media);
    EXPECT_EQ(first.disabled | first.folded | first.locked | first.filterObject, 0);
}

TEST(EffectBase, DefaultsThatThrowNameTheirOperation) {
    SmallEffect effect;
    try {
        effect.getLayerRange();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("not implement."), std::string::npos) << text;
        EXPECT_NE(text.find("Effect::EffectBase::getLayerRange"), std::string::npos) << text;
    }
    EXPECT_EQ(effect.getDisplayName(), effect.name); // translation off: the registry name itself
    EXPECT_EQ(effect.getTrackCount(1), 0);
}

struct NotifyingEffect : SmallEffect {
    int events = 0;
    EffectItem* lastItem = nullptr;
    bool notifyEvent(EffectEvent& event) override {
        ++events;
        EXPECT_EQ(event.kind, EffectEvent::ItemChanged);
        lastItem = event.item;
        return true;
    }
};

TEST(EffectBase, ItemUpdatesReachTheEffectOnlyForNotifyingItems) {
    auto effect = std::make_shared<NotifyingEffect>();
    effect->notifyItemUpdate(nullptr, nullptr, effect, &effect->count);
    EXPECT_EQ(effect->events, 0);
    effect->check.notify = 1;
    effect->notifyItemUpdate(nullptr, nullptr, effect, &effect->check);
    EXPECT_EQ(effect->events, 1);
    EXPECT_EQ(effect->lastItem, &effect->check);
}

// Every plain item kind: text written, read back into a fresh item, written again unchanged.
TEST(EffectItems, TextRoundTripOfEveryPlainKind) {
    std::vector<EffectItem*> owner;
    EffectItemInteger integer(owner, L"i", -3, -10, 10);
    EffectItemLayerRange range(owner, L"r", 5, 0, 100);
    EffectItemScene scene(owner, L"s", 7);
    EffectItemCheck check(owner, L"c", true);
    EffectItemCheckButton button(owner, L"cb", true);
    EffectItemCheckInteger checkInteger(owner, L"ci", true);
    EffectItemText text(owner, L"t", L"a\\b\nc\u3042");
    EffectItemString string(owner, L"st", L"文字 = 1");
    EffectItemFile file(owner, L"f", L"/tmp/a b.png", nullptr);
    EffectItemColor color(owner, L"col", 0xff8000);
    EffectItemColor unsetColor(owner, L"col2", 0, true, true);
    const uint8_t bytes[3] = {0x01, 0xAB, 0x00};
    EffectItemData data(owner, L"d", 3, bytes);
    EffectItemYUV yuv(owner, L"y");
    yuv.range = 1;
    EffectItemNumberGroup group(owner, L"g", {}, false);
    EffectItemGroupLabel groupLabel(owner, L"gl");
    EffectItemButton pushButton(owner, L"b", [] {});
    ASSERT_EQ(owner.size(), 16u);

    for (EffectItem* item : owner) {
        std::string saved = item->toString();
        auto copy = item->clone();
        copy->fromString(saved);
        EXPECT_TRUE(copy->equals(*item)) << System::toUtf8(item->label) << " " << saved;
        EXPECT_EQ(copy->toString(), saved) << System::toUtf8(item->label);
        EXPECT_EQ(copy->type, item->type);
        EXPECT_EQ(copy->label, item->label);
    }
    EXPECT_EQ(integer.toString(), "-3");
    EXPECT_EQ(check.toString(), "1");
    EXPECT_EQ(text.toString(), u8(u8"a\\\\b\\nc\u3042"));
    EXPECT_EQ(color.toString(), "ff8000");
    EXPECT_EQ(unsetColor.toString(), "");
    EXPECT_EQ(data.toString(), "01ab00");
    EXPECT_EQ(yuv.toString(), ",1");
    EXPECT_EQ(group.toString(), "0");
    EXPECT_EQ(groupLabel.toString(), "");
}

TEST(EffectItems, NumberTextsReadAsStoiReadsThem) {
    std::vector<EffectItem*> owner;
    EffectItemInteger integer(owner, L"i", 0, -10, 10);
    integer.fromString("3.5");
    EXPECT_EQ(integer.value, 3);
    integer.fromString("99"); // reading does not clamp
    EXPECT_EQ(integer.value, 99);
    EXPECT_THROW(integer.fromString("x"), std::invalid_argument);

    EffectItemCheck check(owner, L"c", true);
    check.fromString("0");
    EXPECT_FALSE(check.value);
    check.fromString("2");
    EXPECT_TRUE(check.value);
    EXPECT_THROW(check.fromString("a"), std::invalid_argument);
}

TEST(EffectItems, CheckClonesArePlainChecksKeepingTheirCode) {
    std::vector<EffectItem*> owner;
    EffectItemCheckButton button(owner, L"cb", true);
    auto copy = button.clone();
    EXPECT_EQ(typeid(*copy), typeid(EffectItemCheck));
    EXPECT_EQ(copy->type, 3);
    EXPECT_EQ(owner.size(), 1u); // clones join no item vector
}

TEST(EffectItems, TextEscapes) {
    std::vector<EffectItem*> owner;
    EffectItemText text(owner, L"t");
    text.text = L"a\\\r\nb";
    EXPECT_EQ(text.toString(), "a\\\\\\nb");
    text.fromString("a\\\\\\nb");
    EXPECT_EQ(text.text, L"a\\\nb");
    text.fromString("x\\ty\\"); // a backslash before anything else stays
    EXPECT_EQ(text.text, L"x\\ty\\");
    text.text = L"1\r2\n3";
    EXPECT_EQ(text.toString(), "1\\n2\\n3");
}

TEST(EffectItems, TextReductionKeepsTheChangedMiddleAndRebuilds) {
    std::vector<EffectItem*> owner;
    EffectItemText before(owner, L"t", L"hello brave world");
    EffectItemText after(owner, L"t", L"hello new world");
    EffectItemText target(owner, L"t", L"hello new world");
    before.reduceToDifference(after);
    EXPECT_EQ(before.text, L"brave");
    EXPECT_EQ(after.text, L"new");
    EXPECT_EQ(before.prefix, 6);
    EXPECT_EQ(before.suffix, 6);
    target.copyValue(before); // undo
    EXPECT_EQ(target.text, L"hello brave world");
    target.copyValue(after); // redo
    EXPECT_EQ(target.text, L"hello new world");

    EffectItemText same1(owner, L"t", L"aaa"), same2(owner, L"t", L"aaa");
    same1.reduceToDifference(same2);
    EXPECT_EQ(same1.text, L"aaa");
    EXPECT_EQ(same1.prefix, 0);
    // Suffix never overlaps the prefix: "aa" -> "aaa".
    EffectItemText shortText(owner, L"t", L"aa"), longText(owner, L"t", L"aaa");
    shortText.reduceToDifference(longText);
    EXPECT_EQ(shortText.prefix + shortText.suffix, 2);
    EXPECT_EQ(shortText.text, L"");
    EXPECT_EQ(longText.text, L"a");
}

TEST(EffectItems, ColorTextForms) {
    std::vector<EffectItem*> owner;
    EffectItemColor color(owner, L"c", 0x123456, true);
    color.fromString(" ff8000 ");
    EXPECT_EQ(color.red, 255);
    EXPECT_EQ(color.green, 128);
    EXPECT_EQ(color.blue, 0);
    EXPECT_EQ(color.toString(), "ff8000");
    color.fromString("12345"); // not six digits: kept
    EXPECT_EQ(color.toString(), "ff8000");
    EXPECT_THROW(color.fromString("   "), std::exception);
    color.fromString("");
    EXPECT_TRUE(color.unset);
    EXPECT_EQ(color.toString(), "");
    color.fromStringAlt("16711935"); // 0xff00ff as decimal
    EXPECT_EQ(color.toString(), "ff00ff");
    color.fromStringAlt("00ff00x"); // stoi reads 0 -> black
    EXPECT_EQ(color.toString(), "000000");
    color.fromStringAlt("abcdef"); // stoi rejects -> hex
    EXPECT_EQ(color.toString(), "abcdef");
    auto f = color.getColorF();
    EXPECT_FLOAT_EQ(f.r, 0xab / 255.0f);
    EXPECT_FLOAT_EQ(f.a, 1.0f);
}

TEST(EffectItems, OldZnoColourForms) {
    std::vector<EffectItem*> owner;
    EffectItemColor color(owner, L"c", 0x000000, true);
    color.fromZnoString("1", L"no_color", L"e", false);
    EXPECT_TRUE(color.unset);
    color.fromZnoString("255", L"color", L"e", true); // decimal colour
    EXPECT_EQ(color.toString(), "0000ff");
    color.fromZnoString("00ff00", L"color", L"e", false);
    EXPECT_EQ(color.toString(), "00ff00");
    // Y = 4096 (0x1000 -> "0010"), Cb = Cr = 0: white.
    color.fromZnoString("001000000000", L"color_yc", L"e", false);
    EXPECT_EQ(color.toString(), "ffffff");
    // Y = 2048, Cb = 0, Cr = 1024 (0x0400 -> "0004"): R = lround((2048+1.402*1024)*255/4096).
    color.fromZnoString("000800000004", L"color_yc", L"e", false);
    EXPECT_EQ(color.red, 217);   // (2048 + 1435.648) * 255 / 4096 = 216.88
    EXPECT_EQ(color.green, 82);  // (2048 - 731.136) * 255 / 4096 = 81.98
    EXPECT_EQ(color.blue, 128);  // 2048 * 255 / 4096 = 127.5
    color.fromZnoString("0010", L"color_yc", L"e", false); // wrong length: unchanged
    EXPECT_EQ(color.red, 217);
}

TEST(EffectItems, OldZnoTextIsHexUtf16) {
    std::vector<EffectItem*> owner;
    EffectItemText text(owner, L"テキスト");
    // "A", U+3042, U+1F600 (surrogates D83D DE00), low byte first; a trailing part is ignored.
    text.fromZnoString("41004230" "3dd800de" "4", L"text", L"テキスト", false);
    EXPECT_EQ(text.text, L"A\u3042\U0001F600");
    text.fromZnoString("x\\ny", L"other", L"テキスト", false); // other keys: the normal form
    EXPECT_EQ(text.text, L"x\ny");
}

TEST(EffectItems, DataHexReading) {
    std::vector<EffectItem*> owner;
    const uint8_t initial[3] = {0x01, 0xAB, 0x00};
    EffectItemData data(owner, L"d", 3, initial);
    data.fromString("01ab0"); // wrong length
    EXPECT_EQ(data.toString(), "01ab00");
    {
        ::Test::LogCapture log;
        data.fromString("zz0000");
        ASSERT_EQ(log.ofType("WARN").size(), 1u);
        EXPECT_EQ(log.ofType("WARN")[0].text, "invalid hex format");
    }
    EXPECT_EQ(data.toString(), "01ab00");
    data.fromString("0z0000");
    EXPECT_EQ(data.toString(), "000000");
    EXPECT_THROW(EffectItemData(owner, L"big", 1025), std::exception);
    EXPECT_EQ(owner.size(), 1u); // the refused item left no pointer behind
}

TEST(EffectItems, YuvTextUsesTheColourSpaceNames) {
    static const std::vector<std::wstring> names{L"BT.601", L"BT.709"};
    EffectItemYUV::colorSpaceNames() = []() -> const std::vector<std::wstring>& { return names; };
    std::vector<EffectItem*> owner;
    EffectItemYUV yuv(owner, L"y");
    yuv.fromString("BT.709,1");
    EXPECT_EQ(yuv.colorSpace, 2);
    EXPECT_EQ(yuv.range, 1);
    EXPECT_EQ(yuv.toString(), "BT.709,1");
    yuv.fromString("unknown,1");
    EXPECT_EQ(yuv.colorSpace, 0);
    EXPECT_EQ(yuv.range, 1);
    yuv.colorSpace = 9; // not an entry
    yuv.range = 0;
    EXPECT_EQ(yuv.toString(), System::toUtf8(L"自動"));
    yuv.fromString("");
    EXPECT_EQ(yuv.colorSpace + yuv.range, 0);
    EffectItemYUV::colorSpaceNames() = nullptr;
}

TEST(EffectItems, FilePathsExpandAndOnlyFileItemsTakeThem) {
    std::vector<EffectItem*> owner;
    EffectItemFile file(owner, L"f", L"%AppData%/x.png", nullptr);
    EXPECT_EQ(file.path.find(L"%AppData%"), std::wstring::npos);
    EXPECT_NE(file.path.find(L"/x.png"), std::wstring::npos);
    file.setFilePath(L"%AppData%/y.png");
    EXPECT_EQ(std::wstring(file.getFilePath()).find(L"%"), std::wstring::npos);
    EffectItemCheck check(owner, L"c", false);
    EXPECT_EQ(check.getFilePath(), nullptr);
    EXPECT_THROW(check.setFilePath(L"a"), std::exception);
}

TEST(EffectItems, TextsThatNoFileLineHoldsAreRefusedWhereTheyEnter) {
    // Strings and paths are written into a file line as they are: a line feed would end the line, a
    // carriage return at the end would be read away. Every way in refuses them and keeps the value.
    std::vector<EffectItem*> owner;
    EffectItemString string(owner, L"st", L"kept.txt");
    EffectItemFile file(owner, L"f", L"/kept.png", nullptr);
    EffectItemComboFile combo(owner, L"cf", nullptr, 0, nullptr, 4);
    combo.setFilePath(L"/kept.svg");
    EffectItemMaskSelect mask(owner, L"m", nullptr, 0);
    mask.setFilePath(L"/kept.png");
    EffectItemMediaFile media(owner, L"mf");
    media.setFilePath(L"/kept.avi");
    const char* refused[] = {"a\nb.png", "a.png\r", "\n", "a.png\r\n", "\r"};
    for (EffectItem* item : owner) {
        const std::string before = item->toString();
        for (const char* text : refused) {
            SCOPED_TRACE(System::toUtf8(item->label) + " <- " + text);
            try {
                item->fromString(text);
                ADD_FAILURE() << "accepted";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find("line break in a text of one line."), std::string::npos)
                    << e.what();
            }
            if (item != &string) {
                EXPECT_THROW(item->setFilePath(System::toWide(text).c_str()), std::exception);
            }
            EXPECT_EQ(item->toString(), before);
        }
        // A carriage return inside a text reads back as it was written.
        item->fromString("a\rb.png");
        EXPECT_EQ(item->toString(), "a\rb.png") << System::toUtf8(item->label);
    }
}

// Labels made from one literal share its text: each instance of an effect costs a reference, not a
// copy. A label changed later has a text of its own; the others keep theirs.
TEST(ItemLabel, InstancesShareTheirPrototypesTextAndKeepItWhenItChanges) {
    SmallEffect prototype;
    auto instance = prototype.create();
    auto& made = static_cast<SmallEffect&>(*instance);
    EXPECT_TRUE(made.text.label.sharesText(prototype.text.label));
    EXPECT_EQ(made.text.label, L"テキスト");
    // A renamed prototype item (a translated or reworded label): the instance keeps its label, and one
    // made afterwards from the declaration still has the declared text.
    prototype.text.label = L"本文";
    EXPECT_EQ(prototype.text.label, L"本文");
    EXPECT_EQ(made.text.label, L"テキスト");
    EXPECT_FALSE(made.text.label.sharesText(prototype.text.label));
    prototype.count.label += L"値";
    EXPECT_EQ(prototype.count.label.str(), L"数値");
    EXPECT_EQ(made.count.label.str(), L"数");
    auto later = prototype.create();
    EXPECT_EQ(static_cast<SmallEffect&>(*later).text.label, L"テキスト");
    EXPECT_EQ(static_cast<SmallEffect&>(*later).count.label, L"数");
    // A copied item and an effect whose values were copied keep their own labels.
    const auto clone = made.text.clone();
    EXPECT_EQ(clone->label, L"テキスト");
    EXPECT_TRUE(clone->label.sharesText(made.text.label));
    made.setItemData(*later);
    EXPECT_EQ(made.text.label, L"テキスト");
    EXPECT_EQ(prototype.text.label, L"本文");
}

// The same address holding another text by now (a buffer filled again) gives that text.
TEST(ItemLabel, AnAddressMadeAgainWithAnotherTextGivesTheNewText) {
    wchar_t buffer[16];
    std::vector<EffectItem*> items;
    const wchar_t* texts[] = {L"幅", L"高さ", L"幅", L"", L"深さの値", L"高さ"};
    std::vector<std::unique_ptr<EffectItemInteger>> made;
    for (const wchar_t* text : texts) {
        std::wcscpy(buffer, text);
        made.push_back(std::make_unique<EffectItemInteger>(items, buffer, 0, 0, 1));
    }
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->label, texts[i]) << i;
        EXPECT_EQ(made[i]->label.empty(), texts[i][0] == 0) << i;
    }
    EXPECT_FALSE(made[0]->label.sharesText(made[1]->label));
}

// The cache's texts are kept uncounted for the whole run up to a limit for the process; past it they are
// counted and freed as any other. Every label keeps its text either way, also after the label it was
// copied from is gone.
TEST(ItemLabel, CachedTextsAreKeptUpToALimitAndCountedPastIt) {
    std::vector<std::wstring> buffers; // distinct addresses holding distinct texts, longer than inline
    const size_t count = ItemLabel::PinnedLimit + 64;
    buffers.reserve(count);
    for (size_t i = 0; i < count; ++i)
        buffers.push_back(L"項目の名前" + std::to_wstring(i) + L"の続き");
    std::vector<ItemLabel> copies;
    size_t pinned = 0;
    for (const std::wstring& buffer : buffers) {
        const ItemLabel made(buffer.c_str());
        pinned += made.pinned();
        copies.push_back(made);
    }
    EXPECT_LE(pinned, ItemLabel::PinnedLimit);
    EXPECT_FALSE(copies.back().pinned()) << "past the limit of the process";
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(copies[i], buffers[i]) << i;
    EXPECT_FALSE(ItemLabel(std::wstring(L"幅")).pinned()) << "only the cache's texts";
    // A text counted past the limit is still shared by the labels made from its address.
    const ItemLabel again(buffers.back().c_str());
    EXPECT_TRUE(again.sharesText(copies.back()));
}

// A label compares, converts and prints as the text it holds.
TEST(ItemLabel, ComparesAndConvertsAsItsText) {
    const ItemLabel label(std::wstring(L"縦横比"));
    const ItemLabel same(L"縦横比");
    const ItemLabel other(L"縦横");
    const ItemLabel none;
    EXPECT_TRUE(label == same);
    EXPECT_FALSE(label.sharesText(same));
    EXPECT_FALSE(label == other);
    EXPECT_TRUE(label == std::wstring(L"縦横比"));
    EXPECT_TRUE(std::wstring(L"縦横比") == label);
    EXPECT_TRUE(label == L"縦横比");
    EXPECT_TRUE(label != L"縦");
    EXPECT_TRUE(label == std::wstring_view(L"縦横比"));
    EXPECT_TRUE(other < label);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(std::wstring(none.c_str()), L"");
    EXPECT_TRUE(none == std::wstring());
    EXPECT_EQ(label.size(), 3u);
    const std::wstring& text = label;
    EXPECT_EQ(text, L"縦横比");
    std::ostringstream out;
    out << label;
    EXPECT_EQ(out.str(), System::toUtf8(std::wstring(L"縦横比")));
    // Labels made on one thread are freed on another (effects are dropped by render workers).
    std::vector<ItemLabel> labels;
    std::thread maker([&] {
        for (int i = 0; i < 100; ++i)
            labels.emplace_back(L"別のスレッド");
    });
    maker.join();
    std::thread([&] { labels.clear(); }).join();
    EXPECT_TRUE(labels.empty());
}

} // namespace
