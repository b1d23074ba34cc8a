#pragma once
// Decoding a picture within bounds. A few bytes of header can declare a
// canvas of gigabytes (a 12 KB GIF of 12000 x 12000 takes 3.3 GB to decode),
// so each full decode first reads the declared size: a picture of more than
// kMaxPixels pixels, or whose decode would need more than the whole memory
// budget, is refused with one log line naming the file and its size. Other
// decodes take their estimated memory from a budget shared by every thread
// and wait while it is spent, so a folder of large panoramas is decoded a few
// at a time instead of all at once.

#include <cstddef>
#include <cstdint>

// What a picture's header declares; channels and bytesPerSample are 0 when
// the header does not tell.
struct tpictureheader {
    int width { 0 };
    int height { 0 };
    int channels { 0 };
    int bytesPerSample { 0 };
    bool progressive { false }; // JPEG: the decoder keeps every coefficient
    bool viaStb { false };      // GIF and PSD: stb_image keeps the canvas and its history
    bool heic { false };
};

// The declared size of a JPEG, PNG, GIF, BMP, PSD, PNM, WebP, TIFF or HEIC
// stream; false for other streams and for headers cut short.
bool readPictureHeader(const uint8_t* data, size_t length, tpictureheader& header);

class tdecodepermit {
public:
    // Asks to decode the picture `data` of `path` (for the log line). A JPEG
    // decoded at 1/`reduction` of its size needs that much less memory.
    // Blocks while the budget is spent by other decodes.
    tdecodepermit(const char16_t* path, const uint8_t* data, size_t length, int reduction = 1);
    ~tdecodepermit();
    tdecodepermit(const tdecodepermit&) = delete;
    tdecodepermit& operator=(const tdecodepermit&) = delete;

    bool granted() const { return m_granted; }

    // Bytes a decode of that picture takes at its peak, conversions included.
    static int64_t estimateBytes(const tpictureheader& header, int reduction);
    // The budget of all decodes in flight; the previous one is returned, and
    // the files refused so far are forgotten (they are logged again).
    static int64_t setBudget(int64_t bytes);
    static int64_t bytesInFlight();

    static const int64_t kMaxPixels;

private:
    bool m_granted { false };
    int64_t m_bytes { 0 };
};
