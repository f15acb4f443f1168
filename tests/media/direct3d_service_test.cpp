#include "media/direct3d_service.h"
#include "media/shader_resource.h"
#include "tests/core/log_capture.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/scoped_env.h"

#include "core/exception.h"
#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Media;

TEST(Direct3DService, EmptySectionStartsWithDefaultsAndWritesThemBack) {
    System::IniFile settings;
    auto config = ::Test::gpuTestConfig();
    config.settingsIni = &settings;
    {
        Direct3DService service(config);
        EXPECT_EQ(&Direct3DService::Get(), &service);
        EXPECT_EQ(service.multiSampleCount, 8);
        EXPECT_EQ(service.maxAnisotropy, 16);
        EXPECT_EQ(service.highDpiMode, 1);
        EXPECT_TRUE(service.outputYUVColorSpace.empty());
        EXPECT_EQ(service.outputYUVColorRange, 0);
        EXPECT_EQ(service.pixelFormat, 10);
        EXPECT_EQ(service.maskFormat, 65);
        EXPECT_EQ(service.shadowBufferSize, 64);
        EXPECT_EQ(service.sampleDesc.count, 1u);
        EXPECT_EQ(service.rovsSupported, service.device()->features().rovsSupported());
        service.outputYUVColorRange = 1;
    }
    EXPECT_EQ(Direct3DService::instance(), nullptr);
    auto section = settings.getSection("Direct3D");
    ASSERT_TRUE(section.exists());
    EXPECT_EQ(section.getValue("MultiSampleCount").text, "8");
    EXPECT_EQ(section.getValue("HighDpiMode").text, "1");
    EXPECT_EQ(section.getValue("OutputYUVColorRange").text, "1");
    EXPECT_TRUE(section.findValue("OutputYUVColorSpace").text.empty());
}

TEST(Direct3DService, SettingsAreReadFromTheSection) {
    auto config = ::Test::gpuTestConfig();
    config.direct3d = {{"MaxAnisotropy", "4"}, {"OutputYUVColorSpace", "BT.709"}};
    Direct3DService service(config);
    EXPECT_EQ(service.maxAnisotropy, 4);
    EXPECT_EQ(service.outputYUVColorSpace, L"BT.709");
}

TEST(Direct3DService, ConfigurationFaultsStopTheStart) {
    struct Case {
        std::map<std::string, std::string> config;
        const char* message;
    } cases[] = {
        {{{"PixelFormat", "10"}}, "ini file parameter invalid format(int) or undefined."},
        {{{"ShadowBufferSize", "big"}}, "ini file parameter invalid format(int) or undefined."},
        {{{"ShadowBufferSize", "64"}, {"PixelFormat", "x"}}, "ini file parameter invalid format(int)."},
    };
    for (const auto& c : cases) {
        auto config = ::Test::gpuTestConfig();
        config.config = c.config;
        try {
            Direct3DService service(config);
            ADD_FAILURE() << "started without a valid configuration";
        } catch (const System::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Direct3DService::instance(), nullptr);
    }
    auto config = ::Test::gpuTestConfig();
    config.yuv2rgb.clear();
    EXPECT_THROW(Direct3DService service(config), System::Exception);
}

TEST(Direct3DService, ShippedConfigurationHasTheColourTables) {
    // The system.conf installed beside the program starts the service.
    auto config = Direct3DConfig::load();
    EXPECT_FALSE(config.yuv2rgb.empty());
    EXPECT_FALSE(config.rgb2yuv.empty());
    Direct3DService service(config);
    EXPECT_EQ(service.shadowBufferSize, 2048);
}

TEST(Direct3DService, WithoutOrderedPathWarnsOnceAndStarts) {
    // This process's device is made here for the first time, as a driver without an ordered path.
    if (Platform::Gpu::Device::created())
        GTEST_SKIP() << "the device of this process exists already (run the test in its own process)";
    std::vector<std::wstring> shown;
    Direct3DService::warningBox() = [&](const std::wstring& text) { shown.push_back(text); };
    {
        ::Test::ScopedEnv noOrderedPath("KORVEL_GPU_NO_ORDERED_PATH", "1");
        Direct3DService service(::Test::gpuTestConfig());
        EXPECT_FALSE(service.rovsSupported);
    }
    Direct3DService::warningBox() = nullptr;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], L"D3D ROVs not supported.\n\n一部の機能が正しく動作しない可能性があります");
}

