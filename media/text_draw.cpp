/*
 * Lays out a text carrying inline tags and draws its glyphs into a picture, either as one block
 * or, in split mode, each glyph in its own cell with a record of where it belongs. The first
 * layout pass measures: it records each line's advance, baseline, start and length in lines_, and
 * it grows the margins and maximum extents. Later passes reuse those records to align lines and
 * skip the rest of the text once a glyph's reveal time is past the elapsed time. Tags change
 * colour, font, size, pen position, reveal speed and waits, and a clear tag restarts the page. The
 * scan tables built once in the constructor let each tag be checked without rescanning.
 */
#include "media/text_draw.h"

#include "core/log.h"
#include "media/direct2d_service.h"
#include "media/resource_buffer.h"
#include "media/style_config.h"
#include "media/text_resources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>

namespace Media {

// An optional hook that turns a colour name into a colour; while it is empty, colour tags accept
// only six-digit hex values.
std::function<bool(const std::wstring&, TextDraw::Color&)> TextDraw::namedColor;

namespace {

// Marks "no such character ahead" in the scan tables; being at least length_, it fails every
// bounds test that the tags make.
constexpr uint32_t None = UINT32_MAX;

// Reads a number as std::stof (float) or std::stod (double) would: the longest valid prefix, a
// leading sign allowed, in the C locale. false where those throw: no digit (a lone dot), or a value
// beyond the type's range (too large, or too small to be told from zero).
template <typename Number> bool parseNumber(const wchar_t* begin, const wchar_t* end, Number& out) {
    // Each unit is narrowed to a char; digits, signs and dots keep their value, which is all that
    // from_chars reads.
    std::string narrow;
    for (const wchar_t* p = begin; p < end; ++p)
        narrow.push_back(static_cast<char>(*p));
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    if (first != last && *first == '+')
        ++first;
    auto result = std::from_chars(first, last, out, std::chars_format::fixed);
    return result.ec == std::errc();
}

bool isHexColor(const std::wstring& value) {
    return value.size() == 6 &&
           std::all_of(value.begin(), value.end(), [](wchar_t c) { return std::iswxdigit(c); });
}

TextDraw::Color hexColor(const std::wstring& value) {
    auto byte = [&](int i) {
        return static_cast<float>(std::stoi(value.substr(i, 2), nullptr, 16)) / 255.0f;
    };
    return {byte(0), byte(2), byte(4), 1.0f};
}

} // namespace

TextDraw::TextDraw(const wchar_t* text, const wchar_t* font, float size, float edgeRatio,
                   float shadowStrength, bool roundJoin, bool bold, bool italic, bool vertical,
                   float lineAlignment, float letterSpacing, float lineSpacing, double elapsedTime,
                   double displaySpeed, const Color& color1, const Color& color2)
    : text_(text ? text : L""), length_(std::wcslen(text_)), elapsed_(elapsedTime), vertical_(vertical),
      lineAlignment_(lineAlignment), baseFont_(font && *font ? font : StyleConfig::defaultFamily()),
      baseSize_(size), edgeRatio_(edgeRatio), shadowStrength_(shadowStrength), roundJoin_(roundJoin),
      bold_(bold), italic_(italic), baseColor1_(color1), baseColor2_(color2), letterSpacing_(letterSpacing),
      lineSpacing_(lineSpacing), displaySpeed_(displaySpeed) {
    // Texts longer than MaxTextLength are cut once; text_ then points at the owned copy, so the
    // caller's buffer is no longer read.
    if (length_ > MaxTextLength) {
        size_t kept = MaxTextLength;
        // A surrogate pair stays whole or goes.
        if (text_[kept - 1] >= 0xD800 && text_[kept - 1] <= 0xDBFF)
            --kept;
        System::Log::warn("Media::TextDraw::TextDraw",
                          "text too long: %zu characters, the first %zu are laid out", length_, kept);
        shortened_.assign(text_, kept);
        text_ = shortened_.c_str();
        length_ = kept;
    }
    prepareScanTables();
}

TextDraw::~TextDraw() = default;

void TextDraw::prepareScanTables() {
    size_t n = length_;
    // Each table has n + 1 entries, so index n, the terminator, is valid: for example
    // nextClose_[n] is None and numberEnd_[n] is n. A tag near the end can therefore look one
    // place past its last character.
    nextClose_.assign(n + 1, None);
    nextComma_.assign(n + 1, None);
    numberEnd_.assign(n + 1, static_cast<uint32_t>(n));
    styleEnd_.assign(n + 1, static_cast<uint32_t>(n));
    // The tables are filled from the back, each entry built from the one after it. In "s12>",
    // numberEnd_[1] is 3, the '>', and numberEnd_[0] is 0 because 's' starts no number.
    for (size_t i = n; i-- > 0;) {
        wchar_t c = text_[i];
        nextClose_[i] = c == L'>' ? static_cast<uint32_t>(i) : nextClose_[i + 1];
        nextComma_[i] = c == L',' ? static_cast<uint32_t>(i) : nextComma_[i + 1];
        bool digit = (c >= L'0' && c <= L'9') || c == L'.';
        numberEnd_[i] = digit ? numberEnd_[i + 1] : static_cast<uint32_t>(i);
        bool style = c == L'B' || c == L'I' || c == L'S';
        styleEnd_[i] = style ? styleEnd_[i + 1] : static_cast<uint32_t>(i);
    }
}

namespace {
// Position tags and many lines can make the layout any size: the picture keeps to the program's
// largest side, and what lies beyond it is not drawn.
int imageSide(float extent) {
    double side = std::ceil(static_cast<double>(extent));
    // A non-positive extent gives an empty side, and a NaN extent fails the comparison and does so
    // too.
    if (!(side > 0.0)) // NaN too
        return 0;
    return static_cast<int>(std::min(side, static_cast<double>(Platform::MaxPictureSide)));
}
} // namespace

TextDraw::PictureSize TextDraw::pictureSize() const {
    PictureSize size{imageSide(splitMode_ ? maxCellWidth_ : marginLeft_ + maxWidth_ + marginRight_),
                     imageSide(splitMode_ ? maxCellHeight_ : marginTop_ + maxHeight_ + marginBottom_)};
    // The product is taken in 64 bits so that two large sides cannot overflow. Only the height is
    // cut, to the most rows that fit; the warning is logged once per object.
    if (int64_t(size.width) * size.height > MaxPicturePixels) {
        int kept = static_cast<int>(MaxPicturePixels / size.width);
        if (!pictureCutLogged_) {
            System::Log::warn("Media::TextDraw::pictureSize",
                              "text picture too large: %d x %d, drawn %d x %d", size.width, size.height,
                              size.width, kept);
            pictureCutLogged_ = true;
        }
        size.height = kept;
    }
    return size;
}

int TextDraw::imageWidth() const {
    return pictureSize().width;
}

int TextDraw::imageHeight() const {
    return pictureSize().height;
}

void TextDraw::layout(RenderTargetDirect3D* target) {
    target_ = target;
    beginLayout();
    for (;;) {
        bool lineFeed = drawLine();
        endLine();
        if (!vertical_) {
            // In horizontal text each line moves the pen down by its advance plus the line
            // spacing.
            float bottom = penY_ + lineAdvance_;
            maxHeight_ = std::max(maxHeight_, bottom);
            penY_ = bottom + lineSpacing_;
        } else {
            // Vertical lines run right to left: the pen moves left, and maxWidth_ records how far
            // left of the start the last column reached.
            float left = penX_ - lineAdvance_;
            maxWidth_ = std::max(maxWidth_, -left);
            penX_ = left - lineSpacing_;
        }
        // Once measured, lines after the first glyph that is not yet revealed are neither drawn
        // nor measured again, so the loop stops early.
        if (measured_ && revealTime_ > elapsed_) {
            flushStrikeLine();
            break;
        }
        flushStrikeLine();
        if (!lineFeed)
            break;
    }
    // Set only after the first full pass, so that pass alone measures margins and lines_ while
    // every later pass reuses them.
    measured_ = true;
}

void TextDraw::draw(ResourceBuffer& image) {
    // The last layout placed no glyph at all, so there is nothing to draw.
    if (glyphIndex_ == 0 && measured_)
        return;
    std::unique_ptr<RenderTargetDirect3D> surface = image.getSurface();
    RenderTargetDirect3D::DrawScope scope(*surface);
    layout(surface.get());
    target_ = nullptr;
    scope.end();
}

void TextDraw::drawImage(QImage& image) {
    if (glyphIndex_ == 0 && measured_)
        return;
    RenderTargetDirect3D target(&image);
    RenderTargetDirect3D::DrawScope scope(target);
    layout(&target);
    scope.end();
    target_ = nullptr;
}

void TextDraw::beginLayout() {
    setFont(baseFont_, baseSize_, baseSize_ * edgeRatio_, bold_, italic_, strikethrough_);
    setColors(baseColor1_, baseColor2_);
    // Characters per second become seconds per character: speed 20 gives 0.05 s, and zero or a
    // negative speed reveals everything at once.
    secondsPerChar_ = displaySpeed_ > 0 ? 1.0 / displaySpeed_ : 0.0;
    cursor_ = 0;
    currentFont_ = baseFont_;
    penX_ = penY_ = penZ_ = 0;
    // The measurements survive later passes; only the first pass clears them.
    if (!measured_) {
        maxWidth_ = maxHeight_ = 0;
        marginLeft_ = marginRight_ = marginTop_ = marginBottom_ = 0;
        firstVisible_ = 0;
    }
    if (vertical_)
        penX_ = measured_ ? maxWidth_ : 0;
    waitCount_ = glyphIndex_ = lineIndex_ = 0;
    revealTime_ = 0;
    cellLineY_ = maxCellWidth_ = maxCellHeight_ = 0;
    glyphRecords_.clear();
    strike_ = {};
}

void TextDraw::setFont(const std::wstring& family, float size, float edgeWidth, bool bold, bool italic,
                       bool strikethrough) {
    size = std::clamp(size, 1.0f, 1000.0f);
    face_.setFont(family, size, bold, italic, strikethrough, vertical_);
    size_ = size;
    edgeWidth_ = std::max(edgeWidth, 0.0f);
    if (roundJoin_)
        edgeStyle_.reset(Resource::StrokeStyleList::roundStyle());
    else
        edgeStyle_.reset();
    // For size 40 with a shadow, the offset is 2; with edge width 4, padA_ is 3 and padB_ is 5.
    // These paddings widen the margins and the cells.
    shadowOffset_ = shadowStrength_ > 0 ? size * 0.05f : 0.0f;
    padA_ = edgeWidth_ * 0.5f + 1;
    padB_ = padA_ + shadowOffset_;
}

void TextDraw::setColors(const Color& color1, const Color& color2) {
    // Without a target, for example while measuring with no picture, no brush is made and the
    // stored colours are left unchanged.
    if (!target_)
        return;
    color1_ = color1;
    color2_ = color2;
    brush1_.reset(Resource::ColorBrush::create(&target_->target(), color1));
    Color shadow = color2;
    if (shadowStrength_ > 0)
        shadow.a *= shadowStrength_;
    brush2_.reset(Resource::ColorBrush::create(&target_->target(), shadow));
}

void TextDraw::beginLine() {
    // Lines already measured take their stored height, baseline, start and length; a new line uses
    // the current face.
    if (static_cast<size_t>(lineIndex_) < lines_.size()) {
        const LineRecord& r = lines_[lineIndex_];
        lineAdvance_ = r.advance;
        lineBaseline_ = r.baseline;
        lineStart_ = r.start;
        lineLength_ = r.length;
    } else {
        lineAdvance_ = face_.lineAdvance;
        lineBaseline_ = face_.baseline;
        lineStart_ = 0;
        lineLength_ = 0;
    }
    if (!vertical_)
        penX_ = lineLength_ > 0 ? (maxWidth_ - lineLength_) * lineAlignment_ + lineStart_ : lineStart_;
    else
        penY_ = lineLength_ > 0 ? (maxHeight_ - lineLength_) * lineAlignment_ + lineStart_ : lineStart_;
    glyphsInLine_ = 0;
    cellRunX_ = 0;
    lineCellHeight_ = 0;
}

void TextDraw::endLine() {
    // Only the measuring pass appends a record, with the length taken from where the pen ended.
    if (static_cast<size_t>(lineIndex_) >= lines_.size()) {
        lineLength_ = vertical_ ? penY_ : penX_;
        lines_.push_back({lineAdvance_, lineBaseline_, lineStart_, lineLength_});
    }
    ++lineIndex_;
    // In split mode the cells form rows: the widest row sets the picture width, and the row
    // heights add up to its height.
    maxCellWidth_ = std::max(maxCellWidth_, cellRunX_);
    cellLineY_ += lineCellHeight_;
    maxCellHeight_ = std::max(maxCellHeight_, cellLineY_);
}

bool TextDraw::drawLine() {
    beginLine();
    for (;;) {
        wchar_t unit = text_[cursor_];
        // The terminator ends the whole text; false tells layout that no further line follows.
        if (unit == 0)
            return false;
        ++cursor_;
        if (unit == L'\n')
            return true;
        // A '<' that does not start a valid tag falls through and is drawn as an ordinary
        // character.
        if (unit == L'<' && readTag())
            continue;
        if (static_cast<uint32_t>(unit) < 0x20)
            continue;
        uint32_t codePoint = static_cast<uint32_t>(unit);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // 61 × 1024 + 0x200 = 0x1F600. A lone surrogate is kept as its own code point.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            uint32_t low = static_cast<uint32_t>(text_[cursor_]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = 0x10000 + (codePoint - 0xD800) * 1024 + (low - 0xDC00);
                ++cursor_;
            }
        }
        // Letter spacing goes only between the glyphs of one line, never before the first.
        if (glyphsInLine_ > 0) {
            if (vertical_)
                penY_ += letterSpacing_;
            else
                penX_ += letterSpacing_;
        }
        prepareGlyph(codePoint);
        // A glyph is drawn only when a clear tag has not hidden it, its reveal time has come and
        // there is a target.
        if (glyphIndex_ >= firstVisible_ && revealTime_ <= elapsed_ && target_) {
            if (!splitMode_) {
                drawGlyph(marginLeft_ + penX_, marginTop_ + penY_);
            } else {
                // The difference between the current face's baseline and the line's baseline moves
                // glyphs of a smaller or larger font onto the shared line.
                float d = face_.baseline - lineBaseline_;
                float cx = glyph_.leftOverhang + padA_;
                float cy = glyph_.topOverhang + padB_;
                if (vertical_)
                    cx += d + lineAdvance_;
                else
                    cy += d;
                // The record keeps the glyph's cell rectangle and the offset from the cell's
                // centre to the glyph's place in the layout, so that each cell can be put back
                // where the glyph belongs.
                glyphRecords_.push_back({glyphIndex_, static_cast<float>(revealTime_),
                                         static_cast<int32_t>(cellX_), static_cast<int32_t>(cellY_),
                                         static_cast<int32_t>(cellWidth_), static_cast<int32_t>(cellHeight_),
                                         cellWidth_ / 2 + penX_ - cx, cellHeight_ / 2 + penY_ - cy, penZ_});
                drawGlyph(cx + cellX_, cy + cellY_);
            }
        }
        if (!vertical_) {
            penX_ += glyph_.advance;
            maxWidth_ = std::max(maxWidth_, penX_);
            maxHeight_ = std::max(maxHeight_, penY_ + lineAdvance_);
        } else {
            penY_ += glyph_.advanceHeight;
            maxHeight_ = std::max(maxHeight_, penY_);
            maxWidth_ = std::max(maxWidth_, lineAdvance_ - penX_);
        }
        // Each glyph is revealed secondsPerChar_ after the one before; waitCount_ counts the
        // glyphs since the last wait or clear, for starred waits.
        revealTime_ += secondsPerChar_;
        ++glyphsInLine_;
        ++glyphIndex_;
        ++waitCount_;
    }
}

