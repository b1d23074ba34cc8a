/*
 * Answers the thumbnail code's questions about a file: whether its extension is a video's, how
 * large it is, and how many processors there are. The questions about picture data, file type and
 * embedded thumbnail get a fixed "nothing found", and their outputs are reset so that a caller
 * never reads an old value from them.
 */
#include "vexolib/vexothumbs_impl.h"

#include <cstring>
#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

// Stand-ins until the media facts, the search's file classification and the
// image services are part of the library.

tthumbmediafacts thumbMediaFacts(const char16_t*) { return tthumbmediafacts(); }

bool thumbIsVideoFile(const char16_t* path)
{
    // The spaces around an entry make strstr match whole extensions: " .TS " is found, " .M2 " is
    // not, although .M2TS begins that way.
    static const char* const kVideos = " .MP4 .AVI .MKV .MOV .M2TS .TS .MPG .3GP .WMV .RMVB .FLV .MPEG .ASF .MTS .AVC .M2T ";
    TWideString ext(path);
    ext.extractFileExt();
    TAnsiString entry(" .");
    TAnsiString upper = ext.toUtf8();
    for (int i = 0; i < upper.length(); ++i)
        if (upper.data()[i] >= 'a' && upper.data()[i] <= 'z')
            upper.data()[i] = char(upper.data()[i] - 32);
    entry += upper;
    entry += " ";
    return upper.length() > 0 && strstr(kVideos, entry.c_str()) != nullptr;
}

int64_t thumbFileSize(const char16_t* path) { return tfileutils::getFileSize(path); }

tdatabuffer thumbReadPictureFileData(const char16_t*, TAnsiString* type)
{
    if (type)
        type->clear();
    return tdatabuffer();
}

const char* thumbDetectFileTypeByMagic(const uint8_t*, int64_t, bool, uint8_t* mask)
{
    if (mask)
        *mask = 0;
    return nullptr;
}

bool thumbExifThumbnail(const std::vector<uint8_t>&, std::vector<uint8_t>& thumbnail, int& orientation)
{
    thumbnail.clear();
    orientation = 1;
    return false;
}

int thumbProcessorCount() { return int(getProcessorCount()); }
