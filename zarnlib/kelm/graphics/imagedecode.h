#pragma once
// Pixel decoding behind kelm::tImage: stb_image with four channels, the
// nine-patch border scan and the conversion to premultiplied BGRA.

#include <cstdint>

namespace kelm {

struct timagedata;

// Decodes file bytes into `data` (its old pixels are freed on success). With
// `ninePatch` the one-pixel marker border is cut off and its centre kept;
// markers that do not describe a centre leave a plain image.
// Pictures above kMaxImagePixels pixels, or wider or taller than a surface
// can be drawn (kMaxImageSide), are refused before decoding, with a log line.
bool loadBitmapFromMem_stbi(timagedata* data, const uint8_t* bytes, int64_t length, bool* hasAlpha, bool ninePatch);
// A UI picture of this many pixels takes 4 bytes each twice while decoding.
constexpr int64_t kMaxImagePixels = int64_t(40) * 1000 * 1000;
constexpr int kMaxImageSide = 32767;

// In place: 4 channels RGBA -> premultiplied BGRA (alpha 0 gives 0, 0, 0, 0);
// answers whether some pixel is partly transparent. 3 channels: R and B
// swap places, answer false.
bool convertPixelsToPremultipliedBgra(uint8_t* pixels, int width, int height, int channels);

} // namespace kelm
