// Input plug-ins: the sample plug-in built from the public headers, loaded through the common
// protocol and read through the input service; tables checked at registration; the logger handles.

#include "core/text.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "plugin/external_input_plugin.h"
#include "plugin/input_service.h"
#include "plugin/module_service.h"
#include "plugin/plugin_module.h"
#include "plugin/sdk/common_plugin.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/plugin/plugin_fixture.h"

#include <gtest/gtest.h>

#include "platform/system/crash_recovery.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using Plugin::InputService;

// The same layout checks as the C99 unit of the sample plug-in, seen by the C++ compiler.
static_assert(sizeof(INPUT_PLUGIN_TABLE) == 96 && offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88);
static_assert(sizeof(INPUT_INFO) == 48 && offsetof(INPUT_INFO, audio_format) == 32);
static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(LOG_HANDLE) == 40 && sizeof(HOST_APP_TABLE) == 128 && sizeof(EDIT_SECTION) == 216);
static_assert(sizeof(OUTPUT_INFO) == 88 && sizeof(FILTER_OBJECT_INFO) == 72 && sizeof(EDIT_INFO) == 72);

// The sample plug-in's path comes from a build-time macro and is widened once for every test.
const std::wstring samplePath = System::toWide(KORVEL_SAMPLE_INPUT_PLUGIN);

class PluginHostTest : public ::testing::Test {
protected:
    ::Test::PluginEnvironment environment;
    ::Test::LogCapture log;
    // Members are destroyed in reverse order, so the service goes first, while the environment
    // still answers message boxes.
    InputService service;

    // Registering alone does not fill the extension tables; updateExtTypeList rebuilds them. A
    // fatal failure here skips the test body.
    void SetUp() override {
        service.registerPlugin(samplePath);
        service.updateExtTypeList();
        ASSERT_TRUE(service.videoExtTable.count(L"sample")) << "the sample plug-in did not register";
    }
};

// The generator of the sample plug-in.
void expectFrame(const Media::ImageBuffer& image, int frame, int track) {
    // Only a sparse grid is checked, every 7th row and every 5th column. Each channel is truncated
    // to a byte. For frame 41, track 0 and x = 60, the first byte is 101 and the third is 123.
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 32);
    ASSERT_EQ(image.format, 87);
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 64; x += 5) {
            const uint8_t* p = image.row(y) + x * 4;
            ASSERT_EQ(p[0], uint8_t(x + frame)) << x << "," << y;
            ASSERT_EQ(p[1], uint8_t(y * 2)) << x << "," << y;
            ASSERT_EQ(p[2], uint8_t(frame * 3 + track * 50)) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
}

// The generator value is i*(channel+1+track) mod 2000, shifted down by 1000 and scaled by 1/32768.
// For i = 11, channel 1 and track 1, this gives 33 - 1000 = -967, about -0.0295.
float sampleAt(int64_t i, int channel, int track) { return float(int16_t(i * (channel + 1 + track) % 2000 - 1000)) / 32768.0f; }

