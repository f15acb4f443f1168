// The preview's context menu, dialogs and drops as a user meets them: a right click on the picture,
// the item chosen from the menu as shown, the dialogs answered through their controls, files
// dropped on the window.

#include "tests/ui/preview/preview_fixture.h"

#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effects/object/figure_load.h"
#include "media/render_buffer.h"
#include "platform/window/dialog_window.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "render/render_service.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/ui_thread.h"
#include "ui/preview/preview_edit_component.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <string>
#include <memory>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace PreviewTest;

// Dereferences current() without a check, so it is only called from inside runInProgram bodies and
// the helpers they use, where the preview exists.
Component::PreviewEditComponent& preview() { return *Component::PreviewEditComponent::current(); }

// The identifier of the item reached through the captions, -1 when the path is not in the menu.
int findItem(Platform::MenuHandle menu, std::vector<std::wstring> path) {
    // Walks the menu one level per call: the first caption of path is matched against this menu's
    // items, then the rest of the path is looked up in that item's submenu. For example,
    // {L"オプション", L"グリッド(XY軸)の設定"} finds the options item at the top and then the setting item
    // inside it.
    const int count = Platform::menuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        std::wstring text;
        if (!Platform::menuItemTextByPosition(menu, i, text) || text != path.front())
            continue;
        if (path.size() == 1)
            return Platform::menuItemId(menu, i);
        // path is a copy, so dropping its front leaves the caller's vector untouched; the
        // recursion ends when one caption is left, and that item's id is returned.
        path.erase(path.begin());
        // Returns at the first matching caption, so a later item with the same caption is never
        // tried, and a submenu that lacks the rest of the path gives -1.
        return findItem(Platform::subMenu(menu, i), path);
    }
    // No caption matched, which includes an empty menu whose count is 0.
    return -1;
}

QPoint pictureMiddle() {
    const auto& video = preview().preview.video.fullRect;
    // Integer halves, so a picture at x 10 and 64 wide gives x 42.
    return {video.x + video.w / 2, video.y + video.h / 2};
}

// A right click (in the middle of the picture unless given), the item of the path chosen; whether it
// was there and, when asked, whether it was checked.
bool chooseFromMenu(std::vector<std::wstring> path, bool* checked = nullptr, QPoint at = pictureMiddle()) {
    bool found = false;
    // The hook receives the menu as it was built for this click, looks the path up in it, and
    // returns the id of the item to choose, or 0 when the path is absent.
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        const int id = findItem(menu, path);
        // findItem gives -1 for a missing path; the test id > 0 also treats an id of 0 as missing.
        found = id > 0;
        if (found && checked)
            *checked = Platform::isMenuItemChecked(menu, id);
        return found ? id : 0;
    });
    // The hook is installed before the click because the menu opens while the click is handled;
    // found and checked are written from inside the hook.
    QTest::mouseClick(mainSurface(), Qt::RightButton, Qt::NoModifier, at);
    advanceClickClock();
    // Lets the chosen command run before the caller reads any state.
    pump();
    // Cleared because the lambda captures this call's locals by reference; later menus in the same
    // test must not reach it.
    Platform::setPopupMenuHook(nullptr);
    return found;
}

// The half-float RGBA of a type-1 render of frame, premultiplied as the engine keeps it.
std::vector<float> renderFrame(int frame) {
    auto& worker = Render::RenderService::current()->videoWorker;
    // The lambda keeps its own share of values, so the vector stays alive however long the worker
    // holds the callback. The result is read only after waiting on the request worker and then on
    // the object worker.
    auto values = std::make_shared<std::vector<float>>();
    worker.requestRenderingFrame(Render::RenderTaskType::Preview, frame,
                                 [values](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                     *values = ::Test::readHalfTexture(*buffer.texture);
                                 });
    worker.requestWorker().waitTask();
    worker.objectWorker().waitTask();
    return *values;
}

// The dialog's text fields in the order the dialog made them.
std::vector<QLineEdit*> lineEdits(Platform::WindowHandle dialog) {
    QWidget* widget = Platform::windowWidget(dialog);
    // A dialog without a widget gives an empty list, which then fails the hooks' size checks.
    if (!widget)
        return {};
    const auto found = widget->findChildren<QLineEdit*>();
    return {found.begin(), found.end()};
}