void TextDraw::prepareGlyph(uint32_t codePoint) {
    Resource::FontGlyph& g = glyph_;
    if (!vertical_) {
        g.setGlyph(codePoint, face_);
        g.offsetX = 0;
        g.offsetY = lineBaseline_;
    } else {
        g.setGlyphVertical(codePoint, face_);
        // Vertical glyphs are centred across the column, half their advance to the left, and
        // shifted by the line's baseline.
        g.offsetX = -g.advance / 2 - lineBaseline_;
    }
    if (!measured_) {
        if (!vertical_) {
            // During measuring, a glyph whose ink starts before the pen's origin moves the line
            // start and the pen right by that overhang, so no ink falls left of zero.
            if (penX_ + g.leftBearing < 0) {
                lineStart_ -= g.leftBearing;
                penX_ -= g.leftBearing;
            }
            // The margins grow to cover the ink plus padding beyond the pen area on each side;
            // later passes keep them.
            marginLeft_ = std::max(marginLeft_, padA_ - g.leftBearing - penX_);
            marginRight_ = std::max(marginRight_, padB_ - g.rightBearing);
            marginTop_ = std::max(marginTop_, padA_ - g.topBearing - penY_);
            marginBottom_ = std::max(marginBottom_, padB_ - g.bottomBearing);
        } else {
            if (penY_ + g.topBearing < 0) {
                lineStart_ -= g.topBearing;
                penY_ -= g.topBearing;
            }
            marginTop_ = std::max(marginTop_, padA_ - g.topBearing - penY_);
            marginBottom_ = std::max(marginBottom_, padB_ - g.bottomBearing);
            marginRight_ = std::max(marginRight_, padB_ + penX_ - g.rightBearing);
            marginLeft_ = std::max(marginLeft_, padA_ - g.leftBearing);
        }
    }
    // Cell positions and sizes are rounded up to whole pixels, so cells placed side by side never
    // overlap.
    cellY_ = std::ceil(cellLineY_);
    cellX_ = std::ceil(cellRunX_);
    float w = vertical_ ? face_.lineAdvance : g.advance;
    cellWidth_ = std::ceil(g.leftOverhang + g.rightOverhang + padA_ + padB_ + w);
    cellRunX_ += cellWidth_;
    float h = vertical_ ? g.advanceHeight : face_.lineAdvance;
    cellHeight_ = std::ceil(g.topOverhang + g.bottomOverhang + padA_ + padB_ + h);
    lineCellHeight_ = std::max(lineCellHeight_, cellHeight_);
}

