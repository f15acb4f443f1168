// The Setting menu as a user meets it: each settings dialog opened from the menu bar of the
// program's main window, a value typed (a refused one first), OK; the services act on it at once
// where they must, and after a restart the settings file brings the value back to its service.

#include "tests/ui/timeline/timeline_fixture.h"

#include "app/entry.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/text.h"
#include "core/setting_service.h"
#include "media/direct3d_service.h"
#include "platform/window/dialog_window.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_loop.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wave_file.h"
#include "ui/dialogs/setting_dialogs.h"
#include "ui/menu/shortcut_service.h"
#include "window/dialog/setting_items.h"
#include "window/tool_tips.h"
#include "window/window_service.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Accepted text is whole digits, a decimal with digits on both sides of the point, or whole digits
// followed by one lower-case f; a sign, a space, a capital F, a second f or an f after a decimal
// point is refused, and so is empty text.
TEST(SettingItems, MoveAmountsAreWholeOrDecimalSecondsOrWholeFrames) {
    for (const wchar_t* text : {L"5", L"5f", L"1.5", L"15", L"0.25", L"2.5"})
        EXPECT_TRUE(Dialog::isMoveFrameText(text)) << System::toUtf8(text);
    for (const wchar_t* text : {L"", L"f", L"1.5f", L".5", L"5.", L"5 f", L"-1", L"5F", L"5ff", L"1.2.3"})
        EXPECT_FALSE(Dialog::isMoveFrameText(text)) << System::toUtf8(text);
}

// Gives the one instance that System::Singleton holds for Service, so the checks read the same
// object the running program uses.
template <class Service>
Service& service() {
    return System::Singleton<Service>::get();
}

// The program started by its entry function with the settings file the last run left; body runs
// once start-up completed.
void runKeepingSettings(const std::function<void()>& body) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    // The UI thread is ensured first, and boxes stays alive for the whole of runEntry, which calls
    // body only once start-up has completed.
    TimelineTest::runEntry(body);
}

// The field in the row of the label of a running dialog.
template <class Field>
Field* fieldOf(Platform::WindowHandle dialog, const wchar_t* label) {
    // A label and its field are paired only by an equal top edge, so a field that moves off its
    // caption's row is no longer found.
    QWidget* window = Platform::windowWidget(dialog);
    // When several fields of type Field share the row, the first one that findChildren returns is
    // used.
    for (QLabel* caption : window->findChildren<QLabel*>())
        if (caption->text() == QString::fromStdWString(label))
            for (Field* field : window->findChildren<Field*>())
                if (field->geometry().top() == caption->geometry().top())
                    return field;
    // Returns null when no label has the text or no field of that type lines up with it.
    return nullptr;
}

void clickOk(Platform::WindowHandle dialog) {
    // The OK button is found by its control id rather than its caption.
    auto* ok = qobject_cast<QPushButton*>(Platform::windowWidget(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId)));
    // This assertion returns only from clickOk; the caller then sees the dialog still open.
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Processes pending events so the click's effects, such as closing the dialog or showing a
    // tooltip, have happened before the caller checks them.
    QApplication::processEvents();
}

void typeInto(QLineEdit* field, const char* text) {
    field->setFocus();
    // Selecting everything first makes the typed text replace the field's value instead of adding
    // to it.
    field->selectAll();
    QTest::keyClicks(field, QString::fromUtf8(text));
}

bool isOpen(Platform::WindowHandle dialog) {
    // A handle can still be a dialog while its widget is hidden, so both conditions must hold.
    return Platform::isDialog(dialog) && Platform::windowWidget(dialog)->isVisible();
}

// menu also serves as the expected dialog title; choice is Qt::Key_unknown in text rows; before
// may be null, but atOnce and next are always called.
struct Row {
    const wchar_t* menu;        // caption in the Setting menu
    const wchar_t* label;       // the field's label
    const char* refused;        // typed first and refused (null: none)
    const char* typed;          // typed and accepted; null: a drop-down list
    Qt::Key choice;             // the key that picks the choice in a drop-down list
    std::function<void()> before; // in the first run, before the dialog opens
    std::function<void()> atOnce; // in the first run, after OK
    std::function<void()> next;   // in the next run
};

