// Generic plug-ins: the sample plug-in built in C from the public headers registers through the host
// table, edits the project in edit sections from its menu entry, from the test's callbacks and from a
// thread of its own, and keeps data in the project. A failing or badly timed request gets false back
// and the editor goes on.

#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/worker_thread.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "platform/window/message_loop.h"
#include "plugin/common_plugin_service.h"
#include "plugin/input_service.h"
#include "plugin/output_service.h"
#include "plugin/plugin_module.h"
#include "script/script_module_service.h"
#include "plugin/sdk/common_plugin.h"
#include "tests/edit/edit_fixture.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/sample/sample_generic.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The layouts plug-ins are built against.
static_assert(sizeof(HOST_APP_TABLE) == 128 && offsetof(HOST_APP_TABLE, registerInputPlugin) == 8 &&
              offsetof(HOST_APP_TABLE, registerWindowClient) == 56 && offsetof(HOST_APP_TABLE, createEditHandle) == 64 &&
              offsetof(HOST_APP_TABLE, registerLayerMenu) == 88 && offsetof(HOST_APP_TABLE, registerConfigMenu) == 104 &&
              offsetof(HOST_APP_TABLE, registerClearCacheHandler) == 120);
// The sizes and offsets are pinned at compile time: a field added, removed or reordered in these
// SDK structs stops the build here instead of shifting later fields under plug-ins built against
// the old layout.
static_assert(sizeof(EDIT_SECTION) == 216 && offsetof(EDIT_SECTION, create_object_from_alias) == 8 &&
              offsetof(EDIT_SECTION, get_object_layer_frame) == 32 && offsetof(EDIT_SECTION, move_object) == 64 &&
              offsetof(EDIT_SECTION, get_project_file) == 96 && offsetof(EDIT_SECTION, get_media_info) == 144 &&
              offsetof(EDIT_SECTION, create_object) == 160 && offsetof(EDIT_SECTION, set_grid_bpm) == 192 &&
              offsetof(EDIT_SECTION, set_object_name) == 208);
static_assert(sizeof(EDIT_INFO) == 72 && offsetof(EDIT_INFO, frame_max) == 28 &&
              offsetof(EDIT_INFO, select_range_start) == 52 && offsetof(EDIT_INFO, grid_bpm_offset) == 68);
static_assert(sizeof(EDIT_HANDLE) == 24 && offsetof(EDIT_HANDLE, get_edit_info) == 16);
static_assert(sizeof(PROJECT_FILE) == 48 && offsetof(PROJECT_FILE, get_project_file_path) == 40);
static_assert(sizeof(OBJECT_LAYER_FRAME) == 12 && sizeof(MEDIA_INFO) == 24 && offsetof(MEDIA_INFO, width) == 16);
// The host keeps its plug-in pointer directly behind the 24 bytes of EDIT_HANDLE, past everything
// a plug-in is built to see.
static_assert(offsetof(Plugin::HostEditHandle, plugin) == 24);

// The sample plug-in's path comes from a build-time macro; the service takes wide strings.
const std::wstring samplePath = System::toWide(KORVEL_SAMPLE_GENERIC_PLUGIN);

// The test's own callbacks reach the fixture through this.
struct Scratch {
    OBJECT_HANDLE handle = nullptr;
    std::string alias;
    int runs = 0;
    OBJECT_LAYER_FRAME place{};
    // True by default, so a test expecting false passes only if a callback actually stored false.
    bool moved = true;
    const char16_t* name = nullptr;
    const char* text = nullptr;
};
// Reset to its defaults in SetUp, so nothing carries over between tests.
Scratch scratch;

