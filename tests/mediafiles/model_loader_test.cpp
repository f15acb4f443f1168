/*
 * Checks the OBJ loader end to end. Files written to a temporary directory go through
 * ModelBuffer::loadFromFile, which returns an empty pointer on any failure, or through
 * ModelLoaderObj directly when the thrown error text matters. Cases cover parts split by groups
 * and materials, MTL colours, alpha and texture paths, y mirroring and flipping, negative indices,
 * map options, number parsing under a comma locale, texture extension filtering and file-name
 * encodings. LogCapture records the loader's warnings so missing textures can be counted, and the
 * plain test turns parts into vertex lists directly.
 */
#include "media/model_buffer.h"
#include "media/vertex_list.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

class ModelLoaderTest : public testing::Test {
protected:
    // Writes the text under the temporary directory and returns the wide path the loader takes.
    std::wstring write(const std::string& name, const std::string& text) {
        ::Test::writeFile(dir / name, text);
        return (dir / name).wstring();
    }
    // Loads through the loader itself, so the error text can be checked.
    std::string loadError(const std::string& obj) {
        // Returns what() of the exception thrown, or an empty string when loading succeeds, so a
        // case that throws nothing fails its find.
        std::wstring path = write("model.obj", obj);
        try {
            Media::ModelLoaderObj loader;
            loader.loadFromFile(path.c_str(), false);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    ::Test::TempDir dir;
};

// Four corners, three texture coordinates and one normal: valid indices are 1..4 or -1..-4 for
// vertices, 1..3 or -1..-3 for texture coordinates, and 1 or -1 for the normal.
const char* const Square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n";

} // namespace

TEST_F(ModelLoaderTest, LoadsPartsWithMaterialsAndTextures) {
    // The contents do not matter; map_Kd only needs the file to exist.
    write("skin.png", "not read here");
    // The second material uses CRLF line ends, Tr for transparency and a texture name that does
    // not exist.
    write("materials.mtl",
          "# two materials\n"
          "newmtl red\nKd 1 0 0\nd 0.5\nmap_Kd -s 1 1 1 skin.png\n"
          "newmtl blue\r\nKd 0 0 1\r\nTr 0.25\r\nKs 1 1 1\r\nmap_Kd missing.png\r\n");
    std::wstring path = write("model.obj", std::string("mtllib materials.mtl\n") + Square +
                                               "usemtl red\nf 1/1/1 2/2/1 3/3/1\n"
                                               "g second\nusemtl blue\nf 1//1 3//1 4//1\n");
    ::Test::LogCapture log;
    // The capture is live during loading, so the missing-texture warning lands in it.
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->parts.size(), 2u);
    const Media::ModelPart& red = model->parts[0];
    EXPECT_EQ(red.color[0], 1.0f);
    EXPECT_EQ(red.color[2], 0.0f);
    EXPECT_EQ(red.color[3], 0.5f);
    // The -s option and its three numbers are skipped, and the name becomes a full path in the
    // test directory.
    EXPECT_EQ(red.texturePath, (dir / "skin.png").wstring());
    // Parts are read with a scale of 100.
    EXPECT_EQ(red.scale[1], 100.0f);
    ASSERT_EQ(red.vertices.size(), 3u);
    EXPECT_EQ(red.vertices[1].x, 1.0f);
    EXPECT_EQ(red.vertices[2].y, -1.0f); // y is mirrored on reading
    // The third corner uses vt 3, which is (1, 1).
    EXPECT_EQ(red.vertices[2].u, 1.0f);
    EXPECT_EQ(red.vertices[2].nz, 1.0f);

    const Media::ModelPart& blue = model->parts[1];
    EXPECT_EQ(blue.color[2], 1.0f);
    // Tr 0.25 gives alpha 1 - 0.25 = 0.75, while d in the first material was taken as alpha
    // directly.
    EXPECT_EQ(blue.color[3], 0.75f);
    // The missing texture leaves the path empty and logs one warning, counted below.
    EXPECT_TRUE(blue.texturePath.empty());
    EXPECT_EQ(blue.vertices[1].u, 0.0f); // no texture coordinate
    EXPECT_EQ(log.count("WARN", "Media::ModelLoaderObj::loadFromFile",
                        "map file not available : " + (dir / "missing.png").string()),
              1);
}

