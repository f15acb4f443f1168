#pragma once
// The script service and its engines. The service registers the two Lua engines ("lua" and the
// default "luaJIT"), owns the global script lock under which every Lua run of the process happens,
// and holds the script settings (section "Script"): the time budget of a run, the shorter one of a
// number field's expression, the memory cap of the restricted and immediate states, and whether
// pooled LuaJIT states compile (LuaJIT calls no hook from compiled code, so a compiled endless loop
// of an installed script cannot be stopped; "Jit=0" closes that gap at the cost of speed).
//
// An engine (Plugin::LuaBase) keeps, per nesting depth, one pooled state for installed scripts, with
// every standard library; a fresh restricted state for each run of code that comes with a project
// (the script control's text, the text object's blocks), with base, table, string and math only, a
// memory cap, no compiler and the budgeted pattern functions; a restricted value state in which the
// expression and table values of a script's parameters are evaluated one by one, to reach the script
// as data; and the immediate state of number fields, with no library at all. Every instance counts
// toward the nesting limit of four, restricted ones included.
//
// Ownership: the service owns the engines; an engine owns its states and library until it is
// destroyed. Threads: the engines are registered on the UI thread; runs happen on any thread, each
// holding the global script lock for its whole life, so Lua runs on one thread at a time.

#include "core/config.h"
#include "script/lua_module.h"
#include "script/lua_runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Effect {
class EffectItemNumber;
class MovementBase;
class ScriptEffect;
class ScriptMovement;
} // namespace Effect
namespace Render {
class RenderingObject;
class ValueContext;
struct SectionPosition;
} // namespace Render

namespace Plugin {

class ScriptPluginInstance;
class ScriptService;
struct LuaData;

class ScriptPlugin {
public:
    ScriptPlugin(std::wstring displayName, std::string engineName, std::wstring libraryName);
    virtual ~ScriptPlugin();
    ScriptPlugin(const ScriptPlugin&) = delete;
    ScriptPlugin& operator=(const ScriptPlugin&) = delete;

    // An instance bound to a script movement evaluating item for context. It holds the global script
    // lock until destroyed.
    virtual std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement& movement,
                                                                         const Effect::EffectItemNumber& item,
                                                                         const Render::SectionPosition& position,
                                                                         const Render::ValueContext& context);
    // An instance bound to a script effect and the render context of its object (null outside a
    // render, as for the text object's length fitting).
    virtual std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::ScriptEffect& effect,
                                                                       Render::RenderingObject* context);
    // Evaluates code in the immediate state and returns its number (0 when it is none). Throws
    // "loadstring failed" or "pcall failed" (with the engine's message as note).
    virtual double executeScript(const std::string& code);

    const std::wstring displayName;
    const std::string engineName;
    const std::wstring libraryName;
};

class LuaBase : public ScriptPlugin {
public:
    LuaBase(ScriptService& service, std::wstring displayName, std::string engineName, std::wstring libraryName);
    ~LuaBase() override;

    std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement& movement,
                                                                 const Effect::EffectItemNumber& item,
                                                                 const Render::SectionPosition& position,
                                                                 const Render::ValueContext& context) override;
    std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::ScriptEffect& effect,
                                                               Render::RenderingObject* context) override;
    double executeScript(const std::string& code) override;

    // The pooled state of the current depth, and one depth deeper. Throws "lua recursive call limit
    // exceeded." at the fifth nested instance, "luaL_newstate() failed." when no state can be made.
    lua_State* createLuaState();
    // A fresh restricted state owned by the caller; counts toward the depth like a pooled one.
    lua_State* createLuaStateRestricted();
    // Gives back what createLuaState or createLuaStateRestricted took (closing a restricted state).
    void releaseLuaState(lua_State* L, bool restricted);
    lua_State* getImmediateLuaState();

    // Evaluates a parameter value written in Lua (an expression, or a table constructor's inside
    // when table is set) in the value state and returns it as data; anything that is not data
    // becomes nil with a log line under tag.
    void evaluateData(const std::string& text, bool table, const std::wstring& tag, LuaData& out);

    LuaModule& module() { return module_; }
    ScriptService& service() { return service_; }
    int depth() const { return depth_; }

    // The nesting limit of instances per engine.
    static constexpr int MaxDepth = 4;

private:
    // The library loaded (first use) and a new state with the given cap and compiler switch.
    lua_State* makeState(size_t cap, bool jitOff, const char* place);
    void openPooledLibraries(lua_State* L);
    void openRestrictedLibraries(lua_State* L);

    ScriptService& service_;
    LuaModule module_;
    std::vector<lua_State*> pool_;
    lua_State* immediate_ = nullptr;
    lua_State* valueState_ = nullptr;
    int depth_ = 0;
};

class LuaScript : public LuaBase {
public:
    explicit LuaScript(ScriptService& service);
};

class LuaJitScript : public LuaBase {
public:
    explicit LuaJitScript(ScriptService& service);
};

