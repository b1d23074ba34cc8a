/*
 * Resamples a four-channel picture in two passes, one per axis. tapsOf first works out, for each
 * target position, which source positions contribute and how much; filterPass then applies such a
 * table along rows or columns. The first pass writes floats and the second writes bytes, so values
 * are rounded only once. All channels are weighted alike, which suits premultiplied pixels:
 * transparent ones add no colour.
 */
#include "kelm/imagescale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelm {

namespace {

// One source position and its share in a target pixel; the shares of a target pixel add up to
// about 1.
struct tap {
    int index;
    float weight;
};

typedef std::vector<std::vector<tap>> axisTaps;

// Source taps of every target position along one axis.
axisTaps tapsOf(int sourceLength, int targetLength)
{
    axisTaps taps(static_cast<size_t>(targetLength));
    double scale = double(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        std::vector<tap>& out = taps[size_t(i)];
        if (scale > 1.0) {
            // Each target pixel covers [begin, end) of the source.
            double begin = i * scale, end = std::min(double(sourceLength), begin + scale);
            // Shrinking 3 to 2 gives a scale of 1.5: target 0 covers 0 to 1.5 and takes 2/3 of
            // source 0 and 1/3 of source 1; target 1 takes 1/3 of source 1 and 2/3 of source 2.
            for (int s = int(begin); s < end; ++s) {
                double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
                if (covered > 0)
                    out.push_back({ s, float(covered / scale) });
            }
        } else {
            // Pixel centres are aligned, hence the halves. Growing 2 to 4, target 1 falls at 0.25
            // and mixes 3/4 of source 0 with 1/4 of source 1; targets 0 and 3 fall outside and are
            // clamped to the edge pixels. At equal lengths each target takes exactly its own
            // source.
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

inline void store(float value, float& out) { out = value; }
// The output type picks the overload. Clamping catches sums that float error pushes past the byte
// range, which would otherwise wrap.
inline void store(float value, uint8_t& out) { out = uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// One filtering pass along rows (horizontal) or columns of a 4-channel
// picture of width x height; `taps` has one entry per output position.
template <typename In, typename Out>
void filterPass(const In* in, int width, int height, bool horizontal, const axisTaps& taps, Out* out)
{
    int outWidth = horizontal ? int(taps.size()) : width;
    int outHeight = horizontal ? height : int(taps.size());
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            float sum[4] = { 0, 0, 0, 0 };
            for (const tap& t : taps[size_t(horizontal ? x : y)]) {
                const In* p = horizontal ? in + (int64_t(y) * width + t.index) * 4 : in + (int64_t(t.index) * width + x) * 4;
                for (int c = 0; c < 4; ++c)
                    sum[c] += t.weight * float(p[c]);
            }
            Out* o = out + (int64_t(y) * outWidth + x) * 4;
            for (int c = 0; c < 4; ++c)
                store(sum[c], o[c]);
        }
}

} // namespace

void scalePixelsBgra(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* target, int targetWidth,
                     int targetHeight)
{
    axisTaps columns = tapsOf(sourceWidth, targetWidth);
    axisTaps rows = tapsOf(sourceHeight, targetHeight);
    // The intermediate picture is the smaller of the two pass orders.
    if (int64_t(sourceHeight) * targetWidth <= int64_t(targetHeight) * sourceWidth) {
        // Example: 100 x 100 to 50 x 200 compares 100 x 50 with 200 x 100, so the width shrinks
        // first and the second pass reads 5000 pixels instead of 20000.
        std::vector<float> between(size_t(sourceHeight) * size_t(targetWidth) * 4);
        filterPass(source, sourceWidth, sourceHeight, true, columns, between.data());
        filterPass(between.data(), targetWidth, sourceHeight, false, rows, target);
    } else {
        std::vector<float> between(size_t(targetHeight) * size_t(sourceWidth) * 4);
        filterPass(source, sourceWidth, sourceHeight, false, rows, between.data());
        filterPass(between.data(), sourceWidth, targetHeight, true, columns, target);
    }
}

} // namespace kelm
