// The colour window's palette grid in the running program: a small host window docked in the real
// main window holds the control with a stand-in for the colour window, and the tests use it with the
// mouse, its menus and its dialogs as a user would.

#include "core/color.h"
#include "core/file_name.h"
#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_host.h"
#include "effect/effect_service.h"
#include "effect/palette.h"
#include "effects/object/text_input.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "platform/window/dialog_window.h"
#include "platform/window/message_box.h"
#include "render/render_service.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/gpu_fixture.h"
#include "tests/ui/setting/setting_input.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/panels/color_palette_control.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace TimelineTest;
using Component::PaletteColor;

Effect::PaletteManager& palettes() { return Effect::EffectService::instance()->palettes; }

std::filesystem::path paletteFolder() { return System::toUtf8(System::FileName::expanded(L"%Default%")); }

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string paletteFile(const std::wstring& name) {
    return readText(System::toUtf8(Effect::PaletteManager::getPalettePath(name)));
}

// The palette files as they were when it was made come back when it ends, and the program reads
// them again, so the next test starts from the same palettes.
class PaletteFilesKept {
public:
    PaletteFilesKept() {
        for (const auto& entry : std::filesystem::directory_iterator(paletteFolder()))
            if (entry.path().extension() == ".palette")
                kept_[entry.path()] = readText(entry.path());
    }
    ~PaletteFilesKept() {
        for (const auto& entry : std::filesystem::directory_iterator(paletteFolder()))
            if (entry.path().extension() == ".palette" && !kept_.contains(entry.path()))
                std::filesystem::remove(entry.path());
        for (const auto& [path, text] : kept_)
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        Effect::PaletteManager::updateSection()([] { palettes().loadPalettes(); });
    }
    PaletteFilesKept(const PaletteFilesKept&) = delete;
    PaletteFilesKept& operator=(const PaletteFilesKept&) = delete;

private:
    std::map<std::filesystem::path, std::string> kept_;
};

// Entry i: red 4·i, green 255 − 3·i, blue 16 + 2·i (bytes), so every cell differs in every channel.
PaletteColor cellColor(int i) { return {4 * i / 255.0f, (255 - 3 * i) / 255.0f, (16 + 2 * i) / 255.0f, 1}; }

// A palette of that name made with the cellColor colours, saved and registered.
void addPalette(const std::wstring& name) {
    Effect::Palette palette;
    palette.name = name;
    for (int i = 0; i < 64; ++i)
        palette.entries[static_cast<size_t>(i)].color = cellColor(i);
    ASSERT_TRUE(palettes().savePalette(palette));
    Effect::PaletteManager::updateSection()([] { palettes().loadPalettes(); });
}

// A palette whose first colour is red and carries the preset name colourName.
void addRedPalette(const std::wstring& name, const std::wstring& colourName) {
    Effect::Palette palette;
    palette.name = name;
    palette.entries[0] = {{1, 0, 0, 1}, colourName};
    ASSERT_TRUE(palettes().savePalette(palette));
    Effect::PaletteManager::updateSection()([] { palettes().loadPalettes(); });
}

// A window docked in the main window that holds only the palette control, with the colour window's
// part played by plain members.
class PaletteHost : public Window::WindowClientRenderTarget {
public:
    static constexpr int Left = 9, Top = 7;

    PaletteHost(int width, int height)
        : WindowClientRenderTarget(L"パレット", nullptr, {0.55f, 0.0f, 1.0f, 0.7f, 1, true}, 0),
          container(this, 200, &rect, &rect), control(container, Left, Top, width, height, owner()) {
        Window::WindowService::current()->showClient(this);
        Window::WindowService::current()->updateLayout();
        pump();
    }

    void procPaint() override {
        if (isHidden() || rect.w <= 0 || rect.h <= 0)
            return;
        {
            Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
            fillRectangle(brush(Resource::StyleBrushList::Background));
        }
        control.procPaint();
    }
    void procMove() override { container.updateChildLayout(); }
    void recreateClient() override {}

