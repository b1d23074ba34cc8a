#pragma once
// The file list of a drop, and the record of a dragged-data drop.

#include <cstdint>

namespace kelm {

class PlatformDropFiles {
public:
    virtual int getCount() = 0;
    // One path, valid while the drop callback runs.
    virtual const char16_t* getFile(int index) = 0;

protected:
    ~PlatformDropFiles() = default;
};

// A drop of dragged data: the accepted format's name (a MIME type under
// X11), the data, and the effects the source offers (1 copy, 2 move, 4 link).
struct PlatformDropData {
    const char* format { nullptr };
    const void* data { nullptr };
    uint32_t dataSize { 0 };
    uint32_t effect { 0 };
};

} // namespace kelm