class GenericPluginTest : public ::testing::Test, public ::Test::EditServices {
protected:
    static void SetUpTestSuite() {
        // On the heap so the clip lasts the whole suite and is dropped in TearDownTestSuite; the
        // clip is 40 frames of a 64x48 test pattern at 30 frames a second.
        folder_ = new ::Test::TempDir();
        clip_ = folder_->path() / "clip.avi";
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=30 -frames:v 40 -c:v mpeg4 -q:v 2 " +
                                      ::Test::quoted(clip_)));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        mainWindow = Platform::createWindow(
            [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
                Event::dispatchEventCommand(message, w, l);
                return 0;
            });
        Platform::setMainWindow(mainWindow);
        registry = std::make_unique<Effect::EffectService>();
        // The service scans the one sample plug-in, which registers its menus and handles during
        // that scan; the effect registry is made first so it is in place when the service starts.
        service = std::make_unique<Plugin::CommonPluginService>(std::vector<std::wstring>{samplePath});
        ASSERT_EQ(service->plugins.size(), 1u);
        module = service->plugins[0]->module->handle();
        // The sample's exported accessors: the first gives the state it records its calls in, the
        // second the edit handle it holds.
        state = reinterpret_cast<SampleStateProc>(dlsym(module, "SampleState"))();
        handle = reinterpret_cast<SampleEditHandleProc>(dlsym(module, "SampleEditHandle"))();
        ASSERT_TRUE(state && handle);
        scratch = Scratch();
    }
    void TearDown() override {
        // Teardown mirrors SetUp: the plug-in service goes before the registry, and the main
        // window is unset before it is destroyed.
        service.reset();
        registry.reset();
        Platform::setMainWindow(0);
        Platform::destroyWindow(mainWindow);
    }

    // Runs an exported no-argument entry of the sample by name.
    void call(const char* name) { reinterpret_cast<SampleVoidProc>(dlsym(module, name))(); }

    int objectCount() {
        int count = 0;
        for (int layer = 0; layer < scene().getLayerCount(); ++layer)
            count += static_cast<int>(scene().getLayer(layer).objects.size());
        return count;
    }
    std::shared_ptr<Edit::Object> objectAt(int layer, int frame) {
        // Null for a layer past the scene's count, so callers can probe any layer.
        return layer < scene().getLayerCount() ? scene().getLayer(layer).findObjectAt(frame) : nullptr;
    }

    // A frame buffer object's alias, as get_object_alias gives it; the object is taken back. (The
    // figure's choice list is not loaded in this process, so its items have no text form here.)
    std::string frameBufferAlias() {
        EXPECT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
            // Layer 0, frame 0, 20 frames, so the alias begins frame=0,19: the end frame is
            // inclusive.
            scratch.handle = edit->create_object(u"フレームバッファ", 0, 0, 20);
            const char* text = edit->get_object_alias(scratch.handle);
            scratch.alias = text ? text : "";
            edit->delete_object(scratch.handle);
        }));
        // The edit section left one undo step; undoing it keeps the scene empty for the test.
        undo().undo();
        return scratch.alias;
    }

    ::Test::PluginEnvironment environment;
    // Held for the test so registered input plug-ins have a service to land in; the table test
    // counts its plugins.
    System::Singleton<Plugin::InputService> input;
    ::Test::LogRecorder log;
    Platform::WindowHandle mainWindow = 0;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Plugin::CommonPluginService> service;
    void* module = nullptr;
    SAMPLE_STATE* state = nullptr;
    EDIT_HANDLE* handle = nullptr;

    static ::Test::TempDir* folder_;
    static std::filesystem::path clip_;
};

::Test::TempDir* GenericPluginTest::folder_ = nullptr;
std::filesystem::path GenericPluginTest::clip_;

// Counts log lines whose type matches exactly and whose text contains the fragment.
int countLines(const std::vector<::Test::LogLine>& lines, const std::string& type, const std::string& text) {
    int count = 0;
    for (const auto& line : lines)
        count += line.type == type && line.text.find(text) != std::string::npos;
    return count;
}

