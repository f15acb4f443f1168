// The scene, frame-length and input plug-in dialogs as the user meets them in the running program:
// values typed into the fields, OK pressed, rows dragged and right-clicked.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/list_view_mouse.h"

#include "core/text.h"
#include "edit/edit_command.h"
#include "platform/window/dialog_window.h"
#include "platform/window/list_view.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "plugin/input_service.h"
#include "render/render_service.h"
#include "tests/support/wave_file.h"
#include "window/window_service.h"
#include "ui/dialogs/input_plugin_dialog.h"
#include "ui/dialogs/scene_dialog.h"
#include "window/tool_tips.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace TimelineTest;

// The edit fields of a dialog in the order they were made.
std::vector<QLineEdit*> fieldsOf(Platform::WindowHandle dialog) {
    // The window is activated and waited for, so that focus and key events reach its fields. Only
    // direct children are collected, in the order Qt keeps them.
    QWidget* widget = Platform::windowWidget(dialog);
    widget->activateWindow();
    ::Test::pumpUntil([&] { return widget->isActiveWindow(); }, 2000);
    const QList<QLineEdit*> found = widget->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

// Select-all followed by Backspace clears the field through the same key path a user takes, so the
// field's edit handlers see the clearing as well as each typed character.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Text as an input method commits it (the key events of QTest carry ASCII only).
void commit(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // The commit string replaces whatever is left after the clearing Backspace, the way a composed
    // word is inserted.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// OK pressed: true when the dialog ended (it hides at once), false when a field refused.
bool pressOk(Platform::WindowHandle dialog) {
    // Visibility right after the click gives the outcome, because a field that refuses its value
    // leaves the dialog shown.
    Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
    return !Platform::windowWidget(dialog)->isVisible();
}

// Negative coordinates count from the far edge: x = -4 on a swatch 40 px wide reads column 36.
QColor swatchAt(Platform::WindowHandle dialog, int x, int y) {
    QWidget* swatch = Platform::windowWidget(Platform::dialogControl(dialog, 200));
    // An invalid QColor comes back when the control is missing, so the caller's comparisons fail
    // instead of dereferencing null.
    if (!swatch)
        return {};
    const QImage picture = swatch->grab().toImage();
    return picture.pixelColor(x < 0 ? picture.width() + x : x, y < 0 ? picture.height() + y : y);
}

TEST(SceneDialog, TheSceneCommandRefusesSizesOutOfRangeAndPaintsTheColour) {
    runInProgram([] {
        bool inspected = false;
        // The hook runs while the dialog is open, inside the settingScene call below, so every
        // field check happens before that call returns.
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            inspected = true;
            auto fields = fieldsOf(dialog);
            ASSERT_EQ(fields.size(), 6u) << "name, width, height, frame rate, sampling rate, colour";
            QLineEdit *width = fields[1], *height = fields[2], *color = fields[5];
            EXPECT_EQ(width->text(), QString::number(scene().width));
            // Each size once out of range, the other valid; the width is tested first.
            const struct {
                const char* width;
                const char* height;
            } refused[] = {{"31", "1080"}, {"16385", "1080"}, {"1920", "31"}, {"32", "16385"}};
            for (const auto& row : refused) {
                type(width, row.width);
                type(height, row.height);
                EXPECT_FALSE(pressOk(dialog)) << row.width << " x " << row.height;
            }
            type(width, "32");
            type(height, "16384");
            // No colour: light grey crossed by a black diagonal.
            type(color, "");
            // A point near the top-right corner, off the diagonal, reads the grey.
            EXPECT_EQ(swatchAt(dialog, -4, 3), QColor(240, 240, 240));
            const QWidget* swatch = Platform::windowWidget(Platform::dialogControl(dialog, 200));
            ASSERT_NE(swatch, nullptr);
            // The point (w/2, w/2) lies on the black diagonal.
            EXPECT_EQ(swatchAt(dialog, swatch->width() / 2, swatch->width() / 2), QColor(0, 0, 0));
            // "ff80" is two digits short and "gg0000" is not hexadecimal; both keep the dialog
            // open.
            for (const char* text : {"ff80", "gg0000"}) {
                type(color, text);
                EXPECT_FALSE(pressOk(dialog)) << text;
            }
            // Upper-case hexadecimal is accepted, and the swatch centre takes the colour at once,
            // before OK is pressed.
            type(color, "FF8000");
            EXPECT_EQ(swatchAt(dialog, swatch->width() / 2, swatch->height() / 2), QColor(255, 128, 0));
            EXPECT_TRUE(pressOk(dialog));
        });
        // This call opens the dialog, which fires the hook above; the scene's values are read
        // after it returns.
        edit().settingScene(scene().id, Edit::EditService::sceneValues(scene()));
        Platform::setDialogHook(nullptr);
        EXPECT_TRUE(inspected);
        EXPECT_EQ(scene().width, 32);
        EXPECT_EQ(scene().height, 16384);
        // FF8000 is stored as floats of channel/255: 255 becomes 1.0, 128 becomes 128/255 and 0
        // becomes 0.0, with alpha 1.0.
        EXPECT_FLOAT_EQ(scene().background[0], 1.0f);
        EXPECT_FLOAT_EQ(scene().background[1], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(scene().background[2], 0.0f);
        EXPECT_FLOAT_EQ(scene().background[3], 1.0f);
    });
}

// A decimal-comma locale for numbers while it lives (compiled into a temporary folder when the
// machine has none installed); the locale and the environment come back afterwards.
class DecimalComma {
public:
    // saved_ copies the locale name at once, because the pointer setlocale returns may be
    // overwritten by the next call.
    DecimalComma() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        // An installed German UTF-8 locale is used directly, and no compiling is needed.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            return;
        folder_.emplace("korvel-locale");
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder_->path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // LOCPATH is pointed at the folder only when localedef succeeds, so that the second
        // setlocale looks there. On failure the locale is unchanged and active() reports false.
        if (std::system(command.c_str()) == 0) {
            path_.emplace("LOCPATH", folder_->path().c_str());
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    ~DecimalComma() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    // This tests the numeric locale actually in force, however it came about.
    bool active() const { return *std::localeconv()->decimal_point == ','; }

private:
    std::string saved_;
    // Members are destroyed in reverse order after the destructor body has restored the locale, so
    // LOCPATH is reset before the folder is removed.
    std::optional<::Test::TempDir> folder_;
    std::optional<::Test::ScopedEnv> path_;
};

TEST(FrameLengthDialog, EachFieldFollowsTheOtherAtTheSceneRateInEveryLocale) {
    runInProgram([] {
        // Rate 30 over scale 1 makes 30 frames per second for every conversion below.
        scene().rate = 30;
        scene().scale = 1;
        addFigure(0, 0, 299);
        // The same checks run in the default locale and under a decimal comma; the dialog's texts
        // keep "." both times.
        for (const bool comma : {false, true}) {
            // The locale lives for one iteration only and is restored before the next.
            std::optional<DecimalComma> locale;
            if (comma) {
                locale.emplace();
                if (!locale->active()) {
                    std::printf("[  SKIPPED ] no decimal-comma locale could be made\n");
                    continue;
                }
            }
            bool inspected = false;
            Platform::setDialogHook([&](Platform::WindowHandle dialog) {
                inspected = true;
                auto fields = fieldsOf(dialog);
                ASSERT_EQ(fields.size(), 2u) << "seconds, then frames";
                QLineEdit *seconds = fields[0], *frames = fields[1];
                // 45 frames at 30 fps is 1.5 s.
                type(frames, "45");
                EXPECT_EQ(seconds->text(), QStringLiteral("1.5"));
                type(seconds, "2");
                EXPECT_EQ(frames->text(), QStringLiteral("60"));
                // 0.05 s × 30 is 1.5 frames, which shows as 2.
                type(seconds, "0.05");
                EXPECT_EQ(frames->text(), QStringLiteral("2")) << "1.5 frames rounds away from zero";
                // Text that is not a number empties the frames field instead of leaving a stale
                // value there.
                type(seconds, "x");
                EXPECT_EQ(frames->text(), QString());
                EXPECT_FALSE(pressOk(dialog)) << "a seconds text that is no number is refused";
                type(seconds, "0.05");
                EXPECT_TRUE(pressOk(dialog));
            });
            // The cursor starts at 100, so ending at 2 shows that the dialog's value moved it.
            scene().cursorFrame = 100;
            Edit::EditCommand::moveFrameByDialog(edit());
            Platform::setDialogHook(nullptr);
            EXPECT_TRUE(inspected) << comma;
            EXPECT_EQ(scene().cursorFrame, 2) << comma;
        }
    });
}

using ListViewMouse::atCell;
using ListViewMouse::clickCell;

// This is a linear search by reader pointer and returns -1 when the reader has no row.
int rowOf(Dialog::InputPluginDialog& dialog, const Plugin::InputPlugin* reader) {
    const int count = Platform::listViewItemCount(dialog.list->control);
    for (int row = 0; row < count; ++row)
        if (static_cast<Dialog::InputPluginDialog::InputPluginItem*>(dialog.list->getItem(row))->plugin == reader)
            return row;
    return -1;
}

TEST(InputPluginDialog, OrderExtensionsAndSettingsOfTheReaders) {
    runInProgram([] {
        auto& input = System::Singleton<Plugin::InputService>::get();
        input.registerPlugin(System::toWide(KORVEL_SAMPLE_INPUT_PLUGIN));
        input.registerPlugin(System::toWide(KORVEL_SAMPLE_CONFIG_PLUGIN));
        input.updateExtTypeList();
        Plugin::InputPlugin *a = nullptr, *b = nullptr, *builtin = nullptr;
        // builtin is the first reader, in the service's list order, that is neither of the two
        // samples.
        for (const auto& reader : input.plugins) {
            if (reader->name == L"Sample Input")
                a = reader.get();
            else if (reader->name == L"Sample Config Input")
                b = reader.get();
            else if (!builtin)
                builtin = reader.get();
        }
        ASSERT_TRUE(a && b && builtin);
        const std::wstring clip = (::Test::appDataDir() / "clip.sample").wstring();
        {
            // A opens the clip before the dialog does anything. The block releases file before the
            // dialog runs.
            auto file = input.getInputFile(clip, Plugin::InputService::KindVideo);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->plugin, a) << "the first registered reader is tried first";
        }

        std::vector<std::wstring> boxes;
        // Every message box is recorded and answered with OK, so the settings failure is captured
        // without blocking.
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return Platform::IDOK;
        });
        Dialog::InputPluginDialog dialog;
        bool inspected = false;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            inspected = true;
            const auto list = dialog.list->control;
            // B dragged above A.
            const int rowA = rowOf(dialog, a), rowB = rowOf(dialog, b);
            // A was registered first and so starts above B; the drag below depends on that.
            ASSERT_LT(rowA, rowB);
            // The press on B's row, a move onto A's row and a release there make the drag.
            atCell(list, rowB, 0, QEvent::MouseButtonPress);
            atCell(list, rowA, 0, QEvent::MouseMove);
            atCell(list, rowA, 0, QEvent::MouseButtonRelease);
            EXPECT_EQ(rowOf(dialog, b), rowA);
            EXPECT_EQ(rowOf(dialog, a), rowA + 1);

            // "プラグインの設定" greyed for a built-in reader, enabled for B, whose settings throw.
            for (Plugin::InputPlugin* reader : {builtin, b}) {
                bool enabled = false, shown = false;
                // The popup hook reads the item's enabled state and chooses the item only when it
                // is enabled. So the built-in row chooses nothing, while B's row runs its
                // settings.
                Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
                    shown = true;
                    enabled = Platform::isMenuItemEnabled(menu, dialog.settingItem.id);
                    return enabled ? dialog.settingItem.id : 0;
                });
                clickCell(list, rowOf(dialog, reader), 0, Qt::RightButton);
                Platform::setPopupMenuHook(nullptr);
                EXPECT_TRUE(shown);
                EXPECT_EQ(enabled, reader == b);
            }
            // Only B's settings ran, and their failure produced a single box naming the plug-in
            // file and the error.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(L"sample_config.kvi2"), std::wstring::npos) << System::toUtf8(boxes[0]);
            EXPECT_NE(boxes[0].find(L"sample settings window failed"), std::wstring::npos);
            EXPECT_TRUE(Platform::isDialog(window));

            // Extensions typed as patterns; Enter ends the edit, the dialog stays.
            const int row = rowOf(dialog, builtin);
            // A click on column 1 of the row starts editing that cell, which editRow shows.
            clickCell(list, row, 1);
            ASSERT_EQ(dialog.list->editRow, row);
            auto* editor = qobject_cast<QLineEdit*>(Platform::windowWidget(dialog.list->columns[1].editor->control));
            ASSERT_NE(editor, nullptr);
            // The stored text comes out lower-case with the stars, dots and spaces gone, whereas
            // filterExtensions alone keeps case.
            type(editor, "*.Avi, *.AVI2");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_EQ(dialog.list->editRow, -1);
            EXPECT_TRUE(Platform::isDialog(window));
            EXPECT_EQ(dialog.list->getItem(row)->getText(1), L"avi,avi2");
            EXPECT_TRUE(pressOk(window));
        });
        // show returns once the hook has pressed OK, and true means the dialog was confirmed.
        const bool ok = dialog.show();
        Platform::setDialogHook(nullptr);
        // A plain OK answerer replaces the recording hook, whose captured vector ends with this
        // scope.
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        EXPECT_TRUE(inspected);
        ASSERT_TRUE(ok);
        EXPECT_EQ(builtin->extensionList, L"avi,avi2");
        // The drag gave B a smaller priority than A, and the lookup below finds that B is tried
        // first.
        EXPECT_LT(b->priority, a->priority);
        auto file = input.getInputFile(clip, Plugin::InputService::KindVideo);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->plugin, b) << "the cached file of A was closed and B is tried first";
    });
}

