// Files dropped on the timeline's object area become objects, one layer below the other.

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/text.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "platform/window/message_box.h"
#include "plugin/avi_file_reader.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/riff_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "window/window_service.h"

#include <QImage>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace TimelineTest;

TEST(TimelineDrop, ImagesLandOnConsecutiveLayersAndAnUnsupportedFileStopsTheRest) {
    ::Test::TempDir dir("korvel-timeline-drop");
    std::vector<std::string> images;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QImage image(8, 8, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        const std::string path = (dir / name).string();
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        images.push_back(path);
    }
    const std::string unsupported = (dir / "notes.xyz").string();
    ::Test::writeFile(unsupported, "text");
    runInProgram([&] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        dropFiles(images, areaPoint(30, 2, 0));
        for (int layer : {2, 3, 4}) {
            const auto objects = objectsOn(layer);
            ASSERT_EQ(objects.size(), 1u) << layer;
            EXPECT_EQ(objects[0]->start, 30) << layer;
        }
        EXPECT_TRUE(objectsOn(5).empty());
        // The second file is refused: the first stays, the third is not added.
        dropFiles({images[0], unsupported, images[1]}, areaPoint(200, 6, 0));
        EXPECT_EQ(objectsOn(6).size(), 1u);
        EXPECT_TRUE(objectsOn(7).empty());
        EXPECT_TRUE(objectsOn(8).empty());
    });
}

TEST(TimelineDrop, AnAliasFileInCapitalsLoadsAsAnAlias) {
    ::Test::TempDir dir("korvel-timeline-alias");
    const std::string alias = (dir / "shape.OBJECT").string();
    ::Test::writeFile(alias, "[Object]\nframe=0,30\nname=別名\n[Object.0]\neffect.name=図形\n"
                             "[Object.1]\neffect.name=標準描画\n");
    runInProgram([&] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        dropFiles({alias}, areaPoint(50, 3, 0));
        const auto loaded = objectsOn(3);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->start, 50);
        EXPECT_EQ(loaded[0]->end, 80);
        EXPECT_EQ(loaded[0]->name, L"別名");
    });
}

// A 320 x 240 movie with sound, made by the ffmpeg command.
std::string makeMovie(const ::Test::TempDir& dir) {
    const auto path = dir / "clip.avi";
    EXPECT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=blue:s=320x240:r=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                                  "-t 1 -c:v mjpeg -c:a pcm_s16le " + ::Test::quoted(path)));
    return path.string();
}

