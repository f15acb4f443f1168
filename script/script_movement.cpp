/*
 * Turns a movement script into a movement. The constructor and setScript fill resource (name,
 * code, folder), makeScriptParams then walks the header lines to set the movement's flags and
 * default parameters and to choose the engine, and getValue runs the body through that engine on
 * each evaluation. Header faults and engine lookup failures are only logged, while evaluation
 * failures are logged and give 0.
 */
#include "script/script_movement.h"

#include "core/log.h"
#include "core/text.h"
#include "script/script_instance.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Effect {

namespace {

// The number after the first ":" up to "," or a control character, spaces left out; "" counts as 0.
std::string numberField(const std::string& line, size_t& pos) {
    // Takes characters from pos up to a comma or control character, drops spaces and steps past
    // the comma. For example, the speed line after its colon, " 1, 0", gives "1" and then "0".
    std::string number;
    while (pos < line.size() && line[pos] != ',' && static_cast<unsigned char>(line[pos]) >= 32) {
        if (line[pos] != ' ')
            number += line[pos];
        ++pos;
    }
    if (pos < line.size() && line[pos] == ',')
        ++pos;
    return number;
}

// With no colon the result is the line's end, so the field reads as "" and counts as 0.
size_t afterColon(const std::string& line) {
    size_t colon = line.find(':');
    return colon == std::string::npos ? line.size() : colon + 1;
}

} // namespace

ScriptMovement::ScriptMovement(const std::wstring& scriptName)
    : MovementBase(L"", -1, {}, {}, -1, -1, 0, true, true, false) {
    resource.name = scriptName;
    // name points into resource.name's buffer, so it is set again after every assignment to
    // resource.name.
    name = resource.name.c_str();
}

void ScriptMovement::setScript(const RegistryHooks::ScriptEntry& entry, const std::wstring& folder) {
    resource.name = entry.name;
    name = resource.name.c_str();
    resource.setCode(entry.code);
    resource.folder = folder;
}

void ScriptMovement::setScriptCode(const std::string& code) {
    resource.setCode(code);
}

void ScriptMovement::makeScriptParams(std::wstring* labelTarget, const char* defaultEngine) {
    std::string engine;
    bool hasEngine = false;
    auto apply = [&](const std::string& line) {
        // A line shorter than the keyword compares unequal, so it matches no directive.
        auto starts = [&](const char* keyword) { return line.compare(0, std::strlen(keyword), keyword) == 0; };
        if (starts("--twopoint")) {
            ignoreMidPoints = 2;
        } else if (starts("--speed")) {
            size_t pos = afterColon(line);
            std::string a = numberField(line, pos), b = numberField(line, pos);
            // Only a positive number turns the entry on; "0", a negative number or an empty field
            // leaves it off.
            accelerate = (a.empty() ? 0 : std::stoi(a)) > 0;
            decelerate = (b.empty() ? 0 : std::stoi(b)) > 0;
        } else if (starts("--param")) {
            size_t pos = afterColon(line);
            std::string value = numberField(line, pos);
            double number = 0;
            if (!value.empty()) {
                auto parsed = System::parseDouble(value);
                if (!parsed)
                    throw std::invalid_argument("stod");
                number = *parsed;
            }
            // Every param line appends one value, so the header's order gives the parameter order;
            // an empty value adds 0.
            defaultParams.push_back(number);
        } else if (starts("--timecontrol")) {
            timeControl = 1;
            pointsAtSections = 0;
        } else if (starts("--script")) {
            engine = line.substr(afterColon(line));
            hasEngine = true;
        } else if (starts("--label")) {
            if (labelTarget)
                *labelTarget = System::toWide(line.substr(afterColon(line)));
        } else if (starts("--information")) {
            resource.information = System::toWide(line.substr(afterColon(line)));
        } else {
            // False marks a line that is not one of these directives.
            return false;
        }
        return true;
    };
    std::string error = ScriptHeader::walkHeader(resource.code(), apply);
    if (!error.empty())
        System::Log::warn("Effect::ScriptMovement::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8(resource.name).c_str(), error.c_str());
    // Without a script service the engine stays as it was.
    if (!scriptService)
        return;
    try {
        resource.engine = scriptService->findScriptPlugin(hasEngine ? engine.c_str() : defaultEngine);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptMovement::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8(resource.name).c_str(), e.what());
    }
}

double ScriptMovement::getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                                const Render::ValueContext& context) const {
    try {
        // The local copy keeps the engine alive for this run even if resource.engine is replaced
        // meanwhile.
        std::shared_ptr<Plugin::ScriptPlugin> engine = resource.engine;
        if (!engine)
            throw System::makeException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.");
        std::unique_ptr<Plugin::ScriptPluginInstance> run =
            engine->createMovementInstance(*this, item, position, context);
        return run->executeMovement(resource.code());
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptMovement::getValue", "script exception: %s", e.what());
        // Any failure, including a missing engine, gives 0 for this evaluation.
        return 0.0;
    }
}

} // namespace Effect
