/*
 * Exercises System::File and the two buffer types against real files, each test in a fresh
 * Test::TempDir. Fixtures are written with Test::writeFile and paths are turned into wide strings
 * with TestText::wide. Results are checked through System::File itself, or on disk through
 * Test::readFile and std::filesystem. The cases cover open modes, positioned and short reads,
 * open-failure messages, temporary files, text decoding, wildcard listings and their sort order,
 * the delete-on-exit guard, and how buffers grow.
 */
#include "core/data_buffer.h"
#include "core/exception.h"
#include "core/file.h"
#include "core/text.h"
#include "platform/system/codepage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using TestText::wide;

// Keeps only each entry's path, in the order given, so list comparisons ignore size and time.
std::vector<std::wstring> paths(const std::vector<System::File::Entry>& entries) {
    std::vector<std::wstring> out;
    for (const auto& e : entries)
        out.push_back(e.path);
    return out;
}

TEST(File, ModesEmptyOrKeepContents) {
    ::Test::TempDir dir;
    auto path = dir / "a.bin";
    ::Test::writeFile(path, "old contents");
    {
        System::File file;
        file.open(wide(path).c_str(), System::File::ModeWriteKeep);
        // ModeWriteKeep writes from the start without truncating: "NEW" replaces the first 3 of
        // the 12 bytes of "old contents", and the other 9 remain.
        file.write("NEW", 3);
    }
    EXPECT_EQ(::Test::readFile(path), "NEW contents");
    {
        System::File file;
        // ModeWrite truncates, so a single "x" is all that remains.
        file.open(wide(path).c_str(), System::File::ModeWrite);
        file.write("x", 1);
    }
    EXPECT_EQ(::Test::readFile(path), "x");
}

TEST(File, ReadBlockSeekAndShortRead) {
    ::Test::TempDir dir;
    auto path = dir / "data.bin";
    ::Test::writeFile(path, "0123456789");
    System::File file;
    file.open(wide(path).c_str(), System::File::ModeRead);
    EXPECT_EQ(file.size(), 10);
    char buffer[4] = {};
    file.seek(6);
    file.readBlock(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // From offset 8 only 2 of the 10 bytes are left, so asking for 4 is a short read and must
    // throw with readBlock named in the [Place] part.
    file.seek(8);
    try {
        file.readBlock(buffer, 4);
        ADD_FAILURE() << "a short read must throw";
    } catch (const System::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("[Place]\nSystem::File::readBlock()"), std::string::npos);
    }
    // A count of 2 GiB or more is read as asked (here it runs into the file's end), not taken as
    // nothing to read.
    for (int64_t count : {int64_t(1) << 31, (int64_t(1) << 32) + 4}) {
        // If the count were cut to 32 bits, (1 << 32) + 4 would become 4, and from offset 6 that
        // would read "6789" without error; 1 << 31 would become negative.
        file.seek(6);
        EXPECT_THROW(file.readBlock(buffer, count), System::Exception) << count;
    }
    EXPECT_THROW(file.readBlock(buffer, -1), System::Exception);
}

TEST(File, OpeningAMissingFileNamesThePath) {
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "missing.txt");
    System::File file;
    try {
        file.open(path.c_str(), System::File::ModeRead);
        ADD_FAILURE() << "no exception";
    } catch (const System::Exception& e) {
        // The message names the path in UTF-8 under [Note] and the method under [Place].
        EXPECT_EQ(std::string(e.what()),
                  "failed to open file.\n\n[Note]\n" + System::toUtf8(path) + "\n\n[Place]\nSystem::File::open()");
    }
    // A failed open leaves the object closed.
    EXPECT_FALSE(file.isOpen());
    std::wstring folder = wide(dir.path());
    // A folder path is refused in ModeRead as well.
    EXPECT_THROW(file.open(folder.c_str(), System::File::ModeRead), System::Exception);
}

