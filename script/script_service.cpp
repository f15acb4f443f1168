/*
 * Holds the two Lua engines and the service that owns them. An engine keeps one pooled state per
 * nesting depth, makes a fresh restricted state for each run of project code, and lazily builds an
 * immediate state for number fields and a value state for parameter data. Every run goes through
 * protectedBlock with a small trampoline that reports back through a stack block. The service
 * registers the engines, hands out the global recursive script lock, and counts the threads that
 * wait for it so a holder waiting on other work can give up. It also checks native modules against
 * the sizes and hashes recorded by a start-up scan.
 */
#include "script/script_service.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "plugin/module_service.h"
#include "script/lua_runtime.h"
#include "script/lua_values.h"
#include "script/script_instance.h"
#include "script/script_library.h"
#include "script/script_registration.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace Plugin {

namespace {

// Memory limits are set in MiB and turned into bytes with this, so memoryLimit 256 gives 256 << 20
// = 268435456 bytes.
constexpr size_t MiB = size_t(1) << 20;

} // namespace

// ---- ScriptPlugin ----

ScriptPlugin::ScriptPlugin(std::wstring displayName, std::string engineName, std::wstring libraryName)
    : displayName(std::move(displayName)), engineName(std::move(engineName)), libraryName(std::move(libraryName)) {}

ScriptPlugin::~ScriptPlugin() = default;

std::unique_ptr<ScriptPluginInstance> ScriptPlugin::createMovementInstance(const Effect::ScriptMovement&,
                                                                           const Effect::EffectItemNumber&,
                                                                           const Render::SectionPosition&,
                                                                           const Render::ValueContext&) {
    // The base class has no engine, so every entry point throws; LuaBase overrides all three.
    throw System::makeException("Plugin::ScriptPlugin::createMovementInstance", "not implement.");
}

std::unique_ptr<ScriptPluginInstance> ScriptPlugin::createEffectInstance(Effect::ScriptEffect&,
                                                                         Render::RenderingObject*) {
    throw System::makeException("Plugin::ScriptPlugin::createEffectInstance", "not implement.");
}

double ScriptPlugin::executeScript(const std::string&) {
    throw System::makeException("Plugin::ScriptPlugin::executeScript", "not implement.");
}

// ---- LuaBase ----

LuaBase::LuaBase(ScriptService& service, std::wstring displayName, std::string engineName, std::wstring libraryName)
    : ScriptPlugin(std::move(displayName), std::move(engineName), std::move(libraryName)), service_(service) {}

// makeState loads the module before any state exists, so an unloaded module means there are no
// states to close.
LuaBase::~LuaBase() {
    if (!module_.isLoaded())
        return;
    // The scope stays open until the end of the destructor, so every closeState below runs with
    // this engine's module current.
    LuaRuntime::ModuleScope scope(module_);
    for (lua_State* L : pool_)
        LuaRuntime::closeState(module_, L);
    LuaRuntime::closeState(module_, immediate_);
    LuaRuntime::closeState(module_, valueState_);
    pool_.clear();
    immediate_ = valueState_ = nullptr;
    depth_ = 0;
    // A destructor must not throw, so a failure to unload the library is swallowed here.
    try {
        module_.freeModule();
    } catch (const std::exception&) {
        // Logged by the exception maker; nothing else can be done at shutdown.
    }
}

// loadModule is called on every state creation, which is how the library gets loaded on first use;
// cap 0 is what pooled states are given.
lua_State* LuaBase::makeState(size_t cap, bool jitOff, const char* place) {
    module_.loadModule(libraryName);
    lua_State* L = LuaRuntime::newState(module_, cap, jitOff);
    if (!L)
        throw System::makeException(place, "luaL_newstate() failed.");
    return L;
}

// Libraries are opened inside a protected block, so a Lua error comes back as a status plus
// message and is rethrown as a C++ exception.
void LuaBase::openPooledLibraries(lua_State* L) {
    LuaRuntime::ModuleScope scope(module_);
    std::string error;
    if (LuaRuntime::protectedBlock(module_, L, LuaRuntime::guarded<ScriptLibrary::openPooled>, &service_, &error) !=
        Lua::Ok)
        throw System::makeException("Plugin::LuaBase::createLuaState", "luaL_openlibs() failed.", error.c_str());
}

