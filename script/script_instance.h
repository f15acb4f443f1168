#pragma once
// One execution of one script: it binds the script to the effect or movement that owns it and to the
// render context of the object, holds the global script lock and one Lua state for its whole life,
// hands the effect's parameter values and the object's state to Lua, runs the code and reads the
// object's state back. While it lives it is the current instance, through which the functions of the
// script library reach the object, its picture and its effect.
//
// Parameter values reach Lua through a preamble in front of the code: numbers as "%f", booleans,
// colours and choices as numbers, texts as string literals that read back as exactly the text, and
// expression and table values (which are code in the project's hands) evaluated one by one in the
// engine's restricted value state and handed to the chunk as data.
//
// Ownership: the owner creates an instance through its engine, may move the object picture in, runs
// executeEffect or executeMovement once, takes the picture back and destroys the instance. Instances
// nest strictly (a script running another script effect). Threads: created, run and destroyed on the
// thread that renders the object, under the global script lock.

#include "effect/effect_base.h"
#include "script/lua_runtime.h"
#include "script/lua_values.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Effect {
class EffectItemNumber;
class ScriptEffect;
class ScriptMovement;
struct ScriptResource;
} // namespace Effect
namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media
namespace Render {
class RenderingObject;
class ValueContext;
struct SectionPosition;
} // namespace Render

namespace Plugin {

class LuaBase;

// The state of obj.setfont, reset before each effect run.
struct ScriptFontState {
    std::wstring name;
    float size = 40;
    int32_t type = 0;
    float color[4] = {1, 1, 1, 1};
    float color2[4] = {0, 0, 0, 1};
};

class ScriptPluginInstance {
public:
    using Image = Effect::EffectBase::Image;

    virtual ~ScriptPluginInstance();
    ScriptPluginInstance(const ScriptPluginInstance&) = delete;
    ScriptPluginInstance& operator=(const ScriptPluginInstance&) = delete;

    virtual void executeEffect(const std::string& code);
    virtual double executeMovement(const std::string& code);
    // Queue the obj fields of the object before a run (through setFieldNumber/setFieldBoolean).
    virtual void setObjectVariables();
    // Apply the obj fields read after a successful run to the render context.
    virtual void getObjectVariables();
    virtual void setScriptVariables();
    virtual double getFieldNumber(const char* name);
    virtual void setFieldNumber(const char* name, double value);
    virtual void setFieldBoolean(const char* name, bool value);

    // The effect, or "not effect script." for a movement instance.
    Effect::ScriptEffect& getEffect();
    // The effect render context, or "not effect script." for a movement instance or a run without
    // render (the text object's length fitting).
    Render::RenderingObject& getRenderVideoTarget();
    // The number item a script names (obj.getvalue, obj.getoption): a name starting with a digit as
    // "track" + name, any other as "@local " + name; null when absent or not a number.
    Effect::EffectItemNumber* findNumberItem(const char* name);
    // A path a script gives, made absolute against the script's folder unless it is absolute.
    std::wstring scriptRelativePath(const std::string& path) const;
    // The script's name (the log tag) and folder.
    const std::wstring& scriptName() const;
    const std::wstring& scriptFolder() const;
    bool isLegacy() const;