TEST_F(PluginHostTest, FramesSamplesAndTracksEqualTheGenerator) {
    const auto& plugin = *service.videoExtTable.at(L"sample")[0];
    EXPECT_EQ(plugin.name, L"Sample Input");
    EXPECT_EQ(plugin.information, L"sample input plug-in for the tests");
    EXPECT_EQ(plugin.flags, 3u); // no settings dialog, never an image reader
    EXPECT_EQ(plugin.priority, 4);
    EXPECT_FALSE(service.isImageExtension(L"sample"));

    // Opening without a track prefix reads track 0 of both video and audio.
    auto file = service.getInputFile(L"/media/a.sample", 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->flags, 1u | 2u | 4u);
    EXPECT_EQ(file->videoTrackCount, 3);
    EXPECT_EQ(file->audioTrackCount, 2);
    EXPECT_EQ(file->frameCount, 90);
    EXPECT_EQ(file->sampleCount, 100000);
    expectFrame(*file->readVideo(0), 0, 0);
    expectFrame(*file->readVideo(41), 41, 0);
    EXPECT_EQ(file->timeToFrame(1.0), 30); // the host's own conversion

    // Block 2 holds samples 96000 to 143999; the generator stops at 100000, the rest is silence.
    auto block = file->readAudio(2);
    // Audio is read in blocks of 48000 samples, so block 2 starts at 96000. Only its first 4000
    // samples, indices 0 to 3999, come from the generator.
    ASSERT_EQ(block->getSamples(), 48000);
    for (int i : {0, 1, 3999})
        for (int c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ(block->getChannel(c)[i], sampleAt(96000 + i, c, 0)) << i;
    EXPECT_EQ(block->getChannel(0)[4000], 0.0f);

    // Track 3 of a file with 3 video and 2 audio tracks selects the last of each.
    auto track = service.getInputFile(L":3/media/a.sample", 1);
    ASSERT_TRUE(track);
    // The tracked open yields its own file object, not the one cached for the plain path.
    EXPECT_NE(track, file);
    expectFrame(*track->readVideo(7), 7, 2);
    EXPECT_FLOAT_EQ(track->readAudio(0)->getChannel(1)[11], sampleAt(11, 1, 1));

    // Two opens produce one "sample ready" and one LoadLibrary line, so the module is loaded once
    // at registration and reused.
    EXPECT_EQ(log.count("INFO", "Plugin::sample_input.kvi2", "sample ready"), 1);
    EXPECT_EQ(log.count("INFO", "Plugin::ExternalInputPlugin::ExternalInputPlugin", "LoadLibrary: "), 1);
}

TEST_F(PluginHostTest, AnswersAreCheckedLikeFileHeaders) {
    struct Case {
        const wchar_t* name;
        const char* message; // what openFile reports
    };
    // Each case is named so the sample plug-in misbehaves in one way, and both entry points must
    // refuse it.
    const Case cases[] = {
        {L"/m/refuse.sample", "can not open file."},       // no handle
        {L":2/m/stubborn.sample", "can not open file."},   // track selection not taken
        {L"/m/bits16.sample", "can not open file."},       // 16-bit RGB
        {L"/m/extensible.sample", "can not open file."},   // extensible audio format
        {L"/m/throw.sample", "table.func_open() exception"},
    };
    for (const auto& c : cases) {
        // getInputFile swallows the failure and returns null, while openFile must throw.
        EXPECT_EQ(service.getInputFile(c.name, 1), nullptr) << System::toUtf8(c.name);
        try {
            service.openFile(c.name, 1);
            ADD_FAILURE() << "opened " << System::toUtf8(c.name);
        } catch (const std::exception& e) {
            std::string text = e.what();
            // rfind with position 0 matches only at the start, so the expected message must be a
            // prefix of the exception text.
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
            // Only the throwing case checks that the text also carries the plug-in's own message,
            // the host function that called it and the plug-in's information string.
            if (std::string(c.message).find("exception") != std::string::npos) {
                EXPECT_NE(text.find("sample plug-in refuses to open"), std::string::npos) << text;
                EXPECT_NE(text.find("Plugin::ExternalInputPlugin::ExternalInputFile::open"), std::string::npos) << text;
                EXPECT_NE(text.find("sample input plug-in for the tests"), std::string::npos) << text;
            }
        }
    }
    // A file that converts times itself is asked.
    auto clock = service.getInputFile(L"/m/clock.sample", 1);
    ASSERT_TRUE(clock);
    // The result comes from the plug-in's own conversion function, not the host's rate arithmetic
    // used for a.sample.
    EXPECT_EQ(clock->timeToFrame(2.55), 25);
}

TEST_F(PluginHostTest, WithoutTheConcurrencyFlagCallsNeverOverlap) {
    auto a = service.getInputFile(L"/m/a.sample", 1);
    auto b = service.getInputFile(L"/m/b.sample", 2);
    ASSERT_TRUE(a && b);
    // Video and audio reads on two files of the same plug-in run at once. The sample plug-in logs
    // "overlapping calls" if two of its functions are ever entered together, so zero such lines
    // shows the service serialises them.
    std::thread video([&] {
        for (int i = 0; i < 30; ++i)
            a->readVideo(i);
    });
    std::thread audio([&] {
        for (int i = 0; i < 30; ++i)
            b->readAudio(i % 3);
    });
    video.join();
    audio.join();
    EXPECT_EQ(log.count("ERROR", "Plugin::sample_input.kvi2", "overlapping calls"), 0);
}

// A table the test makes itself, as a generic plug-in would hand it over.
INPUT_HANDLE openNothing(const char16_t*) { return nullptr; }
// The stubs fill the required slots only: opening yields no handle and the info query fails.
bool closeNothing(INPUT_HANDLE) { return true; }
bool infoNothing(INPUT_HANDLE, INPUT_INFO*) { return false; }
int readNothing(INPUT_HANDLE, int, void*) { return 0; }

TEST_F(PluginHostTest, TablesMissingTextsOrFunctionsAreRefused) {
    // The good table sets the video flag, all three texts and the four leading functions, leaving
    // the four trailing slots null.
    INPUT_PLUGIN_TABLE good{INPUT_PLUGIN_FLAG_VIDEO, u"Table Reader", u"T (*.tab)\0*.tab\0", u"info",
                            openNothing, closeNothing, infoNothing, readNothing, nullptr, nullptr, nullptr, nullptr};
    INPUT_PLUGIN_TABLE noName = good;
    noName.name = nullptr;
    INPUT_PLUGIN_TABLE noRead = good;
    noRead.func_read_video = nullptr;
    // The audio flag is set, but no audio reading function is present, so this table must be
    // refused.
    INPUT_PLUGIN_TABLE audioWithoutReader = good;
    audioWithoutReader.flag = INPUT_PLUGIN_FLAG_AUDIO;
    INPUT_PLUGIN_TABLE nothing = good;
    nothing.flag = 0;
    nothing.name = u"Flagless";
    // The three faulty tables must add nothing to the list, and each must raise exactly one
    // message box.
    size_t before = service.plugins.size();
    for (const auto* table : {&noName, &noRead, &audioWithoutReader})
        service.registerPlugin(table);
    EXPECT_EQ(service.plugins.size(), before);
    ASSERT_EQ(environment.boxes.size(), 3u);
    EXPECT_EQ(environment.boxes[0].rfind(L"failed to register input plugin. [class Plugin::ExternalInputPlugin]", 0), 0u)
        << System::toUtf8(environment.boxes[0]);

    // A table with no media flag still registers; it is only kept out of the extension tables.
    service.registerPlugin(&good);
    service.registerPlugin(&nothing);
    EXPECT_EQ(service.plugins.size(), before + 2);
    // Registered, but no file opens through it before the tables are rebuilt.
    EXPECT_FALSE(service.isVideoExtension(L"tab"));
    service.updateExtTypeList();
    EXPECT_TRUE(service.isVideoExtension(L"tab"));
    // A reader without media bits enters no table.
    for (const auto& table : {service.videoExtTable, service.audioExtTable})
        for (const auto& [extension, readers] : table)
            for (const auto& reader : readers)
                EXPECT_NE(reader->name, L"Flagless");
}

TEST(PluginFaultDeathTest, AFaultTakesTheCrashPathNamingThePluginAndItsModule) {
    // The threadsafe style re-runs the test binary for the death block, and the regex is matched
    // against the child's stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            System::Log::sink = [](const System::Log::Type& type, const char* tag, const char* text) {
                std::fprintf(stderr, "[%s] [%s] %s\n", type.name, tag, text);
            };
            Platform::registerCrashRecovery([] { std::fprintf(stderr, "recovery ran\n"); });
            Plugin::installPluginFaultReport();
            ::Test::PluginEnvironment environment;
            InputService service;
            service.registerPlugin(samplePath);
            service.updateExtTypeList();
            service.getInputFile(L"/m/crash.sample", 1);
        },
        R"(table.func_open\(\) structured exception in Plugin::ExternalInputPlugin::ExternalInputFile::open\(\) )"
        R"(\[Code: 0xC0000005 Address: 0x[0-9A-F]{16} Module: sample_input.kvi2 Plugin: sample input plug-in for the tests\])"
        R"((.|\n)*recovery ran)");
}

