// Fuzzes the values the program takes from the user's style.conf, system.conf and korvel2.ini. The
// first byte picks the file, the second is a parameter, the rest is the file:
//  0 style.conf, completed from the shipped style as the settings service completes it, read by the
//    service at 96 .. 264 DPI with or without the high-DPI scaling. When the service starts, every
//    style brush takes its colours without an error, each channel within -1 .. 1 (a pair is read
//    as stoi reads it, a sign allowed), and both footer formats expand as one left-to-right pass
//    over their tags expands them.
//  1 system.conf, completed from the shipped one. When the service starts, the preview's zoom steps
//    are integers of 0 or more, no more than the value has entries; [KeyCode] names keys within the
//    12-bit codes, each name not empty, code 0 (no key) keeps showing nothing, and every named code
//    gives its name with the modifiers.
//  2 korvel2.ini's menu settings of the menu entries its sections name ("Effect.<name>",
//    "Movement.<name>", ...). The entries of a kind sort the same from any starting order; the menu
//    fill puts every entry not hidden under submenus whose captions joined by backslashes are its
//    label, each submenu made once, the marked entry checked; and the settings written read back the
//    same.
//  3 korvel2.ini's window placements on one to three screens (640 x 480 to 8K) made from the
//    parameter and the next bytes. The main window's placement fits the screens; every client section ("Window.<name>")
//    read as a client reads it comes out sound and stays the same when checked again; the visible
//    docked clients tile the dock area within its bounds.

#include "core/config.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/ordering.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/text.h"
#include "effect/effect_define.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "tests/fuzz/user_files/fuzz_folder.h"
#include "tests/fuzz/user_files/settings_stand_ins.h"
#include "ui/menu/define_fill.h"
#include "ui/menu/shortcut_keys.h"
#include "window/dock_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace UserFileFuzz;

