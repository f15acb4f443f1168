#pragma once
// Effects whose behaviour is a Lua script: custom objects (obj2, obj), animation effects (anm2, anm),
// camera effects (cam2, cam), scene changes (scn2, scn) and the built-in "スクリプト制御", whose script
// is the text typed into it. The text object derives from the same base to run the blocks of its
// text.
//
// Each registered script has one shared definition (ScriptResource): its name (also the effect's
// registry name and the log tag), information text, folder, code, engine, the parameter definitions
// its header declared and the shaders of its HLSL blocks. The prototype reads the header once; every
// instance builds its own items from the definitions.
//
// Code that comes with a project (the script control's text, the text object's blocks) runs in a
// restricted state: runsProjectCode() says which effects do that.
//
// Ownership: the definition is shared by the prototype and every instance; the instance owns its
// parameter items. Threads: setScript, setScriptCode and shareResource run on the UI thread; the
// render operations run on the thread that renders the object, under the global script lock. The
// code and the shader list are guarded by the definition's own mutex, since a rescan may replace the
// code while a frame renders.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "effect/script_information.h"
#include "script/script_file_parser.h"
#include "script/script_service.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Media {
class ComputeShader;
class PixelShader;
} // namespace Media

namespace Effect {

class EffectItem;
class EffectItemNumber;

// One parameter declared by a script's header: its key and the prototype's item.
struct ScriptParamDefinition {
    std::string key;
    EffectItem* item = nullptr;
};

struct ScriptResource {
    using Shader = std::variant<std::shared_ptr<Media::PixelShader>, std::shared_ptr<Media::ComputeShader>>;
    using ShaderList = std::unordered_map<std::string, Shader>;

    std::wstring name;
    std::wstring information;
    std::wstring folder;
    std::shared_ptr<Plugin::ScriptPlugin> engine;
    std::vector<ScriptParamDefinition> params;
    uint8_t legacy = 0;

    // A copy of the code (a rescan may replace it at any time).
    std::string code() const;
    // Replaces the code and drops the compiled shaders.
    void setCode(std::string code);
    // Compiles every shader block of the code into a new shader list (GPU thread). A compile error
    // is logged as "script shader load faild [%s]\n%s" and ends the compiling; what compiled stays.
    void createShaderList();
    // The shader of that name and kind, compiling the list on first use; null when there is none.
    std::shared_ptr<Media::PixelShader> getPixelShader(const std::string& name);
    std::shared_ptr<Media::ComputeShader> getComputeShader(const std::string& name);

private:
    std::shared_ptr<ShaderList> shaderList();

    mutable std::mutex mutex_;
    std::string code_;
    std::shared_ptr<ShaderList> shaders_;
};

class ScriptEffect : public EffectBase, public Plugin::ScriptInstance, public ScriptFileParser, public ScriptInformation {
public:
    using CommonResource = ScriptResource;

    // The effect's name is the definition's name, so the definition exists before the effect.
    ScriptEffect(std::shared_ptr<ScriptResource> resource, uint8_t kind, uint8_t media);
    // A built-in script effect named by a literal of the program.
    ScriptEffect(const wchar_t* name, std::shared_ptr<ScriptResource> resource, uint8_t kind, uint8_t media);
    ~ScriptEffect() override;

    // Stores entry in the definition (name, code, folder), marks it legacy for the engine "lua", and
    // reads its header (makeScriptParams). labelTarget: the menu label a "--label" line sets.
    void setScript(const RegistryHooks::ScriptEntry& entry, const std::wstring& folder, std::wstring* labelTarget,
                   const char* engine);
    // Replaces the code (a rescan); the items stay as they are.
    void setScriptCode(const std::string& code);
    // Reads the header of the definition's code into the prototype's items and definitions.
    void makeScriptParams(std::wstring* labelTarget, const char* engine);

    // Nothing when the definition exists (it always does; the constructor takes it).
    void createCommonResource() override;
    // Takes the prototype's definition and builds this instance's items from its definitions.
    void shareResource(const EffectBase* prototype) override;
    // A drag of a script anchor changes the values it names; other events are not handled.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    // Whether this effect runs code that came with a project (restricted state).
    virtual bool runsProjectCode() const { return false; }
    // The code a run executes: the definition's.
    virtual std::string runCode() const;

