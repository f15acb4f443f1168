// The log window on the running program: shown from the Display menu, it follows the logger's lines
// through its timer, draws each line in its type's colour, and copies and clears the log from its
// context menu.

#include "tests/support/ui_thread.h"
#include "tests/ui/panels/layer/layer_panel_input.h"

#include "core/clipboard.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/text.h"
#include "media/direct3d_service.h"
#include "ui/panels/log_component.h"
#include "window/window_service.h"

#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace LayerPanelTest;
using Component::LogComponent;

LogComponent& logWindow() {
    auto* w = LogComponent::current();
    if (!w)
        throw std::runtime_error("no log window");
    return *w;
}

// Other parts of the program log when they will; the GPU device's start-up lines come once it is up,
// after the start. They are in before the log is looked at, so the lines a test logs stay in view.
void showLog() {
    ASSERT_TRUE(::Test::pumpUntil([] { return !Media::Direct3DService::Get().deviceStartPending(); }, 10000));
    ASSERT_TRUE(logWindow().isHidden()) << "hidden until asked for";
    toggleFromDisplayMenu(L"ログ表示");
    ASSERT_FALSE(logWindow().isHidden());
    ASSERT_GT(logWindow().view.fullRect.h, 0);
}

QPoint viewPoint() {
    return middleOf(logWindow().view);
}

void chooseFromLogMenu(const wchar_t* caption) {
    contextMenu(viewPoint(), [caption](Platform::MenuHandle menu) {
        const int id = itemId(menu, caption);
        EXPECT_GT(id, 0) << "no item";
        return std::max(id, 0);
    });
}

// Until the window's timer has read a line count of n (the logger also takes lines of the program
// itself, so at least n).
bool viewReaches(int n) {
    return ::Test::pumpUntil([n] { return logWindow().view.lineCount >= n; }, 10000);
}

// The logger's lines as a copy gives them: oldest first, each shortened and ended by CR LF.
std::vector<std::wstring> loggedLines() {
    std::vector<std::wstring> shown;
    const auto copied = System::Singleton<System::Logger>::get().copyView();
    for (auto it = copied.rbegin(); it != copied.rend(); ++it)
        shown.push_back(LogComponent::shortenLine(it->text) + L"\r\n");
    return shown;
}

std::wstring joined(const std::vector<std::wstring>& lines, size_t count) {
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
        text += lines[i];
    return text;
}

// Chooses "ログをコピー" and returns the clipboard's text, checked to be the log as it was when the copy
// ran: the lines it held before the choice, then any of those that came while the choice ran (a line
// from elsewhere may come at any time), oldest first.
std::wstring copyFromLogMenu() {
    const std::vector<std::wstring> before = loggedLines();
    System::Clipboard::setText(L"before");
    chooseFromLogMenu(L"ログをコピー");
    const std::vector<std::wstring> after = loggedLines();
    std::wstring text;
    EXPECT_TRUE(System::Clipboard::getText(text));
    // Far below the view's bound of lines, so no line left: what was there is still first.
    EXPECT_LT(after.size(), 100u);
    EXPECT_TRUE(after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()));
    bool matched = false;
    for (size_t count = before.size(); count <= after.size() && !matched; ++count)
        matched = text == joined(after, count);
    EXPECT_TRUE(matched) << System::toUtf8(text) << "\nis not the log of\n" << System::toUtf8(joined(after, after.size()));
    return text;
}

// The clipboard's text for a scope, then the earlier text.
class SavedClipboard {
public:
    SavedClipboard() { had_ = System::Clipboard::getText(saved_); }
    ~SavedClipboard() { System::Clipboard::setText(had_ ? saved_ : std::wstring()); }

private:
    std::wstring saved_;
    bool had_ = false;
};

// The brightest pixel of one text row of the view, row k counted up from the view's bottom.
QColor brightestInRow(int k) {
    const auto& view = logWindow().view;
    const QImage image = Window::WindowService::current()->windowTarget->image();
    const int bottom = view.fullRect.y + view.fullRect.h;
    QColor best(0, 0, 0);
    for (int y = bottom - (k + 1) * view.lineHeight; y < bottom - k * view.lineHeight; ++y)
        for (int x = view.fullRect.x; x < view.fullRect.x + view.fullRect.w; ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue())
                best = c;
        }
    return best;
}