// The entry function has the device made aside: the service, and the shader lists made on it, start
// without it; the first GPU use waits for it and finds the lists' shaders loaded and buffers made; the device's lines
// come when its part of the start is finished, once and in their order.
TEST(Direct3DService, DeviceMadeAsideIsWaitedForByItsFirstUseNotByTheStart) {
    if (Platform::Gpu::Device::created())
        GTEST_SKIP() << "the device of this process exists already (run the test in its own process)";
    ::Test::LogCapture log;
    Direct3DService::deferDevice();
    Direct3DService service(::Test::gpuTestConfig());
    EXPECT_FALSE(Platform::Gpu::Device::created());
    EXPECT_TRUE(service.deviceStartPending());
    int uses = 0;
    service.whenDeviceUp([&] { ++uses; });
    const uint64_t cancelled = service.whenDeviceUp([&] { uses += 100; });
    service.cancelDeviceUse(cancelled);
    // Work held for the device's thread (the lists' shader translation among it) waits for it.
    int prepares = 0;
    Direct3DService::whenDevicePrepares([&] { ++prepares; });
    Direct3DService::cancelDevicePrepare(Direct3DService::whenDevicePrepares([&] { prepares += 100; }));
    auto lists = std::make_unique<Resource::ShaderLists>();
    EXPECT_FALSE(Platform::Gpu::Device::created());
    EXPECT_EQ(lists->shaders.positionQuad.buffer, nullptr);
    EXPECT_EQ(uses, 0);
    EXPECT_EQ(prepares, 0);

    Direct3DService::prepareDevice();
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(Direct3DService::whenDevicePrepares([&] { prepares += 10; }), 0u);
    EXPECT_EQ(prepares, 11);
    ASSERT_GE(Direct3DService::deviceReadyEvent(), 0);
    ASSERT_NE(service.context(), nullptr);
    EXPECT_EQ(uses, 1);
    EXPECT_NE(lists->shaders.positionQuad.buffer, nullptr);
    EXPECT_NE(lists->shaders.smallConstant.buffer, nullptr);
    // The shaders, translated on the lists' own thread, are in by then.
    EXPECT_NE(lists->shaders.pixelShaders[0].shader, nullptr);
    EXPECT_TRUE(lists->shaders.pixelShaders[2].hasDrawFunction());
    EXPECT_NE(lists->shaders.objectVertexShaders[8].shader, nullptr);
    EXPECT_NE(lists->shaders.computeShaders[2].shader, nullptr);
    // A use asked for once the device is up runs at once.
    service.whenDeviceUp([&] { uses += 10; });
    EXPECT_EQ(uses, 11);

    const auto deviceLines = [&] {
        std::vector<std::string> texts;
        for (const auto& line : log.lines)
            if (line.tag == "Media::Direct3DService::Direct3DService")
                texts.push_back(line.text);
        return texts;
    };
    EXPECT_TRUE(deviceLines().empty());
    service.finishDeviceStart();
    service.finishDeviceStart();
    EXPECT_FALSE(service.deviceStartPending());
    const std::vector<std::string> texts = deviceLines();
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0], "D3D feature level : 0x0000b100");
    EXPECT_EQ(texts[1].rfind("D3D ROVsSupported : ", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2], "D3D DXGI_FORMAT_R8G8B8A8_UNORM Texture2D Supported : 1");
    EXPECT_EQ(texts[8].rfind("D3D DXGI_FORMAT_R16G16B16A16_SNORM Texture2D Supported : ", 0), 0u) << texts[8];
    lists.reset();
}

// A device made aside but needed before its thread was started: the lists' shaders, held for that
// thread, are translated by the device's first user, and the held start does not run again later.
TEST(Direct3DService, DeviceNeededBeforeItsThreadHasTheHeldShadersTranslated) {
    if (Platform::Gpu::Device::created())
        GTEST_SKIP() << "the device of this process exists already (run the test in its own process)";
    Direct3DService::deferDevice();
    Direct3DService service(::Test::gpuTestConfig());
    auto lists = std::make_unique<Resource::ShaderLists>();
    ASSERT_NE(service.context(), nullptr);
    EXPECT_NE(lists->shaders.pixelShaders[0].shader, nullptr);
    EXPECT_TRUE(lists->shaders.pixelShaders[2].hasDrawFunction());
    EXPECT_NE(lists->shaders.objectVertexShaders[8].shader, nullptr);
    EXPECT_NE(lists->shaders.computeShaders[2].shader, nullptr);
    EXPECT_NE(lists->shaders.positionQuad.buffer, nullptr);
    Direct3DService::prepareDevice();
    EXPECT_NE(lists->shaders.computeShaders[2].shader, nullptr);
    service.finishDeviceStart();
    lists.reset();
}