void TextDraw::adoptTallerFont() {
    // A taller face met mid-line raises the line's advance and baseline; a smaller face never
    // lowers them.
    if (face_.lineAdvance > lineAdvance_) {
        lineAdvance_ = face_.lineAdvance;
        lineBaseline_ = face_.baseline;
    }
}

// ---- Tags ------------------------------------------------------------------------------------------
// Each tag is recognised by a left-to-right scan that accepts exactly what its pattern accepts, with
// the scan tables giving every run end in constant time.

bool TextDraw::readTag() {
    // On any false result the cursor stays just after '<', which drawLine then draws as text.
    size_t at = cursor_;
    if (at >= length_)
        return false;
    switch (text_[at]) {
    case L'#':
        return tagColor(at);
    case L'@':
        return tagFont(at);
    case L's':
        return tagSize(at);
    case L'p':
        return tagPosition(at);
    case L'r':
        return tagReveal(at);
    case L'w':
        return tagWait(at);
    case L'c':
        return tagClear(at);
    default:
        return false;
    }
}

bool TextDraw::tagColor(size_t at) {
    // "#" field ("," field)? ">" where a field holds no ',' or '>'.
    size_t p = at + 1;
    // The first field ends at the earlier of the next ',' and the next '>'; if neither follows,
    // this is no tag.
    size_t e1 = std::min(nextClose_[p], nextComma_[p]);
    if (e1 >= length_)
        return false;
    std::wstring field1(text_ + p, text_ + e1), field2;
    size_t end = e1 + 1;
    if (text_[e1] == L',') {
        size_t q = e1 + 1;
        size_t e2 = std::min(nextClose_[q], nextComma_[q]);
        if (e2 >= length_ || text_[e2] != L'>')
            return false;
        field2.assign(text_ + q, text_ + e2);
        end = e2 + 1;
    }
    // The cursor moves only after the whole tag is known to be valid.
    cursor_ = end;
    // flushStrikeLine runs while the old colour is still set.
    flushStrikeLine();
    auto pick = [](const std::wstring& field, const Color& base) {
        if (field.empty())
            return base;
        if (isHexColor(field))
            return hexColor(field);
        Color named;
        if (namedColor && namedColor(field, named))
            return named;
        return base;
    };
    // An empty field or an unknown name returns that slot to its base colour: "<#ff0000>" sets the
    // first colour and resets the second.
    setColors(pick(field1, baseColor1_), pick(field2, baseColor2_));
    return true;
}

