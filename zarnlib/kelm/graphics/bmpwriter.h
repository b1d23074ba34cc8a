#pragma once
// Writes 32-bit premultiplied BGRA pixels as a 32-bit BMP file (for debug
// dumps of a window canvas): 54-byte header, rows bottom-up, pixels
// unpremultiplied, fully transparent pixels as opaque white.

#include "gk/bitmap.h"

namespace kelm {

// False when the file cannot be written.
bool writeBitmapToBmpFile(const gk::Bitmap& bitmap, const char16_t* path);

} // namespace kelm
