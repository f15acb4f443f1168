/*
 * Checks the clipboard wrapper on the UI thread. Text written with setText comes back from
 * getText. A clipboard holding only a picture makes getText return false, leaves its destination
 * alone and logs nothing. A setText that cannot open the clipboard returns false, logs two errors
 * and shows one exception box.
 */
#include "core/clipboard.h"
#include "tests/support/error_boxes.h"
#include "tests/support/ui_thread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Clipboard, TextRoundTripsIncludingTheEmptyText) {
    ::Test::ensureUiThread();
    ASSERT_TRUE(System::Clipboard::setText(L"レイヤー 1\r\n"));
    std::wstring text;
    ASSERT_TRUE(System::Clipboard::getText(text));
    EXPECT_EQ(text, L"レイヤー 1\r\n");
    // Empty text still counts as text on the clipboard, so getText returns true and overwrites the
    // destination, unlike the picture-only case below.
    ASSERT_TRUE(System::Clipboard::setText(L""));
    text = L"old";
    EXPECT_TRUE(System::Clipboard::getText(text));
    EXPECT_EQ(text, L"");
}

TEST(Clipboard, PictureWithoutTextGivesFalseAndLeavesTheDestination) {
    ::Test::ensureUiThread();
    ::Test::LogRecorder log;
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* data = new QMimeData;
    data->setImageData(QImage(3, 2, QImage::Format_ARGB32));
    QGuiApplication::clipboard()->setMimeData(data);
    std::wstring text = L"unchanged";
    EXPECT_FALSE(System::Clipboard::getText(text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(log.lines().empty()) << "no text is not an error";
}

TEST(Clipboard, FailedWriteIsLoggedAndShownAndReportedAsFalse) {
    ::Test::ensureUiThread();
    ::Test::LogRecorder log;
    ::Test::BoxAnswerer boxes;
    ::Test::DialogErrorBoxes errorBoxes; // the window service's wiring
    bool result = true;
    // Off the UI thread the clipboard cannot be opened.
    std::thread([&] { result = System::Clipboard::setText(L"x"); }).join();
    EXPECT_FALSE(result);
    auto errors = log.withType("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].tag, "Exception");
    EXPECT_EQ(errors[1].tag, "Dialog::showException");
    // rfind with start 0 can only match at position 0, so this is a prefix test.
    EXPECT_EQ(errors[1].text.rfind("show exception dialog.\nOpenClipboard() failed.", 0), 0u) << errors[1].text;
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");
    EXPECT_NE(shown[0].request.text.find(L"[Place]\nSystem::Clipboard::Clipboard()"), std::wstring::npos);
}

} // namespace
