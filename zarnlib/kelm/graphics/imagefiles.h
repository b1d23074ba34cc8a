#pragma once
// Plain 24-bit pixels of picture files, for the comparison library's
// thumbnails. Safe on any thread: no shared state, and no resource-package
// fallback (the packages belong to the UI thread).

#include <cstdint>
#include "zarn_common/tdatabuffer.h"

namespace kelm {

// B, G, R pixels, width x height x 3 bytes, rows tightly packed, top row
// first. ".heic" paths (any case) go through tHeicImage, the rest through
// stb_image. Empty, with width and height 0, on failure.
tdatabuffer loadBitmapDataFromFile(const char* pathUtf8, int* width, int* height);

// The same for file bytes in memory (stb_image only).
tdatabuffer convertFileDataToBitmapData(const uint8_t* bytes, int64_t length, int* width, int* height);

} // namespace kelm