    Component::EffectColorPaletteOwner owner() {
        Component::EffectColorPaletteOwner o;
        o.getColor = [this] { return color; };
        o.takeColor = [this](const PaletteColor& c) { taken.push_back(c); };
        o.getCopiedColor = [this] { return copied; };
        o.setCopiedColor = [this](const PaletteColor& c) { copied = c; };
        o.getSelectPalette = [this] { return selectPalette; };
        o.setSelectPalette = [this](const std::wstring& name) { selectPalette = name; };
        o.paletteChanged = [this] { ++changes; };
        return o;
    }

    // A main window point of control point (x, y).
    QPoint at(int x, int y) const { return {control.fullRect.x + x, control.fullRect.y + y}; }
    // The middle of cell index.
    QPoint cellPoint(int index) const {
        const auto r = Component::EffectColorPaletteControl::cellRect(index, control.fullRect.w, control.fullRect.h);
        return at((r[0] + r[2]) / 2 + 1, (r[1] + r[3]) / 2 + 1);
    }

    PaletteColor color{0, 0, 0, 1};
    PaletteColor copied{0, 0, 0, 1};
    std::wstring selectPalette;
    std::vector<PaletteColor> taken;
    int changes = 0;
    Window::ControlContainer container;
    Component::EffectColorPaletteControl control;
};

QColor styleColor(const char* key) {
    const auto colors = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    const auto& c = colors.at(0);
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QColor asQColor(const PaletteColor& c) {
    const auto b = System::Color::toRGB8(c[0], c[1], c[2]);
    return QColor(b.r, b.g, b.b);
}

bool near(const QColor& a, const QColor& b, int tolerance = 1) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor& c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

QColor windowPixel(QPoint at) {
    return QColor(Window::WindowService::current()->windowTarget->image().pixel(at));
}

// A right click on a cell of the host choosing the item with that caption (none: the menu closes);
// whether the item was enabled.
bool chooseCellMenu(PaletteHost& host, int index, const wchar_t* caption) {
    bool enabled = false;
    // The pointer comes from outside the grid: a closed menu lets the cell under it go.
    QTest::mouseMove(mainSurface(), host.at(-4, -4));
    pump();
    contextMenu(host.cellPoint(index), [&](Platform::MenuHandle menu) {
        const int id = caption ? itemId(menu, caption) : 0;
        EXPECT_TRUE(!caption || id > 0) << System::toUtf8(caption);
        enabled = id > 0 && Platform::isMenuItemEnabled(menu, id);
        return enabled ? id : 0;
    });
    pump();
    return enabled;
}

// Chooses an item of the palette menu (opened as the colour window's title bar button opens it).
void choosePaletteMenu(PaletteHost& host, const std::function<int(Platform::MenuHandle)>& look) {
    Platform::setPopupMenuHook(look);
    host.control.selectPalette();
    Platform::setPopupMenuHook(nullptr);
    pump();
}

// Answers the name dialogs in turn: each answer is {name, label}; the dialog's texts when it opened
// are kept. No answer left: the dialog is cancelled.
using NameAnswers = std::deque<std::pair<std::wstring, std::wstring>>;

struct NameDialogAnswers {
    explicit NameDialogAnswers(NameAnswers list) : answers(std::move(list)) {
        Platform::setDialogHook([this](Platform::WindowHandle window) {
            QWidget* dialog = Platform::windowWidget(window);
            titles.push_back(dialog->windowTitle().toStdWString());
            auto fields = dialog->findChildren<QLineEdit*>();
            std::sort(fields.begin(), fields.end(), [](QLineEdit* a, QLineEdit* b) {
                return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
            });
            ASSERT_EQ(fields.size(), 2);
            opened.push_back({fields[0]->text().toStdWString(), fields[1]->text().toStdWString()});
            if (answers.empty())
                return;
            fields[0]->setText(QString::fromStdWString(answers.front().first));
            fields[1]->setText(QString::fromStdWString(answers.front().second));
            answers.pop_front();
            Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
        });
    }
    ~NameDialogAnswers() { Platform::setDialogHook(nullptr); }
    NameDialogAnswers(const NameDialogAnswers&) = delete;
    NameDialogAnswers& operator=(const NameDialogAnswers&) = delete;

    NameAnswers answers;
    std::vector<std::pair<std::wstring, std::wstring>> opened;
    std::vector<std::wstring> titles;
};

// Answers the confirmation boxes in turn (true: OK) and keeps their texts; afterwards boxes are
// answered OK, as the program fixture answers them.
struct ConfirmAnswers {
    explicit ConfirmAnswers(std::deque<bool> list) : answers(std::move(list)) {
        Platform::setMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
            texts.push_back(request.text);
            if (answers.empty())
                return Platform::IDCANCEL;
            const bool ok = answers.front();
            answers.pop_front();
            return ok ? Platform::IDOK : Platform::IDCANCEL;
        });
    }
    ~ConfirmAnswers() {
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
    }
    ConfirmAnswers(const ConfirmAnswers&) = delete;
    ConfirmAnswers& operator=(const ConfirmAnswers&) = delete;

    std::deque<bool> answers;
    std::vector<std::wstring> texts;
};