TEST_F(GenericPluginTest, RegistrationFillsTheListsAndClosesWithTheScan) {
    const auto& plugin = *service->plugins[0];
    EXPECT_EQ(plugin.name, L"sample_generic");
    EXPECT_EQ(plugin.information, L"sample generic plug-in for the tests");
    ASSERT_EQ(service->layerMenus.size(), 1u);
    EXPECT_EQ(service->layerMenus[0].name, L"サンプル配置");
    ASSERT_EQ(service->editMenus.size(), 1u);
    ASSERT_EQ(service->configMenus.size(), 1u);
    EXPECT_EQ(plugin.configMenu, service->configMenus[0].get());
    ASSERT_EQ(service->clearCacheHandlers.size(), 1u);
    EXPECT_EQ(service->clearCacheHandlers[0].pluginName, L"sample_generic");
    EXPECT_EQ(service->editHandles.size(), 1u);
    EXPECT_TRUE(service->importMenus.empty() && service->objectMenus.empty());
    // The scan is over, so registrations from here on are refused.
    EXPECT_FALSE(service->registrationOpen);

    // A plug-in that kept the table gets nothing later, and no exception unwinds through it.
    call("SampleRegisterLate");
    EXPECT_TRUE(service->importMenus.empty());
    EXPECT_TRUE(state->late_handle_null);
    EXPECT_EQ(countLines(log.lines(), "ERROR", "not register except initialize"), 1);
    EXPECT_EQ(countLines(log.lines(), "ERROR", "not create except initialize"), 1);
    EXPECT_EQ(service->editHandles.size(), 1u);

    // The configuration entry gets the plug-in's module handle; an index past the list is an error.
    service->configMenuCallback(0, 0);
    EXPECT_EQ(state->config_runs, 1);
    EXPECT_EQ(state->config_module, module);
    // Both lists hold one entry, so index 1 is out of range.
    EXPECT_THROW(service->configMenuCallback(1, 0), std::exception);
    EXPECT_THROW(service->layerMenuCallback(1), std::exception);
}

// Tables handed over are checked when they are registered: a refused one shows the registration error.
INPUT_PLUGIN_TABLE inputTable(const char16_t* name, const char16_t* information, int32_t flag, bool reader) {
    INPUT_PLUGIN_TABLE table{};
    table.flag = flag;
    table.name = name;
    table.filefilter = u"*.x\0*.x\0";
    table.information = information;
    table.func_open = [](const char16_t*) -> INPUT_HANDLE { return nullptr; };
    table.func_close = [](INPUT_HANDLE) { return true; };
    table.func_info_get = [](INPUT_HANDLE, INPUT_INFO*) { return false; };
    if (reader)
        table.func_read_video = [](INPUT_HANDLE, int32_t, void*) { return 0; };
    return table;
}