// Opens the dialog of the menu item from the bar, types the row's values and confirms.
void enterThroughMenu(const Row& row) {
    auto& windows = *Window::WindowService::current();
    // Menu index 3 of the bar is the one holding the setting items; openAndChooseMenuItem below
    // uses the same index.
    const int id = TimelineTest::itemId(windows.subMenu(3).menu, row.menu);
    ASSERT_GT(id, 0) << "no item";
    bool shown = false;
    bool closed = false;
    // The hook runs while the dialog is shown; an ASSERT inside it leaves only the lambda, so
    // closed stays false and the check at the end fails.
    Platform::setDialogHook([&](Platform::WindowHandle dialog) {
        shown = true;
        const std::wstring title = Platform::windowWidget(dialog)->windowTitle().toStdWString();
        EXPECT_EQ(title, row.menu);
        if (row.typed) {
            auto* field = fieldOf<QLineEdit>(dialog, row.label);
            ASSERT_NE(field, nullptr);
            if (row.refused) {
                // The tooltip is hidden first, so visible() below proves the refusal itself showed
                // it.
                Window::ToolTips::hide();
                typeInto(field, row.refused);
                clickOk(dialog);
                EXPECT_TRUE(isOpen(dialog)) << "the refused value kept the dialog open";
                EXPECT_TRUE(Window::ToolTips::visible());
                // An rfind at position 0 only matches at the start, so this checks that the
                // tooltip text begins with the refusal message.
                EXPECT_EQ(Window::ToolTips::text().rfind(L"値が不正です", 0), 0u);
            }
            // The refused text is still in the field; typeInto selects it and replaces it with the
            // accepted value.
            typeInto(field, row.typed);
        } else {
            auto* field = fieldOf<QComboBox>(dialog, row.label);
            ASSERT_NE(field, nullptr);
            field->setFocus();
            // Home picks the list's first entry and End its last one; the log row therefore
            // expects level 0 and the YUV row expects 1.
            QTest::keyClick(field, row.choice);
        }
        clickOk(dialog);
        // Read inside the hook, while the handle is still the shown dialog.
        closed = !isOpen(dialog);
    });
    ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 3, id));
    EXPECT_TRUE(::Test::pumpUntil([&] { return shown; }));
    // The hook captures row and local flags by reference, so it is cleared before they go out of
    // scope.
    Platform::setDialogHook(nullptr);
    EXPECT_TRUE(closed) << "OK ended the dialog";
}

// The sound file of the file output dialog: its button picks a wave file into the field; cancel
// then keeps the setting.
void pickSoundThenCancel() {
    auto& windows = *Window::WindowService::current();
    const int id = TimelineTest::itemId(windows.subMenu(3).menu, L"ファイル出力の設定");
    ASSERT_GT(id, 0);
    // Saved so the end of the function can show that leaving without OK kept the setting.
    const std::wstring before = TimelineTest::edit().outputCompleteSoundFile;
    std::wstring filter;
    // Stands in for the user's choice: chosen receives the path and true reports a picked file.
    Platform::setFileDialogHook([&](const Platform::FileDialogOptions& options, std::wstring& chosen) {
        filter = options.filter;
        chosen = L"/tmp/done.wav";
        return true;
    });
    bool shown = false;
    Platform::setDialogHook([&](Platform::WindowHandle dialog) {
        shown = true;
        auto* field = fieldOf<QLineEdit>(dialog, L"ファイル出力完了時のサウンド");
        ASSERT_NE(field, nullptr);
        QPushButton* browse = nullptr;
        for (auto* button : Platform::windowWidget(dialog)->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("ファイル"))
                browse = button;
        ASSERT_NE(browse, nullptr);
        // QRect::right() is left + width - 1, so a button that touches the field starts exactly
        // one pixel further right.
        EXPECT_EQ(browse->geometry().left(), field->geometry().right() + 1) << "the button touches the field";
        QTest::mouseClick(browse, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(field->text(), QStringLiteral("/tmp/done.wav"));
    });
    ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 3, id));
    EXPECT_TRUE(::Test::pumpUntil([&] { return shown; }));
    Platform::setDialogHook(nullptr);
    Platform::setFileDialogHook(nullptr);
    // The filter holds embedded NULs; "WavFile (*.wav)" is 15 characters, plus a NUL, "*.wav" and
    // another NUL, 22 in all, so the length-taking constructor is needed.
    EXPECT_EQ(filter.substr(0, 22), std::wstring(L"WavFile (*.wav)\0*.wav\0", 22));
    // The hook returns without clicking OK, so the field's new path must not reach the setting.
    EXPECT_EQ(TimelineTest::edit().outputCompleteSoundFile, before);
}