constexpr const wchar_t* Overwrite = L"同名のパレットが存在しています\n上書きしますか？";

TEST(PaletteCells, CellsAreIntegerEighthsOfTheControl) {
    const int columns[] = {0, 12, 25, 37, 50, 62, 75, 87, 100};
    const int rows[] = {0, 7, 15, 22, 30, 37, 45, 52, 60};
    for (int i = 0; i < 64; ++i) {
        const auto r = Component::EffectColorPaletteControl::cellRect(i, 100, 60);
        EXPECT_EQ(r, (std::array<int, 4>{columns[i % 8], rows[i / 8], columns[i % 8 + 1], rows[i / 8 + 1]})) << i;
    }
}

// At a width of 100 the columns start at 0, 12, 25 and 37: the first pixel of each is the gap
// between cells, the next one the cell's colour; the pointer takes the cell whose colour it is over.
TEST(PaletteControl, ColumnsStartAtEighthsAndAClickTakesTheCellUnderThePointer) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"試験");
        PaletteHost host(100, 60);
        host.control.setPalette(L"試験");
        EXPECT_EQ(host.selectPalette, L"試験");
        const int y = 3 * 60 / 8 + 4; // inside row 3
        QTest::mouseMove(mainSurface(), host.at(50, y));
        pump();
        host.procPaint();
        const QColor gap = styleColor("Grouping");
        const int starts[] = {0, 12, 25, 37};
        for (int c = 0; c < 4; ++c) {
            const int x0 = starts[c];
            EXPECT_TRUE(near(windowPixel(host.at(x0, y)), gap)) << x0 << " " << describe(windowPixel(host.at(x0, y)));
            EXPECT_TRUE(near(windowPixel(host.at(x0 + 1, y)), asQColor(cellColor(24 + c))))
                << x0 + 1 << " " << describe(windowPixel(host.at(x0 + 1, y)));
            if (c > 0) {
                EXPECT_TRUE(near(windowPixel(host.at(x0 - 1, y)), asQColor(cellColor(24 + c - 1)))) << x0 - 1;
            }
        }
        // Clicks right of each gap and just left of it, one undo step each in the window (here one
        // colour taken each).
        const std::pair<int, int> clicks[] = {{1, 24}, {11, 24}, {13, 25}, {24, 25}, {26, 26}, {36, 26}, {38, 27}};
        for (const auto& [x, cell] : clicks) {
            host.taken.clear();
            SettingTest::clickAt(host.at(x, y));
            EXPECT_EQ(host.control.hoverIndex(), cell) << x;
            ASSERT_EQ(host.taken.size(), 1u) << x;
            EXPECT_EQ(host.taken[0], cellColor(cell)) << x;
        }
        // The tooltip of the hovered cell.
        EXPECT_EQ(host.control.cellToolTip(27), L"パレット : 試験\nR : 108\nG : 174\nB : 70");
    });
}

