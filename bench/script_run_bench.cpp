// Runs per second of a minimal animation script through the script host, as the render runs it for
// every object on every frame: an instance from the engine (global script lock, pooled state, module
// scope, time budget), the parameter preamble and the object's fields written, the chunk loaded and
// called, the fields read back. The anchor, in the same run and on the same engine library, loads and
// calls the same chunk directly on a plain state. Both engines; the ratios print at the end.

#include "core/singleton.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "render/rendering_object.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_service.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const char* const Code = "obj.ox = obj.ox + obj.track0 * math.sin(obj.time)\n";

struct Host {
    System::Singleton<Plugin::ScriptService> service;
    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>(nullptr, 1, 0, 299);
    Render::RenderingObject context;
    std::shared_ptr<Effect::ScriptFilter> prototype;
    std::shared_ptr<Effect::ScriptFilter> effect;

    explicit Host(const char* engine) {
        context.scene = &scene;
        context.layer = 1;
        context.frame = 10;
        context.time = 10;
        context.setObject(object);
        prototype = std::make_shared<Effect::ScriptFilter>(L"揺れ");
        prototype->setScript({L"揺れ", std::string("--track0:振幅,0,1000,20\n") + Code}, L"/tmp", nullptr, engine);
        effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->create());
        effect->shareResource(prototype.get());
    }
};

void ThroughTheHost(benchmark::State& state, const char* engine) {
    Host host(engine);
    auto& plugin = *host.effect->resource->engine;
    std::string code = host.effect->runCode();
    for (auto _ : state) {
        auto run = plugin.createEffectInstance(*host.effect, &host.context);
        run->executeEffect(code);
    }
    state.counters["runs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Directly(benchmark::State& state, const char* engine) {
    Host host(engine);
    auto& plugin = static_cast<Plugin::LuaBase&>(*host.service.instance()->findScriptPlugin(engine));
    plugin.executeScript("return 0"); // loads the library
    Plugin::LuaModule& lua = plugin.module();
    lua_State* L = lua.luaL_newstate();
    lua.luaL_openlibs(L);
    lua.lua_createtable(L, 0, 4);
    lua.lua_pushnumber(L, 20);
    lua.lua_setfield(L, -2, "track0");
    lua.lua_pushnumber(L, 0);
    lua.lua_setfield(L, -2, "ox");
    lua.lua_pushnumber(L, 1.0 / 3);
    lua.lua_setfield(L, -2, "time");
    lua.lua_setfield(L, Plugin::Lua::GlobalsIndex, "obj");
    std::string code = Code;
    for (auto _ : state) {
        lua.lua_settop(L, 0);
        if (lua.luaL_loadbuffer(L, code.data(), code.size(), code.c_str()) != 0 || lua.lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError("the chunk failed");
            break;
        }
    }
    lua.lua_close(L);
    state.counters["runs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void HostLuaJit(benchmark::State& state) { ThroughTheHost(state, "luaJIT"); }
void DirectLuaJit(benchmark::State& state) { Directly(state, "luaJIT"); }
void HostLua(benchmark::State& state) { ThroughTheHost(state, "lua"); }
void DirectLua(benchmark::State& state) { Directly(state, "lua"); }

BENCHMARK(HostLuaJit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(DirectLuaJit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(HostLua)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(DirectLua)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps the runs per second of each benchmark as it is reported.
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto found = run.counters.find("runs/s");
            if (found != run.counters.end())
                perSecond[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perSecond;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* engine : {"LuaJit", "Lua"}) {
        double host = reporter.perSecond[std::string("Host") + engine];
        double direct = reporter.perSecond[std::string("Direct") + engine];
        if (host > 0 && direct > 0)
            std::printf("%s: host %.0f runs/s, direct %.0f runs/s: ratio %.3f\n", engine, host, direct, host / direct);
    }
    return 0;
}
