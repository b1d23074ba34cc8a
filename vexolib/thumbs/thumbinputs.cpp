/*
 * Passes media facts, file data, type sniffing and the processor count from the library on to the
 * thumbnail code, mostly by plain forwarding. The real work is in thumbExifThumbnail: findExifApp1
 * locates the Exif segment, the EXIF reader parses its tables, firstNumber fetches single values,
 * and the thumbnail bytes are copied out of the caller's buffer. No state is kept here between
 * calls.
 */
#include "vexolib/thumbs/thumbinputs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include "vexolib/mediafacts/exifreader.h"
#include "vexolib/mediafacts/mediafacts.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/core/vexoimageservices.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

tthumbmediafacts thumbMediaFacts(const char16_t* path)
{
    tmediainfoitem item = checkGetMediaInfo(path);
    tthumbmediafacts facts;
    facts.valid = item.m_valid != 0;
    facts.width = item.m_width;
    facts.height = item.m_height;
    facts.rotation = item.m_rotation;
    facts.interlaced = item.m_interlaced != 0;
    facts.aspectRatio = item.m_aspectRatio;
    return facts;
}

bool thumbIsVideoFile(const char16_t* path)
{
    return isVideoFile(path);
}

int64_t thumbFileSize(const char16_t* path) { return tfileutils::getFileSize(path); }

tdatabuffer thumbReadPictureFileData(const char16_t* path, TAnsiString* type)
{
    return readPictureFileData(path, type);
}

const char* thumbDetectFileTypeByMagic(const uint8_t* data, int64_t length, bool masked, uint8_t* mask)
{
    // Cleared before the sniffer is looked up, so the caller reads 0 even when none is installed.
    if (mask)
        *mask = 0;
    auto sniff = vexo_getImageServices().detectFileTypeByMagic;
    return sniff ? sniff(data, length, masked, mask) : nullptr;
}

namespace {

// Offset of the APP1 marker of the "Exif" segment; -1 when there is none
// before the picture data.
int64_t findExifApp1(const std::vector<uint8_t>& jpeg)
{
    size_t pos = 2;
    // Ten bytes must remain: marker (2), length (2) and the six-byte identifier compared below.
    while (pos + 10 <= jpeg.size() && jpeg[pos] == 0xFF) {
        uint8_t marker = jpeg[pos + 1];
        if (marker == 0xDA || marker == 0xD9)
            return -1;
        size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (marker == 0xE1 && memcmp(&jpeg[pos + 4], "Exif\0\0", 6) == 0)
            return int64_t(pos);
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20.
        pos += 2 + length;
    }
    return -1;
}

uint32_t firstNumber(const texififdtables& tables, uint16_t kind, uint16_t tag)
{
    std::unique_ptr<texiftagnode> node = exif_getTagNodeCopy(tables, kind, tag);
    // A missing tag, a tag in error and an empty one all give 0, so callers must treat 0 as
    // absent.
    return node && !node->error && !node->numbers.empty() ? node->numbers[0] : 0;
}

} // namespace

bool thumbExifThumbnail(const std::vector<uint8_t>& jpegHead, std::vector<uint8_t>& thumbnail, int& orientation)
{
    thumbnail.clear();
    orientation = 1;
    int64_t app1 = findExifApp1(jpegHead);
    if (app1 < 0)
        return false;
    int code = 0;
    texififdtables tables = exif_readIfdTablesFromMemory(jpegHead.data(), int64_t(jpegHead.size()), &code);
    if (code <= 0)
        return false;
    // IFD offsets count from the TIFF header, 10 bytes after FF E1; the
    // thumbnail must lie inside the segment.
    uint64_t tiffStart = uint64_t(app1) + 10;
    uint64_t offset = firstNumber(tables, EXIF_IFD_1ST, 0x0201), length = firstNumber(tables, EXIF_IFD_1ST, 0x0202);
    // With app1 = 2 and a segment length of 1000 the segment ends at 1004. The buffer may hold
    // only the head of the file, hence the smaller of the two ends below; 64-bit sums keep large
    // 32-bit tag values from wrapping.
    uint64_t segmentEnd = uint64_t(app1) + 2 + (uint64_t(jpegHead[size_t(app1) + 2]) << 8 | jpegHead[size_t(app1) + 3]);
    if (offset == 0 || length == 0 || tiffStart + offset + length > std::min<uint64_t>(segmentEnd, jpegHead.size()))
        return false;
    // Read only once the thumbnail is accepted, so a false return leaves orientation at 1, as does
    // a value outside 1 to 8.
    uint32_t turn = firstNumber(tables, EXIF_IFD_0TH, 0x0112);
    if (turn >= 1 && turn <= 8)
        orientation = int(turn);
    auto begin = jpegHead.begin() + int64_t(tiffStart + offset);
    thumbnail.assign(begin, begin + int64_t(length));
    return true;
}

int thumbProcessorCount() { return int(getProcessorCount()); }