// A named cell shows its name on a dark band when the cell is taller than twice the small text,
// else an outline in a grey that stands out; the hovered cell has the anchor outline. The pictures
// go to build/screenshots/ to be looked at.
TEST(PaletteControl, NamedCellsShowABandOrAnOutlineAndTheHoveredCellIsOutlined) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"表示");
        palettes().setColorName(L"表示", 9, std::wstring(L"i"));
        for (const int size : {200, 120}) {
            PaletteHost host(size, size);
            ASSERT_EQ(host.control.visibleRect, host.control.fullRect) << "the host is too small";
            host.control.setPalette(L"表示");
            QTest::mouseMove(mainSurface(), host.cellPoint(12));
            pump();
            EXPECT_EQ(host.control.hoverIndex(), 12);
            host.procPaint();
            const auto named = Component::EffectColorPaletteControl::cellRect(9, size, size);
            const QColor cell = asQColor(cellColor(9));
            const int midY = (named[1] + named[3]) / 2;
            if (size == 200) {
                // Black at 128/255 over the colour, at the band's right end (the short name stays left).
                const QColor band(cell.red() * 127 / 255, cell.green() * 127 / 255, cell.blue() * 127 / 255);
                const QPoint inBand = host.at(named[2] - 2, named[3] - 2);
                EXPECT_TRUE(near(windowPixel(inBand), band, 2)) << describe(windowPixel(inBand));
                EXPECT_TRUE(near(windowPixel(host.at(named[0] + 2, midY - 6)), cell, 1));
            } else {
                // Luma 0.58 of the colour: 0.58 - 0.66 held at 0.2.
                const QPoint onOutline = host.at(named[0] + 2, midY);
                EXPECT_TRUE(near(windowPixel(onOutline), QColor(51, 51, 51), 3)) << describe(windowPixel(onOutline));
                const auto plain = Component::EffectColorPaletteControl::cellRect(10, size, size);
                EXPECT_TRUE(near(windowPixel(host.at(plain[0] + 2, midY)), asQColor(cellColor(10)), 1));
            }
            const auto hovered = Component::EffectColorPaletteControl::cellRect(12, size, size);
            for (const int dx : {1, 2}) {
                const QPoint onHover = host.at(hovered[0] + dx, midY);
                EXPECT_TRUE(near(windowPixel(onHover), styleColor("AnchorHover"), 3)) << describe(windowPixel(onHover));
            }
            std::filesystem::create_directories(KORVEL_BINARY_DIR "/screenshots");
            const auto& r = host.control.fullRect;
            Window::WindowService::current()->windowTarget->image().copy(r.x, r.y, r.w, r.h).save(
                QString::fromStdString(std::string(KORVEL_BINARY_DIR "/screenshots/palette_control_") +
                                       std::to_string(size) + ".png"));
        }
    });
}

// The cell menu's colour commands write the palette file; paste before any copy pastes black;
// clearing a preset name is offered only on a named cell.
TEST(PaletteControl, CellMenuStoresCopiesAndPastesColoursIntoThePaletteFile) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"セル");
        PaletteHost host(160, 120);
        host.control.setPalette(L"セル");
        host.color = {0.2f, 0.4f, 0.6f, 1};
        const auto line = [](int i) {
            const std::string text = paletteFile(L"セル");
            const std::string key = "\r\n" + std::to_string(i) + "=";
            const size_t at = text.find(key);
            return at == std::string::npos ? std::string() : text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
        };
        EXPECT_EQ(line(13), "13=34d82a");
        EXPECT_TRUE(chooseCellMenu(host, 13, L"現在の色を登録"));
        EXPECT_EQ(line(13), "13=336699");
        EXPECT_EQ(palettes().findPalette(L"セル")->entries[13].color, host.color);
        EXPECT_TRUE(chooseCellMenu(host, 2, L"貼り付け"));
        EXPECT_EQ(line(2), "2=000000");
        EXPECT_TRUE(chooseCellMenu(host, 13, L"コピー"));
        EXPECT_EQ(host.copied, host.color);
        EXPECT_TRUE(chooseCellMenu(host, 40, L"貼り付け"));
        EXPECT_EQ(line(40), "40=336699");
        EXPECT_FALSE(chooseCellMenu(host, 40, L"プリセット名を解除"));
        // The menu closed, the hovered cell is let go.
        EXPECT_EQ(host.control.hoverIndex(), -1);
        EXPECT_FALSE(host.control.menuOpen());
    });
}

