#include "platform/imaging/image_codec.h"

#include "platform/imaging/image_integrity.h"
#include "platform/system/file_system.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform {

int32_t ImageStatus::fromErrno(int error) {
    if (error <= 0)
        return Fail;
    return static_cast<int32_t>((static_cast<uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

namespace {

QImage::Format qtFormat(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Rgba:
        return QImage::Format_RGBA8888;
    case PixelLayout::Pbgra:
        return QImage::Format_ARGB32_Premultiplied; // B, G, R, A bytes on a little-endian machine
    case PixelLayout::Bgrx:
        return QImage::Format_RGB32;
    case PixelLayout::Bgra:
        return QImage::Format_ARGB32;
    }
    return QImage::Format_Invalid;
}

// Qt checks each image it allocates against one process-wide limit in MiB (128 by default, less than an
// 8000 x 6000 picture). The bound is checked here before decoding; Qt's limit stays as the backstop for
// formats that tell their size only while decoding, sized for the bound at 8 bytes a pixel (16-bit
// channels), the widest format Qt's readers allocate.
void raiseReaderLimit() {
    static const bool raised = [] {
        QImageReader::setAllocationLimit(static_cast<int>(MaxPicturePixels * 8 / (1024 * 1024)));
        return true;
    }();
    (void)raised;
}

// Formats whose readers fill a file that was cut short with grey or black and report success: their
// structure is walked to see whether the picture's data is all there.
bool isCutShort(const QByteArray& format, const QString& path) {
    using Check = ImageIntegrity (*)(const uint8_t*, size_t);
    Check check = format == "jpeg" ? checkJpeg : format == "gif" ? checkGif : format == "bmp" ? checkBmp : nullptr;
    if (!check)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QByteArray bytes = file.readAll();
    return check(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())) ==
           ImageIntegrity::Truncated;
}

int32_t readerStatus(const QImageReader& reader) {
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        return ImageStatus::fromErrno(ENOENT);
    case QImageReader::UnsupportedFormatError:
        return ImageStatus::ComponentNotFound;
    case QImageReader::DeviceError:
        return ImageStatus::fromErrno(EIO);
    default:
        return ImageStatus::BadImage;
    }
}

} // namespace

struct ImageDecoder::State {
    QImageReader reader;
    QImage image; // frame 0 once decoded
    QString path;
    QByteArray format;
    uint32_t width = 0;
    uint32_t height = 0;
    bool sized = false; // width and height were read, even of a picture refused as too large
    bool opened = false;
};

ImageDecoder::ImageDecoder() : state_(std::make_unique<State>()) { raiseReaderLimit(); }
ImageDecoder::~ImageDecoder() = default;

int32_t ImageDecoder::open(const std::string& path) { return openAs(path, nullptr); }

int32_t ImageDecoder::openPng(const std::string& path) { return openAs(path, "png"); }

int32_t ImageDecoder::openAs(const std::string& path, const char* format) {
    QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    QFileInfo info(name);
    if (!info.exists())
        return ImageStatus::fromErrno(ENOENT);
    if (info.isDir())
        return ImageStatus::fromErrno(EISDIR);
    if (!info.isReadable())
        return ImageStatus::fromErrno(EACCES);
    State& s = *state_;
    s.reader.setFileName(name);
    if (!format) {
        s.reader.setDecideFormatFromContent(true);
    } else {
        s.reader.setFormat(format);
        s.reader.setAutoDetectImageFormat(false);
    }
    if (!s.reader.canRead())
        return readerStatus(s.reader);
    QSize size = s.reader.size();
    if (!size.isValid()) {
        // Some formats only know their size once decoded.
        if (!s.reader.read(&s.image))
            return readerStatus(s.reader);
        size = s.image.size();
    }
    if (size.width() <= 0 || size.height() <= 0)
        return ImageStatus::BadImage;
    s.width = static_cast<uint32_t>(size.width());
    s.height = static_cast<uint32_t>(size.height());
    s.sized = true;
    if (!pictureFits(s.width, s.height)) {
        s.image = QImage();
        return ImageStatus::TooLarge;
    }
    s.path = name;
    s.format = s.reader.format();
    s.opened = true;
    return ImageStatus::Ok;
}

int32_t ImageDecoder::getSize(uint32_t& width, uint32_t& height) const {
    if (!state_->sized)
        return ImageStatus::Fail;
    width = state_->width;
    height = state_->height;
    return ImageStatus::Ok;
}

bool ImageDecoder::canConvert(PixelLayout) const { return state_->opened; }