bool TextDraw::tagFont(size_t at) {
    size_t p = at + 1;
    size_t e = nextClose_[p];
    if (e >= length_)
        return false;
    std::wstring name(text_ + p, text_ + e);
    cursor_ = e + 1;
    flushStrikeLine();
    // An empty name such as "<@>" returns to the base font; the size, edge and style stay as they
    // are.
    currentFont_ = name.empty() ? baseFont_ : name;
    setFont(currentFont_, size_, edgeWidth_, bold_, italic_, strikethrough_);
    adoptTallerFont();
    return true;
}

bool TextDraw::tagSize(size_t at) {
    size_t p = at + 1;
    auto number = [this](size_t from, const wchar_t* signs) -> size_t {
        size_t s = from;
        // The optional leading sign is skipped, and the number ends where its run of digits and
        // dots ends; npos means no digit followed.
        if (s < length_ && std::wcschr(signs, text_[s]) && text_[s] != 0)
            ++s;
        size_t e = numberEnd_[s];
        return e > s ? e : std::wstring::npos;
    };
    size_t sizeBegin = p, sizeEnd = p;
    if (size_t e = number(p, L"*+-"); e != std::wstring::npos)
        sizeEnd = p = e;
    bool hasFont = false, hasStyle = false, hasEdge = false;
    size_t fontBegin = 0, fontEnd = 0, styleBegin = 0, styleEnd = 0, edgeBegin = 0, edgeEnd = 0;
    // The optional fields follow in order: font, then style, then edge, each after a ','.
    if (text_[p] == L',') {
        size_t q = p + 1;
        size_t e = std::min(nextClose_[q], nextComma_[q]);
        if (e >= length_)
            return false;
        hasFont = true;
        fontBegin = q;
        fontEnd = p = e;
    }
    if (text_[p] == L',') {
        size_t q = p + 1;
        size_t e = styleEnd_[q];
        // The style field only stands when a ',' or '>' follows it; otherwise the field is the edge.
        if (text_[e] == L',' || text_[e] == L'>') {
            hasStyle = true;
            styleBegin = q;
            styleEnd = p = e;
        }
    }
    if (text_[p] == L',') {
        size_t q = p + 1;
        size_t e = numberEnd_[q];
        if (e > q) {
            hasEdge = true;
            edgeBegin = q;
            edgeEnd = p = e;
        }
    }
    if (text_[p] != L'>')
        return false;

    float size = baseSize_;
    if (sizeEnd > sizeBegin) {
        wchar_t sign = text_[sizeBegin];
        float value = 0;
        // '*' is skipped before parsing; '+' is skipped by parseNumber and '-' stays in the value.
        // With size_ 20: "<s*1.5>" gives 30, "<s+4>" gives 24, "<s-4>" gives 16 and "<s30>" gives
        // 30. With no number, the base size returns.
        if (!parseNumber(text_ + sizeBegin + (sign == L'*' ? 1 : 0), text_ + sizeEnd, value))
            return false;
        if (sign == L'*')
            size = size_ * value;
        else if (sign == L'+' || sign == L'-')
            size = size_ + value;
        else
            size = value;
    }
    size = std::clamp(size, 1.0f, 1000.0f);
    // The edge starts from the base size and ratio, not from the current edge; a given edge is
    // capped at the new size.
    float edge = baseSize_ * edgeRatio_;
    if (hasEdge) {
        float value = 0;
        if (!parseNumber(text_ + edgeBegin, text_ + edgeEnd, value))
            return false;
        edge = std::min(value, size);
    }
    // A style field sets bold, italic and strike from its letters; without one, bold and italic
    // return to their base values and strike is off.
    bool bold = bold_, italic = italic_, strike = false;
    if (hasStyle) {
        std::wstring style(text_ + styleBegin, text_ + styleEnd);
        bold = style.find(L'B') != std::wstring::npos;
        italic = style.find(L'I') != std::wstring::npos;
        strike = style.find(L'S') != std::wstring::npos;
    }
    std::wstring font =
        hasFont && fontEnd > fontBegin ? std::wstring(text_ + fontBegin, text_ + fontEnd) : currentFont_;
    cursor_ = p + 1;
    flushStrikeLine();
    setFont(font, size, edge, bold, italic, strike);
    adoptTallerFont();
    return true;
}