TEST(LogWindow, AMessageWithALineBreakShowsTwoLinesInTheColourOfItsType) {
    runInProgram([] {
        showLog();
        auto& w = logWindow();
        EXPECT_TRUE(w.view.timerActive);
        ASSERT_GE(w.view.visibleLines, 3);
        chooseFromLogMenu(L"ログをクリア");
        EXPECT_EQ(w.view.lineCount, 0);

        System::Log::error("LogWindowTest", "first part\nsecond part");
        System::Log::warn("LogWindowTest", "warned");
        ASSERT_TRUE(viewReaches(3));
        pump();
        // The newest at the bottom (row k of the view is line k): the warning above the message's two
        // lines, the later one bare and right above the first. Lines from elsewhere may lie between.
        const auto& lines = w.view.lines;
        const auto rowOf = [&lines](const auto& matches) {
            return static_cast<int>(std::find_if(lines.begin(), lines.end(), matches) - lines.begin());
        };
        const int warned = rowOf([](const auto& l) { return l.text.find("[LogWindowTest] warned") != std::string::npos; });
        const int second = rowOf([](const auto& l) { return l.text == "second part"; });
        const int first =
            rowOf([](const auto& l) { return l.text.find("[ERROR] [LogWindowTest] first part") != std::string::npos; });
        ASSERT_LT(first, static_cast<int>(lines.size()));
        ASSERT_LT(warned, second);
        EXPECT_EQ(first, second + 1) << "one message's lines come together";
        EXPECT_EQ(lines[warned].type, &System::Log::Warn);
        EXPECT_EQ(lines[second].type, &System::Log::Error);
        EXPECT_EQ(lines[first].type, &System::Log::Error);

        // Warning colour ffff7f: red and green alike above blue; error colour ff7f7f: red above the rest.
        const QColor warnPixel = brightestInRow(warned);
        EXPECT_LT(std::abs(warnPixel.red() - warnPixel.green()), 24) << warnPixel.name().toStdString();
        EXPECT_GT(warnPixel.green() - warnPixel.blue(), 48) << warnPixel.name().toStdString();
        for (int row : {second, first}) {
            const QColor errorPixel = brightestInRow(row);
            EXPECT_GT(errorPixel.red() - errorPixel.green(), 48)
                << row << " " << errorPixel.name().toStdString();
            EXPECT_LT(std::abs(errorPixel.green() - errorPixel.blue()), 24)
                << errorPixel.name().toStdString();
        }
    });
}

TEST(LogWindow, CopyGivesTheLinesOldestFirstEachEndedByCrLfWithCallableNamesShortened) {
    runInProgram([] {
        showLog();
        SavedClipboard kept;
        System::Log::info("LogWindowTest", "before the clear");
        chooseFromLogMenu(L"ログをクリア");
        // An empty log copies as an empty text (and a line that came meanwhile as that line alone).
        EXPECT_EQ(copyFromLogMenu().find(L"before the clear"), std::wstring::npos);

        System::Log::info("LogWindowTest", "alpha");
        System::Log::info("App::<lambda_1f2e>::operator ()::<lambda_7>::operator ()", "beta\ngamma");
        ASSERT_TRUE(viewReaches(3));
        const std::wstring text = copyFromLogMenu();
        const size_t alpha = text.find(L"alpha\r\n");
        const size_t beta = text.find(L"[App::<lambda>::<lambda>] beta\r\n");
        const size_t gamma = text.find(L"\r\ngamma\r\n");
        ASSERT_NE(alpha, std::wstring::npos) << System::toUtf8(text);
        ASSERT_NE(beta, std::wstring::npos) << System::toUtf8(text);
        ASSERT_NE(gamma, std::wstring::npos) << System::toUtf8(text);
        EXPECT_LT(alpha, beta);
        EXPECT_LT(beta, gamma) << "oldest first";
        EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), std::count(text.begin(), text.end(), L'\r'));
        EXPECT_EQ(text.find(L"\r\r"), std::wstring::npos);
        EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
    });
}

TEST(LogWindow, TheTimerRunsWhileShownAndANewLineScrollsBackToTheNewest) {
    runInProgram([] {
        auto& w = logWindow();
        EXPECT_FALSE(w.view.timerActive) << "hidden: no timer";
        showLog();
        EXPECT_TRUE(w.view.timerActive);
        // More lines than fit, then three lines up with one wheel notch.
        const int n = 2 * w.view.visibleLines;
        for (int i = 0; i < n; ++i)
            System::Log::info("LogWindowTest", "line %d", i);
        ASSERT_TRUE(viewReaches(n));
        pump();
        const int newest = w.view.lineCount - w.view.visibleLines;
        EXPECT_EQ(w.view.firstLine, newest);
        SettingTest::clickAt(viewPoint());
        QTest::mouseMove(mainSurface(), viewPoint());
        wheelOver(viewPoint(), 120);
        EXPECT_EQ(w.view.firstLine, newest - 3);
        EXPECT_EQ(w.verticalBar.visibleStart, newest - 3);

        const int before = w.view.lineCount;
        const int serial = System::Singleton<System::Logger>::get().viewSerial();
        System::Log::info("LogWindowTest", "one more");
        ASSERT_TRUE(::Test::pumpUntil([&] { return w.view.lastSerial > serial; }, 10000));
        EXPECT_GE(w.view.lineCount, std::min(before + 1, 200));
        EXPECT_EQ(w.view.firstLine, w.view.lineCount - w.view.visibleLines) << "back at the newest";

        toggleFromDisplayMenu(L"ログ表示");
        ASSERT_TRUE(w.isHidden());
        EXPECT_FALSE(w.view.timerActive) << "hidden again: the timer stopped";
    });
}

} // namespace