TEST(TimelineDrop, OneMovieOnAnEmptySceneSetsItsSizeWhenTheSettingIsOn) {
    ::Test::TempDir dir("korvel-timeline-movie");
    const std::string movie = makeMovie(dir);
    runInProgram([&] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        ASSERT_NE(std::make_pair(scene().width, scene().height), std::make_pair(320, 240));
        const auto size = std::make_pair(scene().width, scene().height);
        // Off: the scene keeps its size.
        edit().adjustSceneByDropFile = 0;
        dropFiles({movie}, areaPoint(0, 0, 0));
        EXPECT_EQ(std::make_pair(scene().width, scene().height), size);
        ASSERT_EQ(objectsOn(0).size(), 1u);
        undo().undo();
        ASSERT_TRUE(objectsOn(0).empty());
        // Two files: no adjusting either.
        edit().adjustSceneByDropFile = 1;
        dropFiles({movie, movie}, areaPoint(0, 0, 0));
        EXPECT_EQ(std::make_pair(scene().width, scene().height), size);
        undo().undo();
        undo().undo();
        ASSERT_TRUE(objectsOn(0).empty() && objectsOn(1).empty());
        // One movie on the empty scene: its size and rate.
        dropFiles({movie}, areaPoint(0, 0, 0));
        EXPECT_EQ(std::make_pair(scene().width, scene().height), std::make_pair(320, 240));
        EXPECT_EQ(scene().rate * 1.0 / scene().scale, 25.0);
        EXPECT_EQ(objectsOn(0).size(), 1u);
        // The footer follows the scene's new size and rate.
        const std::wstring& footer = Window::WindowService::current()->footer.leftText;
        EXPECT_NE(footer.find(L"320x240"), std::wstring::npos) << System::toUtf8(footer);
        EXPECT_NE(footer.find(L"25fps"), std::wstring::npos) << System::toUtf8(footer);
        edit().adjustSceneByDropFile = 0;
        // With SeparateVideoAudio the sound of a dropped movie goes to an object of its own below.
        timeline().separateVideoAudio = 1;
        dropFiles({movie}, areaPoint(100, 4, 0));
        timeline().separateVideoAudio = 0;
        ASSERT_EQ(objectsOn(4).size(), 1u);
        ASSERT_EQ(objectsOn(5).size(), 1u);
        ASSERT_EQ(objectsOn(5)[0]->effects.size(), 2u);
        EXPECT_EQ(std::wstring(objectsOn(5)[0]->effects[1]->name), Effect::BuiltinName::AudioOutput);
        EXPECT_EQ(std::wstring(objectsOn(4)[0]->effects[1]->name), Effect::BuiltinName::VideoOutput);

        // A scene made from the movie offers its size, rate and sound rate.
        auto& ask = Edit::editHooks().showSceneValuesDialog;
        const auto saved = ask;
        Edit::SceneValues offered;
        ask = [&](const std::wstring&, Edit::SceneValues& values) {
            offered = values;
            return true;
        };
        EXPECT_TRUE(edit().createSceneFromFile(std::filesystem::path(movie).wstring(), 0));
        ask = saved;
        EXPECT_EQ(std::make_tuple(offered.width, offered.height, offered.rate, offered.scale, offered.audioRate),
                  std::make_tuple(320, 240, 25, 1, 44100));
    });
}

// A movie whose every frame the codec refuses: an H.264 copy from MP4 with its pictures' bytes
// overwritten.
std::string makeUndecodableMovie(const ::Test::TempDir& dir) {
    const auto mp4 = dir / "source.mp4", avi = dir / "broken.avi";
    EXPECT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=blue:s=160x120:r=25 -t 1 -c:v libx264 -pix_fmt yuv420p " +
                                  ::Test::quoted(mp4)));
    EXPECT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(mp4) + " -c:v copy " + ::Test::quoted(avi)));
    std::string bytes = ::Test::readFile(avi);
    const auto tree = ::Test::parseRiff(bytes);
    const ::Test::RiffNode* movi = tree.empty() ? nullptr : tree.front().find("LIST", "movi");
    EXPECT_TRUE(movi);
    int pictures = 0;
    for (const auto& chunk : movi ? movi->children : std::vector<::Test::RiffNode>{})
        if (chunk.id == "00dc" && chunk.size > 0) {
            bytes.replace(chunk.data, chunk.size, std::string(chunk.size, '\xFF'));
            ++pictures;
        }
    EXPECT_EQ(pictures, 25);
    ::Test::writeFile(avi, bytes);
    return avi.string();
}

// Every frame of a movie the codec cannot read fails, in the preview and in the read-ahead alike: the
// user is told once, with the file, and the log has one line of it.
TEST(TimelineDrop, AMovieWhoseFramesCannotBeDecodedIsReportedOnce) {
    ::Test::TempDir dir("korvel-timeline-undecodable");
    const std::string movie = makeUndecodableMovie(dir);
    runInProgram([&] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        std::vector<std::wstring> boxes;
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return Platform::IDOK;
        });
        ::Test::LogCapture log;
        dropFiles({movie}, areaPoint(0, 0, 0));
        ASSERT_EQ(objectsOn(0).size(), 1u) << "the movie opens: only its frames fail";
        for (int frame = 0; frame < 8; ++frame) {
            edit().setCurrentFrame(frame);
            renderCentre(frame);
        }
        ::Test::pumpUntil([&] { return !boxes.empty(); }, 5000);
        pump();
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::wstring(Plugin::AviFileInput::DecodeFailedText) + L"\n" +
                                std::filesystem::path(movie).wstring());
        EXPECT_EQ(log.count("ERROR", "Exception", "ICDecompress failed."), 1);
    });
}

} // namespace
