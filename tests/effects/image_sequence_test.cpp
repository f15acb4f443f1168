// Numbered image files: the index of a folder, the file of a number, and an index that edits reset
// while renders read it.

#include "core/text.h"
#include "effects/object/image_sequence.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using Effect::ImageSequence;

using TestText::wide;

class ImageSequenceTest : public ::testing::Test {
protected:
    void touch(const std::string& name) { ::Test::writeFile(dir / name, "x"); }
    std::wstring path(const std::string& name) { return wide(dir / name); }
    ::Test::TempDir dir;
};

TEST_F(ImageSequenceTest, NumbersMapToTheirFilesClampedToTheSequence) {
    char name[32];
    for (int i = 5; i <= 100; ++i) {
        std::snprintf(name, sizeof name, "shot%04d.png", i);
        touch(name);
    }
    touch("other0007.png"); // another prefix
    touch("shot0200.jpg");  // another extension
    const auto index = ImageSequence::build(path("shot0005.png"));
    EXPECT_EQ(index->first, 5);
    EXPECT_EQ(index->last, 100);
    EXPECT_EQ(index->numbers.size(), 96u);
    for (int number : {0, 3, 5})
        EXPECT_EQ(index->fileFor(number), path("shot0005.png")) << number;
    EXPECT_EQ(index->fileFor(40), path("shot0040.png"));
    EXPECT_EQ(index->fileFor(100), path("shot0100.png"));
    EXPECT_EQ(index->fileFor(101), path("shot0100.png"));
    EXPECT_EQ(index->fileFor(2000000000), path("shot0100.png"));
    // A later first file: the numbers below it show the chosen file.
    EXPECT_EQ(ImageSequence::build(path("shot0050.png"))->fileFor(10), path("shot0050.png"));
}

TEST_F(ImageSequenceTest, GapsShowTheNearestLowerFileAndPaddingIsKept) {
    touch("a01.png");
    touch("a02.png");
    touch("a4.png");
    const auto index = ImageSequence::build(path("a01.png"));
    EXPECT_EQ(index->fileFor(1), path("a01.png"));
    EXPECT_EQ(index->fileFor(3), path("a02.png"));
    EXPECT_EQ(index->fileFor(4), path("a4.png"));
}

TEST_F(ImageSequenceTest, NamesWithoutANumberOrBeyond32BitsUseThePlainPath) {
    touch("plain.png");
    touch("big99999999999.png");
    touch("n1.png");
    touch("n2.png");
    touch("n5000000000.png"); // listed but past 32 bits: left out, the rest stays
    EXPECT_TRUE(ImageSequence::build(path("plain.png"))->numbers.empty());
    EXPECT_EQ(ImageSequence::build(path("plain.png"))->fileFor(3), path("plain.png"));
    const auto big = ImageSequence::build(path("big99999999999.png"));
    EXPECT_TRUE(big->numbers.empty());
    EXPECT_EQ(big->fileFor(7), path("big99999999999.png"));
    const auto n = ImageSequence::build(path("n1.png"));
    EXPECT_EQ(n->last, 2);
    EXPECT_EQ(n->fileFor(9), path("n2.png"));
}

TEST_F(ImageSequenceTest, AnIndexResetWhileRendersReadItIsNeverTorn) {
    char name[32];
    for (int i = 1; i <= 50; ++i) {
        std::snprintf(name, sizeof name, "f%03d.png", i);
        touch(name);
    }
    ImageSequence sequence;
    const std::wstring chosen = path("f001.png");
    const std::wstring folder = path("");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, reads{0};
    auto render = [&] {
        for (int i = 0; !stop; ++i) {
            const auto index = sequence.get(chosen);
            const int number = 1 + i % 50;
            wchar_t expected[32];
            std::swprintf(expected, 32, L"f%03d.png", number);
            if (index->numbers.size() != 50 || index->fileFor(number) != folder + expected)
                ++wrong;
            ++reads;
        }
    };
    std::thread a(render), b(render);
    // Resets keep coming until the renders have read through many of them (on a busy machine the
    // renders may be far ahead before the first reset).
    int resets = 0;
    const int readsBefore = reads;
    do {
        sequence.reset();
        ++resets;
        std::this_thread::yield();
    } while (resets < 200 || reads < readsBefore + 400);
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(resets, 0);
}

} // namespace