TEST_F(GenericPluginTest, TablesAreCheckedWhenTheyAreRegistered) {
    Plugin::OutputService output;
    struct Case {
        const char* what;
        INPUT_PLUGIN_TABLE table;
        bool accepted;
    };
    const Case cases[] = {
        {"complete", inputTable(u"Good", u"good reader", INPUT_PLUGIN_FLAG_VIDEO, true), true},
        {"null name", inputTable(nullptr, u"info", INPUT_PLUGIN_FLAG_VIDEO, true), false},
        {"null information", inputTable(u"NoInfo", nullptr, INPUT_PLUGIN_FLAG_VIDEO, true), false},
        {"video without its reader", inputTable(u"NoReader", u"info", INPUT_PLUGIN_FLAG_VIDEO, false), false},
    };
    // Registration is opened by hand and attributed to the loaded plug-in, as during a scan, so
    // each outcome below depends on the table, not on the timing.
    service->registrationOpen = true;
    service->currentPlugin = service->plugins[0].get();
    for (const auto& c : cases) {
        const size_t readers = input.get().plugins.size();
        const size_t shown = environment.boxes.size();
        // A copy per case, since the service is handed a pointer to it.
        INPUT_PLUGIN_TABLE table = c.table;
        service->hostAppTable.registerInputPlugin(&table);
        EXPECT_EQ(input.get().plugins.size(), readers + (c.accepted ? 1 : 0)) << c.what;
        // A refused table adds exactly one message box and no reader; an accepted one adds a
        // reader and no box.
        ASSERT_EQ(environment.boxes.size(), shown + (c.accepted ? 0 : 1)) << c.what;
        if (!c.accepted) {
            EXPECT_NE(environment.boxes.back().find(L"failed to register input plugin"), std::wstring::npos) << c.what;
        }
    }
    const size_t writers = output.plugins.size();
    for (const char16_t* information : {static_cast<const char16_t*>(nullptr), u"writer"}) {
        OUTPUT_PLUGIN_TABLE table{};
        table.name = u"Writer";
        table.file_filter = u"*.x\0*.x\0";
        table.information = information;
        table.func_output = [](OUTPUT_INFO*) { return true; };
        service->hostAppTable.registerOutputPlugin(&table);
    }
    EXPECT_EQ(output.plugins.size(), writers + 1) << "only the writer with its information";
    // Held so the module table reaches a live service; the zeroed table carries no information and
    // is refused with a message box.
    System::Singleton<Plugin::ScriptModuleService> scriptModules;
    SCRIPT_MODULE_TABLE modules{};
    const size_t shown = environment.boxes.size();
    service->hostAppTable.registerScriptModule(&modules);
    EXPECT_EQ(environment.boxes.size(), shown + 1) << "a module table without information";
    // Without a filter plug-in service the table is refused with a log line.
    FILTER_PLUGIN_TABLE filter{};
    service->hostAppTable.registerFilterPlugin(&filter);
    EXPECT_EQ(countLines(log.lines(), "WARN", "no filter plug-in service"), 1);
    // Closed again, as a finished scan leaves it.
    service->registrationOpen = false;
    // The tables above are the test's own: the plug-in may be unloaded as usual.
    service->plugins[0]->handedTables = false;
}

