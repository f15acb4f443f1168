/*
 * Keeps each script's shared definition and turns it into working effects. ScriptResource guards
 * the code and a shader list behind one mutex; setCode drops the list, and the next shader request
 * compiles every HLSL block of the current code. On the prototype, makeScriptParams parses the
 * header and makes one item per parameter, records it as a definition and hands it to adopt, which
 * owns it and indexes it by key; each instance's shareResource clones the definitions' items
 * instead. Each render run builds a fresh engine instance, anchor drags rewrite track items or a
 * comma list of numbers, and file events go to the first file item.
 */
#include "script/script_effect.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "media/shader.h"
#include "render/rendering_object.h"
#include "script/script_instance.h"

#include <cstdio>
#include <deque>

namespace Effect {

namespace {

// A choice list that owns its texts (the shared list only points at them).
struct ScriptSelectList : SelectSharedList {
    // A deque because push_back leaves references to earlier texts valid, and the shared list
    // keeps pointers to them.
    std::deque<std::wstring> texts;
};

} // namespace

// ---- ScriptResource ----

std::string ScriptResource::code() const {
    std::lock_guard lock(mutex_);
    return code_;
}

void ScriptResource::setCode(std::string code) {
    std::lock_guard lock(mutex_);
    code_ = std::move(code);
    // A null list makes the next shaderList call compile the new code.
    shaders_.reset();
}

void ScriptResource::createShaderList() {
    auto list = std::make_shared<ShaderList>();
    // Compiles from a copy, so mutex_ is not held during compilation.
    std::string source = code();
    for (const auto& block : ScriptHeader::findShaderBlocks(source)) {
        // Included files are looked up beside the script.
        std::string sourceName = System::toUtf8(folder + L"/" + name) + "." + block.name;
        // The compiler sees folder/name.block: folder "s", name "wave" and block "blur" give
        // "s/wave.blur".
        try {
            if (block.compute) {
                auto shader = std::make_shared<Media::ComputeShader>();
                shader->loadFromSource(sourceName.c_str(), block.source.c_str(), block.name.c_str());
                list->emplace(block.name, std::move(shader));
            } else {
                auto shader = std::make_shared<Media::PixelShader>();
                shader->loadFromSource(sourceName.c_str(), block.source.c_str(), block.name.c_str());
                list->emplace(block.name, std::move(shader));
            }
        } catch (const std::exception& e) {
            System::Log::warn("Effect::ScriptEffect::CommonResource::createShaderList",
                              "script shader load faild [%s]\n%s", System::toUtf8(name).c_str(), e.what());
            // Stops at the first failure: blocks compiled before it stay in the list, later ones
            // are absent, and their lookups give null until setCode clears the list.
            break;
        }
    }
    std::lock_guard lock(mutex_);
    shaders_ = std::move(list);
}

std::shared_ptr<ScriptResource::ShaderList> ScriptResource::shaderList() {
    {
        std::lock_guard lock(mutex_);
        if (shaders_)
            return shaders_;
    }
    // Compiles outside the lock, then reads the stored list under it.
    createShaderList();
    std::lock_guard lock(mutex_);
    return shaders_;
}

std::shared_ptr<Media::PixelShader> ScriptResource::getPixelShader(const std::string& shaderName) {
    auto list = shaderList();
    auto found = list->find(shaderName);
    if (found == list->end())
        return {};
    // A name compiled as the other shader kind gives null, as a missing one does.
    auto* shader = std::get_if<std::shared_ptr<Media::PixelShader>>(&found->second);
    return shader ? *shader : nullptr;
}

std::shared_ptr<Media::ComputeShader> ScriptResource::getComputeShader(const std::string& shaderName) {
    auto list = shaderList();
    auto found = list->find(shaderName);
    if (found == list->end())
        return {};
    auto* shader = std::get_if<std::shared_ptr<Media::ComputeShader>>(&found->second);
    return shader ? *shader : nullptr;
}

// ---- ScriptEffect ----

ScriptEffect::ScriptEffect(std::shared_ptr<ScriptResource> definition, uint8_t kind, uint8_t media)
    : EffectBase(definition->name.c_str(), kind, media), resource(std::move(definition)) {}

ScriptEffect::ScriptEffect(const wchar_t* builtinName, std::shared_ptr<ScriptResource> definition, uint8_t kind,
                           uint8_t media)
    : EffectBase(builtinName, kind, media), resource(std::move(definition)) {}

ScriptEffect::~ScriptEffect() {
    // owned_ is destroyed before EffectBase's destructor runs, so items is emptied first rather
    // than left holding pointers to freed items.
    items.clear();
}

void ScriptEffect::createCommonResource() {}

void ScriptEffect::useDefaultEngine() {
    // Only a definition still without an engine is filled, and only when the service reports a
    // default plugin; the lookup passes a null name.
    if (!resource->engine && scriptService && scriptService->defaultPlugin())
        resource->engine = scriptService->findScriptPlugin(nullptr);
}

void ScriptEffect::setScript(const RegistryHooks::ScriptEntry& entry, const std::wstring& folder,
                             std::wstring* labelTarget, const char* engine) {
    // The effect's name points at the definition's name, which already holds entry.name.
    if (resource->name != entry.name)
        throw System::makeException("Effect::ScriptEffect::setScript", "not found script effect.");
    resource->setCode(entry.code);
    resource->folder = folder;
    // Legacy only when an engine is given and equals the service's Lua engine name exactly.
    resource->legacy = engine && std::string(engine) == Plugin::ScriptService::LuaEngine;
    makeScriptParams(labelTarget, engine);
}

void ScriptEffect::setScriptCode(const std::string& code) {
    resource->setCode(code);
}

void ScriptEffect::adopt(std::string key, std::unique_ptr<EffectItem> item) {
    EffectItem* raw = item.get();
    owned_.push_back(std::move(item));
    // Every item is owned, but for a repeated key findItem and keyedItems keep the first item; the
    // later one is only owned.
    if (byKey_.emplace(key, raw).second)
        keyed_.emplace_back(std::move(key), raw);
}

namespace {

std::unique_ptr<EffectItem> makeItem(std::vector<EffectItem*>& items, const ScriptHeader::Param& param) {
    using Kind = ScriptHeader::ParamKind;
    // Picks the item class from the parameter's kind; String, Expression and Table all make a
    // string item and differ only in the number passed last.
    switch (param.kind) {
    case Kind::Track:
        return std::make_unique<EffectItemNumber>(items, param.label, param.defaultValue, param.minimum,
                                                  param.maximum, param.step);
    case Kind::Check:
        return std::make_unique<EffectItemCheck>(items, param.label, param.integer != 0);
    case Kind::CheckInteger:
        return std::make_unique<EffectItemCheckInteger>(items, param.label, param.integer != 0);
    case Kind::Color:
        return std::make_unique<EffectItemColor>(items, param.label, param.rgb);
    case Kind::ColorOrNone:
        return std::make_unique<EffectItemColor>(items, param.label, 0, true, true);
    case Kind::File:
        return std::make_unique<EffectItemFile>(items, param.label, L"", L"AllFile (*.*)\0*.*\0");
    case Kind::Font:
        try {
            return std::make_unique<EffectItemFontSelect>(items, param.label,
                                                          param.text.empty() ? nullptr : param.text.c_str());
        } catch (const std::out_of_range&) {
            // A family this machine lacks: the default family, so the rest of the header still counts.
            return std::make_unique<EffectItemFontSelect>(items, param.label, nullptr);
        }
    case Kind::Figure:
        return std::make_unique<EffectItemFigureSelect>(items, param.label,
                                                        param.text.empty() ? nullptr : param.text.c_str(), 17);
    case Kind::String:
        return std::make_unique<EffectItemString>(items, param.label, param.text, 5);
    case Kind::Expression:
        return std::make_unique<EffectItemString>(items, param.label, param.text, 100);
    case Kind::Table:
        return std::make_unique<EffectItemString>(items, param.label, param.text, 101);
    case Kind::Text:
        return std::make_unique<EffectItemText>(items, param.label, param.text);
    case Kind::Select: {
        // A fresh list per parameter, owning its texts so the pointers that add stores outlive
        // param.
        auto list = std::make_shared<ScriptSelectList>();
        for (const auto& [value, text] : param.choices) {
            list->texts.push_back(text);
            list->add(value, list->texts.back().c_str());
        }
        return std::make_unique<EffectItemSelect>(items, param.label, param.integer, std::move(list));
    }
    case Kind::Data:
        return std::make_unique<EffectItemData>(items, param.label, size_t(param.integer));
    case Kind::Group: {
        auto group = std::make_unique<EffectItemGroupLabel>(items, param.label);
        group->hidden = param.closed;
        return group;
    }
    }
    // Reached only for a kind outside the cases above.
    throw System::makeException("Effect::ScriptEffect::makeScriptParams", "not implement.");
}

} // namespace

void ScriptEffect::makeScriptParams(std::wstring* labelTarget, const char* engine) {
    Plugin::ScriptService* service = scriptService;
    auto onParam = [&](const ScriptHeader::Param& param) {
        std::unique_ptr<EffectItem> item = makeItem(items, param);
        // The raw pointer is taken before adopt moves the item, so the definition points at the
        // prototype's own item.
        resource->params.push_back({param.key, item.get()});
        adopt(param.key, std::move(item));
    };
    // The found engine is discarded; only the lookup runs for an engine the header names.
    auto engineCheck = [&](const std::string& name) {
        if (service)
            service->findScriptPlugin(name.c_str());
    };
    ScriptHeader::Header header = ScriptHeader::parse(resource->code(), onParam, engineCheck);
    // Parse errors are only logged; the header fields and items already produced are still used.
    if (!header.error.empty())
        System::Log::warn("Effect::ScriptEffect::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8(resource->name).c_str(), header.error.c_str());
    // The header's filter flag counts only for filter-kind effects; create copies it to instances.
    if (header.filter && kind == KindFilter)
        filterObject = 1;
    if (header.hasLabel && labelTarget)
        *labelTarget = header.label;
    if (header.hasInformation)
        resource->information = header.information;
    // Without a service the definition keeps whatever engine it had.
    if (!service)
        return;
    try {
        // An engine named in the header takes precedence over the one the caller passes.
        resource->engine = service->findScriptPlugin(header.hasEngine ? header.engine.c_str() : engine);
    } catch (const std::exception& e) {
        // Runs of this script fail until the engine exists; the registry goes on.
        System::Log::warn("Effect::ScriptEffect::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8(resource->name).c_str(), e.what());
    }
}

void ScriptEffect::shareResource(const EffectBase* prototype) {
    // Instances made by create share the prototype's definition; any other prototype is refused.
    auto* source = dynamic_cast<const ScriptEffect*>(prototype);
    if (!source || source->resource != resource)
        throw System::makeException("Effect::ScriptEffect::shareResource", "not implement.");
    for (const ScriptParamDefinition& definition : resource->params) {
        // Clones in declaration order, registering each in items before adopt takes ownership.
        std::unique_ptr<EffectItem> item = definition.item->clone();
        items.push_back(item.get());
        adopt(definition.key, std::move(item));
    }
}

EffectItem* ScriptEffect::findItem(const std::string& key) const {
    auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : found->second;
}

EffectItemNumber* ScriptEffect::getTrackItem(int index) const {
    if (index < 0 || index > 2)
        return nullptr;
    EffectItem* item = findItem("track" + std::to_string(index));
    // The type code is checked before the cast, so an item of another type under a track key gives
    // null.
    return item && item->type == 1 ? dynamic_cast<EffectItemNumber*>(item) : nullptr;
}

std::vector<double> ScriptEffect::getTrackAnchorValues(const Render::ValueContext& context, int count,
                                                       int dimensions) const {
    std::vector<double> values;
    const Render::ObjectSpan& span = context.object;
    int midPoints = span.boundaryCount();
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < dimensions; ++j) {
            const EffectItemNumber* item = getTrackItem(j);
            if (!item) {
                // A missing track item still fills its slot with 0, keeping the point-major layout
                // of dimensions values per point.
                values.push_back(0);
                continue;
            }
            int stored = int(item->values.size());
            // Point i takes the first value when it is point 0 or only one value is stored, and
            // the last value past the midpoints. It takes value i when one value is stored per
            // point, and otherwise the value at midpoint i's frame. With 2 midpoints and 2 stored
            // values, point 1 is read at span.start + offsets[0] and point 3 takes the last value.
            if (stored == 1 || i == 0)
                values.push_back(item->getUnitValue(0));
            else if (i > midPoints)
                values.push_back(item->getUnitValue(stored - 1));
            else if (stored == midPoints + 2)
                values.push_back(item->getUnitValue(i));
            else
                values.push_back(item->getValueAtFrame(context, span.start + span.offsets[size_t(i - 1)]));
        }
    }
    return values;
}

bool ScriptEffect::anchorEvent(Anchor::AnchorEvent& event) {
    if (event.type != Anchor::AnchorEvent::Drag)
        return false;
    Float3 move = AnchorEffectBase::dragMoveVector(event);
    // The anchor's point moves by the full drag vector before any value changes.
    event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z + move.z};
    int32_t boundaries = event.object ? event.object->getBoundaryCount() : 0;
    const float delta[3] = {move.x, move.y, move.z};
    int dimensions = event.script3d ? 3 : 2;
    // Track anchors add the drag to each dimension's track item at the dragged section, then count
    // as handled even when no item exists.
    if (event.scriptTarget == "track") {
        for (int j = 0; j < dimensions; ++j) {
            if (EffectItemNumber* item = getTrackItem(j))
                item->addValueAtPoint(event.section, boundaries, delta[j]);
        }
        return true;
    }
    EffectItem* item = findItem(event.scriptTarget);
    // A key that is absent or not a table-type item falls back to the same name prefixed by
    // "@local ".
    if (!item || item->type != 101)
        item = findItem("@local " + event.scriptTarget);
    auto* table = item && item->type == 101 ? dynamic_cast<EffectItemString*>(item) : nullptr;
    if (!table)
        return true;
    std::vector<double> numbers;
    // Numbers are read until the first part that does not parse; the rest of the text is dropped.
    for (const auto& part : System::split(System::toUtf8(table->text), ',')) {
        auto number = System::parseDouble(part);
        if (!number)
            break;
        numbers.push_back(*number);
    }
    // The list is then cut or zero-padded to scriptValueCount entries; a negative count empties
    // it.
    numbers.resize(size_t(std::max(event.scriptValueCount, 0)), 0.0);
    size_t first = size_t(std::max(event.scriptIndex, 0)) * size_t(dimensions);
    // Example: index 1 in 2D with count 4 changes entries 2 and 3 of "1,2,3,4"; index 2 would run
    // past the list, leaving the text untouched.
    if (first + size_t(dimensions) > numbers.size())
        return true;
    for (int j = 0; j < dimensions; ++j)
        numbers[first + size_t(j)] += delta[j];
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        char buffer[64];
        // Every value is rewritten with two decimals, so a drag also rounds the values it did not
        // move.
        std::snprintf(buffer, sizeof buffer, "%.2f", numbers[i]);
        if (i)
            text += ',';
        text += buffer;
    }
    table->text = System::toWide(text);
    return true;
}