TEST(PluginLogHandle, EachFunctionWritesItsTypeUnderTheFileName) {
    ::Test::LogCapture log;
    // The tag is built from the file name without its directory, here "Plugin::logger.kvx2".
    LOG_HANDLE* handle = Plugin::createLogHandle(L"/somewhere/logger.kvx2");
    handle->log(handle, u"one");
    handle->info(handle, u"two");
    handle->warn(handle, u"three");
    handle->error(handle, u"four");
    // A non-ASCII letter and a character outside the basic plane check the UTF-16 to UTF-8
    // conversion, including surrogate pairs.
    handle->verbose(handle, u"f\u00fcnf \U0001F600");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    const char* types[] = {"PLUGIN", "INFO", "WARN", "ERROR", "VERBOSE"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[size_t(i)].type, types[i]);
        EXPECT_EQ(lines[size_t(i)].tag, "Plugin::logger.kvx2");
    }
    EXPECT_EQ(lines[4].text, "f\u00fcnf \U0001F600");
}

// Plug-ins load through the descriptor their trust check hashed. A descriptor number comes back once
// its file is closed, while the module loaded through it stays: the next plug-in opened through that
// number is its own module, not the one still loaded.
TEST(PluginModuleLoad, ADescriptorNumberUsedAgainLoadsTheNewFile) {
    const std::wstring first = System::toWide(KORVEL_SAMPLE_INPUT_PLUGIN);
    const std::wstring second = System::toWide(KORVEL_SAMPLE_FILTER_PLUGIN);
    int number = -1;
    std::unique_ptr<Plugin::PluginModule> reader;
    {
        Plugin::ModuleFile file;
        ASSERT_TRUE(file.open(first));
        number = file.fd();
        reader = std::make_unique<Plugin::PluginModule>(first, file.fd(), "test");
    }
    Plugin::ModuleFile file;
    ASSERT_TRUE(file.open(second));
    // POSIX open returns the lowest free descriptor, so the second file gets the number the first
    // one released.
    ASSERT_EQ(file.fd(), number) << "the lowest free number comes back";
    Plugin::PluginModule filter(second, file.fd(), "test");
    // Distinct handles and exports prove the second load read the new file rather than reusing the
    // module already loaded under that number.
    EXPECT_NE(filter.handle(), reader->handle());
    EXPECT_TRUE(filter.findProc("GetFilterPluginTable"));
    EXPECT_FALSE(filter.findProc("GetInputPluginTable"));
    EXPECT_TRUE(reader->findProc("GetInputPluginTable"));
}

} // namespace
