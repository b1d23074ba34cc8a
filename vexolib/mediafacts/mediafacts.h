#pragma once
// Media facts of a file: the one entry the rest of the system uses. Facts come
// from the memory cache when they can be trusted, else from the file itself:
// its EXIF block for pictures and MediaInfoLib for every file.

#include "vexolib/mediafacts/tmediainfoitem.h"
#include "zarn_common/datetime/tdatetime.h"

// noCache skips both the cache lookup and the cache update. The record's
// valid flag says whether any facts were found.
tmediainfoitem checkGetMediaInfo(const char16_t* path, bool noCache = false);

// Size, orientation, date, GPS position and software text of a picture's
// EXIF; true when the record became valid.
bool readExif(const char16_t* path, tmediainfoitem& record);

// Narrow text in the ANSI code page to a UTC date-time; 0 when it holds none.
// A text that begins with "UTC" is UTC, a "+hh[mm]" suffix is honoured, any
// other date is local time.
TDateTime parseMediaDate(const char* text);

// Same facts: row id, file identity, the flags and the stored text are not
// compared; the aspect ratio is compared in thousandths.
bool operator==(const tmediainfoitem& a, const tmediainfoitem& b);
inline bool operator!=(const tmediainfoitem& a, const tmediainfoitem& b)
{
    return !(a == b);
}

// File identity: size + the two 32-bit halves of the last-write FILETIME,
// summed with wrap-around; 0 when the file is not there.
uint64_t getMediaFileHashId(const char16_t* path, int64_t* size = nullptr);
