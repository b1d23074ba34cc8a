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
    // Decoded from the file itself, unturned, from a file above 153600 bytes:
    // to be written into the cache database, which clears the flag.
    uint8_t dumpToDb { 0 };
};