// Replaces the field's text by typing.
void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // Selecting everything and deleting it first means the typed text replaces the field's default
    // instead of being added to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Converted so that pixel() reads the same layout with or without alpha. The alpha check reads the
// unconverted image, because the conversion always adds an alpha channel.
QImage clipboardImage() { return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32); }

TEST(PreviewMenu, BothFrameCopiesReachTheClipboardEqualToTheRender) {
    runInProgram([&] {
        {
            Edit::UpdateSection section(edit());
            // Small on purpose: the render then holds 64 * 36 * 4 = 9216 floats, and each pixel is
            // compared below.
            section.scene().width = 64;
            section.scene().height = 36;
        }
        // A red square at half opacity over nothing: its alpha tells the two copies apart.
        auto square = addFigure(0, 0, 29);
        {
            Edit::UpdateSection section(edit());
            // The first effect is the figure's load effect; dynamic_cast to a reference throws if
            // it is some other effect.
            auto& figure = dynamic_cast<Effect::FigureLoad&>(*square->effects.at(0));
            figure.size.setValue(20, 0);
            // Looks for the opacity item of the second effect by its label and sets it through its
            // text form. If no label matches, nothing changes and the half-opacity check below
            // fails.
            for (Effect::EffectItem* item : square->effects.at(1)->items)
                if (item->label == std::wstring(L"透明度"))
                    item->fromString("50");
        }
        edit().setCurrentFrame(3);
        pump();
        const std::vector<float> render = renderFrame(3);
        ASSERT_EQ(render.size(), size_t(64 * 36 * 4));
        // The engine's colours are premultiplied. The copy with transparency is straight; the opaque
        // one is the frame over black, as the preview shows it: the premultiplied colours.
        auto expected = [&](int x, int y, int c, bool straight = true) {
            // Row-major with four floats per pixel, so (32, 18) starts at (18 * 64 + 32) * 4 =
            // 4736.
            const size_t at = (size_t(y) * 64 + x) * 4;
            const float a = render[at + 3];
            if (c == 3)
                return int(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
            // The straight value divides by alpha and guards against alpha 0. For a premultiplied
            // red of 0.5 at alpha 0.5, the straight copy expects 1.0, which is 255, and the opaque
            // copy expects 0.5, which is 128.
            const float v = straight ? (a > 0 ? render[at + size_t(c)] / a : 0.0f) : render[at + size_t(c)];
            return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        };
        EXPECT_NEAR(expected(32, 18, 3), 128, 1) << "half opacity in the middle";
        EXPECT_EQ(expected(1, 1, 3), 0) << "nothing at the corner";

        for (bool alpha : {false, true}) {
            // Cleared first so that the wait below sees this copy's image and not the one left by
            // the previous pass.
            QGuiApplication::clipboard()->clear();
            ASSERT_TRUE(chooseFromMenu({alpha ? L"クリップボードにイメージをコピー(背景透過)"
                                              : L"クリップボードにイメージをコピー"}));
            ASSERT_TRUE(::Test::pumpUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }))
                << "alpha " << alpha;
            const QImage copied = clipboardImage();
            ASSERT_EQ(copied.size(), QSize(64, 36));
            EXPECT_EQ(QGuiApplication::clipboard()->image().hasAlphaChannel(), alpha);
            int worst = 0;
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 64; ++x) {
                    const QRgb p = copied.pixel(x, y);
                    // Skipped only in the transparent copy, where alpha 0 leaves the straight
                    // colour undefined. In the opaque copy, the empty corner must be black
                    // (premultiplied zero) at alpha 255.
                    if (alpha && expected(x, y, 3) == 0)
                        continue; // no colour to compare where nothing is drawn
                    worst = std::max({worst, std::abs(qRed(p) - expected(x, y, 0, alpha)),
                                      std::abs(qGreen(p) - expected(x, y, 1, alpha)),
                                      std::abs(qBlue(p) - expected(x, y, 2, alpha))});
                    worst = std::max(worst, std::abs(qAlpha(p) - (alpha ? expected(x, y, 3) : 255)));
                }
            // A tolerance of 1 allows for rounding between the half floats and 8-bit channels.
            EXPECT_LE(worst, 1) << "alpha " << alpha;
            EXPECT_EQ(qAlpha(copied.pixel(1, 1)), alpha ? 0 : 255);
        }
    });
}

