// The input service: reader choice by extension and priority, multi-track names, the file cache,
// the filters and the reader settings.

#include "core/exception.h"
#include "core/text.h"
#include "effect/effect_service.h"
#include "plugin/input_service.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using Plugin::InputService;
using ::Test::FakeReader;

// Runs the call and returns what() of any std::exception it throws, or "no error" if it returns
// normally, so the tests can compare error messages as text; anything not derived from
// std::exception still escapes.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// rfind from position 0 can only match at the start, so this is true exactly when text begins with
// prefix, and an empty prefix is always true.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Each test gets its own environment member, made before the test body and destroyed after it; the
// settings test loads and reads its ini().
class InputServiceTest : public ::testing::Test {
protected:
    ::Test::PluginEnvironment environment;

    // A service with extra readers registered after the built-in ones, tables rebuilt.
    std::unique_ptr<InputService> makeService(const std::vector<std::shared_ptr<FakeReader>>& readers) {
        auto service = std::make_unique<InputService>();
        for (const auto& reader : readers)
            service->registerPlugin(reader);
        // Registering alone does not change the extension tables; this rebuild adds the new
        // readers, and the tests rebuild again the same way after changing a reader's priority or
        // flags.
        service->updateExtTypeList();
        return service;
    }
};

// Built-in readers get priorities 0 and 1 in registration order, and both are listed under "bmp"
// in that order.
TEST_F(InputServiceTest, BuiltInReadersTakePriorityByRegistrationAndFillTheTables) {
    InputService service;
    ASSERT_GE(service.plugins.size(), 2u);
    EXPECT_EQ(service.plugins[0]->name, L"Uncompressed Image File Reader");
    EXPECT_EQ(service.plugins[0]->priority, 0);
    EXPECT_EQ(service.plugins[1]->name, L"WIC image file reader");
    EXPECT_EQ(service.plugins[1]->priority, 1);
    const auto& bmp = service.videoExtTable.at(L"bmp");
    ASSERT_EQ(bmp.size(), 2u);
    EXPECT_EQ(bmp[0]->name, L"Uncompressed Image File Reader");
    EXPECT_EQ(bmp[1]->name, L"WIC image file reader");
    for (const wchar_t* extension : {L"bmp", L"tga", L"png", L"jpg", L"gif"}) {
        EXPECT_TRUE(service.isImageExtension(extension)) << extension;
        EXPECT_TRUE(service.isVideoExtension(extension)) << extension;
        EXPECT_FALSE(service.isAudioExtension(extension)) << extension;
    }
    // The filter is a description, a NUL, the pattern list and a closing NUL, with the extensions
    // sorted (bmp, gif, jpg, png, tga). The NULs are appended one at a time because a wide literal
    // would be cut short at its first NUL.
    std::wstring expected = L"ImageFile (*.bmp;*.gif;*.jpg;*.png;*.tga)";
    expected += L'\0';
    expected += L"*.bmp;*.gif;*.jpg;*.png;*.tga";
    expected += L'\0';
    EXPECT_EQ(service.imageFileFilter, expected);
    EXPECT_EQ(service.audioFileFilter.substr(0, 11), L"AudioFile (");
}

// Both readers take "mov"; the first refuses, so openFile goes on to the next reader, and each is
// asked once. The upper-case ".MOV" still finds them.
TEST_F(InputServiceTest, ChoosesReadersByExtensionAndPriority) {
    auto first = std::make_shared<FakeReader>(L"first", L"mov", 3);
    auto second = std::make_shared<FakeReader>(L"second", L"mov", 3);
    first->answer = [](const std::wstring&, int32_t) { return nullptr; }; // refuses every file
    auto service = makeService({first, second});
    auto file = service->openFile(L"/m/a.MOV", 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->plugin, second.get());
    EXPECT_EQ(first->opens, 1);
    EXPECT_EQ(second->opens, 1);

    // A stored priority reorders them at the next rebuild.
    second->priority = -5;
    // With second's priority now -5 and the tables rebuilt, second is tried first, so first's open
    // count stays at 1: the lower value comes first.
    service->updateExtTypeList();
    EXPECT_EQ(service->openFile(L"/m/a.mov", 1)->plugin, second.get());
    EXPECT_EQ(first->opens, 1);
}