std::string ScriptEffect::runCode() const {
    return resource->code();
}

ScriptEffect::Image ScriptEffect::runScript(Render::RenderingObject& context, Image image, const char* place,
                                            float progress) {
    try {
        // A local copy keeps the engine alive through the run even if the definition's engine is
        // replaced meanwhile.
        std::shared_ptr<Plugin::ScriptPlugin> engine = resource->engine;
        if (!engine)
            throw System::makeException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.");
        std::unique_ptr<Plugin::ScriptPluginInstance> run = engine->createEffectInstance(*this, &context);
        run->image = std::move(image);
        run->sceneChangeProgress = progress;
        run->executeEffect(runCode());
        return std::move(run->image);
    } catch (const std::exception& e) {
        System::Log::warn(place, "script exception: %s", e.what());
        // Any failure, including a missing engine, is logged at place and yields an empty image.
        return {};
    }
}

// ---- file drops ----

namespace {

EffectItem* firstFileItem(const ScriptEffect& effect) {
    // The first item in items order with type code 6.
    for (EffectItem* item : effect.items) {
        if (item->type == 6)
            return item;
    }
    return nullptr;
}

} // namespace

bool ScriptEffectDropFile::notifyFileEvent(ScriptEffect& effect, EffectEvent& event) {
    EffectItem* file = firstFileItem(effect);
    if (!file)
        return false;
    if (event.kind == EffectEvent::FileGiven) {
        // An empty path is not handled, leaving the event unhandled for the caller.
        if (event.path.empty())
            return false;
        file->setFilePath(event.path.c_str());
        return true;
    }
    if (event.kind == EffectEvent::ButtonPressed) {
        // If a tooltip hook is set, it shows the file item's path, or an empty text when there is
        // none.
        if (const auto& show = Edit::editHooks().showToolTip)
            show(file->getFilePath() ? file->getFilePath() : L"");
        return true;
    }
    return false;
}

bool ScriptEffectDropFile::acceptsFileItem(const ScriptEffect& effect) {
    return firstFileItem(effect) != nullptr;
}

} // namespace Effect
