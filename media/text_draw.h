#pragma once
// Text of text objects drawn glyph by glyph into a picture: measured in a first pass, drawn in a
// second, horizontally or in vertical columns (right to left), with edge, shadow and strikethrough,
// inline tags that change colour, font, size, style and pen position, and a typewriter reveal with
// waits and page clears. In split mode every glyph gets its own cell, so each character can become an
// object of its own.
//
// Order of use: construct; layout(nullptr); make a transparent picture of imageWidth() ×
// imageHeight(); optionally setSplitMode(true); draw (the picture); in split mode splitGlyphImages.
// A TextDraw belongs to one thread; the text is not copied and must outlive it. Drawing holds the
// 2-D service's lock.

#include "media/font_face.h"
#include "media/render_target_direct3d.h"
#include "platform/draw/brush.h"
#include "platform/draw/stroke_style.h"
#include "platform/picture_limits.h"

#include <QImage>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media {

class ResourceBuffer;

class TextDraw {
public:
    using Color = Platform::ColorF;

    // Bounds of one text, so no text can make a frame take minutes or gigabytes; what lies beyond
    // them is left out, with a WARN line. Only the text's first MaxTextLength UTF-16 units are read
    // (tags included). The picture keeps to the program's largest picture (platform/picture_limits.h),
    // by leaving out rows at the bottom.
    static constexpr size_t MaxTextLength = size_t(1) << 16;
    static constexpr int64_t MaxPicturePixels = int64_t(Platform::MaxPicturePixels);

    // An empty family means the style's default family.
    TextDraw(const wchar_t* text, const wchar_t* font, float size, float edgeRatio, float shadowStrength,
             bool roundJoin, bool bold, bool italic, bool vertical, float lineAlignment, float letterSpacing,
             float lineSpacing, double elapsedTime, double displaySpeed, const Color& color1,
             const Color& color2);
    ~TextDraw();
    TextDraw(const TextDraw&) = delete;
    TextDraw& operator=(const TextDraw&) = delete;

    // One pass over the whole text: measures with null, draws with a target.
    void layout(RenderTargetDirect3D* target);
    // Draws the measured text into a GPU picture of the measured size, cleared to transparent.
    void draw(ResourceBuffer& image);
    // The same into a premultiplied image in processor memory.
    void drawImage(QImage& image);

    void setSplitMode(bool on) { splitMode_ = on; }
    bool splitMode() const { return splitMode_; }

    struct GlyphRecord {
        int32_t glyphIndex;
        float revealTime;
        int32_t cellX, cellY, cellWidth, cellHeight;
        float x, y, z; // centre of the glyph's cell in layout coordinates
    };
    // Split mode: hands every drawn glyph's cell of the image to the callback (image, glyph index,
    // reveal time, x + margin left, y + margin top, z). Cells outside the image are skipped.
    void splitGlyphImages(const QImage& image,
                          const std::function<void(QImage, int, float, float, float, float)>& callback);
    // The same from a GPU picture: each cell becomes a picture of its own, owned by the callback. The
    // callback is cleared afterwards.
    using GlyphCallback =
        std::function<void(std::unique_ptr<ResourceBuffer>, int, float, float, float, float)>;
    void splitGlyphImages(ResourceBuffer& image, GlyphCallback callback);
    const std::vector<GlyphRecord>& glyphRecords() const { return glyphRecords_; }

    // Results of the measuring pass.
    bool measured() const { return measured_; }
    int imageWidth() const;
    int imageHeight() const;
    int glyphCount() const { return glyphIndex_; }
    float textWidth() const { return maxWidth_; }
    float textHeight() const { return maxHeight_; }
    float marginLeft() const { return marginLeft_; }
    float marginRight() const { return marginRight_; }
    float marginTop() const { return marginTop_; }
    float marginBottom() const { return marginBottom_; }
    // The reveal time reached at the end of the pass: when a glyph after the last would appear
    // (waits included); the last glyph itself appears one character time earlier.
    double totalRevealTime() const { return revealTime_; }
    // Size of the split-mode cell grid (the atlas), whatever the mode.
    int atlasWidth() const { return static_cast<int>(std::ceil(maxCellWidth_)); }
    int atlasHeight() const { return static_cast<int>(std::ceil(maxCellHeight_)); }