namespace {

// The file as the service sees it: the user's text, completed from the shipped file.
void writeCompleted(const char* name, const std::string& text) {
    System::IniFile file;
    file.loadMemory(text.data(), text.size());
    const std::wstring shipped = System::toWide(std::string(KORVEL_FUZZ_DATA_DIR "/") + name);
    file.loadFile(shipped.c_str(), true);
    const std::string completed = file.toText();
    writeFile(appData() / name, completed.data(), completed.size());
}

void writeShipped(const char* name) { writeCompleted(name, std::string()); }

using Service = System::Singleton<Setting::SettingService>;

// Starts the service on the files written; nothing when it refuses to start.
std::unique_ptr<Service> startService(double dpi) {
    Setting::systemValueSource() = [dpi] {
        Platform::SystemValues values;
        values.systemDpi = dpi;
        return values;
    };
    try {
        return std::make_unique<Service>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- style.conf ----

const wchar_t* statusValue(const std::wstring& name) {
    static const std::map<std::wstring, std::wstring> values = {
        {L"ProjectName", L"作品"},      {L"SceneName", L"Root"},        {L"Resolution", L"1920x1080"},
        {L"FrameRate", L"29.97fps"},    {L"SamplingRate", L"48khz"},    {L"CurrentTime", L"00:00:01.00"},
        {L"TotalTime", L"00:01:00.00"}, {L"CurrentFrame", L"31"},       {L"TotalFrame", L"1800"},
    };
    const auto found = values.find(name);
    return found == values.end() ? L"" : found->second.c_str();
}

// Every tag the scanner finds, from the left, replaced by its value; the text between kept.
std::wstring expandOnce(const std::wstring& format) {
    std::wstring out;
    size_t from = 0;
    while (auto tag = System::findBraceTag(format, from)) {
        out.append(format, from, tag->begin - from);
        out += statusValue(format.substr(tag->innerBegin, tag->innerEnd - tag->innerBegin));
        from = tag->end;
    }
    out.append(format, from);
    return out;
}

void checkStyle(uint8_t parameter, const std::string& text) {
    writeCompleted("style.conf", text);
    writeShipped("system.conf");
    const std::string settings = (parameter & 8) ? "[Direct3D]\nHighDpiMode=1\n" : "";
    writeFile(appData() / "korvel2.ini", settings.data(), settings.size());
    const auto service = startService(96.0 + 24.0 * (parameter % 8));
    if (!service)
        return;

    BrushModel::colors().clear();
    Resource::StyleBrushList brushes;
    for (size_t i = 0; i < Resource::StyleBrushList::Count; ++i) {
        try {
            (void)brushes.get(i);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[Color] %s: %s\n", Resource::StyleBrushList::table()[i].key, e.what());
            fail("a style colour the settings service took fails when its brush is made");
        }
    }
    // A pair is read as stoi reads it, sign and all ("-c" is -12): a channel may fall below 0, never
    // outside -1 .. 1.
    for (const Platform::ColorF& c : BrushModel::colors())
        for (float v : {c.r, c.g, c.b, c.a})
            if (!(v >= -1.0f && v <= 1.0f)) {
                std::fprintf(stderr, "colour %g %g %g %g\n", c.r, c.g, c.b, c.a);
                fail("a brush colour outside -1 .. 1");
            }

    for (const char* key : {"FooterLeft", "FooterRight"}) {
        const std::wstring format = Media::StyleConfig::readText("Format", key);
        std::wstring footer = format;
        System::replaceBraceTags(footer, statusValue);
        if (footer != expandOnce(format))
            fail("a footer format expands unlike one pass over its tags");
    }
}

// ---- system.conf ----

void checkSystem(const std::string& text) {
    writeShipped("style.conf");
    writeCompleted("system.conf", text);
    writeFile(appData() / "korvel2.ini", "", 0);
    const auto service = startService(96.0);
    if (!service)
        return;
    const auto& system = Service::get().system;

    const std::vector<int> steps = system.previewZoomSteps();
    const std::string value = system.config.findValue("PreviewZoom").text;
    if (steps.size() > static_cast<size_t>(std::count(value.begin(), value.end(), ',')) + 1)
        fail("more zoom steps than entries");
    for (int step : steps)
        if (step < 0)
            fail("a negative zoom step");

    // The names start from the built-in table for every input.
    auto& names = Window::ShortcutKeys::keyNames();
    names = System::Table::keyNames();
    Window::ShortcutKeys::readKeyNames(system.keyCode);
    if (!Window::Shortcut::getCodeName(0).empty())
        fail("code 0, no key, shows a name");
    for (const auto& [code, name] : names) {
        if (code < 0 || code > Window::ShortcutKeyMask)
            fail("a key name outside the 12-bit codes");
        if (code == 0)
            continue;
        if (name.empty())
            fail("an empty key name");
        const int all = code | Window::ShortcutCtrl | Window::ShortcutShift | Window::ShortcutAlt;
        if (Window::Shortcut::getCodeName(all) != L"Ctrl+Shift+Alt+" + name)
            fail("a named key does not give its name");
    }
}

// ---- korvel2.ini: menu settings ----

struct FuzzDefine : Effect::EffectMenuDefine {
    FuzzDefine(const char* kind, const std::wstring& entryName, int order, System::IniFile* settings)
        : EffectMenuDefine(kind, entryName.c_str(), order, L"", true, settings), name(entryName) {}
    const wchar_t* getName() override { return name.c_str(); }
    uint8_t getType() override { return 0; }
    uint8_t getMediaType() override { return 0; }
    uint8_t getMenuMediaType() override { return 0; }
    void createObject(int, int, bool) override {}
    void addToObject(Edit::Object&, Effect::EffectBase*, bool) override {}
    std::wstring name;
};

constexpr const char* MenuKinds[] = {"Effect", "Movement", "Params", "Color"};
constexpr size_t MaxEntries = 64;

struct Item {
    int id;
    std::wstring caption;
    std::vector<std::wstring> path; // the captions of the submenus above it
    bool checked;
};

// Every command item of the model under menu, with its submenu captions.
void collectItems(Platform::MenuHandle menu, std::vector<std::wstring>& path, std::vector<Item>& items) {
    const MenuModel::Menu* model = MenuModel::find(menu);
    if (!model)
        fail("a menu missing from the model");
    std::vector<std::wstring> seen;
    for (const MenuModel::Entry& entry : model->entries) {
        if (entry.submenu == 0) {
            items.push_back({entry.id, entry.caption, path, entry.checked});
            continue;
        }
        if (std::find(seen.begin(), seen.end(), entry.caption) != seen.end())
            fail("two submenus of one caption side by side");
        seen.push_back(entry.caption);
        path.push_back(entry.caption);
        collectItems(entry.submenu, path, items);
        path.pop_back();
    }
}

// The captions of the submenus above an item joined by backslashes: its label path.
std::wstring joined(const std::vector<std::wstring>& path) {
    std::wstring out;
    for (size_t i = 0; i < path.size(); ++i)
        out += (i ? L"\\" : L"") + path[i];
    return out;
}

void checkMenus(uint8_t parameter, const std::string& text) {
    System::IniFile settings;
    settings.loadMemory(text.data(), text.size());
    for (size_t k = 0; k < std::size(MenuKinds); ++k) {
        const std::string prefix = std::string(MenuKinds[k]) + ".";
        std::vector<std::wstring> names = {L"基本", L"Fixed"};
        for (const auto& [section, keys] : settings)
            if (section.compare(0, prefix.size(), prefix) == 0 && names.size() < MaxEntries)
                names.push_back(System::toWide(section.substr(prefix.size())));
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());

        std::vector<std::unique_ptr<FuzzDefine>> defines;
        for (const std::wstring& name : names)
            defines.push_back(std::make_unique<FuzzDefine>(MenuKinds[k], name, static_cast<int>(defines.size()),
                                                           &settings));
        std::vector<Effect::EffectMenuDefine*> list, reversed;
        for (auto& define : defines)
            list.push_back(define.get());
        reversed.assign(list.rbegin(), list.rend());
        auto nameOf = [](Effect::EffectMenuDefine& define) { return std::wstring_view(define.getName()); };
        System::sortByOrderThenName(list, nameOf);
        System::sortByOrderThenName(reversed, nameOf);
        if (list != reversed)
            fail("menu entries sort differently from another starting order");

        const Platform::MenuHandle root = MenuModel::reset();
        Window::BaseMenu menu(nullptr, root);
        Effect::EffectMenuDefine* marked = list[parameter % list.size()];
        Menu::fillDefineMenu<Effect::EffectMenuDefine>(
            menu, list, [](Effect::EffectMenuDefine&) {},
            [marked](Effect::EffectMenuDefine& define) { return &define == marked; }, (parameter & 0x80) != 0);
        std::vector<std::wstring> path;
        std::vector<Item> items;
        collectItems(root, path, items);
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
        size_t at = 0;
        for (Effect::EffectMenuDefine* define : list) {
            if (define->hide != 0)
                continue;
            if (at >= items.size())
                fail("an entry not hidden has no item");
            const Item& item = items[at++];
            if (item.caption != define->getLabel())
                fail("an item under another entry's caption");
            if (joined(item.path) != Menu::getDefineLabel(*define))
                fail("an item not under the submenus its label names");
            if (item.checked != (define == marked))
                fail("the check mark on another item than the marked entry's");
        }
        if (at != items.size())
            fail("items of hidden entries");

        for (auto& define : defines)
            define->saveSettings();
        for (auto& define : defines) {
            FuzzDefine again(MenuKinds[k], define->name, -1, &settings);
            if (again.label != define->label || again.order != define->order || again.hide != define->hide)
                fail("menu settings read back otherwise than written");
        }
    }
}

// ---- korvel2.ini: window placements ----

Platform::ScreenLayout screensOf(uint8_t parameter, const uint8_t*& data, size_t& size) {
    Platform::ScreenLayout layout;
    const int count = 1 + parameter % 3;
    for (int i = 0; i < count; ++i) {
        uint8_t b[8] = {};
        const size_t n = std::min<size_t>(8, size);
        std::memcpy(b, data, n);
        data += n;
        size -= n;
        const int x = static_cast<int16_t>(b[0] | b[1] << 8);
        const int y = static_cast<int16_t>(b[2] | b[3] << 8);
        // Screens as they come: 640 x 480 at least (smaller than a window's least size, a placement
        // centred on one would stand past it), 8K at most.
        const int w = 640 + (b[4] | b[5] << 8) % 7553;
        const int h = 480 + (b[6] | b[7] << 8) % 7713;
        layout.screens.push_back({x, y, x + w, y + h});
    }
    layout.primary = layout.screens.front();
    layout.box = layout.primary;
    for (const Platform::Rect& s : layout.screens) {
        layout.box.left = std::min(layout.box.left, s.left);
        layout.box.top = std::min(layout.box.top, s.top);
        layout.box.right = std::max(layout.box.right, s.right);
        layout.box.bottom = std::max(layout.box.bottom, s.bottom);
    }
    return layout;
}

bool sameRect(const Platform::Rect& a, int x, int y, int w, int h) {
    return a.left == x && a.top == y && a.width() == w && a.height() == h;
}

bool samePlacement(const Window::Dock::Placement& a, const Window::Dock::Placement& b) {
    return a.fractions == b.fractions && a.area == b.area && a.hide == b.hide && a.group == b.group &&
           a.floating == b.floating && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.zoom == b.zoom;
}

// A fitted rectangle: at least the minimum, no larger than the screens allow, on a screen, and
// fitted again to itself.
void checkFitted(const Platform::Rect& r, int minimum, const Platform::ScreenLayout& screens) {
    if (r.width() < minimum || r.height() < minimum)
        fail("a fitted window below its minimum size");
    if (r.width() > std::max(minimum, screens.box.width()) || r.height() > std::max(minimum, screens.box.height()))
        fail("a fitted window larger than the screens");
    if (!Platform::rectOnScreens(r, screens))
        fail("a fitted window on no screen");
    const Platform::Rect again =
        Platform::fitToScreens(r.left, r.top, r.width(), r.height(), minimum, minimum, screens);
    if (!(again == r)) {
        auto print = [](const char* what, const Platform::Rect& x) {
            std::fprintf(stderr, "%s %d,%d - %d,%d\n", what, x.left, x.top, x.right, x.bottom);
        };
        for (const Platform::Rect& screen : screens.screens)
            print("screen", screen);
        print("fitted", r);
        print("again", again);
        fail("a fitted window moves when fitted again");
    }
}

bool within(float v, float low, float high) { return v >= low - 1e-5f && v <= high + 1e-5f; }

void checkFractions(const Window::Dock::Fractions& f) {
    if (!within(f.left, 0, 1) || !within(f.top, 0, 1) || !within(f.right, f.left, 1) || !within(f.bottom, f.top, 1))
        fail("dock fractions outside the dock area");
}

void checkWindows(uint8_t parameter, const uint8_t* data, size_t size) {
    const Platform::ScreenLayout screens = screensOf(parameter, data, size);
    System::IniFile settings;
    settings.loadMemory(reinterpret_cast<const char*>(data), size);

    // The main window, read as the window service reads it.
    {
        int x = 0, y = 0, w = 1280, h = 720, zoom = 0;
        System::Config::ParameterList list("Window");
        System::Config::Int xp(list, "x", x, 0), yp(list, "y", y, 0), wp(list, "w", w, 1280), hp(list, "h", h, 720),
            zp(list, "zoom", zoom, 0);
        list.load(settings);
        checkFitted(Platform::fitToScreens(x, y, w, h, 256, 256, screens), 256, screens);
    }

    // The clients, read as a client reads its section.
    std::vector<std::string> sections = {"Window.timeline", "Window.preview"};
    for (const auto& [section, keys] : settings)
        if (section.compare(0, 7, "Window.") == 0 && sections.size() < MaxEntries)
            sections.push_back(section);
    std::vector<Window::Dock::Placement> placements;
    for (size_t i = 0; i < sections.size(); ++i) {
        const Window::Dock::Fractions defaults{0, 0, i % 2 ? 0.3f : 1.0f, 1};
        const int defaultArea = i % 2 ? Window::Dock::Left : Window::Dock::Centre;
        Window::Dock::Placement p;
        System::Config::ParameterList list(sections[i].c_str());
        System::Config::Float left(list, "left", p.fractions.left, defaults.left),
            top(list, "top", p.fractions.top, defaults.top), right(list, "right", p.fractions.right, defaults.right),
            bottom(list, "bottom", p.fractions.bottom, defaults.bottom);
        System::Config::Int area(list, "area", p.area, defaultArea), hide(list, "hide", p.hide, 0),
            group(list, "group", p.group, 0), floating(list, "floating", p.floating, 0), x(list, "x", p.x, 0),
            y(list, "y", p.y, 0), w(list, "w", p.w, 0), h(list, "h", p.h, 0), zoom(list, "zoom", p.zoom, 0);
        list.load(settings);
        Window::Dock::checkPlacement(p, defaults, defaultArea, screens);
        if (p.area < 0 || p.area >= Window::Dock::AreaCount || p.group < 0)
            fail("a client placement out of range after its check");
        for (int flag : {p.hide, p.floating, p.zoom})
            if (flag != 0 && flag != 1)
                fail("a client flag other than 0 or 1");
        checkFractions(p.fractions);
        if (p.fractions.left > Window::Dock::MaxStart || p.fractions.top > Window::Dock::MaxStart)
            fail("a client starting past the dock area's last start");
        checkFitted({p.x, p.y, p.x + p.w, p.y + p.h}, 128, screens);
        if (p.w > 16384 || p.h > 16384)
            fail("a floating window larger than 16384");
        Window::Dock::Placement again = p;
        if (!Window::Dock::checkPlacement(again, defaults, defaultArea, screens) || !samePlacement(again, p))
            fail("a checked placement changes when checked again");
        if (!sameRect({p.x, p.y, p.x + p.w, p.y + p.h}, again.x, again.y, again.w, again.h))
            fail("a checked floating window moves when checked again");
        placements.push_back(p);
    }

    std::vector<Window::Dock::Member> visible;
    for (auto& p : placements)
        if (p.hide == 0 && p.floating == 0)
            visible.push_back({&p.fractions, p.area});
    Window::Dock::tile(visible);
    const int width = 1 + screens.primary.width(), height = 1 + screens.primary.height();
    for (const auto& member : visible) {
        checkFractions(*member.fractions);
        const Window::Dock::PixelRect r = Window::Dock::pixelRect(*member.fractions, width, height, 5);
        if (r.w < 0 || r.h < 0 || r.x < 0 || r.y < 0 || r.x + r.w > width + 1 || r.y + r.h > height)
            fail("a tiled client's pixels outside the dock area");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t selector = data[0] % 4, parameter = data[1];
    data += 2;
    size -= 2;
    const std::string text(reinterpret_cast<const char*>(data), size);
    switch (selector) {
    case 0: checkStyle(parameter, text); break;
    case 1: checkSystem(text); break;
    case 2: checkMenus(parameter, text); break;
    default: checkWindows(parameter, data, size); break;
    }
    return 0;
}