// Each failure is named by a message prefix: no reader for the extension under that kind, every
// reader refusing, a file lacking the kind asked for, and a bad track prefix. getInputFile gives
// nullptr for the same names instead of throwing.
TEST_F(InputServiceTest, OpenFailuresNameTheCase) {
    auto audioOnly = std::make_shared<FakeReader>(L"wave", L"wav", 2);
    auto refusing = std::make_shared<FakeReader>(L"avi", L"avi", 3);
    refusing->answer = [](const std::wstring&, int32_t) { return nullptr; };
    auto silent = std::make_shared<FakeReader>(L"silent", L"mkv", 3);
    silent->answer = [](const std::wstring&, int32_t) { return ::Test::makeMovie(10, false); };
    auto service = makeService({audioOnly, refusing, silent});

    struct Case {
        const wchar_t* name;
        int kind;
        const char* message;
    };
    // A track prefix is ':' and one character counted from '0'. For example 'c' is 99 - 48 = 51,
    // above the highest track 50, and ':' alone has no track character.
    const Case cases[] = {
        {L"/m/x.wav", 1, "not supported file."},  // no video reader names "wav"
        {L"/m/x.xyz", 2, "not supported file."},
        {L"/m/picture.avi", 1, "can not open file."},
        {L"/m/v.mkv", 2, "file is no audio."},
        {L":c/m/v.mkv", 1, "invalid track index."}, // 'c' is track 51
        {L":", 1, "invalid track index."},
        {L":/m/v.mkv", 1, "invalid track index."},  // '/' is below '0'
    };
    for (const auto& c : cases) {
        std::string text = errorOf([&] { service->openFile(c.name, c.kind); });
        EXPECT_TRUE(startsWith(text, c.message)) << System::toUtf8(c.name) << ": " << text;
        EXPECT_EQ(service->getInputFile(c.name, c.kind), nullptr);
    }
    // The place and the path are named.
    std::string text = errorOf([&] { service->openFile(L"/m/x.wav", 1); });
    // The message holds a "[Note]" part with the path and the qualified name of the function that
    // threw.
    EXPECT_NE(text.find("[Note]\n/m/x.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("Plugin::InputService::openFile"), std::string::npos) << text;
    // Asked as audio, the WAV opens.
    EXPECT_TRUE(service->openFile(L"/m/x.wav", 2));
}

// A throwing reader ends the search: its exception leaves openFile unchanged, the next reader is
// never asked, and getInputFile returns nullptr.
TEST_F(InputServiceTest, ReaderExceptionEndsTheSearch) {
    auto throwing = std::make_shared<FakeReader>(L"throwing", L"mov", 1);
    auto good = std::make_shared<FakeReader>(L"good", L"mov", 1);
    throwing->answer = [](const std::wstring&, int32_t) -> std::shared_ptr<Plugin::InputFile> {
        throw std::runtime_error("reader broke");
    };
    auto service = makeService({throwing, good});
    EXPECT_EQ(errorOf([&] { service->openFile(L"a.mov", 1); }), "reader broke");
    EXPECT_EQ(good->opens, 0);
    EXPECT_EQ(service->getInputFile(L"a.mov", 1), nullptr);
}

TEST_F(InputServiceTest, MultiTrackNamesRoundTrip) {
    struct Case {
        uint32_t track;
        const wchar_t* name;
    };
    // Track 0 keeps the plain path, and other tracks add ':' and '0' + track. So 3 gives ":3", 10
    // gives ':' (48 + 10 = 58) and thus "::", and 50 gives 'b'.
    const Case cases[] = {{0, L"/m/a.mov"}, {1, L":1/m/a.mov"}, {3, L":3/m/a.mov"}, {10, L"::/m/a.mov"},
                          {50, L":b/m/a.mov"}};
    auto reader = std::make_shared<FakeReader>(L"tracks", L"mov", 1);
    auto service = makeService({reader});
    for (const auto& c : cases) {
        auto record = InputService::MakeMultiTrackFileName(L"/m/a.mov", c.track);
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.index, 0);
        // openFile removes the prefix and hands the reader the bare path and the track number.
        ASSERT_TRUE(service->openFile(record.name, 1));
        EXPECT_EQ(reader->lastPath, L"/m/a.mov");
        EXPECT_EQ(reader->lastTrack, int32_t(c.track));
    }
    // Tracks above 50, up to the largest uint32, throw instead of producing a prefix character.
    for (uint32_t track : {51u, 0xFFFFFFFFu}) {
        std::string text = errorOf([&] { InputService::MakeMultiTrackFileName(L"p", track); });
        EXPECT_TRUE(startsWith(text, "invalid track index\n")) << text;
    }
}

TEST_F(InputServiceTest, FileCacheKeepsTheMostRecentlyUsedFiles) {
    auto reader = std::make_shared<FakeReader>(L"movies", L"mov", 3);
    auto service = makeService({reader});
    // With room for two files, opening A, B and C evicts A, the least recently used.
    service->setFileHandleLimit(2);
    auto a = service->getInputFile(L"A.mov", 1);
    service->getInputFile(L"B.mov", 1);
    service->getInputFile(L"C.mov", 1);
    EXPECT_FALSE(service->fileCache.contains(L"A.mov"));
    EXPECT_TRUE(service->fileCache.contains(L"B.mov"));
    EXPECT_TRUE(service->fileCache.contains(L"C.mov"));
    EXPECT_EQ(reader->opens, 3);
    // A dropped file stays usable by its holder.
    EXPECT_EQ(a->frameCount, 100);

    // The hit makes B the most recent, so opening D evicts C instead.
    service->getInputFile(L"B.mov", 1); // a hit: no open, B becomes the most recent
    EXPECT_EQ(reader->opens, 3);
    service->getInputFile(L"D.mov", 1);
    EXPECT_FALSE(service->fileCache.contains(L"C.mov"));
    EXPECT_TRUE(service->fileCache.contains(L"B.mov"));
    EXPECT_EQ(service->fileCache.getTotal(), 2);

    // One cached file serves both kinds; its track prefix is part of the key.
    EXPECT_EQ(service->getInputFile(L"D.mov", 2), service->getInputFile(L"D.mov", 1));
    EXPECT_NE(service->getInputFile(L":1D.mov", 1), service->getInputFile(L"D.mov", 1));
    EXPECT_EQ(service->getInputFile(L"D.mov", 3), nullptr);

    // A limit of 0 empties the cache at once, and clearFileCache empties it too.
    service->setFileHandleLimit(0);
    EXPECT_EQ(service->fileCache.getTotal(), 0);
    service->setFileHandleLimit(5);
    service->getInputFile(L"E.mov", 1);
    service->clearFileCache();
    EXPECT_EQ(service->fileCache.getTotal(), 0);
    EXPECT_EQ(service->getInputFile(L"", 1), nullptr);
}

// A one-frame file with no sound is opened again on every request and never stored.
TEST_F(InputServiceTest, StillImagesAreNeverCached) {
    auto reader = std::make_shared<FakeReader>(L"stills", L"pic", 1);
    reader->answer = [](const std::wstring&, int32_t) { return ::Test::makeMovie(1, false); };
    auto service = makeService({reader});
    EXPECT_TRUE(service->getInputFile(L"s.pic", 1));
    EXPECT_TRUE(service->getInputFile(L"s.pic", 1));
    EXPECT_EQ(reader->opens, 2);
    EXPECT_EQ(service->fileCache.getTotal(), 0);
    // A still with sound is kept.
    reader->answer = [](const std::wstring&, int32_t) { return ::Test::makeMovie(1, true); };
    // After the rebuild the reader also takes audio. The second request for "t.pic" is a hit, so
    // opens rises only from 2 to 3.
    reader->flags = 3;
    service->updateExtTypeList();
    service->getInputFile(L"t.pic", 2);
    service->getInputFile(L"t.pic", 2);
    EXPECT_EQ(reader->opens, 3);
    // getMediaInputFile falls back to audio.
    reader->answer = [](const std::wstring&, int32_t) { return ::Test::makeMovie(0, true); };
    auto sound = service->getMediaInputFile(L"u.pic");
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->hasVideo());
}