// A four-corner face fans from its first corner into two triangles, while a two-corner face makes
// none.
TEST_F(ModelLoaderTest, FacesFanOutAndFlipMirrors) {
    std::wstring path = write("model.obj", "v 1 2 3\nv 4 5 6\nv 7 8 9\nv 1 1 1\nvt 0.25 0.5\nvn 0 0 1\n"
                                           "f 1/1/1 2/1/1 3/1/1 4/1/1\nf 1/1/1 2/1/1\n");
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->parts.size(), 1u);
    const auto& v = model->parts[0].vertices;
    ASSERT_EQ(v.size(), 6u); // (1, 2, 3) and (1, 3, 4); the two-argument face adds nothing
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[1].x, 4.0f);
    EXPECT_EQ(v[3].x, 1.0f);
    EXPECT_EQ(v[4].x, 7.0f);
    EXPECT_EQ(v[5].x, 1.0f);
    // Vertex 1 has y 2, read back mirrored.
    EXPECT_EQ(v[0].y, -2.0f);
    EXPECT_EQ(model->parts[0].color[0], 0.5f); // no material

    // With flip on, f[5] is vertex 1, known by its y of -2 and z of -3: z and the normal's z
    // change sign while y keeps the reading mirror.
    auto flipped = Media::ModelBuffer::loadFromFile(path.c_str(), true);
    ASSERT_TRUE(flipped);
    const auto& f = flipped->parts[0].vertices;
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0].x, 1.0f); // last corner first
    EXPECT_EQ(f[5].x, 1.0f);
    EXPECT_EQ(f[5].y, -2.0f);
    EXPECT_EQ(f[5].z, -3.0f);
    EXPECT_EQ(f[5].v, 0.5f);
    EXPECT_EQ(f[5].nz, -1.0f);
}

// A negative index counts back from the newest element when the face is read. After three v lines,
// -3 is v 1; after the fourth, -1 is (9, 0, 0) and -3 is v 2.
TEST_F(ModelLoaderTest, RelativeIndicesCountBackFromTheLastElement) {
    std::wstring path = write("model.obj", "v 1 0 0\nv 2 0 0\nv 3 0 0\nvt 0.5 0.5\nvn 0 1 0\n"
                                           "f -3/-1/-1 -2/-1/-1 -1/-1/-1\nv 9 0 0\nf -1//1 -2//1 -3//1\n");
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    ASSERT_TRUE(model);
    const auto& v = model->parts[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[2].x, 3.0f);
    EXPECT_EQ(v[0].u, 0.5f);
    // vn 0 1 0 is read with y mirrored, giving -1.
    EXPECT_EQ(v[0].ny, -1.0f);
    EXPECT_EQ(v[3].x, 9.0f); // relative to the elements defined before that face
    EXPECT_EQ(v[5].x, 2.0f);
}

TEST_F(ModelLoaderTest, MalformedFilesFailWithTheirError) {
    // The note is the zero-based index the face resolved to: 5 gives 4, 9 of three texture
    // coordinates gives 8, -5 of four vertices gives 4 - 5 = -1, and 0 gives -1. Other failures
    // carry the standard library's own text, stoi's for a missing or out-of-range index and
    // unordered_map::at's for an undefined material.
    const struct {
        std::string obj;
        std::string error;
    } cases[] = {
        {std::string(Square) + "f 0/1/1 2/1/1 3/1/1\n", "invalid vertex index\n\n[Note]\n-1\n"},
        {std::string(Square) + "f 1/0/1 2/1/1 3/1/1\n", "invalid texture index\n\n[Note]\n-1\n"},
        {std::string(Square) + "f 1/1/0 2/1/1 3/1/1\n", "invalid normal index\n\n[Note]\n-1\n"},
        {std::string(Square) + "f -5/1/1 2/1/1 3/1/1\n", "invalid vertex index\n\n[Note]\n-1\n"},
        {std::string(Square) + "f 1/-4/1 2/1/1 3/1/1\n", "invalid texture index\n\n[Note]\n-1\n"},
        {std::string(Square) + "f 5/1/1 2/1/1 3/1/1\n", "invalid vertex index\n\n[Note]\n4\n"},
        {std::string(Square) + "f 1/9/1 2/1/1 3/1/1\n", "invalid texture index\n\n[Note]\n8\n"},
        {std::string(Square) + "f 1/1/2 2/1/1 3/1/1\n", "invalid normal index\n\n[Note]\n1\n"},
        {"v 1 2 3\n", "no model object\n"},
        {"mtllib nowhere.mtl\n", "mtllib file read failed\n"},
        {std::string(Square) + "f 1/1 2/2 3/3\n", "stoi"},
        {"v 1 x 3\n", "stof"},
        {std::string(Square) + "f 1/1/1 2/1/1 99999999999/1/1\n", "stoi"},
        {std::string(Square) + "usemtl none\nf 1/1/1 2/1/1 3/1/1\n", "unordered_map::at"},
    };
    for (const auto& c : cases) {
        std::string error = loadError(c.obj);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.obj << " gave: " << error;
        // The public entry turns every failure into an empty model.
        std::wstring path = (dir / "model.obj").wstring();
        EXPECT_FALSE(Media::ModelBuffer::loadFromFile(path.c_str(), false));
    }
}

