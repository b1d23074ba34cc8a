#include "kelm/imagescale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelm {

namespace {

struct tap {
    int index;
    float weight;
};

// Source taps of every target position along one axis.
std::vector<std::vector<tap>> axisTaps(int sourceLength, int targetLength)
{
    std::vector<std::vector<tap>> taps(static_cast<size_t>(targetLength));
    double scale = double(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        std::vector<tap>& out = taps[size_t(i)];
        if (scale > 1.0) {
            // Each target pixel covers [begin, end) of the source.
            double begin = i * scale, end = std::min(double(sourceLength), begin + scale);
            for (int s = int(begin); s < end; ++s) {
                double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
                if (covered > 0)
                    out.push_back({ s, float(covered / scale) });
            }
        } else {
            double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(sourceLength - 1));
            int low = int(std::floor(centre));
            int high = std::min(low + 1, sourceLength - 1);
            float fraction = float(centre - low);
            out.push_back({ low, 1.0f - fraction });
            if (high != low && fraction > 0)
                out.push_back({ high, fraction });
        }
    }
    return taps;
}

} // namespace

void scalePixelsBgra(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* target, int targetWidth,
                     int targetHeight)
{
    auto columns = axisTaps(sourceWidth, targetWidth);
    auto rows = axisTaps(sourceHeight, targetHeight);
    // Horizontal pass into floats, then the vertical pass into bytes.
    std::vector<float> horizontal(size_t(sourceHeight) * targetWidth * 4);
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* line = source + int64_t(y) * sourceWidth * 4;
        float* out = &horizontal[size_t(y) * targetWidth * 4];
        for (int x = 0; x < targetWidth; ++x, out += 4)
            for (const tap& t : columns[size_t(x)])
                for (int c = 0; c < 4; ++c)
                    out[c] += t.weight * line[t.index * 4 + c];
    }
    for (int y = 0; y < targetHeight; ++y) {
        uint8_t* out = target + int64_t(y) * targetWidth * 4;
        for (int x = 0; x < targetWidth; ++x, out += 4) {
            float sum[4] = { 0, 0, 0, 0 };
            for (const tap& t : rows[size_t(y)])
                for (int c = 0; c < 4; ++c)
                    sum[c] += t.weight * horizontal[(size_t(t.index) * targetWidth + x) * 4 + c];
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
}

} // namespace kelm