TEST(PreviewMenu, TheViewTogglesAndTheLevelMeterDialogChangeWhatIsShown) {
    runInProgram([&] {
        addFigure(0, 0, 29);
        edit().setCurrentFrame(0);
        auto& worker = Render::RenderService::current()->videoWorker;
        auto& player = Render::RenderService::current()->player;
        auto& meter = preview().levelMeter;
        // The first bitmap can take long to appear, hence the larger limit than the other waits.
        ASSERT_TRUE(::Test::pumpUntil([] { return preview().preview.hasBitmap(); }, 60000));

        // GridXY: off, then on through the menu, and the next frame carries its lines.
        bool checked = true;
        ASSERT_TRUE(chooseFromMenu({L"グリッド(XY軸)の表示"}, &checked));
        EXPECT_FALSE(checked);
        EXPECT_EQ(worker.gridXY, 1);
        auto gridLines = [] {
            const auto& items = preview().preview.video.displayed.items;
            return std::count_if(items.begin(), items.end(),
                                 [](const auto& item) { return item->kind == Anchor::KindGridLine; });
        };
        // The lines only show in a frame rendered after the change, so the test waits for them
        // instead of checking at once.
        EXPECT_TRUE(::Test::pumpUntil([&] { return gridLines() > 0; }));
        ASSERT_TRUE(chooseFromMenu({L"グリッド(XY軸)の表示"}, &checked));
        EXPECT_TRUE(checked);
        EXPECT_EQ(worker.gridXY, 0);

        // The level meter hides and comes back; the picture area takes its room meanwhile.
        const int areaWidth = preview().preview.video.fullRect.w;
        ASSERT_TRUE(chooseFromMenu({L"音量レベルメーターの表示"}, &checked));
        EXPECT_TRUE(checked);
        EXPECT_EQ(player.visibleLevelMeter, 0);
        EXPECT_FALSE(meter.visible);
        EXPECT_EQ(meter.fullRect.w, 0);
        EXPECT_GT(preview().preview.video.fullRect.w, areaWidth);
        ASSERT_TRUE(chooseFromMenu({L"音量レベルメーターの表示"}));
        EXPECT_EQ(player.visibleLevelMeter, 1);
        EXPECT_TRUE(meter.visible);
        EXPECT_EQ(preview().preview.video.fullRect.w, areaWidth);

        // The thresholds dialog: -10 red and -30 yellow move the zones' pixel heights.
        const int red = player.levelMeterThresholdRed, yellow = player.levelMeterThresholdYellow;
        bool shown = false;
        // Runs when the dialog opens: fills both fields and clicks OK. An ASSERT inside the lambda
        // only leaves the lambda, so shown records whether the hook ran at all.
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            shown = true;
            const std::vector<QLineEdit*> edits = lineEdits(dialog);
            ASSERT_EQ(edits.size(), 2u);
            type(edits[0], QStringLiteral("-10"));
            type(edits[1], QStringLiteral("-30"));
            Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
        });
        ASSERT_TRUE(chooseFromMenu({L"オプション", L"音量レベルメーターの設定"}));
        Platform::setDialogHook(nullptr);
        EXPECT_TRUE(shown);
        EXPECT_EQ(player.levelMeterThresholdRed, -10);
        EXPECT_EQ(player.levelMeterThresholdYellow, -30);
        // Compared with the meter's own levelHeight for the new thresholds at the present meter
        // height, rather than with fixed pixel counts.
        EXPECT_EQ(meter.redHeight, Component::LevelMeterControl::levelHeight(-10, meter.meterHeight));
        EXPECT_EQ(meter.yellowHeight, Component::LevelMeterControl::levelHeight(-30, meter.meterHeight));
        player.levelMeterThresholdRed = red;
        player.levelMeterThresholdYellow = yellow;
    });
}