TEST_F(GenericPluginTest, TheLayerMenuPlacesObjectsInOneUndoStep) {
    // The alias the plug-in places comes from the host's own get_object_alias, checked first for
    // the header and the effect it must carry.
    const std::string alias = frameBufferAlias();
    ASSERT_EQ(alias.rfind("[Object]\r\nframe=0,19\r\n", 0), 0u) << alias;
    ASSERT_NE(alias.find(System::toUtf8(L"[Object.0]\r\neffect.name=フレームバッファ")), std::string::npos) << alias;
    ASSERT_EQ(objectCount(), 0);
    const auto path = System::toUtf16(clip_.wstring());
    // Copied as UTF-16 with its terminator: size() + 1 code units.
    std::memcpy(state->clip, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    // One byte short of the buffer, so the copy leaves the buffer's last byte as it was.
    std::strncpy(state->alias, alias.c_str(), sizeof state->alias - 1);

    ASSERT_TRUE(service->layerMenuCallback(0));
    ASSERT_EQ(state->layer_menu_runs, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(state->made[i], nullptr) << i;
    EXPECT_TRUE(state->moved);
    // The figure moved from layer 0 to layer 3 at frame 40, keeping its 30 frames.
    EXPECT_EQ(state->places[0].layer, 3);
    EXPECT_EQ(state->places[0].start, 40);
    // 40 + 30 - 1: the end frame is inclusive.
    EXPECT_EQ(state->places[0].end, 69);
    const auto figure = objectAt(3, 50);
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->name, L"moved by plug-in");
    EXPECT_EQ(std::wstring(figure->effects.front()->name), L"図形");
    EXPECT_FALSE(objectAt(0, 0));
    // The clip as a movie object holding the file; the alias object at 10 for 20 frames.
    const auto movie = objectAt(1, 0);
    ASSERT_TRUE(movie);
    EXPECT_EQ(std::wstring(movie->effects.front()->name), L"動画ファイル");
    std::wstring given;
    // The file is found by scanning the movie effect's items for one with a non-empty path.
    for (const auto* item : movie->effects.front()->items)
        if (item->getFilePath() && *item->getFilePath())
            given = item->getFilePath();
    EXPECT_EQ(given, clip_.wstring());
    EXPECT_EQ(state->places[2].layer, 2);
    EXPECT_EQ(state->places[2].start, 10);
    // Frames 10 to 29 are the 20 frames from 10.
    EXPECT_EQ(state->places[2].end, 29);
    ASSERT_TRUE(objectAt(2, 10));
    EXPECT_EQ(std::wstring(objectAt(2, 10)->effects.front()->name), L"フレームバッファ");
    EXPECT_EQ(objectCount(), 3);

    undo().undo();
    EXPECT_EQ(objectCount(), 0) << "one undo takes the whole callback back";
    undo().redo();
    EXPECT_EQ(objectCount(), 3);
    // Redo restores the moved figure at its new place, name included.
    EXPECT_EQ(objectAt(3, 40)->name, L"moved by plug-in");
}

TEST_F(GenericPluginTest, ProjectDataSurvivesSaveAndLoad) {
    std::strcpy(state->save_text, "kept by the plug-in");
    // 0x0f + 0x21 * i gives 0f, 30, 51, and so on up to f6: the hex string expected in the file.
    for (int i = 0; i < 8; ++i)
        state->save_bytes[i] = static_cast<unsigned char>(0x0f + 0x21 * i);
    const auto file = folder_->path() / "data.kvp2";
    ASSERT_TRUE(edit().saveProject(file.wstring(), false));
    EXPECT_EQ(state->saves, 1);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Plug-in data is written as a [plugin.N] section naming the plug-in, binary as lowercase hex
    // and text as given.
    EXPECT_NE(text.str().find("[plugin.0]\r\nplugin.name=sample_generic\r\nbytes=0f30517293b4d5f6\r\ntext=kept by the "
                              "plug-in\r\n"),
              std::string::npos)
        << text.str();

    // Cleared so the values read back below can come only from the file.
    edit().project.pluginData.clear();
    const int loadsBefore = state->loads;
    ASSERT_TRUE(edit().loadProject(file.wstring(), false, false, false));
    // More loads are required, not exactly one more.
    EXPECT_GT(state->loads, loadsBefore);
    EXPECT_STREQ(state->loaded_text, "kept by the plug-in");
    EXPECT_TRUE(state->loaded_binary);
    EXPECT_EQ(std::memcmp(state->loaded_bytes, state->save_bytes, 8), 0);
}

TEST_F(GenericPluginTest, TheTempoGridSetIsTheDefaultOfNewScenes) {
    // Held so set_grid_bpm can store its values as the default the new scene below reads.
    System::Singleton<Setting::SettingService> settings;
    ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) { edit->set_grid_bpm(96.5f, 3, 0.25f); }));
    EXPECT_EQ(scene().tempoBpm, 96.5f);
    EXPECT_EQ(scene().tempoBeat, 3);
    EXPECT_EQ(scene().tempoOffset, 0.25f);
    // A scene made after the call starts with the grid just set.
    const Edit::Scene fresh(7, 7);
    EXPECT_EQ(fresh.tempoBpm, 96.5f);
    EXPECT_EQ(fresh.tempoBeat, 3);
    EXPECT_EQ(fresh.tempoOffset, 0.25f);
}