class ScriptService {
public:
    // The engine names of the two engines.
    static constexpr const char* LuaEngine = "lua";
    static constexpr const char* LuaJitEngine = "luaJIT";

    // Registers the engines (errors are shown and the engine is left out), binds the settings to
    // the settings ini when there is one, and asks the trust list about the native modules of the
    // script folders.
    ScriptService();
    ~ScriptService();
    ScriptService(const ScriptService&) = delete;
    ScriptService& operator=(const ScriptService&) = delete;

    // Registers an engine of class T under its engine name (a name already present keeps the first).
    template <typename T>
    void registerPlugin();
    // null means "luaJIT". Throws "not found script plugin." with the name as note.
    std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* name);
    ScriptPlugin* defaultPlugin() const { return default_; }
    // "return " + text in the default engine. Throws "no default script plugin." without one.
    double executeCalc(const std::string& text);

    // The global script lock.
    std::recursive_mutex& lock() { return lock_; }
    // Takes the global script lock, counted as a waiter while another thread holds it.
    std::unique_lock<std::recursive_mutex> acquireLock();
    // How many threads wait for the lock now. A holder that waits for another thread's work (the
    // scene audio of obj.getaudio) gives up when that work may be one of them.
    int lockWaiters() const { return lockWaiters_.load(std::memory_order_acquire); }
    // Waits, as a holder of the lock, for another thread's work: until done() is true (then true), or
    // until some thread waits for the lock (then false at once: the work may be waiting for it).
    // The other thread calls the function of workNotifier() after each change done() may see.
    bool waitForWork(const std::function<bool()>& done);
    // Wakes waitForWork to look at done() again; it may outlive the service.
    std::function<void()> workNotifier() const;

    // A native module (a shared library a script opens through require or package.loadlib) may load
    // only when its content is one the user trusted: files of the script folders are put to the
    // user at start-up; this answers, for a file at run time, whether its content is such a one.
    // fd receives an open descriptor of the checked bytes for loading (closed by the caller).
    bool isTrustedNativeModule(const std::string& path, int& fd);
    // Scans the script folders for native modules and records the trusted ones (UI thread).
    void scanNativeModules();
    // Keeps a library opened for a script until the engines are gone.
    void keepNativeModule(void* handle);

    // Settings of section "Script".
    int timeLimit = 5000;      // milliseconds a run may take
    int calcTimeLimit = 200;   // milliseconds of a number field's expression
    int memoryLimit = 256;     // MiB of a restricted or immediate state
    int jit = 1;               // pooled LuaJIT states compile

    // The file output in progress (obj.getinfo "saving"); empty: never.
    std::function<bool()> isSaving;

private:
    System::Config::ParameterList parameters_{"Script"};
    System::Config::Int timeLimitParameter_{parameters_, "TimeLimit", timeLimit, 5000};
    System::Config::Int calcTimeLimitParameter_{parameters_, "CalcTimeLimit", calcTimeLimit, 200};
    System::Config::Int memoryLimitParameter_{parameters_, "MemoryLimit", memoryLimit, 256};
    System::Config::Int jitParameter_{parameters_, "Jit", jit, 1};
    std::unique_ptr<System::Config::Binding> binding_;

    std::recursive_mutex lock_;
    std::atomic<int> lockWaiters_{0};
    // Wakes waitForWork: a thread began waiting for the lock, or the awaited work changed.
    struct WaiterSignal {
        std::mutex mutex;
        std::condition_variable changed;
        void notify() {
            // Taken and left, so a waiter between its check and its wait cannot miss the call.
            { std::lock_guard lock(mutex); }
            changed.notify_all();
        }
    };
    std::shared_ptr<WaiterSignal> waiterSignal_ = std::make_shared<WaiterSignal>();
    std::unordered_map<std::string, std::shared_ptr<ScriptPlugin>> plugins_;
    ScriptPlugin* default_ = nullptr;

    struct TrustedModule {
        int64_t size = 0;
        std::string sha256;
    };
    std::unordered_map<std::string, TrustedModule> nativeModules_;
    std::vector<void*> nativeHandles_;
};

// One time budget for several runs (the blocks of one text object's frame): it holds the global
// script lock, under which the deadline lives, and every run inside it ends by the deadline it set.
class SharedBudget {
public:
    explicit SharedBudget(ScriptService& service);
    SharedBudget(const SharedBudget&) = delete;
    SharedBudget& operator=(const SharedBudget&) = delete;
    // The deadline has passed: a run started now would stop at once.
    bool expired() const { return deadline_.expired(); }

private:
    std::unique_lock<std::recursive_mutex> lock_;
    LuaRuntime::DeadlineScope deadline_;
};

// The mix-in of script effects and script movements: their way to the service.
class ScriptInstance {
public:
    ScriptInstance();
    ScriptService* scriptService;
};

} // namespace Plugin
