/*
 * Implements ImageService on the platform image codec: each call opens its own decoder or encoder,
 * turns any status other than Ok into an exception naming the codec step, and keeps nothing
 * afterwards. Decoding always yields format 28 at the image's pitch. Encoding maps the caller's
 * PixelFormat to a codec layout. ImageBuffer::saveToJpegFile routes through the program's service
 * or a local one.
 */
#include "media/image_service.h"

#include "core/exception.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/image_buffer.h"
#include "platform/imaging/image_codec.h"

#include <algorithm>
#include <cmath>

namespace Media {

namespace {

constexpr int32_t FormatRgba8 = 28;

Platform::PixelLayout layoutOf(ImageService::PixelFormat format) {
    switch (format) {
    case ImageService::PixelFormat::Rgba32:
        return Platform::PixelLayout::Rgba;
    case ImageService::PixelFormat::Pbgra32:
        return Platform::PixelLayout::Pbgra;
    case ImageService::PixelFormat::Bgr32:
        return Platform::PixelLayout::Bgrx;
    case ImageService::PixelFormat::Bgra32:
        return Platform::PixelLayout::Bgra;
    }
    // Reached only for a value outside the enum's four, which is then encoded as RGBA.
    return Platform::PixelLayout::Rgba;
}

void check(int32_t result, const char* api, const char* place) {
    if (result != Platform::ImageStatus::Ok)
        throw System::makeHresultException(api, place, result);
}

// Opens the decoder and reads the size of frame 0; the steps fail with the texts of the decoding calls.
// A picture beyond the program's largest is named with its size, before anything is decoded.
void openFrame(Platform::ImageDecoder& decoder, const wchar_t* path, const char* place, uint32_t& width,
               uint32_t& height) {
    const int32_t opened = decoder.open(System::toUtf8(path));
    // When the decoder refuses the file as too large but still reports a size, checkPictureSize
    // throws "picture too large." with that size; if the size is within the bound it returns, and
    // the next line throws the open error instead.
    if (opened == Platform::ImageStatus::TooLarge && decoder.getSize(width, height) == Platform::ImageStatus::Ok)
        ImageBuffer::checkPictureSize(place, width, height);
    check(opened, "factory->CreateDecoderFromFilename", place);
    check(decoder.getSize(width, height), "frame->GetSize", place);
}

} // namespace

ImageService::ImageService() = default;
ImageService::~ImageService() = default;

bool ImageService::canLoadFile(const wchar_t* path, int32_t& format, uint32_t& width, uint32_t& height) {
    Platform::ImageDecoder decoder;
    openFrame(decoder, path, "Media::ImageService::canLoadFile", width, height);
    format = FormatRgba8;
    // format is set before the conversion is checked, so a file that opens but will not convert
    // still reports its size and format 28, with false.
    return decoder.canConvert(Platform::PixelLayout::Rgba);
}

std::shared_ptr<ImageBuffer> ImageService::loadFromFile(const wchar_t* path) {
    constexpr const char* place = "Media::ImageService::loadFromFile";
    Platform::ImageDecoder decoder;
    uint32_t width = 0, height = 0;
    openFrame(decoder, path, place, width, height);
    auto image = ImageBuffer::create(FormatRgba8, static_cast<int>(width), static_cast<int>(height));
    if (!decoder.canConvert(Platform::PixelLayout::Rgba))
        throw System::makeException(place, "IWICFormatConverter can not convert.");
    // Rows are written at the image's pitch, and data.size (pitch × height) bounds the copy.
    check(decoder.copyPixels(Platform::PixelLayout::Rgba, static_cast<uint32_t>(image->pitch), image->data.size,
                             image->data.data()),
          "converter->CopyPixels", place);
    return image;
}

void ImageService::saveToFile(const wchar_t* path, const void* rows, uint32_t width, uint32_t height, int32_t pitch,
                              PixelFormat sourceFormat, Container container, const EncoderOption* option) {
    constexpr const char* place = "Media::ImageService::saveToFile";
    // The encoder writes a temporary file beside the target; dropping it on any failure below
    // leaves the target untouched.
    Platform::ImageEncoder encoder;
    check(encoder.create(System::toUtf8(path)), "stream->InitializeFromFilename", place);
    check(encoder.setContainer(container == Container::Png ? Platform::ImageContainer::Png
                                                             : Platform::ImageContainer::Jpeg),
          "factory->CreateEncoder", place);
    // Only an option named ImageQuality is used; its value is clamped to 0..1 and rounded to a
    // percentage, so 0.42 gives 42 and 1.5 gives 100.
    if (option && option->name == L"ImageQuality")
        encoder.setQuality(static_cast<int>(std::lround(std::clamp(option->value, 0.0f, 1.0f) * 100.0f)));
    encoder.setResolution(72.0, 72.0);
    Platform::PixelLayout layout = layoutOf(sourceFormat);
    if (!encoder.canConvert(layout))
        throw System::makeException(place, "IWICFormatConverter can not convert.");
    check(encoder.write(rows, width, height, pitch, layout), "frame->WriteSource", place);
    check(encoder.commit(), "encoder->Commit", place);
}

void ImageBuffer::saveToJpegFile(const wchar_t* path, uint32_t quality) const {
    // The 0..100 quality becomes 0..1, and saveToFile turns it back into a percentage, so quality
    // 75 reaches the encoder as 75.
    ImageService::EncoderOption option{L"ImageQuality", float(quality) / 100.0f};
    // Without the program's service (a tool or a test) a local one does the same work.
    ImageService* service = System::Singleton<ImageService>::instance();
    ImageService local;
    (service ? *service : local)
        .saveToFile(path, data.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), pitch,
                    ImageService::PixelFormat::Bgr32, ImageService::Container::Jpeg, &option);
}

} // namespace Media