// Each library sits under a model that is valid on its own, so the error comes from the .mtl. Kd
// or d before any newmtl has no current material to change.
TEST_F(ModelLoaderTest, MaterialLibraryErrors) {
    const struct {
        std::string mtl;
        std::string error;
    } cases[] = {
        {"newmtl\n", "invalid newmtl params\n\n[Place]\nMedia::ModelLoaderObj::parseMaterialNew()"},
        {"newmtl a\nKd 1 1\n", "invalid Kd params\n\n[Place]\nMedia::ModelLoaderObj::parseMaterialK()"},
        {"Kd 1 1 1\n", "invalid material\n\n[Place]\nMedia::ModelLoaderObj::getCurrentMaterial()"},
        {"d 0.5\n", "invalid material"},
        {"newmtl a\nmap_Kd -bm 1 file.png\n",
         "invalid map option\n\n[Place]\nMedia::ModelLoaderObj::parseMaterialMapOption()"},
        {"newmtl a\ndisp file.png\n", "stof"},
        {"newmtl a\nTr x\n", "stof"},
    };
    for (const auto& c : cases) {
        write("lib.mtl", c.mtl);
        std::string error = loadError(std::string("mtllib lib.mtl\n") + Square + "f 1/1/1 2/1/1 3/1/1\n");
        EXPECT_NE(error.find(c.error), std::string::npos) << c.mtl << " gave: " << error;
    }
}

TEST_F(ModelLoaderTest, MapOptionsAreSkipped) {
    // The result is the offset just past the last argument taken: "-s 1 2 3" ends at 8, and "-o
    // 0.5" at 6 because b.png is no number. "-t" stops after three numbers, leaving "4" at 8.
    // "-clamp" is not among the accepted options.
    EXPECT_EQ(Media::ModelLoaderObj::parseMaterialMapOption("-s 1 2 3 a.png", 0), 8u);
    EXPECT_EQ(Media::ModelLoaderObj::parseMaterialMapOption("-o 0.5 b.png", 0), 6u);
    EXPECT_EQ(Media::ModelLoaderObj::parseMaterialMapOption("-t 1 2 3 4 c.png", 0), 8u);
    EXPECT_THROW(Media::ModelLoaderObj::parseMaterialMapOption("-clamp on d.png", 0), std::exception);
}

TEST_F(ModelLoaderTest, GroupsAndMaterialsMakeParts) {
    write("lib.mtl", "newmtl m\nKd 0.1 0.2 0.3\n");
    // Two usemtl lines without faces between them make one part; a g line without faces one empty part.
    std::wstring path = write("model.obj", std::string("mtllib lib.mtl\n") + Square +
                                               "usemtl m\nusemtl m\nf 1/1/1 2/1/1 3/1/1\ng tail\n");
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->parts.size(), 2u);
    EXPECT_FLOAT_EQ(model->parts[0].color[1], 0.2f);
    EXPECT_TRUE(model->parts[1].vertices.empty());

    std::wstring onlyGroup = write("group.obj", "g alone\n");
    auto empty = Media::ModelBuffer::loadFromFile(onlyGroup.c_str(), false);
    ASSERT_TRUE(empty);
    // A file with only a g line loads as one empty part, unlike a file with vertices and no faces,
    // which fails with "no model object".
    EXPECT_EQ(empty->parts.size(), 1u);
}

TEST_F(ModelLoaderTest, TextureNeedsAReadableExtension) {
    write("skin.xyz", "x");
    write("lib.mtl", "newmtl m\nmap_Kd skin.xyz\n");
    std::wstring path = write("model.obj", std::string("mtllib lib.mtl\n") + Square + "usemtl m\nf 1/1/1 2/1/1 3/1/1\n");
    ::Test::LogCapture log;
    // By default xyz fails the loader's extension check, so the path stays empty and one warning
    // is logged.
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->parts[0].texturePath.empty());
    EXPECT_EQ(log.count("WARN", "Media::ModelLoaderObj::loadFromFile", "map file not available"), 1);

    Media::ModelLoaderObj::setTextureFilter([](const std::wstring& extension) { return extension == L"xyz"; });
    auto accepted = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    // The filter is program-wide, so it is cleared straight after use to leave other tests
    // unaffected.
    Media::ModelLoaderObj::setTextureFilter(nullptr);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->parts[0].texturePath, (dir / "skin.xyz").wstring());
}

