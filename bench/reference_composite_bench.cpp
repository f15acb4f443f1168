// A reference composite of 300 frames at 1920 x 1080 and 30 fps, rendered by the render engine and
// by the ffmpeg command in the same run: a background colour, two generated PNG layers with alpha
// moved, scaled and rotated by linear movements ("ぼかし" on the second), and one line of text.
// The engine's frames are read back to RGBA8 in memory after a warm-up frame; the command writes
// rawvideo RGBA into a pipe read into memory, and once more to -f null (its -benchmark loop time).
// Each read-back frame is checked for the layers at their places, so a broken render cannot look
// fast. Prints the command, the frame rates and their ratio (engine / command).
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless QT_QPA_PLATFORM=offscreen.

#include "bench/ffmpeg_timing.h"
#include "bench/render_engine.h"
#include "bench/temp_folder.h"
#include "core/performance_counter.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/object/basic_output.h"
#include "effects/object/image_load.h"
#include "effects/object/text_input.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "platform/window/message_loop.h"
#include "render/render_video_worker.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920, Height = 1080, Frames = 300, Rate = 30;
constexpr int Side = 256;        // both PNG layers are Side x Side
constexpr int BlurRange = 10;    // "ぼかし" 範囲: two box passes of radius 5 per axis
constexpr int TextSize = 60;
constexpr int TextY = 470;       // below the middle
const wchar_t* const FontName = L"Noto Sans CJK JP";
const char* const Text = "Korvel Zandri2 1920x1080";
constexpr uint8_t Background[3] = {26, 51, 89};

// Linear movements of the two layers over frames 0 .. Frames - 1, in pixels from the frame's middle
// (y down), percent and degrees.
struct Path {
    double x0, x1, y0, y1, zoom0, zoom1, turn0, turn1;
    double at(double a, double b, int frame) const { return a + (b - a) * frame / (Frames - 1); }
};
constexpr Path First{-600, 600, -250, -150, 50, 120, 0, 360};
constexpr Path Second{600, -600, 150, 250, 100, 60, 0, -180};

// A red disc with a soft edge, and a green square at alpha 0.8.
void writeLayers(const std::filesystem::path& folder) {
    QImage disc(Side, Side, QImage::Format_RGBA8888);
    disc.fill(Qt::transparent);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 40, 40, 255));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(8, 8, Side - 16, Side - 16);
        painter.setBrush(QColor(255, 230, 40, 255)); // a mark that shows the turn
        painter.drawRect(Side / 2 - 10, 16, 20, 60);
    }
    disc.save(QString::fromStdString((folder / "first.png").string()));
    QImage square(Side, Side, QImage::Format_RGBA8888);
    square.fill(QColor(40, 220, 60, 204));
    square.save(QString::fromStdString((folder / "second.png").string()));
}

void setLinear(Effect::EffectItemNumber& item, double from, double to) {
    item.setMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name));
    item.resizeValues(2);
    item.setValue(from, 0);
    item.setValue(to, 1);
}

std::shared_ptr<Effect::VideoOutput> moving(const Path& p) {
    auto output = std::make_shared<Effect::VideoOutput>();
    setLinear(output->x, p.x0, p.x1);
    setLinear(output->y, p.y0, p.y1);
    setLinear(output->zoomItem, p.zoom0, p.zoom1);
    setLinear(output->rotationZ, p.turn0, p.turn1);
    return output;
}

// The pixel at (x, y) of an RGBA8 frame.
const uint8_t* pixel(const uint8_t* frame, int pitch, int x, int y) { return frame + size_t(y) * pitch + x * 4; }

