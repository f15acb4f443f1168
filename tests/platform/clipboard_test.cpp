/*
 * Tests the clipboard text calls on Qt's clipboard: non-ASCII wide text with a tab and newline
 * comes back unchanged, a clipboard holding only an image reports no text and leaves the caller's
 * string alone, and a call from another thread fails with EPERM.
 */
#include "platform/window/clipboard.h"
#include "tests/support/ui_thread.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(PlatformClipboard, TextRoundTripsOnTheUiThread) {
    ::Test::ensureUiThread();
    ASSERT_TRUE(Platform::setClipboardText(L"テキスト\tline\n2"));
    std::wstring text = L"old";
    ASSERT_TRUE(Platform::getClipboardText(text));
    EXPECT_EQ(text, L"テキスト\tline\n2");
    EXPECT_TRUE(Platform::clipboardHasText());
}

TEST(PlatformClipboard, NoTextLeavesTheDestinationAlone) {
    ::Test::ensureUiThread();
    auto* data = new QMimeData;
    data->setImageData(QImage(2, 2, QImage::Format_ARGB32));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(Platform::clipboardHasText());
    std::wstring text = L"unchanged";
    EXPECT_FALSE(Platform::getClipboardText(text));
    EXPECT_EQ(text, L"unchanged");
}

TEST(PlatformClipboard, RefusedOffTheUiThread) {
    ::Test::ensureUiThread();
    bool ok = true;
    int error = 0;
    std::thread([&] {
        ok = Platform::setClipboardText(L"x");
        // errno is per thread, so it is read inside the worker right after the call, before join.
        error = errno;
    }).join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, EPERM);
}

} // namespace