TEST_F(ModelLoaderTest, NumbersIgnoreTheLocale) {
    // A decimal-comma locale, compiled for this test when the machine has none installed. The
    // environment and the locale are restored when the test ends.
    struct RestoreLocale {
        // Passing null only queries; the result is copied because a later setlocale call may
        // overwrite the returned buffer.
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore;
    std::optional<::Test::ScopedEnv> localePath;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // localedef compiles the locale into the temporary directory, and LOCPATH makes the C
        // library look there.
        std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "locales" / "de_DE.UTF-8").string() +
                              " >/dev/null 2>&1";
        std::filesystem::create_directories(dir / "locales");
        if (std::system(command.c_str()) == 0) {
            localePath.emplace("LOCPATH", (dir / "locales").c_str());
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    // Skips rather than passes when neither route gave a comma decimal point.
    if (*std::localeconv()->decimal_point != ',')
        GTEST_SKIP() << "no decimal-comma locale available";
    // Under a comma locale, a locale-aware parse would stop at the point in 0.5, so exact values
    // show the loader parses independently of the locale.
    std::wstring path = write("model.obj", "v 0.5 1.25 -2.5\nvn 0 0 1\nf 1//1 1//1 1//1\n");
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->parts[0].vertices[0].x, 0.5f);
    EXPECT_EQ(model->parts[0].vertices[0].y, -1.25f);
    EXPECT_EQ(model->parts[0].vertices[0].z, -2.5f);
}

TEST_F(ModelLoaderTest, OnlyObjFilesAreModels) {
    // The check ignores case and looks only at the file's own extension, not at directory names.
    EXPECT_TRUE(Media::ModelBuffer::canLoadFile(L"/a/b/Model.OBJ"));
    EXPECT_FALSE(Media::ModelBuffer::canLoadFile(L"/a/b.obj/model.fbx"));
    EXPECT_FALSE(Media::ModelBuffer::loadFromFile((dir / "x.fbx").wstring().c_str(), false));
    // A missing .obj gives an empty result, like a wrong extension.
    EXPECT_FALSE(Media::ModelBuffer::loadFromFile((dir / "missing.obj").wstring().c_str(), false));
}

TEST(ModelBuffer, PartsBecomeTriangleListsForDrawing) {
    Media::ModelPart part;
    part.color[0] = 0.25f;
    part.color[3] = 0.5f;
    // Fields in the order x, y, z, u, v, nx, ny, nz, going by the checks below.
    part.vertices.push_back({1, 2, 3, 0.25f, 0.75f, 0, 0, -1});
    part.vertices.push_back({4, 5, 6, 1, 0, 0, 1, 0});
    part.vertices.push_back({7, 8, 9, 0, 1, 1, 0, 0});

    auto textured = std::dynamic_pointer_cast<Media::VertexListTrianglePosUvNorm>(
        Media::ModelBuffer::makeVertexList(part, true));
    ASSERT_TRUE(textured);
    ASSERT_EQ(textured->vertices.size(), 3u);
    const Media::XYZ_UV_NORM& t = textured->vertices[0];
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.z, 3.0f);
    EXPECT_EQ(t.nz, -1.0f);
    EXPECT_EQ(t.u, 0.25f);
    EXPECT_EQ(t.v, 0.75f);
    // Textured vertices carry alpha 1, whatever the part's colour alpha.
    EXPECT_EQ(t.alpha, 1.0f);
    EXPECT_EQ(t.reserved, 0.0f);

    auto coloured = std::dynamic_pointer_cast<Media::VertexListTrianglePosColorNorm>(
        Media::ModelBuffer::makeVertexList(part, false));
    ASSERT_TRUE(coloured);
    ASSERT_EQ(coloured->vertices.size(), 3u);
    const Media::XYZ_COL_NORM& c = coloured->vertices[2];
    EXPECT_EQ(c.y, 8.0f);
    EXPECT_EQ(c.nx, 1.0f);
    // Coloured vertices take the part's colour: r is the 0.25 set above, while g is the default
    // 0.5, since color[1] is never set.
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.a, 0.5f);
    // An empty part still yields a list, which reports itself empty.
    EXPECT_TRUE(Media::ModelBuffer::makeVertexList(Media::ModelPart{}, false)->isEmpty());
}

TEST_F(ModelLoaderTest, MapFileNamesAreUtf8OrTheAnsiCodePage) {
    // "テクスチャ" written in UTF-8 and in CP932; both name the same file on disk.
    const std::string utf8 = "\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.png";
    const std::string cp932 = "\x83\x65\x83\x4E\x83\x58\x83\x60\x83\x83.png";
    ::Test::writeFile(dir / utf8, "x"); // a narrow path: no conversion through the C locale
    const std::wstring expected = dir.path().wstring() + L"/\u30C6\u30AF\u30B9\u30C1\u30E3.png";
    // Both spellings must end as the same wide path in the test directory.
    for (const std::string& name : {utf8, cp932}) {
        write("lib.mtl", "newmtl m\nmap_Kd " + name + "\n");
        std::wstring path =
            write("model.obj", std::string("mtllib lib.mtl\n") + Square + "usemtl m\nf 1/1/1 2/1/1 3/1/1\n");
        auto model = Media::ModelBuffer::loadFromFile(path.c_str(), false);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->parts[0].texturePath, expected);
    }
}