TEST(SettingMenu, EachDialogFromTheMenuStoresItsValueForTheServiceAndTheNextRun) {
    const auto settings = ::Test::appDataDir() / "korvel2.ini";
    // With no settings file left over, the first run starts from the defaults.
    std::filesystem::remove(settings);
    ::Test::TempDir media("korvel-setting-menu");
    std::vector<std::wstring> waves;
    // Seven mono files of 800 samples at 8000 Hz, each 0.1 s long; the amplitude 100 * i makes
    // every file different.
    for (int i = 0; i < 7; ++i) {
        waves.push_back((media / ("tone" + std::to_string(i) + ".wav")).wstring());
        ::Test::writeFile(waves.back(), ::Test::pcm16Wave(8000, 1, std::vector<int16_t>(800, int16_t(100 * i))));
    }
    // The budget is in bytes: typing 100 MB gives 100 << 20 = 104857600.
    auto cacheBudget = []() -> uint64_t { return Cache::CacheService::current()->imageCache.cache.budget(); };
    const std::vector<Row> rows = {
        {L"キャッシュサイズの設定", L"画像キャッシュサイズ [MB]", "99", "100", Qt::Key_unknown, nullptr,
         [&] { EXPECT_EQ(cacheBudget(), 100ull << 20); },
         [&] {
             // The configured size is kept in MB, while the budget is in bytes.
             EXPECT_EQ(Cache::CacheService::current()->imageCache.cacheSize, 100);
             EXPECT_EQ(cacheBudget(), 100ull << 20);
         }},
        {L"キャッシュサイズの設定", L"ファイルハンドルキャッシュ数", "4", "5", Qt::Key_unknown,
         [&] {
             // All seven files are opened first, so lowering the limit to 5 must close two of
             // them.
             auto& input = service<Plugin::InputService>();
             for (const auto& wave : waves)
                 EXPECT_NE(input.getInputFile(wave, 2), nullptr);
             // All seven opened files are counted in the cache.
             EXPECT_EQ(input.fileCache.getTotal(), 7);
         },
         [] { EXPECT_EQ(service<Plugin::InputService>().fileCache.getTotal(), 5) << "the surplus files were closed"; },
         [] {
             EXPECT_EQ(service<Plugin::InputService>().fileHandleMax, 5);
             EXPECT_EQ(service<Plugin::InputService>().fileCache.getLimit(), 5);
         }},
        {L"ログの設定", L"ログファイルの記録対象レベル", nullptr, nullptr, Qt::Key_Home, nullptr,
         [] { EXPECT_EQ(service<System::Logger>().settings().fileLogLevel, 0); },
         [] {
             auto& logger = service<System::Logger>();
             EXPECT_EQ(logger.settings().fileLogLevel, 0);
             // An error line is written so that a log file would be created if level 0 still
             // allowed one.
             System::Log::error("SettingMenuTest", "a line no file takes");
             EXPECT_EQ(logger.logFilePath(), L"") << "NONE writes no log file";
         }},
        {L"共通操作の設定", L"カスタムフレーム移動B", "5F", "5f", Qt::Key_unknown, nullptr,
         [] { EXPECT_EQ(TimelineTest::edit().customMoveFrameB, L"5f"); },
         [] { EXPECT_EQ(TimelineTest::edit().customMoveFrameB, L"5f"); }},
        {L"ファイル出力の設定", L"YUVレンジ", nullptr, nullptr, Qt::Key_End, nullptr,
         [] { EXPECT_EQ(service<Media::Direct3DService>().outputYUVColorRange, 1); },
         [] { EXPECT_EQ(service<Media::Direct3DService>().outputYUVColorRange, 1) << "Full"; }},
        {L"バックアップ履歴の設定", L"バックアップの間隔(分)", "0", "7", Qt::Key_unknown, nullptr,
         [] { EXPECT_TRUE(TimelineTest::edit().backupHistory.isAutoBackupRunning()); },
         [] {
             // 0 was refused first; the 7 typed after it is what the settings file brings back.
             EXPECT_EQ(TimelineTest::edit().autoBackupInterval, 7);
             EXPECT_TRUE(TimelineTest::edit().backupHistory.isAutoBackupRunning());
         }},
        {L"画面の設定", L"高DPI表示", nullptr, nullptr, Qt::Key_Home, nullptr,
         [] { EXPECT_EQ(service<Media::Direct3DService>().highDpiMode, 0); },
         [] {
             EXPECT_EQ(service<Media::Direct3DService>().highDpiMode, 0);
             // Read straight from the stored settings rather than from the service.
             EXPECT_EQ(Setting::storedHighDpiMode(), 0) << "what the entry function reads before Qt starts";
         }},
    };

    // In the first run every row's value is entered and checked at once.
    runKeepingSettings([&] {
        // Every item can take a key under the bar's caption; no plug-in offers settings here.
        auto* shortcuts = Window::ShortcutService::current();
        ASSERT_NE(shortcuts, nullptr);
        bool logRegistered = false;
        for (const auto& entry : shortcuts->entries)
            logRegistered = logRegistered || (entry.name == L"設定:ログの設定" && entry.defaultCode == 0);
        EXPECT_TRUE(logRegistered);
        const Platform::MenuHandle menu = Window::WindowService::current()->subMenu(3).menu;
        const int plugins = TimelineTest::itemPosition(menu, L"プラグイン設定");
        ASSERT_GE(plugins, 0);
        // The plug-in settings item is present but disabled.
        EXPECT_FALSE(Platform::isMenuItemEnabledByPosition(menu, plugins));
        // Runs before the rows, so its cancel leaves nothing for the settings file.
        pickSoundThenCancel();

        for (const Row& row : rows) {
            SCOPED_TRACE(System::toUtf8(row.label));
            // Only some rows prepare state before their dialog opens.
            if (row.before)
                row.before();
            enterThroughMenu(row);
            row.atOnce();
        }
    });
    // The first run must have written the file that the second run reads.
    ASSERT_TRUE(std::filesystem::exists(settings));
    // The second run starts from that file, and each row checks its value again in the same order.
    runKeepingSettings([&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(System::toUtf8(row.label));
            row.next();
        }
    });
    // Removed so that later tests start without these settings.
    std::filesystem::remove(settings);
}

} // namespace