void LuaBase::openRestrictedLibraries(lua_State* L) {
    LuaRuntime::ModuleScope scope(module_);
    std::string error;
    if (LuaRuntime::protectedBlock(module_, L, LuaRuntime::guarded<ScriptLibrary::openRestricted>, nullptr,
                                   &error) != Lua::Ok)
        throw System::makeException("Plugin::LuaBase::createLuaStateRestricted", "lua library open failed.",
                                    error.c_str());
}

// pool_[depth_] is the state for the current nesting depth, and each call takes one level. For
// example, with two pooled states and depth_ 2, a new state is made, stored at index 2, and depth_
// becomes 3.
lua_State* LuaBase::createLuaState() {
    constexpr const char* place = "Plugin::LuaBase::createLuaState";
    if (depth_ >= MaxDepth)
        throw System::makeException(place, "lua recursive call limit exceeded.");
    bool jitOn = service_.jit != 0;
    // A slot can be empty after a resize, so the pointer is checked as well as the size.
    if (size_t(depth_) < pool_.size() && pool_[size_t(depth_)]) {
        lua_State* L = pool_[size_t(depth_)];
        // The setting may have changed since the state was made.
        if (module_.luaJIT_setmode)
            module_.luaJIT_setmode(L, 0, Lua::JitModeEngine | (jitOn ? Lua::JitModeOn : Lua::JitModeOff));
        ++depth_;
        return L;
    }
    // The compiler is off at creation when Jit is 0 and is set again after the libraries are
    // opened.
    lua_State* L = makeState(0, !jitOn, place);
    try {
        openPooledLibraries(L);
    } catch (...) {
        LuaRuntime::closeState(module_, L);
        throw;
    }
    // Opening the jit library switches the compiler on again.
    if (module_.luaJIT_setmode)
        module_.luaJIT_setmode(L, 0, Lua::JitModeEngine | (jitOn ? Lua::JitModeOn : Lua::JitModeOff));
    // resize fills any gap with nullptr, and the slot at depth_ is then filled right away.
    if (pool_.size() <= size_t(depth_))
        pool_.resize(size_t(depth_) + 1, nullptr);
    pool_[size_t(depth_)] = L;
    ++depth_;
    return L;
}

// A restricted state is never pooled and always has its compiler off. memoryLimit is clamped to at
// least 1, so a setting of 0 or less still gives a 1 MiB cap.
lua_State* LuaBase::createLuaStateRestricted() {
    constexpr const char* place = "Plugin::LuaBase::createLuaStateRestricted";
    if (depth_ >= MaxDepth)
        throw System::makeException(place, "lua recursive call limit exceeded.");
    lua_State* L = makeState(size_t(std::max(service_.memoryLimit, 1)) * MiB, true, place);
    try {
        openRestrictedLibraries(L);
    } catch (...) {
        LuaRuntime::closeState(module_, L);
        throw;
    }
    ++depth_;
    return L;
}

// Pooled states stay in pool_ for the next run at that depth; only restricted ones are closed. The
// depth never goes below 0.
void LuaBase::releaseLuaState(lua_State* L, bool restricted) {
    if (restricted) {
        LuaRuntime::ModuleScope scope(module_);
        LuaRuntime::closeState(module_, L);
    }
    if (depth_ > 0)
        --depth_;
}

