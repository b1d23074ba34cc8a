#pragma once
// Resampling of premultiplied BGRA pixels: area averaging where a side
// shrinks, bilinear where it grows (the graphics kit's medium filter).

#include <cstdint>

namespace kelm {

// Rows are tightly packed (width x 4 bytes); sizes must be positive.
void scalePixelsBgra(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* target, int targetWidth,
                     int targetHeight);

} // namespace kelm
