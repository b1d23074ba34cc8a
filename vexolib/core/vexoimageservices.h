#pragma once
// Image services of the UI framework that the comparison library uses, as
// plain function pointers, so that the search library links without the
// framework. The program installs them once at start-up, before any worker
// runs (vexokelmadapter.h does it with the framework's own functions);
// without them HEIC files and masked ".dat" pictures are simply not read.

#include <cstdint>
#include "zarn_common/tdatabuffer.h"

struct tvexoimageservices {
    // Type name of a file from its first 20 bytes, optionally byte-masked;
    // *key receives the mask (0 for a plain file).
    const char* (*detectFileTypeByMagic)(const uint8_t* data, int64_t length, bool xorMode, uint8_t* key) { nullptr };
    // The EXIF block of a HEIC picture as a JPEG stream, with the primary
    // image's size; empty when there is none.
    tdatabuffer (*getExifFromHeicData)(const uint8_t* bytes, int64_t length, int* width, int* height) { nullptr };
    tdatabuffer (*getExifFromHeicFile)(const char* pathUtf8, int* width, int* height) { nullptr };
};

void vexo_setImageServices(const tvexoimageservices& services);
const tvexoimageservices& vexo_getImageServices();