// What every frame must show: the disc's red at its centre, the square's green at its centre and a
// row of light text pixels; otherwise a message.
std::string checkFrame(const uint8_t* frame, int pitch, int n) {
    const int ax = int(std::lround(Width / 2 + First.at(First.x0, First.x1, n)));
    const int ay = int(std::lround(Height / 2 + First.at(First.y0, First.y1, n)));
    const int bx = int(std::lround(Width / 2 + Second.at(Second.x0, Second.x1, n)));
    const int by = int(std::lround(Height / 2 + Second.at(Second.y0, Second.y1, n)));
    const uint8_t* a = pixel(frame, pitch, ax, ay);
    const uint8_t* b = pixel(frame, pitch, bx, by);
    const uint8_t* corner = pixel(frame, pitch, 4, 4);
    char message[200];
    if (std::abs(corner[0] - Background[0]) > 2 || std::abs(corner[1] - Background[1]) > 2 ||
        std::abs(corner[2] - Background[2]) > 2) {
        std::snprintf(message, sizeof message, "frame %d: background %d %d %d", n, corner[0], corner[1], corner[2]);
        return message;
    }
    if (a[0] < 200 || a[1] > 100) {
        std::snprintf(message, sizeof message, "frame %d: first layer at (%d, %d) is %d %d %d", n, ax, ay, a[0], a[1],
                      a[2]);
        return message;
    }
    if (b[1] < 150 || b[0] > 100) {
        std::snprintf(message, sizeof message, "frame %d: second layer at (%d, %d) is %d %d %d", n, bx, by, b[0],
                      b[1], b[2]);
        return message;
    }
    int light = 0;
    for (int y = Height / 2 + TextY - TextSize / 2; y < Height / 2 + TextY + TextSize / 2; ++y)
        for (int x = Width / 2 - 300; x < Width / 2 + 300; ++x) {
            const uint8_t* p = pixel(frame, pitch, x, y);
            light += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    if (light < 500) {
        std::snprintf(message, sizeof message, "frame %d: %d light text pixels", n, light);
        return message;
    }
    return {};
}

struct Engine : Bench::RenderEngine {
    std::shared_ptr<Media::ImageBuffer> image;

    explicit Engine(const std::filesystem::path& folder) {
        Edit::Scene& scene = edit->get().currentScene();
        scene.width = Width;
        scene.height = Height;
        scene.rate = Rate;
        scene.scale = 1;
        scene.background = {Background[0] / 255.0f, Background[1] / 255.0f, Background[2] / 255.0f, 1};
        auto place = [&](int layer, std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
            auto object = std::make_shared<Edit::Object>(nullptr, layer, 0, Frames - 1);
            object->effects = std::move(effects);
            scene.insertObject(object, layer);
        };
        auto first = std::make_shared<Effect::ImageLoad>();
        first->file.path = (folder / "first.png").wstring();
        place(0, {first, moving(First)});
        auto second = std::make_shared<Effect::ImageLoad>();
        second->file.path = (folder / "second.png").wstring();
        auto blur = std::make_shared<Effect::BokashiFilter>();
        blur->range.setValue(BlurRange, 0);
        place(1, {second, moving(Second), blur}); // the output is always the second effect
        auto text = std::make_shared<Effect::TextInput>();
        int32_t key = 0;
        if (!text->font.list->find(FontName, key))
            std::fprintf(stderr, "font %ls not found\n", FontName);
        text->font.selected = key;
        text->size.setValue(TextSize, 0);
        text->alignment.selected = 4; // "中央揃え[中]": centred on its point, as the command places it
        text->text.text = std::wstring(Text, Text + std::strlen(Text));
        auto textOutput = std::make_shared<Effect::VideoOutput>();
        textOutput->y.setValue(TextY, 0);
        place(2, {text, textOutput});
        scene.updateLayers();
    }

    // Frame n rendered and read back into `image` as straight RGBA8.
    void frame(int n) {
        video->requestRenderingFrame(Render::RenderTaskType::FileOutput, n,
                                     [this](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                         buffer.convertToImageBuffer(image, 28, true);
                                     });
        video->requestWorker().waitTask();
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    Platform::attachUiThread();
    const Bench::TempFolder temp("korvel_reference_composite");
    const std::filesystem::path& folder = temp.path();
    writeLayers(folder);
    const std::string font = Bench::commandOutput("fc-match -f '%{file}' 'Noto Sans CJK JP'");

    // The engine: a warm-up frame, then every frame timed up to its read-back, checked untimed.
    double engineSeconds = 0;
    int failures = 0;
    {
        Engine engine(folder);
        engine.frame(0);
        for (int n = 0; n < Frames; ++n) {
            System::PerformanceCounter counter;
            counter.start();
            engine.frame(n);
            counter.stop();
            engineSeconds += counter.getElapsedMilliseconds() / 1000.0;
            const std::string problem =
                engine.image ? checkFrame(engine.image->data.data(), engine.image->pitch, n) : "no read-back";
            if (!problem.empty() && failures++ < 5)
                std::fprintf(stderr, "%s\n", problem.c_str());
            if (n == Frames / 2 && engine.image && std::getenv("KORVEL_BENCH_FRAME")) {
                QImage shot(engine.image->data.data(), Width, Height, engine.image->pitch, QImage::Format_RGBA8888);
                shot.save(std::getenv("KORVEL_BENCH_FRAME"));
            }
        }
    }

    // The command: the same layers, the same movements as per-frame expressions, a Gaussian blur with
    // the box blur's variance (two boxes of radius 5: sigma^2 = 2 * 5 * 6 / 3), the canvas grown by the
    // blur's reach first as the filter does.
    const double sigma = std::sqrt(2.0 * (BlurRange / 2) * (BlurRange / 2 + 1) / 3.0);
    auto lerp = [](double a, double b) {
        char text[96];
        std::snprintf(text, sizeof text, "(%g+(%g)*n/%d)", a, b - a, Frames - 1);
        return std::string(text);
    };
    auto layer = [&](const Path& p, int input, const std::string& extra, const char* name) {
        // Turned before scaling: the turn's output size is fixed when the graph is set up.
        return "[" + std::to_string(input) + ":v]format=rgba" + extra + ",rotate=a='" + lerp(p.turn0, p.turn1) +
               "*PI/180':c=none:ow='hypot(iw,ih)':oh='hypot(iw,ih)',scale=w='trunc(iw*" + lerp(p.zoom0, p.zoom1) +
               "/100)':h='trunc(ih*" + lerp(p.zoom0, p.zoom1) + "/100)':eval=frame[" + name + "];";
    };
    auto place = [&](const Path& p) {
        return "x='" + std::to_string(Width / 2) + "+" + lerp(p.x0, p.x1) + "-w/2':y='" + std::to_string(Height / 2) +
               "+" + lerp(p.y0, p.y1) + "-h/2':eval=frame";
    };
    char pad[96];
    std::snprintf(pad, sizeof pad, ",pad=iw+%d:ih+%d:%d:%d:color=0x00000000,gblur=sigma=%.4f", 2 * BlurRange,
                  2 * BlurRange, BlurRange, BlurRange, sigma);
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", Background[0], Background[1], Background[2]);
    const std::string graph =
        layer(First, 1, "", "a") + layer(Second, 2, pad, "b") + "[0:v][a]overlay=" + place(First) + "[ab];[ab][b]overlay=" +
        place(Second) + ",drawtext=fontfile='" + font + "':text='" + Text + "':fontsize=" + std::to_string(TextSize) +
        ":fontcolor=white:x=(w-tw)/2:y=" + std::to_string(Height / 2 + TextY) + "-th/2,format=rgba";
    const std::string inputs = "ffmpeg -hide_banner -nostdin -benchmark -f lavfi -i color=c=" +
                               std::string(colour) + ":s=" + std::to_string(Width) + "x" + std::to_string(Height) +
                               ":r=" + std::to_string(Rate) + " -loop 1 -framerate " + std::to_string(Rate) + " -i " +
                               (folder / "first.png").string() + " -loop 1 -framerate " + std::to_string(Rate) +
                               " -i " + (folder / "second.png").string() + " -filter_complex \"" + graph +
                               "\" -frames:v " + std::to_string(Frames);
    const std::string toMemory = inputs + " -f rawvideo -pix_fmt rgba pipe:1";
    const std::string toNull = inputs + " -f null -";
    std::printf("command: %s\n", toMemory.c_str());

    double commandSeconds = -1;
    size_t commandFrames = 0;
    {
        std::vector<uint8_t> buffer(size_t(Width) * Height * 4);
        System::PerformanceCounter counter;
        counter.start();
        if (FILE* pipe = popen((toMemory + " 2>/dev/null").c_str(), "r")) {
            while (std::fread(buffer.data(), 1, buffer.size(), pipe) == buffer.size())
                ++commandFrames;
            if (pclose(pipe) == 0 && commandFrames == size_t(Frames)) {
                counter.stop();
                commandSeconds = counter.getElapsedMilliseconds() / 1000.0;
            }
        }
    }
    const double nullSeconds = Bench::ffmpegLoopSeconds(toNull);

    const double engineRate = Frames / engineSeconds;
    std::printf("engine: %d frames in %.3f s = %.2f fps (read back to RGBA8), %d frames failed the check\n", Frames,
                engineSeconds, engineRate, failures);
    if (commandSeconds > 0)
        std::printf("ffmpeg rawvideo to memory: %.3f s = %.2f fps\n", commandSeconds, Frames / commandSeconds);
    else
        std::printf("ffmpeg rawvideo to memory: failed (%zu frames)\n", commandFrames);
    if (nullSeconds > 0)
        std::printf("ffmpeg -f null (loop time): %.3f s = %.2f fps\n", nullSeconds, Frames / nullSeconds);
    else
        std::printf("ffmpeg -f null: failed\n");
    if (commandSeconds > 0)
        std::printf("ratio engine / ffmpeg (memory): %.2f (goal: at least 2)\n", engineRate * commandSeconds / Frames);
    if (nullSeconds > 0)
        std::printf("ratio engine / ffmpeg (null): %.2f\n", engineRate * nullSeconds / Frames);
    return failures == 0 && commandSeconds > 0 ? 0 : 1;
}