// The text object's colour tag: the brightest pixel of the frame.
QColor renderedTextColor(int frame) {
    auto& worker = Render::RenderService::current()->videoWorker;
    auto best = std::make_shared<std::array<float, 4>>();
    const int width = scene().width, height = scene().height;
    worker.requestRenderingFrame(Render::RenderTaskType::Preview, frame,
                                 [best, width, height](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                     const auto values = ::Test::readHalfTexture(*buffer.texture);
                                     const size_t count = static_cast<size_t>(width) * height;
                                     for (size_t p = 0; p < count && p * 4 + 3 < values.size(); ++p)
                                         if (values[p * 4 + 3] > (*best)[3])
                                             *best = {values[p * 4], values[p * 4 + 1], values[p * 4 + 2],
                                                      values[p * 4 + 3]};
                                 });
    worker.requestWorker().waitTask();
    worker.objectWorker().waitTask();
    const auto& c = *best;
    const float a = std::max(c[3], 1e-6f);
    return asQColor({c[0] / a, c[1] / a, c[2] / a, 1});
}

// A preset name given to a cell through its menu and the preset name dialog makes "<#name>" of a
// text object draw in the cell's colour.
TEST(PaletteControl, APresetNameColoursTheTextTagOfThatName) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"名前");
        PaletteHost host(160, 120);
        host.control.setPalette(L"名前");
        host.color = {0.2f, 0.4f, 0.8f, 1};
        EXPECT_TRUE(chooseCellMenu(host, 21, L"現在の色を登録"));

        auto text = Edit::EditCommand::createObject(edit(), L"テキスト", 0, 0);
        ASSERT_TRUE(text);
        auto& input = dynamic_cast<Effect::TextInput&>(*text->effects.at(0));
        {
            Edit::UpdateSection section(edit());
            section.targetObject = text;
            section.objectEvent = true;
            input.size.setValue(200, 0);
            input.text.text = L"<#試験色>■";
        }
        pump();
        // Without the name the tag is unknown and the text keeps its own colour (white).
        EXPECT_TRUE(near(renderedTextColor(0), QColor(255, 255, 255), 2)) << describe(renderedTextColor(0));

        NameDialogAnswers dialog(NameAnswers{{L"試験色", L"試験"}});
        EXPECT_TRUE(chooseCellMenu(host, 21, L"プリセット名を設定"));
        ASSERT_EQ(dialog.titles.size(), 1u);
        EXPECT_EQ(dialog.titles[0], L"プリセット名を設定 - 色設定");
        EXPECT_EQ(palettes().findPalette(L"名前")->entries[21].name, L"試験色");
        EXPECT_NE(paletteFile(L"名前").find("21=3366cc|試験色\r\n"), std::string::npos);
        const auto* preset = palettes().findPresetColor(L"試験色");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->label, L"試験");
        const QColor drawn = renderedTextColor(0);
        EXPECT_TRUE(near(drawn, QColor(0x33, 0x66, 0xcc), 2)) << describe(drawn);
        EXPECT_TRUE(chooseCellMenu(host, 21, L"プリセット名を解除"));
        EXPECT_EQ(palettes().findPresetColor(L"試験色"), nullptr);
    });
}

