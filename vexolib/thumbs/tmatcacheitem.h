#pragma once
// An entry of the thumbnail matrix caches (the thumbnail cache and the
// second-frame cache of videos).

#include <opencv2/core.hpp>
#include "zarn_common/twidestring.h"

struct tmatcacheitem {
    TWideString path;        // the file, without the turn suffix of the key
    cv::Mat mat;             // shares its pixels with the matrix handed out when it was made
    int srcHeight { 0 };
    int srcWidth { 0 };
    // Decoded from the file itself, unturned, from a file the cache keeps
    // (isThumbCachedFile, core/thumbsize.h):
    // to be written into the cache database, which clears the flag.
    uint8_t dumpToDb { 0 };
    // The file as it was when it was decoded (size in bytes, write time in
    // FILETIME units): an entry of another size or time is stale, a miss.
    int64_t fileSize { 0 };
    uint64_t fileTime { 0 };
    // The cache database's validity key of the decoded file, taken with the
    // facts above; the dump stamps the row with it.
    uint64_t validityKey { 0 };

    bool sameFile(int64_t size, uint64_t time) const { return fileSize == size && fileTime == time; }
};