TEST(File, TemporaryFileLeavesNothingBehind) {
    ::Test::TempDir dir;
    auto path = dir / "scratch.tmp";
    System::File file;
    file.open(wide(path).c_str(), System::File::ModeTemporary);
    file.write("abc", 3);
    // The write left the position at 3, so the position goes back to 0 before the same bytes are
    // read.
    file.seek(0);
    char buffer[3];
    file.readBlock(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    file.close();
    // In ModeTemporary, closing removes the file from the path.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(File, TextReadChoosesUtf8OrCp932) {
    ::Test::TempDir dir;
    const std::wstring japanese = L"日本語のテキスト";
    ::Test::writeFile(dir / "utf8.txt", System::toUtf8(japanese));
    ::Test::writeFile(dir / "sjis.txt", Platform::encodeCp932(japanese));
    std::wstring text;
    ASSERT_TRUE(System::File::read(wide(dir / "utf8.txt").c_str(), text));
    EXPECT_EQ(text, japanese);
    ASSERT_TRUE(System::File::read(wide(dir / "sjis.txt").c_str(), text));
    EXPECT_EQ(text, japanese);
    ::Test::writeFile(dir / "nul.txt", std::string("ab\0cd", 5));
    ASSERT_TRUE(System::File::read(wide(dir / "nul.txt").c_str(), text));
    EXPECT_EQ(text, L"ab");
    text = L"unchanged";
    // A missing file returns false and leaves the output string as it was.
    EXPECT_FALSE(System::File::read(wide(dir / "none.txt").c_str(), text));
    EXPECT_EQ(text, L"unchanged");
}

TEST(FileList, ExtensionLengthMustMatchAndOrderIsByName) {
    ::Test::TempDir dir;
    for (const char* name : {"b.log", "a.log", "a.logx", "c.LOG", "noext", "d.lo"})
        ::Test::writeFile(dir / name, "1234");
    std::filesystem::create_directory(dir / "folder.log");
    std::wstring folder = wide(dir.path());
    // "*.log" matches a three-letter extension in any case (c.LOG), but not "a.logx", "d.lo" or
    // the folder "folder.log"; names come back bare and sorted.
    auto named = System::File::getFileList(folder + L"/*.log", nullptr);
    EXPECT_EQ(paths(named), (std::vector<std::wstring>{L"a.log", L"b.log", L"c.LOG"}));
    // findFiles gives full paths plus size and time: a.log holds "1234", so its size is 4.
    auto full = System::File::findFiles(folder + L"/*.log");
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].path, folder + L"/a.log");
    EXPECT_EQ(full[0].size, 4u);
    EXPECT_GT(full[0].time, 0);
    EXPECT_TRUE(System::File::getFileList(folder + L"/*.*", nullptr).empty());
    EXPECT_TRUE(System::File::getFileList(folder + L"/*", nullptr).empty());
    // "?" matches one character, so "?.lo" finds only d.lo.
    EXPECT_EQ(paths(System::File::getFileList(folder + L"/?.lo", nullptr)), (std::vector<std::wstring>{L"d.lo"}));
    EXPECT_TRUE(System::File::getFileList(folder + L"/absent/*.log", nullptr).empty());
}

TEST(FileList, DirectoriesSkipDotNames) {
    ::Test::TempDir dir;
    for (const char* name : {"zeta", "alpha", ".hidden"})
        std::filesystem::create_directory(dir / name);
    ::Test::writeFile(dir / "file", "");
    // Only folders are listed: the plain "file" and the dot-named ".hidden" are dropped, and the
    // rest are sorted by name.
    auto list = System::File::getDirectoryList(wide(dir.path()) + L"/*");
    EXPECT_EQ(paths(list), (std::vector<std::wstring>{L"alpha", L"zeta"}));
}

TEST(FileList, SortedListUsesUtf16Order) {
    std::vector<System::File::Entry> entries(5);
    const wchar_t* names[] = {L"b", L"a\U0001F600", L"a\uFF21", L"A", L"ab"};
    for (int i = 0; i < 5; ++i)
        entries[static_cast<size_t>(i)].path = names[i];
    // getSortedList returns pointers into entries, ordered by UTF-16 code units: 'A' (0x41) comes
    // before every name starting with 'a' (0x61), and "ab" comes before the longer 'a' names
    // because 0x62 is below both 0xD83D and 0xFF21.
    auto sorted = System::File::getSortedList(entries);
    std::vector<std::wstring> order;
    for (auto* e : sorted)
        order.push_back(e->path);
    // A supplementary character (surrogates from U+D800) sorts before U+FF21 in UTF-16.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"A", L"ab", L"a\U0001F600", L"a\uFF21", L"b"}));
}

TEST(FileGuard, DeletesUnlessReleased) {
    ::Test::TempDir dir;
    std::wstring kept = wide(dir / "kept"), dropped = wide(dir / "dropped");
    ::Test::writeFile(dir / "kept", "k");
    ::Test::writeFile(dir / "dropped", "d");
    {
        // The guard holds a pointer to the path, so the strings must outlive it; release() stops
        // the deletion at scope end, and drop deletes its file.
        System::File::deleteFileOnExit keep(&kept);
        System::File::deleteFileOnExit drop(&dropped);
        keep.release();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "kept"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dropped"));
}

TEST(Buffers, GrowWithoutKeepingAndNeverShrink) {
    System::DataBuffer buffer;
    buffer.allocMemory(200);
    ASSERT_NE(buffer.data, nullptr);
    std::memset(buffer.data, 0x5A, 200);
    void* first = buffer.data;
    // A smaller request keeps the old block and its bytes: capacity stays 200, size drops to 100,
    // and byte 150 still holds 0x5A.
    buffer.allocMemory(100);
    EXPECT_EQ(buffer.capacity, 200u);
    EXPECT_EQ(buffer.size, 100u);
    EXPECT_EQ(buffer.data, first);
    EXPECT_EQ(static_cast<unsigned char*>(buffer.data)[150], 0x5A);
    // A request above capacity makes a new block: capacity and size both become 300.
    buffer.allocMemory(300);
    EXPECT_EQ(buffer.capacity, 300u);
    EXPECT_EQ(buffer.size, 300u);

    System::AlignedBuffer aligned;
    for (uint32_t n : {1u, 33u, 1000u}) {
        aligned.allocMemory(n);
        // Each request, whatever its size, gives data on a 32-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data) % 32, 0u);
        EXPECT_EQ(aligned.size, n);
    }
    // Shrinking to 10 keeps the 1000-byte capacity; only freeMemory resets data, capacity and size
    // to null and zero.
    aligned.allocMemory(10);
    EXPECT_EQ(aligned.capacity, 1000u);
    aligned.freeMemory();
    EXPECT_EQ(aligned.data, nullptr);
    EXPECT_EQ(aligned.capacity, 0u);
    EXPECT_EQ(aligned.size, 0u);
}

} // namespace