    // The steps of a pass, for callers that measure line by line: reset, one line (true when a line
    // feed ended it), close the line.
    void beginLayout();
    bool drawLine();
    void endLine();

    // Named colours of colour tags (the palettes); unset, a name gives the base colour.
    static std::function<bool(const std::wstring& name, Color& out)> namedColor;

private:
    struct LineRecord {
        float advance, baseline, start, length;
    };
    struct StrikeSegment {
        float fixed = 0, thickness = 0, start = 0, end = 0;
        bool pending = false;
    };

    struct PictureSize {
        int width, height;
    };
    PictureSize pictureSize() const;
    void beginLine();
    void setFont(const std::wstring& family, float size, float edgeWidth, bool bold, bool italic,
                 bool strikethrough);
    void setColors(const Color& color1, const Color& color2);
    void prepareGlyph(uint32_t codePoint);
    void drawGlyph(float x, float y);
    bool drawColorGlyph(float x, float y);
    void flushStrikeLine();
    void adoptTallerFont();

    // Tags; each returns false when the text at the cursor is no such tag (then '<' is text).
    bool readTag();
    bool tagColor(size_t at);
    bool tagFont(size_t at);
    bool tagSize(size_t at);
    bool tagPosition(size_t at);
    bool tagReveal(size_t at);
    bool tagWait(size_t at);
    bool tagClear(size_t at);
    void prepareScanTables();

    // Layout state.
    float lineAdvance_ = 0, lineBaseline_ = 0, lineStart_ = 0, lineLength_ = 0;
    std::vector<LineRecord> lines_;
    size_t cursor_ = 0;
    float penX_ = 0, penY_ = 0, penZ_ = 0;
    Resource::FontFace face_;
    float size_ = 0, edgeWidth_ = 0, shadowOffset_ = 0, padA_ = 0, padB_ = 0;
    Platform::Ref<Platform::StrokeStyle> edgeStyle_;
    Color color1_, color2_;
    double secondsPerChar_ = 0, revealTime_ = 0;
    int waitCount_ = 0, glyphIndex_ = 0, lineIndex_ = 0, glyphsInLine_ = 0;
    std::wstring currentFont_;
    float maxWidth_ = 0, maxHeight_ = 0;
    float marginLeft_ = 0, marginRight_ = 0, marginTop_ = 0, marginBottom_ = 0;
    int firstVisible_ = 0;

    // Given at construction; a text longer than MaxTextLength is read from a shortened copy.
    std::wstring shortened_;
    const wchar_t* text_;
    size_t length_;
    double elapsed_;
    bool vertical_;
    float lineAlignment_;
    std::wstring baseFont_;
    float baseSize_, edgeRatio_, shadowStrength_;
    bool roundJoin_, bold_, italic_, strikethrough_ = false;
    Color baseColor1_, baseColor2_;
    float letterSpacing_, lineSpacing_;
    double displaySpeed_;

    Resource::FontGlyph glyph_;
    RenderTargetDirect3D* target_ = nullptr;
    Platform::Ref<Platform::Brush> brush1_, brush2_;
    bool measured_ = false, splitMode_ = false;
    mutable bool pictureCutLogged_ = false;
    float cellRunX_ = 0, cellLineY_ = 0, lineCellHeight_ = 0, maxCellWidth_ = 0, maxCellHeight_ = 0;
    float cellX_ = 0, cellY_ = 0, cellWidth_ = 0, cellHeight_ = 0;
    std::vector<GlyphRecord> glyphRecords_;
    StrikeSegment strike_;

    // Scan tables for the tags, one entry per text position, so that every tag is recognised in
    // constant time and a long text stays linear: the next '>' and ',' at or after a position, and
    // the end of the run of [0-9.] and of [BIS] starting there.
    std::vector<uint32_t> nextClose_, nextComma_, numberEnd_, styleEnd_;
};

} // namespace Media