TEST_F(GenericPluginTest, ARequestFromThePluginsThreadRunsOnTheUiThread) {
    // Set on the UI thread; the plug-in's request reports the width it saw, so the request must
    // have read the live scene.
    scene().width = 1234;
    call("SampleStartRequestThread");
    // The request is carried out on the UI thread, so the test pumps messages until the plug-in's
    // thread raises its done flag instead of joining it at once; the acquire load reads that flag.
    ASSERT_TRUE(::Test::pumpUntil([&] { return __atomic_load_n(&state->thread_done, __ATOMIC_ACQUIRE) != 0; }));
    call("SampleJoinRequestThread");
    EXPECT_TRUE(state->thread_result);
    EXPECT_EQ(state->param_runs, 1);
    // param_thread is the thread the callback ran on: the test's own UI thread, not the plug-in's.
    EXPECT_TRUE(pthread_equal(state->param_thread, pthread_self()));
    EXPECT_EQ(state->param_width, 1234);
}

TEST_F(GenericPluginTest, AFailingCallbackIsShownAndItsChangesAreOneStep) {
    const size_t shown = environment.boxes.size();
    // The throw escapes the callback: call_edit_section returns false and shows the message in a
    // box.
    EXPECT_FALSE(handle->call_edit_section([](EDIT_SECTION* edit) {
        scratch.handle = edit->create_object(u"図形", 4, 100, 10);
        edit->set_object_name(scratch.handle, u"before the failure");
        throw std::runtime_error("callback gave up");
    }));
    ASSERT_EQ(environment.boxes.size(), shown + 1);
    EXPECT_NE(environment.boxes.back().find(L"callback gave up"), std::wstring::npos);
    ASSERT_TRUE(objectAt(4, 100));
    EXPECT_EQ(objectAt(4, 100)->name, L"before the failure");
    undo().undo();
    EXPECT_FALSE(objectAt(4, 100)) << "the changes before the failure are one step";
    // Nothing else was recorded, so the failed call left exactly one step.
    EXPECT_FALSE(undo().canUndo());
    // The editor goes on: the next request runs.
    EXPECT_TRUE(handle->call_edit_section([](EDIT_SECTION*) { ++scratch.runs; }));
    EXPECT_EQ(scratch.runs, 1);
}

// A plain function, usable where a request takes a C function pointer; counts how often a request
// actually ran.
void countRun(EDIT_SECTION*) { ++scratch.runs; }

