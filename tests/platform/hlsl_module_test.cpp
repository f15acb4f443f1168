// The run-time HLSL compiler is a module opened at the first compile: a process that compiles
// nothing neither maps it nor carries its tables. Whether it is in is checked in a fresh child
// process of this binary, since an earlier test of the same run may have compiled.

#include "platform/gpu/shader.h"
#include "tests/support/child_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Whether a mapping of the process names the module's file.
bool moduleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libkorvel_hlsl.so") != std::string::npos)
            return true;
    return false;
}

TEST(HlslModuleRun, DISABLED_TheModuleComesInWithTheFirstCompileAndCompilesAsBefore) {
    if (!std::getenv("KORVEL_HLSL_MODULE_CHILD"))
        GTEST_SKIP() << "run by HlslModule in a process of its own";
    EXPECT_FALSE(Platform::Gpu::hlslCompilerLoaded());
    EXPECT_FALSE(moduleMapped());
    std::vector<uint32_t> spirv;
    std::string messages;
    ASSERT_TRUE(Platform::Gpu::compileHlsl("ok.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return p; }",
                                           "main", "ps_5_0", spirv, messages))
        << messages;
    EXPECT_TRUE(Platform::Gpu::isSpirv(spirv.data(), spirv.size() * 4));
    EXPECT_TRUE(Platform::Gpu::hlslCompilerLoaded());
    EXPECT_TRUE(moduleMapped());
    // The compiler's errors and the target check come through the module as they did.
    EXPECT_FALSE(Platform::Gpu::compileHlsl("bad.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return q; }",
                                            "main", "ps_5_0", spirv, messages));
    EXPECT_NE(messages.find("'q'"), std::string::npos) << messages;
    EXPECT_TRUE(spirv.empty());
    EXPECT_FALSE(Platform::Gpu::compileHlsl("x.hlsl", "", "main", "gs_5_0", spirv, messages));
    EXPECT_EQ(messages, "unsupported target: gs_5_0");
}

TEST(HlslModule, TheModuleComesInWithTheFirstCompileAndCompilesAsBefore) {
    ::Test::expectChildRunPasses("KORVEL_HLSL_MODULE_CHILD", "HlslModuleRun.*");
}

} // namespace
