/*
 * Turns an audio block into a waveform or spectrum picture. prepareWaveImage builds a row of
 * values and the pass constants from the settings, and drawWaveImage uploads the row as a one-row
 * float texture and runs one of three pixel passes into a new picture of the set size. The
 * resource loads its passes and creates its constant buffer once each; every draw then rewrites
 * the constants.
 */
#include "effects/object/wave_image_draw.h"

#include "effects/object/shaders/wave_bar_mirror_ps.spv.h"
#include "effects/object/shaders/wave_bar_ps.spv.h"
#include "effects/object/shaders/wave_line_ps.spv.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "platform/gpu/formats.h"

#include <algorithm>
#include <cstring>

namespace Effect {

namespace {

// The passes read the values by position: more than this many never reach a picture.
constexpr size_t MaxValues = 8000;

} // namespace

const std::array<WaveImagePreset, 5> WaveImagePresets = {{
    {L"Type1", 0, 0, 0, 0, false, false},
    {L"Type2", 200, 100, 50, 50, false, false},
    {L"Type3", 32, 40, 25, 25, true, false},
    {L"Type4", 0, 0, 0, 0, true, false},
    {L"Type5", 40, 40, 80, 0, true, true},
}};

void WaveImageResource::loadPasses() {
    // The three passes load once per resource, even with concurrent first draws.
    std::call_once(passesOnce, [this] {
        line.loadFromMemory(Shader::Code::wave_line_ps);
        bar.loadFromMemory(Shader::Code::wave_bar_ps);
        mirrorBar.loadFromMemory(Shader::Code::wave_bar_mirror_ps);
    });
}

WaveImageSource prepareWaveImage(const Media::AudioBuffer& block, const WaveImageSettings& s) {
    WaveImageSource source;
    WaveImageConstants& c = source.constants;
    std::copy(s.color.begin(), s.color.end(), c.color);
    const int32_t w = s.width, h = s.height;
    c.size[0] = w;
    c.size[1] = h;
    // Spacing becomes padding: a space of 20 gives 0.4.
    c.pad[0] = static_cast<float>((100 - s.spaceAcross) * 0.005);
    c.pad[1] = static_cast<float>((100 - s.spaceDown) * 0.005);
    if (!s.spectrum) {
        // One channel of float samples, each the sum of left and right.
        Media::RawAudioBuffer mono;
        // Format tag 3 with 32 bits per sample is IEEE float.
        mono.formatTag = 3;
        mono.bitsPerSample = 32;
        mono.channels = 1;
        mono.blockAlign = 4;
        block.convertTo(mono);
        const auto* samples = static_cast<const float*>(mono.data.data);
        // A negative sample count becomes 0, and the row is capped at MaxValues.
        const size_t n = std::min(static_cast<size_t>(std::max(mono.samples, 0)), MaxValues);
        source.values.assign(samples, samples + n);
        // Zero or fewer cells across means one per pixel; otherwise no more cells than there are
        // samples.
        c.res[0] = s.cellsAcross <= 0 ? w : std::min<int32_t>(s.cellsAcross, static_cast<int32_t>(n));
        // Cells down outside 1 to the height fall back to the height.
        c.res[1] = s.cellsDown <= 0 || s.cellsDown > h ? h : s.cellsDown;
        // Volume 100 gives a factor of 0.25.
        c.vol = static_cast<float>(s.volume * 0.01 * 0.25);
    } else {
        // Cells across outside 1 to the width fall back to the width, and that many spectrum
        // values are asked for.
        const int32_t across = s.cellsAcross >= 1 && s.cellsAcross <= w ? s.cellsAcross : w;
        source.values = block.getSpectrum(across);
        if (source.values.size() > MaxValues)
            source.values.resize(MaxValues);
        c.res[0] = static_cast<int32_t>(source.values.size());
        c.res[1] = s.cellsDown >= 1 && s.cellsDown <= h ? s.cellsDown : h;
        c.vol = static_cast<float>(s.volume * 0.01 * 0.00012207031);
    }
    return source;
}

EffectBase::Image drawWaveImage(WaveImageResource& resource, const Media::AudioBuffer& block,
                                const WaveImageSettings& settings) {
    // A picture with no area returns nothing before any audio is converted.
    if (settings.width <= 0 || settings.height <= 0)
        return {};
    WaveImageSource source = prepareWaveImage(block, settings);
    // An empty row reads as zeros, as a row of one zero does.
    if (source.values.empty())
        source.values.push_back(0.0f);
    // The texture is as wide as the row of values and one texel high.
    Media::ResourceBuffer values(static_cast<uint32_t>(source.values.size()), 1, Platform::Gpu::Dxgi::R32_FLOAT,
                                 Platform::Gpu::TextureContents::Undefined);
    const Platform::Gpu::InitialData rows{source.values.data(),
                                          static_cast<uint32_t>(source.values.size() * sizeof(float))};
    values.createTexture2D(&rows);
    auto picture = std::make_shared<Media::ResourceBuffer>(static_cast<uint32_t>(settings.width),
                                                           static_cast<uint32_t>(settings.height));
    resource.loadPasses();
    std::call_once(resource.constantOnce, [&resource] {
        Media::ConstantBufferCommon::create(resource.constant0.buffer, nullptr, sizeof(WaveImageConstants));
    });
    auto& device = *Media::Direct3DService::Get().context();
    device.updateSubresource(*resource.constant0.buffer, &source.constants);
    // Waveforms use the line pass; spectra use the mirrored or the plain bar pass.
    Media::PixelShader& pass =
        !settings.spectrum ? resource.line : (settings.mirror ? resource.mirrorBar : resource.bar);
    pass.draw(*picture, values, resource.constant0.buffer.get(), nullptr);
    return picture;
}

} // namespace Effect