TEST_F(GenericPluginTest, RequestsThatCouldWaitForEverAreRefusedAtOnce) {
    // Inside an edit callback: the nested request is refused, the edit info comes from the open section.
    scene().width = 640;
    // The sample's edit menu entry makes a nested request from inside its callback and records its
    // result and the edit info it read.
    ASSERT_TRUE(service->editMenuCallback(0));
    EXPECT_FALSE(state->nested_result);
    EXPECT_EQ(state->nested_info.width, 640);

    // A render worker reading the scene, and a plain thread holding a read section.
    Worker::WorkerThread worker("RenderVideoWorker");
    std::promise<bool> fromWorker;
    worker.addTask(1, [&] {
        auto section = edit().beginReadSection();
        fromWorker.set_value(handle->call_edit_section(countRun));
    });
    auto workerResult = fromWorker.get_future();
    // Polled with a zero wait while the UI thread pumps, so a request needing the UI thread could
    // still be served; the answer must still be false.
    ASSERT_TRUE(::Test::pumpUntil([&] { return workerResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(workerResult.get());
    std::promise<bool> fromReader;
    std::thread reader([&] {
        auto section = edit().beginReadSection();
        fromReader.set_value(handle->call_edit_section(countRun));
    });
    auto readerResult = fromReader.get_future();
    ASSERT_TRUE(::Test::pumpUntil([&] { return readerResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    reader.join();
    EXPECT_FALSE(readerResult.get());

    // The UI thread inside a section of its own.
    {
        Edit::UpdateSection section(edit());
        // The UI thread already holds an update section, so a request would wait on itself.
        EXPECT_FALSE(handle->call_edit_section(countRun));
    }

    // During a file output, asked on the UI thread and from another thread.
    Plugin::OutputService output;
    // A minimal output job whose save succeeds; making it currentJob marks an output as running.
    struct Job : Plugin::OutputFile {
        using OutputFile::OutputFile;
        bool save() override { return true; }
    };
    output.currentJob = std::make_shared<Job>(L"/dev/null", false);
    EXPECT_FALSE(handle->call_edit_section(countRun));
    std::promise<bool> fromThread;
    std::thread plain([&] { fromThread.set_value(handle->call_edit_section(countRun)); });
    auto threadResult = fromThread.get_future();
    ASSERT_TRUE(::Test::pumpUntil([&] { return threadResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    plain.join();
    EXPECT_FALSE(threadResult.get());
    // With the output gone the same request runs, once.
    output.currentJob.reset();
    EXPECT_EQ(scratch.runs, 0);
    EXPECT_TRUE(handle->call_edit_section(countRun));
    EXPECT_EQ(scratch.runs, 1);
}

TEST_F(GenericPluginTest, AHandleOfAFreedObjectIsInvalid) {
    ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
        scratch.handle = edit->create_object(u"図形", 0, 0, 10);
        edit->set_object_name(scratch.handle, u"short-lived");
    }));
    // A weak pointer tells when the object is really freed.
    std::weak_ptr<Edit::Object> object = objectAt(0, 0);
    ASSERT_FALSE(object.expired());
    ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) { edit->delete_object(scratch.handle); }));
    // The deleted object is still held by the undo history; clearing the history and starting a
    // new step drops its last reference.
    scene().undoHistory.steps.clear();
    scene().undoHistory.redoPosition = 0;
    undo().beginStep();
    ASSERT_TRUE(object.expired()) << "the object is freed";

    // The stale handle is used after new objects may have reused the old memory, so each call must
    // look the handle up rather than follow it.
    ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
        // New objects take the frames, and likely the memory, the old one had.
        edit->create_object(u"図形", 0, 0, 10);
        for (int i = 0; i < 32; ++i)
            edit->create_object(u"図形", 2, i * 10, 10);
        // A handle naming no live object gives layer -1, start -1, end 0, a failed move and a null
        // name; renaming and deleting through it change nothing.
        scratch.place = edit->get_object_layer_frame(scratch.handle);
        scratch.moved = edit->move_object(scratch.handle, 1, 0);
        scratch.name = edit->get_object_name(scratch.handle);
        edit->set_object_name(scratch.handle, u"written through a stale handle");
        edit->delete_object(scratch.handle);
        // A value that never named an object is looked up, not followed.
        const OBJECT_LAYER_FRAME none = edit->get_object_layer_frame(reinterpret_cast<OBJECT_HANDLE>(uintptr_t(64)));
        scratch.runs = none.layer == -1 && none.start == -1 && none.end == 0;
    }));
    EXPECT_EQ(scratch.runs, 1);
    EXPECT_EQ(scratch.place.layer, -1);
    EXPECT_EQ(scratch.place.start, -1);
    EXPECT_EQ(scratch.place.end, 0);
    EXPECT_FALSE(scratch.moved);
    EXPECT_EQ(scratch.name, nullptr);
    ASSERT_TRUE(objectAt(0, 0));
    // The object now at layer 0 frame 0 is a new one; the stale rename did not reach it.
    EXPECT_EQ(objectAt(0, 0)->name, L"") << "the new object is not the old one";
    EXPECT_EQ(countLines(log.lines(), "WARN", "invalid object handle"), 2);
}