TEST(PreviewMenu, TheGridDialogKeepsTheNumbersOfTheAxisTextsAndStoresThemAsDefaults) {
    runInProgram([&] {
        auto* settings = System::Singleton<Setting::SettingService>::instance();
        ASSERT_NE(settings, nullptr);
        // The dialog also writes these four settings as defaults, so they are saved here and
        // restored at the end.
        const auto saved = std::make_tuple(settings->gridX, settings->gridY, settings->gridWidth, settings->gridHeight);
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            const std::vector<QLineEdit*> edits = lineEdits(dialog);
            ASSERT_EQ(edits.size(), 4u);
            type(edits[0], QStringLiteral("40"));
            type(edits[1], QStringLiteral("30"));
            // The X-axis list. Spaces around numbers are accepted, and the list ends at the first
            // entry that is not a number, so the 5 after abc is dropped and {16, -16} is kept.
            type(edits[2], QStringLiteral("16, -16,abc,5"));
            type(edits[3], QStringLiteral("-8"));
            Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
        });
        ASSERT_TRUE(chooseFromMenu({L"オプション", L"グリッド(XY軸)の設定"}));
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(scene().gridWidth, 40);
        EXPECT_EQ(scene().gridHeight, 30);
        EXPECT_EQ(scene().gridX, (std::vector<int32_t>{16, -16}));
        EXPECT_EQ(scene().gridY, (std::vector<int32_t>{-8}));
        // The stored default is rebuilt from the numbers that were kept, without the space that
        // was typed.
        EXPECT_EQ(settings->gridX, L"16,-16");
        EXPECT_EQ(settings->gridY, L"-8");
        EXPECT_EQ(settings->gridWidth, 40);
        std::tie(settings->gridX, settings->gridY, settings->gridWidth, settings->gridHeight) = saved;
    });
}

TEST(PreviewMenu, TheCameraGridDialogStoresStepAndRangeInTheSceneAndAsDefaults) {
    runInProgram([&] {
        auto* settings = System::Singleton<Setting::SettingService>::instance();
        ASSERT_NE(settings, nullptr);
        // Step and range are written as defaults too, so they are restored after the checks.
        const auto saved = std::make_pair(settings->gridStep, settings->gridRange);
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            const std::vector<QLineEdit*> edits = lineEdits(dialog);
            ASSERT_EQ(edits.size(), 2u);
            // The first field is the step and the second the range; both end up in the scene and
            // in the settings as floats.
            type(edits[0], QStringLiteral("50"));
            type(edits[1], QStringLiteral("2500"));
            Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
        });
        ASSERT_TRUE(chooseFromMenu({L"オプション", L"グリッド(カメラ制御)の設定"}));
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(scene().gridStep, 50.0f);
        EXPECT_EQ(scene().gridRange, 2500.0f);
        EXPECT_EQ(settings->gridStep, 50.0f);
        EXPECT_EQ(settings->gridRange, 2500.0f);
        std::tie(settings->gridStep, settings->gridRange) = saved;
    });
}

TEST(PreviewMenu, TheBarsMenuClearsTheFrameRangeAndPlays) {
    runInProgram([&] {
        addFigure(0, 0, 59);
        auto& bar = preview().player;
        // Four pixels inside the counter's corner. The menu opened there must carry the range,
        // play and stop items that are chosen below.
        const QPoint onCounter(bar.counter.fullRect.x + 4, bar.counter.fullRect.y + 4);
        edit().setCurrentFrame(20);
        pump();
        // With no range set, clicking the end button at frame 20 sets the end to 20.
        QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(bar.rangeEndButton.fullRect.x + 4, bar.rangeEndButton.fullRect.y + 4));
        advanceClickClock();
        ASSERT_EQ(scene().rangeEnd, 20);
        bool checked = false;
        ASSERT_TRUE(chooseFromMenu({L"フレーム範囲選択を解除"}, &checked, onCounter));
        // Clearing the range sets both ends to -1.
        EXPECT_EQ(scene().rangeStart, -1);
        EXPECT_EQ(scene().rangeEnd, -1);
        auto& player = Render::RenderService::current()->player;
        ASSERT_TRUE(chooseFromMenu({L"再生"}, &checked, onCounter));
        EXPECT_TRUE(player.isPlaying());
        ASSERT_TRUE(chooseFromMenu({L"停止"}, &checked, onCounter));
        EXPECT_FALSE(player.isPlaying());
        // Stopping returns the cursor to 20, the frame where this playback began.
        EXPECT_EQ(scene().cursorFrame, 20);
    });
}