// Creating a palette over an existing one asks; No shows the dialog again with the typed texts,
// Yes replaces the other palette with a copy of the shown colours without their names.
TEST(PaletteControl, CreateAsksBeforeOverwritingAndYesReplacesTheOtherPalette) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"元");
        addRedPalette(L"組.先", L"赤の先");
        PaletteHost host(160, 120);
        host.control.setPalette(L"元");
        palettes().setColorName(L"元", 5, std::wstring(L"元の名"));
        const auto choose = [](const wchar_t* caption) {
            return [caption](Platform::MenuHandle menu) { return itemId(menu, caption); };
        };
        // A save that fails after Yes leaves the other palette, its file and its preset colour.
        {
            const std::string before = paletteFile(L"組.先");
            std::vector<std::string> errors;
            auto savedBox = Effect::hostHooks().showErrorA;
            Effect::hostHooks().showErrorA = [&errors](const std::string& text) { errors.push_back(text); };
            {
                ::Test::FailingDisk full(::Test::FailingDisk::Step::Write, ENOSPC, ".palette");
                NameDialogAnswers dialog(NameAnswers{{L"先", L"組"}});
                ConfirmAnswers confirm(std::deque<bool>{true});
                choosePaletteMenu(host, choose(L"新しいパレットを作成"));
                EXPECT_GE(full.failures(), 1);
            }
            Effect::hostHooks().showErrorA = savedBox;
            EXPECT_EQ(errors.size(), 1u);
            EXPECT_EQ(paletteFile(L"組.先"), before);
            EXPECT_NE(palettes().findPresetColor(L"赤の先"), nullptr) << "the other palette stays";
            EXPECT_EQ(host.control.palette()->name, L"元");
        }
        {
            NameDialogAnswers dialog(NameAnswers{{L"先", L"組"}, {L"先", L"組"}});
            ConfirmAnswers confirm(std::deque<bool>{false, true});
            choosePaletteMenu(host, choose(L"新しいパレットを作成"));
            EXPECT_EQ(confirm.texts, (std::vector<std::wstring>{Overwrite, Overwrite}));
            ASSERT_EQ(dialog.opened.size(), 2u) << "No shows the dialog again";
            EXPECT_EQ(dialog.opened[0], (std::pair<std::wstring, std::wstring>{L"", L""}));
            EXPECT_EQ(dialog.opened[1], (std::pair<std::wstring, std::wstring>{L"先", L"組"}));
            EXPECT_EQ(dialog.titles[0], L"パレットを作成 - 色設定");
        }
        EXPECT_EQ(host.selectPalette, L"組.先");
        ASSERT_NE(host.control.palette(), nullptr);
        EXPECT_EQ(host.control.palette()->name, L"組.先");
        EXPECT_EQ(host.control.palette()->entries[5].color, cellColor(5));
        EXPECT_TRUE(host.control.palette()->entries[5].name.empty());
        EXPECT_EQ(palettes().findPresetColor(L"赤の先"), nullptr) << "the other palette is gone";
        EXPECT_NE(palettes().findPresetColor(L"元の名"), nullptr);
        EXPECT_EQ(paletteFile(L"組.先").rfind("0=00ff10\r\n", 0), 0u);

        // A new name asks nothing; Cancel in the dialog changes nothing.
        {
            NameDialogAnswers dialog(NameAnswers{});
            ConfirmAnswers confirm(std::deque<bool>{});
            const size_t count = palettes().paletteCount();
            choosePaletteMenu(host, choose(L"新しいパレットを作成"));
            EXPECT_TRUE(confirm.texts.empty());
            EXPECT_EQ(palettes().paletteCount(), count);
        }
    });
}