// A name is a still picture when the reader tried first for its extension as video reads still
// images; the answer opens nothing and follows a new order of the readers.
TEST_F(InputServiceTest, AStillPictureIsKnownByTheReaderTriedFirstForItsExtension) {
    auto movies = std::make_shared<FakeReader>(L"movies", L"mov", 1);
    auto stills = std::make_shared<FakeReader>(L"stills", L"pic", 1 | 8);
    auto service = makeService({movies, stills});
    // The readers in their order, the movie reader also taking "png" (placed first or last).
    const auto reorder = [&](bool moviesFirst) {
        std::vector<std::pair<Plugin::InputPlugin*, std::wstring>> order;
        for (const auto& reader : service->plugins)
            if (reader != movies)
                order.emplace_back(reader.get(), L"");
        order.insert(moviesFirst ? order.begin() : order.end(), {movies.get(), L"png,mov"});
        service->applyReaderOrder(order);
    };
    // With the movie reader last, the built-in picture readers come first for "png".
    // Track-prefixed names, names without an extension and the empty name are never stills, and
    // deciding this opens no file.
    reorder(false);
    struct Case {
        const wchar_t* name;
        bool still;
    } cases[] = {
        {L"/a/b.png", true}, // the built-in picture readers come first
        {L"/a/b.PNG", true},    {L"/a/b.bmp", true}, {L"b.pic", true}, {L"/a/b.mov", false},
        {L"/a/b.avi", false},   {L"/a/b.wav", false}, // sound only: no video reader
        {L":1/a/b.png", false}, {L"/a/b", false},     {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service->isStillImageFile(c.name), c.still) << System::toUtf8(c.name);
    EXPECT_EQ(movies->opens + stills->opens, 0);

    // Now the movie reader leads for "png", so PNG is no longer a still. Its list lacks "bmp", so
    // BMP is unchanged.
    reorder(true);
    EXPECT_FALSE(service->isStillImageFile(L"/a/b.png")) << "read as a movie";
    EXPECT_TRUE(service->isStillImageFile(L"/a/b.bmp"));
}

TEST_F(InputServiceTest, TimeToFrameRoundsHalvesAwayFromZeroAndClamps) {
    struct Case {
        int32_t frames;
        double time;
        int32_t frame;
    };
    // The movie runs at 30 frames per second (1.0 s gives 30). So 1.05 gives 31.5, rounded to 32;
    // 10 s gives 300, clamped to 99; 0.0166 gives 0.498, which is 0; 1/60 gives exactly 0.5, which
    // is 1. A file with no frames gives -1, and NaN gives 0.
    const Case cases[] = {{100, 1.0, 30}, {100, 1.05, 32}, {100, 10.0, 99}, {100, -1.0, 0},
                          {100, 0.0166, 0}, {100, 1.0 / 60.0, 1}, {0, 1.0, -1}, {100, NAN, 0}};
    for (const auto& c : cases) {
        auto file = ::Test::makeMovie(c.frames, false);
        EXPECT_EQ(file->timeToFrame(c.time), c.frame) << c.frames << " frames, " << c.time << " s";
    }
}

TEST_F(InputServiceTest, ExtensionListsReplaceTheFilterUntilSetBack) {
    InputService service;
    auto& reader = *service.plugins[0];
    // A list other than the reader's own is stored and takes "bmp" away from it.
    reader.setExtensionList(L"mov,mp4");
    EXPECT_EQ(reader.extensionList, L"mov,mp4");
    service.updateExtTypeList();
    EXPECT_EQ(service.videoExtTable.at(L"bmp").size(), 1u);
    EXPECT_EQ(service.videoExtTable.at(L"mov")[0]->name, reader.name);
    // Setting the reader's own list stores it as empty, and an empty list brings back the default
    // extensions.
    reader.setExtensionList(L"bmp,tga");
    EXPECT_EQ(reader.extensionList, L"");
    reader.setExtensionList(L"");
    EXPECT_EQ(reader.getExtensionList(), (std::vector<std::wstring>{L"bmp", L"tga"}));
}

TEST_F(InputServiceTest, SettingsLoadAndSaveInTheirSections) {
    // FileHandleMax sets the cache limit, priority -1 moves the WIC reader ahead of the
    // uncompressed one, and its ext list replaces its extensions.
    environment.ini().loadMemory("[Input]\nFileHandleMax=3\n[Input.WIC image file reader]\npriority=-1\next=png,webp\n");
    {
        InputService service;
        EXPECT_EQ(service.fileCache.getLimit(), 3);
        EXPECT_EQ(service.plugins[0]->name, L"WIC image file reader");
        EXPECT_EQ(service.videoExtTable.at(L"bmp").size(), 1u);
        EXPECT_EQ(service.videoExtTable.at(L"webp")[0]->name, L"WIC image file reader");
        // plugins[1] is now the uncompressed reader; the service's destruction at the block's end
        // writes its priority and its empty ext list back.
        service.plugins[1]->priority = 7;
    }
    auto section = environment.ini().getSection("Input.Uncompressed Image File Reader");
    EXPECT_EQ(section.getValue("priority").text, "7");
    EXPECT_EQ(section.getValue("ext").text, "");
    EXPECT_EQ(environment.ini().getSection("Input").getValue("FileHandleMax").text, "3");
}

// While a service lives it fills the effect hooks (100 is the fake reader's frame count), and
// after the service is destroyed isInputExtension is empty again.
TEST_F(InputServiceTest, EffectFrameworkAsksTheService) {
    auto reader = std::make_shared<FakeReader>(L"movies", L"mov", 3);
    {
        auto service = makeService({reader});
        auto& hooks = Effect::fileProbeHooks();
        ASSERT_TRUE(hooks.isInputExtension);
        EXPECT_TRUE(hooks.isInputExtension(L"mov"));
        EXPECT_FALSE(hooks.isInputExtension(L"txt"));
        Effect::FileProbeHooks::MediaInfo info;
        ASSERT_TRUE(hooks.getMediaInputFile(L"a.mov", info));
        EXPECT_TRUE(info.hasVideo);
        EXPECT_EQ(info.frameCount, 100);
    }
    EXPECT_FALSE(Effect::fileProbeHooks().isInputExtension);
}

} // namespace