TEST_F(GenericPluginTest, PlacesOutsideTheProjectLimitsFail) {
    struct Case {
        int layer, frame, length;
        bool made;
    };
    // Layers 0 to 9999 are allowed and an object's last frame may be 0x3FFFFFFF: one frame at
    // 0x3FFFFFFF fits, two frames there or any start from 0x40000000 do not, and a length of
    // 0x7FFFFFFF from 0x3FFFFFF0 is refused though start plus length passes the int range.
    static const Case cases[] = {
        {0, 0, 10, true},           {-1, 0, 10, false},        {0, -1, 10, false},
        {10000, 0, 10, false},      {9999, 0, 10, true},       {0, 0x3FFFFFFF, 1, true},
        {1, 0x3FFFFFFF, 2, false},  {2, 0x40000000, 1, false}, {3, 0x3FFFFFF0, 0x7FFFFFFF, false},
    };
    // The callback is a captureless lambda, so the current case reaches it through this static
    // pointer.
    static const Case* current = nullptr;
    for (const auto& c : cases) {
        current = &c;
        ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
            scratch.handle = edit->create_object(u"図形", current->layer, current->frame, current->length);
        }));
        EXPECT_EQ(scratch.handle != nullptr, c.made) << c.layer << " " << c.frame << " " << c.length;
    }
    // Six cases fail, each logging at least one warning.
    EXPECT_GE(countLines(log.lines(), "WARN", "create object failed"), 6);
    // A move past the limits fails and leaves the object.
    ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
        OBJECT_HANDLE object = edit->find_object(0, 0);
        // Layer 10000, a start whose 10 frames would end past 0x3FFFFFFF, and layer -1 each fail;
        // || stops at the first success, so moved is true if any move went through.
        scratch.moved = edit->move_object(object, 10000, 0) || edit->move_object(object, 0, 0x3FFFFFFF) ||
                        edit->move_object(object, -1, 5);
        scratch.handle = edit->find_object(-1, 0);
    }));
    EXPECT_FALSE(scratch.moved);
    EXPECT_EQ(scratch.handle, nullptr);
    EXPECT_TRUE(objectAt(0, 0));
}

TEST_F(GenericPluginTest, ProjectDataALineCannotHoldIsRefused) {
    ASSERT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
        // The handle decides whose data is touched: here the sample's, stored under sample_generic
        // below.
        PROJECT_FILE* project = edit->get_project_file(reinterpret_cast<SampleEditHandleProc>(
            dlsym(Plugin::CommonPluginService::current()->plugins[0]->module->handle(), "SampleEditHandle"))());
        // Refused keys: the reserved plugin.name, keys with = or a line break, and the empty key;
        // a value with a line break is refused too.
        project->set_param_string("plugin.name", "other");
        project->set_param_string("a=b", "1");
        project->set_param_string("line\nkey", "1");
        project->set_param_string("", "1");
        project->set_param_string("value", "two\nlines");
        project->set_param_string("kept", "one line");
        unsigned char bytes[4097] = {1, 2, 3};
        // 4096 bytes is the largest binary value; 4097 is refused.
        project->set_param_binary("big", bytes, 4097);
        project->set_param_binary("edge", bytes, 4096);
        scratch.text = project->get_param_string("kept");
        // A read must ask for exactly the stored size; 4095 for a 4096-byte value reads nothing.
        scratch.moved = project->get_param_binary("edge", bytes, 4095);
    }));
    const auto& data = edit().project.pluginData.at("sample_generic");
    EXPECT_EQ(data.size(), 2u);
    EXPECT_EQ(data.at("kept"), "one line");
    // Binary values are stored as hex text, two characters a byte: 4096 bytes make 8192.
    EXPECT_EQ(data.at("edge").size(), 8192u);
    EXPECT_STREQ(scratch.text, "one line");
    EXPECT_FALSE(scratch.moved) << "another size reads nothing";
    EXPECT_EQ(countLines(log.lines(), "WARN", "project data key refused"), 4);
    EXPECT_EQ(countLines(log.lines(), "WARN", "line break refused"), 1);
    EXPECT_EQ(countLines(log.lines(), "ERROR", "invalid binary size"), 1);
}

TEST_F(GenericPluginTest, ClearCacheHandlersRunInTheCommandsSection) {
    // Clearing the cache through the edit command runs the plug-in's registered handler once.
    Edit::EditCommand::clearCache(edit());
    EXPECT_EQ(state->clears, 1);
}

} // namespace
