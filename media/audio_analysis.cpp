// The frequency analyses of AudioBuffer: a band spectrum for level displays and scripts, and the raw
// magnitudes of the last window.

#include "media/audio_buffer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Media {

namespace {

// A window of 2048 samples gives 2048 bins, of which only the first 1024 are used; their powers
// are gathered into 512 bands before any resampling.
constexpr int WindowSize = 2048;
constexpr int HalfWindow = 1024;
constexpr int BandCount = 512;

// In-place radix-2 transform of 2048 complex values after a bit-reversal reordering.
class Transform {
public:
    // Precomputes the twiddle factors for k = 0..1023 and, for each index, its 11-bit reversal.
    // For example, index 1 (00000000001) maps to 1024 (10000000000).
    Transform() {
        const float step = 0.0030679617f; // 2 * pi / 2048
        for (int k = 0; k < HalfWindow; ++k) {
            cos_[k] = std::cos(step * float(k));
            sin_[k] = std::sin(step * float(k));
        }
        for (int i = 0; i < WindowSize; ++i) {
            int r = 0;
            for (int b = 0; b < 11; ++b)
                r |= ((i >> b) & 1) << (10 - b);
            reverse_[i] = r;
        }
    }

    // re holds the samples on entry; re and im hold the spectrum on return.
    void run(std::array<float, WindowSize>& re, std::array<float, WindowSize>& im) const {
        // Swapping only when r > i exchanges each pair once; a second swap of the same pair would
        // undo the first.
        for (int i = 0; i < WindowSize; ++i) {
            int r = reverse_[i];
            if (r > i) {
                std::swap(re[i], re[r]);
                std::swap(im[i], im[r]);
            }
        }
        // Butterfly stages of widths 2, 4, ..., 2048. At a given width, the twiddle for k is read
        // at k * stride, because 2πk/size equals 2π(k*stride)/2048. For size 8, stride is 256 and
        // k = 3 reads entry 768.
        for (int size = 2; size <= WindowSize; size *= 2) {
            int half = size / 2;
            int stride = WindowSize / size;
            for (int start = 0; start < WindowSize; start += size) {
                for (int k = 0; k < half; ++k) {
                    float wr = cos_[k * stride];
                    float wi = -sin_[k * stride];
                    int a = start + k, b = a + half;
                    // t is the complex product of the twiddle and x[b]. b becomes a - t before a
                    // becomes a + t, so both use a's old value.
                    float tr = wr * re[b] - wi * im[b];
                    float ti = wr * im[b] + wi * re[b];
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
            }
        }
    }

private:
    std::array<float, HalfWindow> cos_{};
    std::array<float, HalfWindow> sin_{};
    std::array<int, WindowSize> reverse_{};
};

// One table for all callers, built on first use; a function-local static is initialised once, even
// when several threads call this at the same time.
const Transform& transform() {
    static const Transform instance;
    return instance;
}

// Fills re with window `start` of the plane (wrapping at the end) and im with zeros.
void loadWindow(const float* plane, uint32_t samples, uint32_t start, std::array<float, WindowSize>& re,
                std::array<float, WindowSize>& im) {
    // The modulo repeats the plane when fewer than 2048 samples remain. With 3000 samples, the
    // window at 2048 reads 2048..2999 and then 0..1095. Both callers reach this only with samples
    // > 0.
    for (uint32_t k = 0; k < WindowSize; ++k)
        re[k] = plane[(start + k) % samples];
    im.fill(0.0f);
}

// The band edges in bins: edge(e) = 256 (e / 512)^9 + 2 d^e with d = 384^(1/512).
const std::array<double, BandCount + 1>& bandEdges() {
    // Edge 0 is 2 bins, since the power term is 0 and d^0 is 1. At the low end the ninth power is
    // tiny, so the edges grow almost geometrically. The last edge is set to exactly 1024, which
    // the formula gives only up to rounding (256 + 2 * 384).
    static const std::array<double, BandCount + 1> edges = [] {
        std::array<double, BandCount + 1> e{};
        double d = std::pow(384.0, 1.0 / BandCount);
        for (int i = 0; i <= BandCount; ++i)
            e[i] = 256.0 * std::pow(double(i) / BandCount, 9.0) + 2.0 * std::pow(d, double(i));
        e[BandCount] = HalfWindow;
        return e;
    }();
    return edges;
}

// Sum of the power over [a, b) in bins, partly covered bins weighted by their covered fraction; a
// band narrower than one bin interpolates between its neighbouring bins.
double integrate(const std::array<float, HalfWindow>& p, double a, double b) {
    // A band narrower than one bin is the interpolated power at a times its width. k is capped at
    // 1022 so that k + 1 stays inside the array. For example, a = 2.3 and b = 2.8 give (0.7 p[2] +
    // 0.3 p[3]) * 0.5.
    if (b - a < 1.0) {
        int k = std::min(int(a), HalfWindow - 2);
        double f = a - k;
        return (p[k] * (1.0 - f) + p[k + 1] * f) * (b - a);
    }
    // Otherwise the sum is the covered part of the first bin, every whole bin between, and the
    // covered part of the last bin. At the top edge, kb is 1024 and adds no last part.
    int ka = int(a), kb = int(b);
    double sum = p[ka] * (ka + 1 - a);
    for (int k = ka + 1; k < kb && k < HalfWindow; ++k)
        sum += p[k];
    if (kb < HalfWindow)
        sum += p[kb] * (b - kb);
    return sum;
}

std::vector<float> smoothPeaks(const std::array<float, BandCount>& peak) {
    std::vector<float> s(BandCount);
    // Applies a 1-2-1 smoothing over four across bands. Each end band has only one neighbour, so
    // it uses 2-1 over three.
    s[0] = (2.0f * peak[0] + peak[1]) / 3.0f;
    for (int m = 1; m < BandCount - 1; ++m)
        s[m] = (peak[m - 1] + 2.0f * peak[m] + peak[m + 1]) / 4.0f;
    s[BandCount - 1] = (peak[BandCount - 2] + 2.0f * peak[BandCount - 1]) / 3.0f;
    return s;
}

std::vector<float> resample(const std::vector<float>& s, int count) {
    std::vector<float> out(count, 0.0f);
    // With fewer than 513 outputs, band m goes to slot (m * count + 256) / 512, and each slot
    // keeps the largest level it receives. With count 64, bands 0..3 land in slot 0 and bands
    // 4..11 in slot 1.
    if (count <= BandCount) {
        for (int m = 0; m < BandCount; ++m) {
            int j = (m * count + 256) / BandCount;
            if (j < count)
                out[j] = std::max(out[j], s[m]);
        }
    } else {
        // With more than 512 outputs, each slot interpolates between bands i and i + 1, and the
        // band past the last counts as 0. With count 1024, slot 3 sits at 1.5 and takes the mean
        // of bands 1 and 2.
        for (int j = 0; j < count; ++j) {
            double position = double(j) * BandCount / count;
            int i = int(position);
            double f = position - i;
            double next = i + 1 < BandCount ? s[i + 1] : 0.0;
            out[j] = float(s[i] * (1.0 - f) + next * f);
        }
    }
    return out;
}

std::vector<float> smoothByCount(const std::vector<float>& v) {
    int count = static_cast<int>(v.size());
    // Up to 15 bands are returned unsmoothed.
    if (count <= 15)
        return v;
    std::vector<float> out(count);
    if (count < 128) {
        // For 16 to 127 bands, each neighbour weighs 2 * count against 512 for the band itself, so
        // more bands smooth harder. With 64 bands the weights are 128, 512 and 128.
        double side = 2.0 * count;
        for (int j = 0; j < count; ++j) {
            double sum = 512.0 * v[j], weight = 512.0;
            if (j > 0) {
                sum += side * v[j - 1];
                weight += side;
            }
            if (j + 1 < count) {
                sum += side * v[j + 1];
                weight += side;
            }
            out[j] = float(sum / weight);
        }
        return out;
    }
    // For 128 bands and more, a triangular window of radius r = count / 128 is used, each weight r
    // + 1 - |o|, renormalised at the ends. With 512 bands, r is 4 and the weights run 1..5..1.
    int r = (2 * count) / 256;
    for (int j = 0; j < count; ++j) {
        double sum = 0.0, weight = 0.0;
        for (int o = -r; o <= r; ++o) {
            int k = j + o;
            if (k < 0 || k >= count)
                continue;
            double w = r + 1 - std::abs(o);
            sum += w * v[k];
            weight += w;
        }
        out[j] = float(sum / weight);
    }
    return out;
}

} // namespace

// Both channels of every 2048-sample window are analysed, and each band keeps its highest level
// across all of them. The peaks are then smoothed, resampled to count bands and smoothed again by
// count. A mono buffer reads its one plane as both channels. An empty buffer gives count zeros.
std::vector<float> AudioBuffer::getSpectrum(int32_t bands) const {
    int count = std::min(bands, HalfWindow);
    if (count <= 0)
        return {};
    std::array<float, BandCount> peak{};
    uint32_t total = static_cast<uint32_t>(std::max(samples, 0));
    const auto& edges = bandEdges();
    std::array<float, WindowSize> re{}, im{};
    std::array<float, HalfWindow> p{}, before{};
    for (uint32_t start = 0; start < total; start += WindowSize) {
        for (int channel = 0; channel < 2; ++channel) {
            loadWindow(getChannel(channel), total, start, re, im);
            transform().run(re, im);
            for (int k = 0; k < HalfWindow; ++k)
                p[k] = re[k] * re[k] + im[k] * im[k];
            // Fill single-bin dips from the values as they were before this step.
            before = p;
            // Only bins 1..510 are checked; a bin lower than both neighbours is raised to the
            // smaller of the two.
            for (int k = 1; k <= 510; ++k) {
                float m = std::min(before[k - 1], before[k + 1]);
                if (m > before[k])
                    p[k] = m;
            }
            for (int i = 0; i < BandCount; ++i) {
                double band = integrate(p, edges[i], edges[i + 1]);
                // A band's level is its root power times 48, minus 64, clamped to 0..32767, so a
                // root power below 4/3 reads 0.
                float level = float(std::clamp(std::sqrt(band) * 48.0 - 64.0, 0.0, 32767.0));
                peak[i] = std::max(peak[i], level);
            }
        }
    }
    return smoothByCount(resample(smoothPeaks(peak), count));
}

// Each window overwrites result, so only the last window's magnitudes remain. There is no band
// gathering or offset, unlike getSpectrum. An empty buffer gives 1024 zeros.
std::vector<float> AudioBuffer::getFourier() const {
    std::vector<float> result(HalfWindow, 0.0f);
    if (samples <= 0)
        return result;
    RawAudioBuffer mono;
    mono.channels = 1;
    mono.formatTag = 3;
    mono.bitsPerSample = 32;
    mono.blockAlign = 4;
    convertTo(mono);
    const auto* plane = static_cast<const float*>(mono.data.data);
    uint32_t total = static_cast<uint32_t>(samples);
    std::array<float, WindowSize> re{}, im{};
    for (uint32_t start = 0; start < total; start += WindowSize) {
        loadWindow(plane, total, start, re, im);
        transform().run(re, im);
        for (int k = 0; k < HalfWindow; ++k)
            result[k] = float(std::clamp(double(std::sqrt(re[k] * re[k] + im[k] * im[k])) * 48.0, 0.0, 32767.0));
    }
    return result;
}

} // namespace Media