    // The value context every run has (the render context, or the one a movement is evaluated for).
    const Render::ValueContext* valueContext = nullptr;
    Render::RenderingObject* renderContext = nullptr;
    Image image;
    std::shared_ptr<Media::ResourceBuffer> drawTarget;
    // The read-back copy of obj.getpixel (straight B8G8R8A8) and what it was read from: the object's
    // picture (weak, so that a new picture at a freed one's address is never taken for it) or the
    // frame buffer.
    std::shared_ptr<Media::ImageBuffer> pixelCache;
    std::weak_ptr<Media::ResourceBuffer> pixelCacheImage;
    const void* pixelCacheFrame = nullptr;
    std::wstring message;
    // UTF-8 bytes mes and obj.mes took in this run; the text lives outside the state's memory cap,
    // so a run may give at most MessageLimit.
    size_t messageBytes = 0;
    static constexpr size_t MessageLimit = size_t(1) << 20;
    float sceneChangeProgress = 0;
    uint8_t drawFlag = 0;
    int32_t pixelType = 0;
    int32_t getTarget = 0;
    int32_t putTarget = 0;
    int32_t pixelBlend = -1;
    // The script's shared definition: the prototype's for effects, the movement's own for movements.
    const Effect::ScriptResource* resource = nullptr;
    Effect::ScriptEffect* effect = nullptr;
    const Effect::ScriptMovement* movement = nullptr;
    const Effect::EffectItemNumber* movementItem = nullptr;
    const Render::SectionPosition* sectionPosition = nullptr;

protected:
    ScriptPluginInstance() = default;
};

// The instance that is current (the innermost live one); null outside runs.
ScriptPluginInstance* currentScriptInstance();
// The font state of obj.setfont.
ScriptFontState& scriptFontState();

class LuaInstance : public ScriptPluginInstance {
public:
    // Effect instance: takes the global script lock, then a restricted state when the effect runs
    // project code, else the pooled state of the next depth; becomes the current instance.
    LuaInstance(LuaBase& engine, Effect::ScriptEffect& effect, Render::RenderingObject* context);
    // Movement instance: always a pooled state.
    LuaInstance(LuaBase& engine, const Effect::ScriptMovement& movement, const Effect::EffectItemNumber& item,
                const Render::SectionPosition& position, const Render::ValueContext& context);
    ~LuaInstance() override;

    void executeEffect(const std::string& code) override;
    double executeMovement(const std::string& code) override;
    void setScriptVariables() override;
    double getFieldNumber(const char* name) override;
    void setFieldNumber(const char* name, double value) override;
    void setFieldBoolean(const char* name, bool value) override;

    // The chunk name the engine shows in messages: [string "<script name>"].
    std::string chunkName() const;
    // The preamble setScriptVariables built last (tests and the error report read it).
    const std::string& preamble() const { return preamble_; }
    bool restricted() const { return restricted_; }
    lua_State* state() const { return L_; }
    // Steady-clock nanoseconds at the start of the protected call (obj.getinfo "script_time").
    int64_t runStart = 0;
    // Live exchange with the obj table while the script runs (for obj functions that replace the
    // picture): pull takes the placement fields the script changed into the render context; push
    // writes the picture size and the placement back into the table. Nothing without a video render
    // context. Inside a protected call only: the table's metamethods may raise.
    void pullObjectFields(lua_State* L);
    void pushObjectFields(lua_State* L);

    // A field write queued for the next run.
    struct FieldWrite {
        std::string name;
        bool isBoolean = false;
        double number = 0;
    };

private:
    struct RunBlock;
    static int runTrampoline(lua_State* L);
    void take();
    // Loads and runs chunk in one protected block; results land in the block. Throws after
    // reporting on a load or run error.
    void run(const std::string& chunk, int results, RunBlock& block);
    void fail(const std::string& message, const std::string& chunk);

    LuaBase& engine_;
    lua_State* L_ = nullptr;
    bool restricted_ = false;
    std::unique_lock<std::recursive_mutex> lock_;
    LuaRuntime::ModuleScope moduleScope_;
    ScriptPluginInstance* savedInstance_ = nullptr;
    std::string preamble_;
    std::vector<FieldWrite> writes_;
    std::vector<LuaData> dataValues_;
    std::vector<std::pair<std::string, double>> readBack_;
};

// The error report of a Lua message: the message text after the chunk name and line, followed by
// the line before, the error line and the line after of chunk, each after "\r\n> " (lines 1 to 3 for
// an error on line 1 or 2); the whole message when it has no chunk name and line.
std::string formatLuaError(const std::string& message, const std::string& chunk);

} // namespace Plugin