bool TextDraw::tagPosition(size_t at) {
    size_t p = at + 1;
    size_t begin[3] = {}, end[3] = {};
    bool has[3] = {};
    auto number = [this](size_t from) -> size_t {
        size_t s = from;
        if (s < length_ && (text_[s] == L'+' || text_[s] == L'-'))
            ++s;
        size_t e = numberEnd_[s];
        return e > s ? e : std::wstring::npos;
    };
    // The pattern is x ',' y (',' z)? '>'; x and y are required, and a ',' not followed by a
    // number rejects the tag.
    if (size_t e = number(p); e != std::wstring::npos) {
        has[0] = true;
        begin[0] = p;
        end[0] = p = e;
    }
    for (int i = 1; i < 3; ++i) {
        if (text_[p] != L',')
            break;
        size_t e = number(p + 1);
        if (e == std::wstring::npos)
            return false;
        has[i] = true;
        begin[i] = p + 1;
        end[i] = p = e;
    }
    if (text_[p] != L'>' || !has[0] || !has[1])
        return false;
    float* pen[3] = {&penX_, &penY_, &penZ_};
    float values[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!has[i])
            continue;
        float value = 0;
        if (!parseNumber(text_ + begin[i], text_ + end[i], value))
            return false;
        wchar_t sign = text_[begin[i]];
        // A signed value moves the pen relative to where it is, an unsigned one sets it: with
        // penX_ 10, "<p+5,20>" gives x 15 and y 20.
        values[i] = (sign == L'+' || sign == L'-') ? *pen[i] + value : value;
    }
    cursor_ = p + 1;
    flushStrikeLine();
    // The pens change only after every value has parsed, so a bad value leaves the position
    // unchanged.
    for (int i = 0; i < 3; ++i)
        if (has[i])
            *pen[i] = values[i];
    return true;
}

