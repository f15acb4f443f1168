#pragma once
// The script service with both engines, a scene with one object and its render context, and script
// effects made from code, for the script engine's tests. Tests run once per engine.

#include "core/singleton.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "render/rendering_object.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_service.h"
#include "core/text.h"
#include "tests/core/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ScriptTest {

class ScriptFixture : public ::testing::TestWithParam<const char*> {
protected:
    ScriptFixture() {
        service().timeLimit = 400;
        service().calcTimeLimit = 200;
        object->layer = 2;
        context.scene = &scene;
        context.layer = 2;
        context.frame = 10;
        context.time = 10;
        context.setObject(object);
    }

    Plugin::ScriptService& service() { return *holder.instance(); }
    Plugin::LuaBase& engine() { return static_cast<Plugin::LuaBase&>(*service().findScriptPlugin(GetParam())); }

    // A registered-like script effect of class T running code on this test's engine.
    template <typename T = Effect::ScriptFilter>
    std::shared_ptr<T> makeEffect(const std::string& code, const std::wstring& name = L"テスト") {
        auto prototype = std::make_shared<T>(name);
        prototype->setScript({name, code}, folder, nullptr, GetParam());
        auto effect = std::static_pointer_cast<T>(prototype->create());
        effect->shareResource(prototype.get());
        prototypes.push_back(prototype);
        return effect;
    }

    // A script control whose text is code, run by this test's engine.
    std::shared_ptr<Effect::ScriptEdit> makeControl(const std::wstring& code) {
        auto prototype = std::make_shared<Effect::ScriptEdit>();
        prototype->createCommonResource();
        prototype->resource->engine = service().findScriptPlugin(GetParam());
        auto effect = std::static_pointer_cast<Effect::ScriptEdit>(prototype->create());
        effect->shareResource(prototype.get());
        effect->script.text = code;
        prototypes.push_back(prototype);
        return effect;
    }

    // Runs code as a filter script for the object and returns the messages mes() left.
    std::wstring runMessage(Effect::ScriptEffect& effect) {
        auto run = effect.resource->engine->createEffectInstance(effect, &context);
        run->executeEffect(effect.runCode());
        return run->message;
    }

    System::Singleton<Plugin::ScriptService> holder;
    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>(nullptr, 2, 5, 104);
    Render::RenderingObject context;
    std::wstring folder = L"/tmp";
    std::vector<std::shared_ptr<Effect::EffectBase>> prototypes;
    ::Test::LogCapture log;
};

inline const char* const Engines[] = {"luaJIT", "lua"};

inline std::string engineName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "lua" ? "Lua51" : "LuaJIT";
}

} // namespace ScriptTest