int32_t ImageDecoder::copyPixels(PixelLayout layout, uint32_t pitch, size_t size, void* data) {
    State& s = *state_;
    if (!s.opened)
        return ImageStatus::Fail;
    if (!data || pitch < s.width * 4u || uint64_t(pitch) * (s.height - 1) + uint64_t(s.width) * 4u > size)
        return ImageStatus::InvalidArgument;
    if (s.image.isNull() && !s.reader.read(&s.image))
        return readerStatus(s.reader);
    if (isCutShort(s.format, s.path))
        return ImageStatus::BadImage;
    QImage converted = s.image.convertToFormat(qtFormat(layout));
    if (converted.isNull())
        return ImageStatus::OutOfMemory;
    // A decoder may deliver another size than its header announced; copy what both have and clear
    // the rest.
    uint32_t rows = std::min<uint32_t>(s.height, static_cast<uint32_t>(converted.height()));
    uint32_t rowBytes = std::min<uint32_t>(s.width, static_cast<uint32_t>(converted.width())) * 4u;
    auto* out = static_cast<uint8_t*>(data);
    for (uint32_t y = 0; y < s.height; ++y) {
        uint8_t* line = out + size_t(pitch) * y;
        if (y < rows) {
            std::memcpy(line, converted.constScanLine(static_cast<int>(y)), rowBytes);
            std::memset(line + rowBytes, 0, s.width * 4u - rowBytes);
        } else {
            std::memset(line, 0, s.width * 4u);
        }
    }
    return ImageStatus::Ok;
}

struct ImageEncoder::State {
    AtomicFile file;
    QByteArray format;
    int quality = -1;
    double dpiX = 72.0;
    double dpiY = 72.0;
    bool written = false;
};

ImageEncoder::ImageEncoder() : state_(std::make_unique<State>()) {}
// The atomic file drops its temporary file when it is destroyed without commit.
ImageEncoder::~ImageEncoder() = default;

int32_t ImageEncoder::create(const std::string& path) {
    State& s = *state_;
    QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (QFileInfo(name).isDir())
        return ImageStatus::fromErrno(EISDIR);
    errno = 0;
    if (!s.file.open(path)) {
        int error = errno;
        return error ? ImageStatus::fromErrno(error) : ImageStatus::fromErrno(EACCES);
    }
    return ImageStatus::Ok;
}

int32_t ImageEncoder::setContainer(ImageContainer container) {
    QByteArray format = container == ImageContainer::Png ? QByteArray("png") : QByteArray("jpeg");
    if (!QImageWriter::supportedImageFormats().contains(format))
        return ImageStatus::ComponentNotFound;
    state_->format = format;
    return ImageStatus::Ok;
}

void ImageEncoder::setQuality(int quality) { state_->quality = quality; }

void ImageEncoder::setResolution(double dpiX, double dpiY) {
    state_->dpiX = dpiX;
    state_->dpiY = dpiY;
}

bool ImageEncoder::canConvert(PixelLayout) const { return true; }

int32_t ImageEncoder::write(const void* rows, uint32_t width, uint32_t height, int32_t pitch,
                            PixelLayout layout) {
    State& s = *state_;
    if (!s.file.isOpen() || s.format.isEmpty())
        return ImageStatus::Fail;
    if (!rows || width == 0 || height == 0 || width > 0x7FFFFFFFu / 4u || height > 0x7FFFFFFFu ||
        pitch < static_cast<int64_t>(width) * 4)
        return ImageStatus::InvalidArgument;
    QImage image(static_cast<int>(width), static_cast<int>(height), qtFormat(layout));
    if (image.isNull())
        return ImageStatus::OutOfMemory;
    const auto* in = static_cast<const uint8_t*>(rows);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = image.scanLine(static_cast<int>(y));
        std::memcpy(line, in + size_t(pitch) * y, size_t(width) * 4u);
        if (layout == PixelLayout::Bgrx) {
            for (uint32_t x = 0; x < width; ++x)
                line[x * 4u + 3u] = 0xFF; // the fourth byte is padding, Qt wants it opaque
        }
    }
    image.setDotsPerMeterX(static_cast<int>(s.dpiX / 0.0254 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(s.dpiY / 0.0254 + 0.5));
    // Encoded in memory first: the file only ever sees whole writes whose results are checked.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, s.format);
        if (s.quality >= 0)
            writer.setQuality(s.quality);
        if (!writer.write(image))
            return ImageStatus::Fail;
    }
    errno = 0;
    if (!s.file.write(encoded.constData(), static_cast<size_t>(encoded.size())))
        return ImageStatus::fromErrno(errno ? errno : EIO);
    s.written = true;
    return ImageStatus::Ok;
}

int32_t ImageEncoder::commit() {
    State& s = *state_;
    if (!s.written)
        return ImageStatus::Fail;
    errno = 0;
    if (!s.file.commit()) {
        int error = errno;
        return ImageStatus::fromErrno(error ? error : EIO);
    }
    return ImageStatus::Ok;
}

} // namespace Platform