bool TextDraw::tagReveal(size_t at) {
    size_t p = at + 1;
    size_t e = numberEnd_[p];
    if (text_[e] != L'>')
        return false;
    double speed = displaySpeed_;
    // "<r>" returns to the constructor's speed; "<r0>" reveals the rest at once.
    if (e > p && !parseNumber(text_ + p, text_ + e, speed))
        return false;
    cursor_ = e + 1;
    secondsPerChar_ = speed > 0 ? 1.0 / speed : 0.0;
    return true;
}

bool TextDraw::tagWait(size_t at) {
    size_t p = at + 1;
    bool star = text_[p] == L'*';
    size_t s = star ? p + 1 : p;
    size_t e = numberEnd_[s];
    if (e == s || text_[e] != L'>')
        return false;
    double value = 0;
    if (!parseNumber(text_ + s, text_ + e, value))
        return false;
    cursor_ = e + 1;
    // A starred wait is paid per glyph since the last wait: after 10 glyphs, "<w*0.1>" adds one
    // second.
    if (star) {
        revealTime_ += waitCount_ * value;
        waitCount_ = 0;
    } else {
        revealTime_ += value;
    }
    return true;
}

bool TextDraw::tagClear(size_t at) {
    size_t p = at + 1;
    bool star = text_[p] == L'*';
    size_t s = star ? p + 1 : p;
    size_t e = numberEnd_[s];
    double value = 0;
    bool hasWait = e > s;
    if (!hasWait) {
        // "<c>" clears with no wait; "<c*>" without a number is rejected.
        if (star || text_[p] != L'>')
            return false;
        e = p;
    }
    if (text_[e] != L'>')
        return false;
    if (hasWait && !parseNumber(text_ + s, text_ + e, value))
        return false;
    cursor_ = e + 1;
    if (hasWait) {
        if (star)
            revealTime_ += waitCount_ * value;
        else
            revealTime_ += value;
    }
    waitCount_ = 0;
    // When the clear has already happened at the elapsed time, the glyphs before it stay hidden
    // from then on.
    if (elapsed_ >= revealTime_)
        firstVisible_ = std::max(firstVisible_, glyphIndex_);
    // A clear ends the line and restarts at the top, or at the right edge for vertical text, and
    // starts a new row of cells.
    endLine();
    if (!vertical_)
        penY_ = 0;
    else
        penX_ = measured_ ? maxWidth_ : 0;
    beginLine();
    cellLineY_ = 0;
    // A line break right after the clear is consumed, so it does not add an empty first line.
    if (text_[cursor_] == L'\n')
        ++cursor_;
    return true;
}

} // namespace Media