// OK of the dialog, opened from the Setting menu, while the preview plays a clip of the sample
// reader and a sound: the player's and the caches' threads read through the readers while OK drains
// the caches and rewrites the readers' order and extensions. The thread sanitizer build runs it too
// (without the table lock it reports the rewrite against the reader thread below).
TEST(InputPluginDialog, OkWhilePlayingRewritesTheReadersTheClipStillOpens) {
    ::Test::TempDir media("korvel-input-dialog-play");
    const auto clip = media / "playing.sample";
    // This is 30 s of 8 kHz mono 16-bit samples, long enough that the sound is still playing while
    // the dialog is open.
    const auto sound = media / "tone.wav";
    ::Test::writeFile(clip, "sample");
    ::Test::writeFile(sound, ::Test::pcm16Wave(8000, 1, std::vector<int16_t>(8000 * 30, int16_t(3000))));
    runInProgram([&] {
        auto& input = System::Singleton<Plugin::InputService>::get();
        input.registerPlugin(System::toWide(KORVEL_SAMPLE_INPUT_PLUGIN));
        input.updateExtTypeList();
        setZoom(10000);
        // The clip is dropped on layer 0 and the sound on layer 2, both at frame 0.
        dropFiles({clip.string()}, areaPoint(0, 0));
        dropFiles({sound.string()}, areaPoint(0, 2));
        ASSERT_FALSE(objectsOn(0).empty());
        ASSERT_FALSE(objectsOn(2).empty());
        auto& player = Render::RenderService::current()->player;
        auto& windows = *Window::WindowService::current();
        // The dialog's item is looked up in menu 3 of the bar; an id of 0 or less means it is
        // missing.
        const int id = itemId(windows.subMenu(3).menu, L"入力プラグインの設定");
        ASSERT_GT(id, 0);
        bool closed = false;
        std::atomic<bool> done{false};
        // The thread is started inside the hook and joined only after the dialog has closed.
        std::thread reader;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            // Opening the dialog stopped the player; it plays again under the open dialog, its steps
            // run here as the main loop runs them.
            scene().cursorFrame = 0;
            player.play(false);
            // The wait drives player.tick itself until three frames have played, which proves
            // playback really runs before OK.
            EXPECT_TRUE(::Test::pumpUntil([&] {
                player.tick();
                return scene().playFrame >= 3;
            }));
            EXPECT_TRUE(player.isPlaying());
            // A reader of the tables on a thread of its own, as the waveform and pre-load threads are,
            // until OK has done its work.
            reader = std::thread([&] {
                // The thread queries the extension tables as fast as it can until done is set.
                while (!done.load())
                    input.isVideoExtension(L".sample");
            });
            // OK runs while the reader thread is still querying, which is the overlap this test
            // exists to create.
            closed = pressOk(window);
        });
        ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 3, id));
        EXPECT_TRUE(::Test::pumpUntil([&] { return closed; }));
        // done is set only after OK has closed the dialog, so the reader spans all of OK's work.
        done.store(true);
        // The thread is joinable only if the hook ran and started it.
        if (reader.joinable())
            reader.join();
        Platform::setDialogHook(nullptr);
        player.stop(false);
        pump();
        auto file = input.getInputFile(clip.wstring(), Plugin::InputService::KindVideo);
        ASSERT_NE(file, nullptr);
        // After its tables were rewritten during playback, the clip still opens through the sample
        // reader.
        EXPECT_EQ(file->plugin->name, L"Sample Input");
    });
}