// Made on first use with the memory cap and no libraries opened, then reused by every
// executeScript call.
lua_State* LuaBase::getImmediateLuaState() {
    if (!immediate_)
        immediate_ = makeState(size_t(std::max(service_.memoryLimit, 1)) * MiB, true,
                               "Plugin::LuaBase::getImmediateLuaState");
    return immediate_;
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createMovementInstance(const Effect::ScriptMovement& movement,
                                                                      const Effect::EffectItemNumber& item,
                                                                      const Render::SectionPosition& position,
                                                                      const Render::ValueContext& context) {
    return std::make_unique<LuaInstance>(*this, movement, item, position, context);
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createEffectInstance(Effect::ScriptEffect& effect,
                                                                    Render::RenderingObject* context) {
    return std::make_unique<LuaInstance>(*this, effect, context);
}

namespace {

// phase tells executeScript whether an error came from loading (0) or from running (1), and picks
// its message accordingly.
struct CalcBlock {
    const std::string* code;
    double result = 0;
    int phase = 0; // 0 loading, 1 running
};

// Runs inside protectedBlock. A load error is raised with lua_error so the protected block
// captures the message, and the code text itself is used as the chunk name.
int calcTrampoline(lua_State* L) {
    LuaModule& lua = *LuaRuntime::currentModule();
    auto* block = static_cast<CalcBlock*>(lua.lua_touserdata(L, 1));
    const std::string& code = *block->code;
    if (lua.luaL_loadbuffer(L, code.data(), code.size(), code.c_str()) != Lua::Ok)
        return lua.lua_error(L);
    block->phase = 1;
    lua.lua_call(L, 0, 1);
    // lua_tonumber gives 0 when the result is not a number, so a non-number result yields 0.
    block->result = lua.lua_tonumber(L, -1);
    return 0;
}

} // namespace

double LuaBase::executeScript(const std::string& code) {
    constexpr const char* place = "Plugin::LuaBase::executeScript";
    // The lock is held for the whole evaluation, so the shared immediate state is used by one run
    // at a time.
    std::unique_lock lock = service_.acquireLock();
    LuaRuntime::ModuleScope scope(module_);
    lua_State* L = getImmediateLuaState();
    // Clears whatever an earlier call left on the stack before this run.
    module_.lua_settop(L, 0);
    // A chunk whose first byte is the escape byte is refused before loading, as the message says.
    if (!code.empty() && code[0] == '\x1b')
        throw System::makeException(place, "loadstring failed", "binary chunks are not allowed");
    CalcBlock block{&code};
    std::string error;
    int status;
    {
        // The braces end the time budget as soon as the protected run returns, before the cleanup
        // below.
        LuaRuntime::BudgetScope budget(module_, L, service_.calcTimeLimit);
        status = LuaRuntime::protectedBlock(module_, L, calcTrampoline, &block, &error);
    }
    module_.lua_settop(L, 0);
    // A state marked refused is closed and immediate_ cleared, so the next call builds a new one
    // through getImmediateLuaState.
    if (LuaRuntime::StateRecord* record = LuaRuntime::stateRecord(module_, L); record && record->refused) {
        // A state that ran out of memory is made anew for the next expression.
        LuaRuntime::closeState(module_, L);
        immediate_ = nullptr;
    }
    if (status != Lua::Ok)
        throw System::makeException(place, block.phase == 0 ? "loadstring failed" : "pcall failed", error.c_str());
    return block.result;
}

namespace {

// Carries the chunk in and, through out and limits, the converted data and what was dropped back
// out of the trampoline.
struct DataBlock {
    const std::string* chunk;
    LuaData* out;
    LuaDataLimits limits;
};

// The chunk name is fixed, so error messages name the parameter rather than quoting the code.
int dataTrampoline(lua_State* L) {
    LuaModule& lua = *LuaRuntime::currentModule();
    auto* block = static_cast<DataBlock*>(lua.lua_touserdata(L, 1));
    const std::string& chunk = *block->chunk;
    if (lua.luaL_loadbuffer(L, chunk.data(), chunk.size(), "=[string \"parameter\"]") != Lua::Ok)
        return lua.lua_error(L);
    lua.lua_call(L, 0, 1);
    readLuaData(lua, L, -1, *block->out, block->limits);
    return 0;
}

} // namespace

void LuaBase::evaluateData(const std::string& text, bool table, const std::wstring& tag, LuaData& out) {
    std::unique_lock lock = service_.acquireLock();
    LuaRuntime::ModuleScope scope(module_);
    // out is reset first, so any failure path leaves it empty.
    out = LuaData{};
    if (!valueState_) {
        lua_State* L = makeState(size_t(std::max(service_.memoryLimit, 1)) * MiB, true, "Plugin::LuaBase::evaluateData");
        try {
            openRestrictedLibraries(L);
        } catch (...) {
            LuaRuntime::closeState(module_, L);
            throw;
        }
        valueState_ = L;
    }
    // For example, text "1, 2" with table set becomes "return {1, 2}", and without table "x"
    // becomes "return x".
    std::string chunk = table ? "return {" + text + "}" : "return " + text;
    DataBlock block{&chunk, &out, {}};
    std::string error;
    int status;
    {
        LuaRuntime::BudgetScope budget(module_, valueState_, service_.calcTimeLimit);
        status = LuaRuntime::protectedBlock(module_, valueState_, dataTrampoline, &block, &error);
    }
    LuaRuntime::clearPending();
    module_.lua_settop(valueState_, 0);
    if (status != Lua::Ok) {
        out = LuaData{};
        System::Log::script(tag, "parameter value is not data: %s", error.c_str());
    } else if (!block.limits.dropped.empty() || block.limits.tooLarge) {
        std::string names;
        for (const auto& name : block.limits.dropped)
            names += (names.empty() ? "" : ", ") + name;
        if (block.limits.tooLarge)
            names += names.empty() ? "too large" : ", too large";
        System::Log::script(tag, "parameter value is not data: %s", names.c_str());
        if (block.limits.tooLarge)
            out = LuaData{};
    }
    // What the evaluations leave behind must not pile up toward the cap.
    LuaRuntime::StateRecord* record = LuaRuntime::stateRecord(module_, valueState_);
    // The state is recycled once it is refused or has used more than half its cap. With a 256 MiB
    // cap, that means anything past 128 MiB.
    if (record && (record->refused || record->used > record->cap / 2)) {
        LuaRuntime::closeState(module_, valueState_);
        valueState_ = nullptr;
    }
}

// The engine name is the key under which the service stores this engine; the library name is what
// makeState loads.
LuaScript::LuaScript(ScriptService& service)
    : LuaBase(service, L"Lua5.1.4", ScriptService::LuaEngine, L"liblua5.1.so.0") {}

LuaJitScript::LuaJitScript(ScriptService& service)
    : LuaBase(service, L"LuaJIT2.1", ScriptService::LuaJitEngine, L"libluajit-5.1.so.2") {}

// ---- ScriptService ----

ScriptService::ScriptService() {
    // Settings are bound only when the ini singleton exists; otherwise the defaults declared in
    // the header stay.
    if (System::IniFile* settings = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<System::Config::Binding>(parameters_, *settings);
    registerPlugin<LuaScript>();
    registerPlugin<LuaJitScript>();
    // default_ stays null when the LuaJIT engine failed to register, and executeCalc then throws.
    auto found = plugins_.find(LuaJitEngine);
    default_ = found == plugins_.end() ? nullptr : found->second.get();
    scanNativeModules();
    // Installed last, after the engines and the module scan are in place.
    ScriptRegistration::install();
}

ScriptService::~ScriptService() {
    // Registration hooks are cleared first. Clearing plugins_ then drops the service's references
    // to the engines before the native libraries are closed.
    ScriptRegistration::remove();
    plugins_.clear();
    default_ = nullptr;
    for (void* handle : nativeHandles_)
        dlclose(handle);
}

template <typename T>
void ScriptService::registerPlugin() {
    // A failure is shown to the user and the engine is left out, so one broken library does not
    // stop the service from starting.
    try {
        auto plugin = std::make_shared<T>(*this);
        const std::wstring& display = plugin->displayName;
        // emplace does not replace, so on a duplicate engine name the first engine stays.
        plugins_.emplace(plugin->engineName, plugin);
        System::Log::info("Plugin::ScriptService::registerPlugin", L"register script plugin [%ls]", display.c_str());
    } catch (const std::exception& e) {
        Effect::showErrorA(std::string("failed to register script plugin. [") +
                           (std::is_same_v<T, LuaScript> ? "Plugin::LuaScript" : "Plugin::LuaJitScript") + "]\n\n" +
                           e.what());
    }
}

// Explicit instantiations for the two engine classes the constructor registers.
template void ScriptService::registerPlugin<LuaScript>();
template void ScriptService::registerPlugin<LuaJitScript>();

std::unique_lock<std::recursive_mutex> ScriptService::acquireLock() {
    // The uncontended case takes the lock without being counted as a waiter.
    std::unique_lock lock(lock_, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    // The thread is counted, and the signal woken, before blocking, so a holder inside waitForWork
    // sees the waiter and gives up.
    lockWaiters_.fetch_add(1, std::memory_order_acq_rel);
    waiterSignal_->notify();
    lock.lock();
    lockWaiters_.fetch_sub(1, std::memory_order_acq_rel);
    return lock;
}

bool ScriptService::waitForWork(const std::function<bool()>& done) {
    std::unique_lock wait(waiterSignal_->mutex);
    bool finished = false;
    // The predicate runs before the first wait and after every wake. done() is checked first, so
    // finished work is reported as true even if a waiter appeared too.
    waiterSignal_->changed.wait(wait, [&] {
        finished = done();
        return finished || lockWaiters() > 0;
    });
    return finished;
}

std::function<void()> ScriptService::workNotifier() const {
    // Captures the shared signal by value, so the notifier stays callable after the service is
    // gone.
    return [signal = waiterSignal_] { signal->notify(); };
}

std::shared_ptr<ScriptPlugin> ScriptService::findScriptPlugin(const char* name) {
    // For example, a null name looks up "luaJIT".
    const char* key = name ? name : LuaJitEngine;
    auto found = plugins_.find(key);
    if (found == plugins_.end())
        throw System::makeException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.", key);
    return found->second;
}

double ScriptService::executeCalc(const std::string& text) {
    if (!default_)
        throw System::makeException("Plugin::ScriptService::executeCalc", "no default script plugin.");
    // For example, "1+2" runs as "return 1+2" in the default engine and gives 3.
    return default_->executeScript("return " + text);
}

void ScriptService::scanNativeModules() {
    auto* modules = System::Singleton<ModuleService>::instance();
    if (!modules)
        return;
    std::wstring root = System::FileName::expanded(L"%Script%");
    std::error_code error;
    std::filesystem::path base(System::toUtf8(root));
    if (!std::filesystem::is_directory(base, error))
        return;
    std::vector<std::filesystem::path> files;
    // Errors go into error rather than throwing, and the loop stops at the first one.
    std::filesystem::recursive_directory_iterator walk(base, std::filesystem::directory_options::skip_permission_denied,
                                                       error);
    for (auto end = std::filesystem::recursive_directory_iterator(); !error && walk != end; walk.increment(error)) {
        // depth() is 0 for entries directly in the root, so only files in the root or up to three
        // subfolders below it are collected.
        if (walk.depth() > 3) {
            walk.disable_recursion_pending();
            continue;
        }
        std::string name = walk->path().filename().string();
        // Hidden entries are skipped, and hidden folders are not entered.
        if (!name.empty() && name[0] == '.') {
            walk.disable_recursion_pending();
            continue;
        }
        if (walk->is_regular_file(error) && walk->path().extension() == ".so")
            files.push_back(walk->path());
    }
    // Sorted, so the trust questions come in a stable order.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        ModuleFile content;
        std::wstring path = System::toWide(file.string());
        if (!content.open(path))
            continue;
        std::wstring folder = System::toWide(file.parent_path().lexically_relative(base).generic_string());
        // A file directly in the root gets an empty folder instead of ".".
        if (folder == L".")
            folder.clear();
        std::wstring fileName = System::toWide(file.filename().string());
        if (!modules->confirmTrustModule(fileName, folder, false, content.size, content.sha256))
            continue;
        std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
        // Keys are canonical paths, matching the lookup in isTrustedNativeModule.
        if (!error)
            nativeModules_[canonical.string()] = {content.size, content.sha256};
    }
}

bool ScriptService::isTrustedNativeModule(const std::string& path, int& fd) {
    fd = -1;
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    auto found = nativeModules_.find(canonical.string());
    if (found == nativeModules_.end())
        return false;
    ModuleFile content;
    if (!content.open(System::toWide(canonical.string())))
        return false;
    // The file is opened again and its size and hash compared with the start-up record, so content
    // changed since the scan is refused.
    if (content.size != found->second.size || content.sha256 != found->second.sha256)
        return false;
    // The duplicated descriptor is the caller's to close.
    fd = ::dup(content.fd());
    return fd >= 0;
}

void ScriptService::keepNativeModule(void* handle) {
    nativeHandles_.push_back(handle);
}

// ---- SharedBudget ----

SharedBudget::SharedBudget(ScriptService& service)
    : lock_(service.acquireLock()), deadline_(service.timeLimit) {}

// ---- ScriptInstance ----

ScriptInstance::ScriptInstance() : scriptService(System::Singleton<ScriptService>::instance()) {}

} // namespace Plugin