// Renaming onto another palette's name asks and Yes replaces it; the same name, also in other
// letter case, asks nothing.
TEST(PaletteControl, RenameAsksBeforeOverwritingAndYesReplacesTheOtherPalette) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"甲");
        addRedPalette(L"Other", L"乙の赤");
        PaletteHost host(160, 120);
        host.control.setPalette(L"甲");
        const auto rename = [](Platform::MenuHandle menu) { return itemId(menu, L"パレット名を変更"); };
        {
            NameDialogAnswers dialog(NameAnswers{{L"Other", L""}, {L"Other", L""}});
            ConfirmAnswers confirm(std::deque<bool>{false, true});
            choosePaletteMenu(host, rename);
            EXPECT_EQ(confirm.texts, (std::vector<std::wstring>{Overwrite, Overwrite}));
            ASSERT_EQ(dialog.opened.size(), 2u);
            EXPECT_EQ(dialog.opened[0], (std::pair<std::wstring, std::wstring>{L"甲", L""}));
            EXPECT_EQ(dialog.opened[1], (std::pair<std::wstring, std::wstring>{L"Other", L""}));
            EXPECT_EQ(dialog.titles[0], L"パレット名を変更");
        }
        EXPECT_EQ(palettes().findPalette(L"甲"), nullptr);
        EXPECT_FALSE(std::filesystem::exists(System::toUtf8(Effect::PaletteManager::getPalettePath(L"甲"))));
        ASSERT_NE(palettes().findPalette(L"Other"), nullptr);
        EXPECT_EQ(palettes().findPalette(L"Other")->entries[0].color, cellColor(0));
        EXPECT_EQ(palettes().findPresetColor(L"乙の赤"), nullptr);
        EXPECT_EQ(host.selectPalette, L"Other");
        EXPECT_EQ(host.control.palette()->name, L"Other");

        // Its own name in other letter case: no question, and the palette takes the new spelling.
        {
            NameDialogAnswers dialog(NameAnswers{{L"OTHER", L""}});
            ConfirmAnswers confirm(std::deque<bool>{});
            choosePaletteMenu(host, rename);
            EXPECT_TRUE(confirm.texts.empty());
        }
        EXPECT_EQ(host.selectPalette, L"OTHER");
        EXPECT_NE(palettes().findPalette(L"OTHER"), nullptr);
        EXPECT_EQ(palettes().findPalette(L"Other"), nullptr);
    });
}

// The palette menu lists a palette "label.name" as its name in the submenu of its label, the
// submenus before the palettes, and checks the shown one (and its submenu's entry).
TEST(PaletteControl, PaletteMenuFoldersAndSwitching) {
    runInProgram([] {
        PaletteFilesKept kept;
        addPalette(L"単独");
        addPalette(L"組.中身");
        PaletteHost host(160, 120);
        host.control.setPalette(L"組.中身");
        EXPECT_EQ(host.control.cellToolTip(0), L"パレット : 中身 (組)\nR : 0\nG : 255\nB : 16");
        bool looked = false;
        choosePaletteMenu(host, [&](Platform::MenuHandle menu) {
            looked = true;
            std::wstring first;
            Platform::menuItemTextByPosition(menu, 0, first);
            EXPECT_EQ(first, L"組");
            EXPECT_TRUE(Platform::isMenuItemCheckedByPosition(menu, 0));
            const Platform::MenuHandle folder = subMenuAt(menu, {L"組"});
            EXPECT_NE(itemId(folder, L"中身"), -1);
            EXPECT_TRUE(Platform::isMenuItemChecked(folder, itemId(folder, L"中身")));
            EXPECT_FALSE(Platform::isMenuItemChecked(menu, itemId(menu, L"単独")));
            return itemId(menu, L"単独");
        });
        EXPECT_TRUE(looked);
        EXPECT_EQ(host.selectPalette, L"単独");
        EXPECT_EQ(host.control.palette()->name, L"単独");
        EXPECT_EQ(host.changes, 1);
        // An unknown name falls back to the first registered palette and stores its name.
        host.control.setPalette(L"");
        ASSERT_NE(host.control.palette(), nullptr);
        EXPECT_EQ(host.control.palette(), palettes().getFirstPalette());
        EXPECT_EQ(host.selectPalette, host.control.palette()->name);
    });
}

} // namespace