TEST(InputPluginDialog, TheExtensionFilterKeepsLettersDigitsCommasUnderscoresAndHyphens) {
    // '*', '.', ';' and the space are dropped, and case is kept.
    EXPECT_EQ(Dialog::InputPluginDialog::filterExtensions(L"*.MP4; *.mov"), L"MP4mov");
    // 'é' goes with the space, so only ASCII letters survive among the letters.
    EXPECT_EQ(Dialog::InputPluginDialog::filterExtensions(L"mp4, m_2-ts é"), L"mp4,m_2-ts");
    // A pattern with no character left gives an empty string.
    EXPECT_EQ(Dialog::InputPluginDialog::filterExtensions(L"*.*"), L"");
}

// The alias dialog from the object's right-click menu: a missing name and a name with a slash are
// refused under the field, a good name with a new label is saved, and the next run offers the alias
// under its label in the add-object menu.
TEST(AliasDialog, TheObjectMenuSavesANamedAliasUnderItsLabelForTheNextRun) {
    const auto settings = ::Test::appDataDir() / "korvel2.ini";
    const auto alias = ::Test::appDataDir() / "Alias" / "赤い図形.object";
    ::Test::RemovedFiles removed{settings, alias};
    ::Test::ensureUiThread();
    // The tooltip is hidden first so that the visible check proves this press showed one.
    // rfind(message, 0) == 0 checks that the text starts with the message.
    auto refusedWith = [](Platform::WindowHandle dialog, const wchar_t* message) {
        Window::ToolTips::hide();
        EXPECT_FALSE(pressOk(dialog));
        EXPECT_TRUE(Window::ToolTips::visible());
        EXPECT_EQ(Window::ToolTips::text().rfind(message, 0), 0u) << System::toUtf8(Window::ToolTips::text());
    };
    {
        ::Test::BoxAnswerer boxes;
        // The first run creates the alias; the settings file and the alias file are removed when
        // the test ends.
        runEntry([&] {
            setZoom(10000);
            addFigure(0, 0, 99);
            bool inspected = false;
            Platform::setDialogHook([&](Platform::WindowHandle dialog) {
                inspected = true;
                EXPECT_EQ(Platform::windowWidget(dialog)->windowTitle(), QStringLiteral("エイリアスを作成 - オブジェクト"));
                auto fields = fieldsOf(dialog);
                auto* label = Platform::windowWidget(dialog)->findChild<QComboBox*>();
                ASSERT_EQ(fields.size(), 1u);
                ASSERT_NE(label, nullptr);
                // An empty name is refused with the required-field message.
                type(fields[0], "");
                refusedWith(dialog, L"必須項目です");
                // commit is used instead of type because QTest key events carry ASCII only and
                // this name is not ASCII.
                commit(fields[0], QStringLiteral("赤/図形"));
                refusedWith(dialog, L"使用できない文字が含まれています");
                commit(fields[0], QStringLiteral("赤い図形"));
                // A new label is typed into the combobox's editor, and the name field keeps its
                // own text.
                commit(label->lineEdit(), QStringLiteral("図形集"));
                EXPECT_EQ(fields[0]->text(), QStringLiteral("赤い図形"));
                EXPECT_TRUE(pressOk(dialog));
            });
            // A right-click on the figure at frame 40 of layer 0 picks the alias item, which opens
            // the dialog above.
            contextMenu(areaPoint(40, 0), [](Platform::MenuHandle menu) { return itemId(menu, L"エイリアスを作成"); });
            Platform::setDialogHook(nullptr);
            EXPECT_TRUE(inspected);
            EXPECT_TRUE(std::filesystem::exists(alias));
        });
    }
    {
        ::Test::BoxAnswerer boxes;
        // The second start reads the settings and the alias saved by the first run.
        runEntry([&] {
            setZoom(10000);
            // The alias is placed through the add-object menu's new label submenu, at frame 10 on
            // layer 4.
            chooseAt(10, 4, {L"メディアオブジェクトを追加", L"図形集"}, L"赤い図形");
            ASSERT_EQ(objectsOn(4).size(), 1u) << "the alias places its object";
            EXPECT_EQ(objectsOn(4)[0]->start, 10);
        });
    }
}

} // namespace