    // The item of a key (first declared wins); null when there is none.
    EffectItem* findItem(const std::string& key) const;
    // The items by key in declaration order, each key once.
    const std::vector<std::pair<std::string, EffectItem*>>& keyedItems() const { return keyed_; }
    // The number item "track0", "track1" or "track2" (index 0 to 2); null when absent or another type.
    EffectItemNumber* getTrackItem(int index) const;
    // The values of a "track" anchor: count points of dimensions values each, point by point.
    std::vector<double> getTrackAnchorValues(const Render::ValueContext& context, int count, int dimensions) const;

    // ScriptInformation.
    const std::wstring& scriptInformation() const override { return resource->information; }
    const std::wstring& scriptFolder() const override { return resource->folder; }

    const std::shared_ptr<ScriptResource> resource;

protected:
    // Runs the code for the object of context with image as the object picture; returns the picture
    // the script leaves (none when it drew the object itself). Failures are logged at WARN
    // "script exception: %s" at place and give none.
    Image runScript(Render::RenderingObject& context, Image image, const char* place, float progress = 0);
    // Gives a definition without an engine the default engine (the effects whose code is project text).
    void useDefaultEngine();
    // Adds an item made from a definition to this effect (owned, listed, keyed).
    void adopt(std::string key, std::unique_ptr<EffectItem> item);

private:
    std::vector<std::unique_ptr<EffectItem>> owned_;
    std::vector<std::pair<std::string, EffectItem*>> keyed_;
    std::unordered_map<std::string, EffectItem*> byKey_;
};

// The file-taking script effects: a file dropped on the object becomes the first file item.
class ScriptEffectDropFile {
public:
    static bool notifyFileEvent(ScriptEffect& effect, EffectEvent& event);
    static bool acceptsFileItem(const ScriptEffect& effect);
};

class ScriptInput : public ScriptEffect {
public:
    explicit ScriptInput(std::shared_ptr<ScriptResource> resource);
    explicit ScriptInput(const std::wstring& name);
    std::shared_ptr<EffectBase> create() override;
    Image inputVideo(Render::RenderingObject& context) override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    Kind scriptKind() const override { return Kind::Input; }
};

class ScriptFilter : public ScriptEffect {
public:
    explicit ScriptFilter(std::shared_ptr<ScriptResource> resource);
    explicit ScriptFilter(const std::wstring& name);
    std::shared_ptr<EffectBase> create() override;
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    Kind scriptKind() const override { return Kind::Filter; }
};

class CameraScript : public ScriptEffect {
public:
    explicit CameraScript(std::shared_ptr<ScriptResource> resource);
    explicit CameraScript(const std::wstring& name);
    std::shared_ptr<EffectBase> create() override;
    void preInputVideo(Render::RenderingObject& context) override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    Kind scriptKind() const override { return Kind::Camera; }
};

class SceneChangeScript : public ScriptEffect {
public:
    explicit SceneChangeScript(std::shared_ptr<ScriptResource> resource);
    explicit SceneChangeScript(const std::wstring& name);
    std::shared_ptr<EffectBase> create() override;
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    void controlVideo(Render::RenderingObject& context) override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    Kind scriptKind() const override { return Kind::SceneChange; }

    // The progress a scene change script sees at the context's time: (position − start) ÷
    // max(1, end − start) in single precision, clamped to 0..1.
    static float progressAt(const Render::RenderingObject& context);
};

// "スクリプト制御": the script is the text of its item, and it runs restricted.
class ScriptEdit : public ScriptEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::ScriptEdit;

    ScriptEdit();
    explicit ScriptEdit(std::shared_ptr<ScriptResource> resource);
    std::shared_ptr<EffectBase> create() override;
    // The empty definition, run by the default engine.
    void createCommonResource() override;
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    bool runsProjectCode() const override { return true; }
    std::string runCode() const override;
    Kind scriptKind() const override { return Kind::Filter; }

    EffectItemText script{items, L"スクリプト", L""};
};

} // namespace Effect
