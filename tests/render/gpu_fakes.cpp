/*
 * Builds fake effects and objects for render tests, plus a CPU canvas that computes the pictures
 * they should produce. A colour input paired with a placing output makes a solid rectangle, drawn
 * centred on the target and shifted by an offset. The tint filter runs a pixel shader over its
 * input. Two scene inputs read another scene, either straight from a video worker's pre-input
 * render or through the image and VRAM caches. Canvas holds RGBA floats and repeats the output's
 * placement and premultiplied source-over blend on the CPU, so a test can compare GPU readback
 * with it; savePng writes such pixels out for inspection.
 */
#include "tests/render/gpu_fakes.h"

#include "edit/edit_service.h"
#include "edit/project.h"
#include "core/singleton.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/shader_resource.h"
#include "render/cache_service.h"
#include "render/render_video_worker.h"
#include "tests/render/shaders/tint_ps.spv.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace RenderTest {

std::shared_ptr<FakeEffect> colourInput(int width, int height, Colour colour, const std::string& tag, Log* log) {
    auto effect = std::make_shared<FakeEffect>(InputName, Effect::KindInput, Effect::MediaVideo, tag, log);
    // Each input call makes a new buffer of the given size, cleared to the colour.
    effect->onInputVideo = [=](RenderingObject&) {
        auto image = std::make_shared<Media::ResourceBuffer>(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        image->clear(colour.data());
        return image;
    };
    return effect;
}

std::shared_ptr<FakeEffect> placeOutput(float x, float y, const std::string& tag, Log* log, bool reportArea) {
    auto effect = std::make_shared<FakeEffect>(Effect::BuiltinName::VideoOutput, Effect::KindOutput, Effect::MediaVideo,
                                               tag, log);
    // Adds (x, y) to the position the output reports.
    effect->onGetOutputView = [x, y](Effect::OutputView& view, RenderingObject&) -> Effect::OutputView& {
        view.position.x += x;
        view.position.y += y;
        return view;
    };
    effect->onOutputVideo = [reportArea](RenderingObject& context, Media::RenderBuffer& target,
                                         const EffectBase::Image& image) {
        const Effect::OutputView view = context.getOutputView();
        // The image is centred on the target, then moved by the rounded position. A 16-wide image
        // at x = 3 on a 64-wide target starts at 32 + 3 − 8 = 27.
        int left = view.targetWidth / 2 + static_cast<int>(std::lround(view.position.x)) - static_cast<int>(image->width) / 2;
        int top = view.targetHeight / 2 + static_cast<int>(std::lround(view.position.y)) - static_cast<int>(image->height) / 2;
        // A layer matrix adds its translation on top.
        if (view.layerMatrix) {
            left += view.layerMatrix->x;
            top += view.layerMatrix->y;
        }
        auto& lists = Resource::ShaderLists::current();
        struct {
            float alpha;
            int32_t offset[2];
            int32_t pad;
        } constant{view.alpha, {-left, -top}, 0};
        std::memcpy(lists.shaders.smallConstantData.bytes, &constant, sizeof(constant));
        lists.shaders.updateSmallConstant();
        // With reportArea the draw is limited to the image's rectangle on the target; otherwise
        // the shader covers the whole target.
        if (reportArea) {
            const Platform::Gpu::Rect area{left, top, left + static_cast<int>(image->width),
                                           top + static_cast<int>(image->height)};
            lists.shaders.pixelShaders[10].drawArea(target, area, image->getShaderResourceView(), nullptr,
                                                    lists.shaders.smallConstant.buffer.get(),
                                                    lists.blendStates[0].createResource());
        } else {
            lists.shaders.pixelShaders[10].draw(target, *image, lists.shaders.smallConstant.buffer.get(),
                                                lists.blendStates[0].createResource());
        }
    };
    return effect;
}

std::shared_ptr<FakeEffect> tintFilter(Colour factor, const std::string& tag, Log* log) {
    auto effect = std::make_shared<FakeEffect>(FilterName, Effect::KindFilter, Effect::MediaVideo, tag, log);
    // The shader and its 16-byte constant buffer, holding the four factors, are made once per
    // filter and shared by every call.
    auto shader = std::make_shared<Media::PixelShader>();
    shader->loadFromMemory(Shader::Code::tint_ps);
    auto constants = std::make_shared<Media::ConstantBufferCommon>();
    Media::ConstantBufferCommon::create(constants->buffer, factor.data(), 16);
    effect->onFilterVideo = [shader, constants](RenderingObject&, const EffectBase::Image& image) {
        auto out = std::make_shared<Media::ResourceBuffer>(image->width, image->height);
        // Each call draws into a new buffer of the input's size.
        shader->draw(*out, *image, constants->buffer.get(), nullptr);
        return EffectBase::Image(out);
    };
    return effect;
}

std::shared_ptr<FakeEffect> sceneInput(Render::RenderVideoWorker& worker, int sceneId, const std::string& tag, Log* log) {
    auto effect = std::make_shared<FakeEffect>(InputName, Effect::KindInput, Effect::MediaVideo, tag, log);
    // The worker is held by reference and must outlive the effect. The scene is looked up by id on
    // the project at each call.
    effect->onPreInputVideo = [&worker, sceneId](RenderingObject& context) {
        auto scene = System::Singleton<Edit::EditService>::get().project.getScene(sceneId);
        context.preInputBuffer = worker.renderingSceneFrame(scene.get(), context.frame, context.time, INT_MAX);
    };
    effect->onInputVideo = [](RenderingObject& context) -> EffectBase::Image {
        auto ahead = std::dynamic_pointer_cast<Render::RenderVideoWorker::RenderingBuffer>(context.preInputBuffer);
        // When there is no pre-input buffer of the video worker's kind, the input gives no image.
        if (!ahead)
            return {};
        std::unique_ptr<Media::ResourceBuffer> copy;
        // The rendered picture is copied into a new resource buffer for this object.
        ahead->picture().createResourceBuffer(copy, true);
        return EffectBase::Image(std::move(copy));
    };
    return effect;
}

std::shared_ptr<FakeEffect> cachedSceneInput(int sceneId, const std::string& tag, Log* log) {
    auto effect = std::make_shared<FakeEffect>(InputName, Effect::KindInput, Effect::MediaVideo, tag, log);
    const std::wstring name = Cache::makeSceneFileName(sceneId);
    auto seconds = [](const RenderingObject& c) {
        // Gives seconds into the object: time 40 with start 10 in a 30/1 scene gives 30 × 1 / 30 =
        // 1 s.
        return (c.time - c.object->start) * c.scene->scale / c.scene->rate;
    };
    effect->onPreInputVideo = [name, seconds](RenderingObject& c) {
        // Preloading the cached frame lets onInputVideo find it ready.
        Cache::CacheService::current()->imageCache.preLoadVideoFrame(name, 0, seconds(c));
    };
    effect->onInputVideo = [name, seconds](RenderingObject& c) -> EffectBase::Image {
        auto& caches = *Cache::CacheService::current();
        const int32_t yuv[2] = {0, 0};
        // The cached frame is turned into a GPU buffer, with both values of the yuv pair set to
        // zero.
        return EffectBase::Image(caches.vramCache.createResourceBuffer(caches.imageCache.getVideoFrame(name, 0, seconds(c)), yuv));
    };
    return effect;
}

std::shared_ptr<Edit::Object> placeColour(Edit::Scene& scene, int layer, int width, int height, Colour colour, float x,
                                          float y, const std::string& tag, Log* log, bool reportArea) {
    // The object spans frames 0 to 100 and carries the colour input and the placing output, whose
    // tag gets ".out" appended.
    auto o = std::make_shared<Edit::Object>(nullptr, layer, 0, 100);
    o->effects = {colourInput(width, height, colour, tag, log), placeOutput(x, y, tag + ".out", log, reportArea)};
    scene.insertObject(o, layer);
    return o;
}

// Four floats per pixel, all filled with one colour.
Canvas::Canvas(int w, int h, Colour fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(x, y, fill);
}

Colour Canvas::at(int x, int y) const {
    // Pixels are row-major RGBA, so pixel (x, y) starts at (y × width + x) × 4.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void Canvas::set(int x, int y, Colour c) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    std::copy(c.begin(), c.end(), pixels.begin() + static_cast<long>(i));
}

void Canvas::over(int imageWidth, int imageHeight, Colour colour, float x, float y, float alpha) {
    Canvas picture(imageWidth, imageHeight, colour);
    // Scaling all four channels by alpha keeps the premultiplied picture consistent.
    over(picture, x, y, {alpha, alpha, alpha, alpha});
}

void Canvas::over(const Canvas& picture, float x, float y, Colour factor) {
    // Uses the same placement as placeOutput, without a layer matrix.
    const int left = width / 2 + static_cast<int>(std::lround(x)) - picture.width / 2;
    const int top = height / 2 + static_cast<int>(std::lround(y)) - picture.height / 2;
    for (int py = 0; py < picture.height; ++py) {
        for (int px = 0; px < picture.width; ++px) {
            const int tx = left + px, ty = top + py;
            // Pixels falling outside the canvas are skipped.
            if (tx < 0 || ty < 0 || tx >= width || ty >= height)
                continue;
            Colour s = picture.at(px, py);
            for (int c = 0; c < 4; ++c)
                s[c] *= factor[c];
            Colour d = at(tx, ty);
            for (int c = 0; c < 4; ++c)
                d[c] = s[c] + d[c] * (1 - s[3]);
            set(tx, ty, d);
        }
    }
}

void savePng(const std::string& path, int width, int height, const std::vector<float>& pixels) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width * 4; ++x)
            row[x] = static_cast<uchar>(std::clamp(pixels[static_cast<size_t>(y) * width * 4 + x], 0.0f, 1.0f) * 255 + 0.5f);
    }
    // QImage picks the file format from the path's extension.
    image.save(QString::fromStdString(path));
}

} // namespace RenderTest
