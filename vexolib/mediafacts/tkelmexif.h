#pragma once
// EXIF of every picture the search handles: JPEG files, HEIC pictures (their
// "Exif" block rewritten as a JPEG stream), a chat application's byte-masked
// ".dat" pictures, and EXIF blocks in memory. When a picture has no readable
// EXIF, its own pixel size is taken from its header where possible.

#include "vexolib/mediafacts/texif.h"

struct tdatabuffer;
class TAnsiString;

class tkelmexif : public texif {
public:
    // 1 on success, 0 on failure; with `required` clear some failures still
    // answer 1 (the tables are then empty).
    int load(const char16_t* path, bool required) override;
    // 1, or -1 when there are no tables and `required` is set.
    int loadFromMemory(const uint8_t* bytes, int64_t length, bool required);

    // The picture's own size, when it was learnt from the picture itself
    // (the primary image of a HEIC, or the header of a picture without
    // readable EXIF); 0 otherwise.
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    bool tablesFromMemory(const uint8_t* bytes, int64_t length);
    int loadHeicFile(const char16_t* path, bool required);
    int loadPictureContent(const tdatabuffer& content, const TAnsiString& type, bool required);

    int32_t m_width { 0 };
    int32_t m_height { 0 };
};