TEST(PreviewDrop, TwoMediaFilesLandOnConsecutiveFreeLayersAtTheCursor) {
    ::Test::TempDir dir("korvel-preview-drop");
    const std::string a = writeSineWave(dir, "a.wav", 0.5), b = writeSineWave(dir, "b.wav", 0.5);
    runInProgram([&] {
        // Layers 0 and 1 are taken at frame 40, layer 2 only before it.
        addFigure(0, 0, 99);
        addFigure(1, 30, 60);
        addFigure(2, 0, 20);
        edit().setCurrentFrame(40);
        pump();
        const auto& video = preview().preview.video.fullRect;
        dropFiles({a, b}, QPoint(video.x + 10, video.y + 10));
        // The first file goes on layer 2 after its earlier figure, making two objects there, and
        // the second file goes on layer 3; layer 4 stays empty.
        for (int layer : {2, 3}) {
            const auto objects = objectsOn(layer);
            ASSERT_EQ(objects.size(), layer == 2 ? 2u : 1u) << layer;
            // The newly placed object is the last one on its layer and starts at the cursor.
            EXPECT_EQ(objects.back()->start, 40) << layer;
        }
        EXPECT_EQ(objectsOn(0).size(), 1u);
        EXPECT_EQ(objectsOn(1).size(), 1u);
        EXPECT_TRUE(objectsOn(4).empty());
    });
}

TEST(PreviewDrop, AProjectFileOpensAfterTheSaveQuestion) {
    ::Test::TempDir dir("korvel-preview-project");
    const std::string project = (dir / "other.kvp2").string();
    const std::string media = writeSineWave(dir, "a.wav", 0.5);
    runInProgram([&] {
        // A project of one scene 320 wide, saved, then a changed scene open.
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 320;
        }
        ASSERT_TRUE(edit().saveProject(System::toWide(project), false));
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 640;
        }
        // A change with an undo step: the project counts as modified.
        ASSERT_TRUE(Edit::EditCommand::createObject(edit(), Effect::FigureLoad::Name, 0, 0, nullptr));
        // The save question answered "no" (the program's own answerer is replaced for the drop).
        size_t asked = 0;
        // Counts every question and answers each one with no.
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest&) {
            ++asked;
            return Platform::IDNO;
        });
        const auto& video = preview().preview.video.fullRect;
        dropFiles({project, media}, QPoint(video.x + 10, video.y + 10));
        // After the drop, every box is answered with OK.
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        EXPECT_EQ(asked, 1u) << "the save question";
        // A width of 320 shows that the saved project was opened. Its layer 0 is empty, so the
        // figure created after saving is gone and the dropped wave file was not placed.
        EXPECT_EQ(scene().width, 320);
        EXPECT_TRUE(objectsOn(0).empty()) << "the project's scene, the media file not placed";
    });
}

// A dropped project becomes the project's file, whatever path it was saved under; a picture named
// like a project is refused and the open project stays.
TEST(PreviewDrop, ADroppedProjectIsTheOneSavedToAndAPictureNamedLikeOneIsRefused) {
    ::Test::TempDir dir("korvel-preview-project");
    const auto moved = dir / "moved.kvp2";
    const auto picture = dir / "picture.kvp2";
    runInProgram([&] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // A PNG saved under a project's extension.
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 320;
        }
        // Saved under another project path, as a project copied from elsewhere.
        edit().project.path = System::toWide((dir / "original.kvp2").string());
        ASSERT_TRUE(edit().saveProject(System::toWide(moved.string()), false));
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 640;
        }
        std::vector<std::wstring> asked;
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            asked.push_back(request.text);
            return Platform::IDOK;
        });
        const auto& video = preview().preview.video.fullRect;
        const QPoint at(video.x + 10, video.y + 10);
        dropFiles({picture.string()}, at);
        // Exactly one box, the refusal, and the open project keeps its width and path.
        EXPECT_EQ(asked, std::vector<std::wstring>{L"指定のファイルはプロジェクトファイルではありません"});
        EXPECT_EQ(scene().width, 640);
        EXPECT_EQ(edit().project.path, System::toWide((dir / "original.kvp2").string()));
        asked.clear();
        // The real project opens with no question; the path becomes the dropped file's location,
        // not the path it was saved under.
        dropFiles({moved.string()}, at);
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(scene().width, 320);
        EXPECT_EQ(edit().project.path, System::toWide(moved.string()));
    });
}

} // namespace
