// Files dropped on the timeline's object area become objects, one layer below the other.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/object.h"
#include "tests/support/temp_dir.h"

#include <QImage>

#include <string>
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

} // namespace
