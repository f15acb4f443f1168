/*
 * Converts zno timelines into a scene. loadSceneFromZno reads the "zandri" header, then walks the
 * numbered object sections and places each one through the scene's zno reader, with one group
 * table and one set of layer spans shared by all of them. While effects are read,
 * convertEffectName maps the older effect names and convertTrackMode rewrites the older value
 * texts of number items; both look in the "OldScript." sections of the effect configuration when
 * it is there. An object with "chain" set is folded into the one before it as a further section. A
 * header failure throws, while a failed object is logged and counted.
 */
#include "edit/project_convert.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/file_text.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_host.h"

#include <charconv>
#include <iterator>
#include <memory>

namespace Edit {

namespace {

const char* const ImportPlace = "Edit::ProjectConvert::loadSceneFromZno";
const char* const NamePlace = "Edit::ProjectConvert::convertEffectName";
const char* const TrackPlace = "Edit::ProjectConvert::convertTrackMode";

// The older names whose effect is a script chosen by the section's "type".
constexpr std::wstring_view ScriptNames[] = {L"アニメーション効果", L"カスタムオブジェクト", L"カメラ効果"};

// A control byte ends the mode text in convertTrackMode, so whatever follows it is neither mode
// nor movement name.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The mode as std::stoi reads it: leading white space and a sign, digits, anything after ignored.
int readMode(const std::string& text) {
    const char* begin = text.data();
    const char* stop = begin + text.size();
    while (begin < stop && (isBlank(*begin) || *begin == '\n' || *begin == '\r' || *begin == '\v' || *begin == '\f'))
        ++begin;
    // std::from_chars refuses a leading '+', so it is skipped here; "+-5" keeps its '+' and fails,
    // as std::stoi would.
    if (begin < stop && *begin == '+' && begin + 1 < stop && *(begin + 1) != '-')
        ++begin;
    int value = 0;
    // from_chars stops at the first byte that is no digit, so "12abc" gives 12, as std::stoi does.
    const auto result = std::from_chars(begin, stop, value);
    if (result.ec == std::errc::result_out_of_range)
        throw System::makeExceptionFormat(TrackPlace, "stoi argument out of range", L"%ls", System::toWide(text).c_str());
    if (result.ec != std::errc())
        throw System::makeExceptionFormat(TrackPlace, "invalid stoi argument", L"%ls", System::toWide(text).c_str());
    return value;
}

} // namespace

std::string ProjectConvert::convertTrackMode(const std::string& text) {
    const std::vector<std::string> fields = System::split(text, ',');
    // Fewer than three comma fields means there is no mode field, and the text is taken as already
    // in the current form.
    if (fields.size() < 3)
        return text;
    const std::string& field = fields[2];
    size_t from = 0;
    while (from < field.size() && isBlank(field[from]))
        ++from;
    size_t to = from;
    while (to < field.size() && field[to] != '@' && !isControl(field[to]))
        ++to;
    // Only a scan that stopped at '@' has a name; a stop at a control byte leaves the movement
    // empty.
    const bool named = to < field.size() && field[to] == '@';
    size_t modeEnd = to;
    // Blanks before the '@' are trimmed as well, so " 7 @x" reads mode 7.
    while (modeEnd > from && isBlank(field[modeEnd - 1]))
        --modeEnd;
    const int mode = readMode(field.substr(from, modeEnd - from));
    // The low four bits pick the movement; bits 5 and 6 of mode become flags below.
    const int m = mode & 15;

    std::string movement = named ? field.substr(to + 1) : std::string();
    int singleSection = -1;
    // A configuration entry for m replaces the name after '@'; without the section, the movement
    // is that name or empty.
    if (System::IniFile* config = Effect::effectConfig(); config && config->hasSection("OldScript.trackmode")) {
        const auto section = config->getSection("OldScript.trackmode");
        if (const auto* value = section.section->find(std::to_string(m)))
            movement = value->text;
        singleSection = section.findValue("SingleSection").toInt(-1);
    }
    // Bit 6 of mode gives flag 1, bit 5 gives flag 2, and m equal to SingleSection gives 4.
    // Example: "0,100,7@abc,3" with no configuration section gives mode 7, m 7, flags 0 and
    // "0,100,abc,0|3"; mode 96 would give m 0 and flags 3.
    const int flags = ((mode >> 6) & 1) | (((mode >> 5) & 1) << 1) | (m == singleSection ? 4 : 0);
    std::string result = fields[0] + "," + fields[1] + "," + movement + "," + std::to_string(flags);
    if (fields.size() > 3)
        result += "|" + fields[3];
    return result;
}

std::wstring ProjectConvert::convertEffectName(const System::IniFile::SectionRef& section) {
    std::wstring name = section.getValue("_name").toString();
    bool script = false;
    for (std::wstring_view old : ScriptNames)
        script = script || name == old;
    if (!script)
        return name;
    // A non-empty "name" key wins over the mapping of "type".
    if (std::wstring given = section.findValue("name").toString(L""); !given.empty())
        return given;
    const std::string& type = section.getValue("type").text;
    // Without the configuration, or without a non-empty entry for "type" in its section, no name
    // is found and the call throws "not found effect.".
    if (System::IniFile* config = Effect::effectConfig()) {
        const std::string mapName = "OldScript." + System::toUtf8(name);
        if (config->hasSection(mapName.c_str()))
            if (const auto* value = config->getSection(mapName.c_str()).section->find(type); value && !value->text.empty())
                return value->toString();
    }
    throw System::makeExceptionFormat(NamePlace, "not found effect.", L"%ls type=%ls", name.c_str(),
                                      System::toWide(type).c_str());
}

bool ProjectConvert::loadSceneFromZno(Scene& scene, const std::wstring& path) {
    const std::wstring expanded = System::FileName::expanded(path);
    if (!fileExists(expanded))
        throw System::makeExceptionFormat(ImportPlace, "failed to open file.", L"%ls", expanded.c_str());
    System::IniFile file;
    file.loadFile(expanded.c_str(), false, true);
    // The scene takes the file's stem as its name.
    return loadSceneFromZno(scene, file, System::FileName::getStem(expanded));
}

bool ProjectConvert::loadSceneFromZno(Scene& scene, System::IniFile& file, const std::wstring& name) {
    const auto header = file.getSection("zandri");
    if (!header.exists())
        throw System::makeException(ImportPlace, "zandri section not found");
    scene.loadZnoHeader(header, name);

    GroupIdTable groups;
    LayerSpans spans;
    std::shared_ptr<Object> previous;
    bool failed = false;
    // Sections are read from "0" upward; the first one that is missing or empty ends the list.
    for (int n = 0;; ++n) {
        const std::string section = std::to_string(n);
        const auto ref = file.getSection(section.c_str());
        if (!ref.exists() || ref.section->empty())
            break;
        // Any exception fails this one object: effects and their items may throw what they like.
        try {
            const bool chain = ref.findValue("chain").toInt(0) != 0;
            // With the spans, an object that overlaps one already placed on its layer is refused
            // and counted as failed.
            std::shared_ptr<Object> object = scene.loadObjectZnoFile(file, section, groups, nullptr, &spans);
            // After a join, previous stays the grown object, so a run of chained objects becomes
            // one object with a boundary at each junction. A refused join (other layer, or a gap)
            // starts a new run with this object, and a failed object leaves previous as it was.
            if (chain && previous && object->appendChainedObject(*previous)) {
                // Its frames are previous's now, so the spans stay right.
                Group::removeObject(*object);
                scene.removeObject(*object);
            } else {
                previous = std::move(object);
            }
        } catch (const std::exception& e) {
            System::Log::error(ImportPlace, "object [%d] failed.\n%s", n, e.what());
            failed = true;
        } catch (...) {
            System::Log::error(ImportPlace, "object [%d] failed.\nunknown exception", n);
            failed = true;
        }
    }
    // Layers are updated once, after every object has been placed.
    scene.updateLayers();
    return !failed;
}

} // namespace Edit
