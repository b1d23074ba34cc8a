#pragma once
// Media facts of one picture or video file, and the minfo JSON text in which
// both cache databases keep them.

#include <cstdint>
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/tansistring.h"

class tmediainfoitem {
public:
    tmediainfoitem() = default;

    // The minfo text: one line, no blanks, only the known facts in a fixed
    // key order, then "v":1. Empty when the record is not valid or no fact
    // is known (never "{}").
    TAnsiString toJson() const;
    // Clears the facts the text may hold and reads them back from it. False,
    // with the record marked not valid, when the text is not JSON. Unknown
    // keys and members of an unusable type are logged and skipped.
    bool fromJson(const char* text);

    uint64_t m_iid { 0 };        // row of the media-facts table; 0 when not loaded from it
    uint64_t m_hashId { 0 };     // that row's file identity (size and write time)
    int32_t m_width { 0 };       // displayed size for videos turned by 90 or 270 degrees
    int32_t m_height { 0 };
    uint8_t m_imageHash[16] {};  // carried unchanged
    int32_t m_version { 0 };     // 1 for every record made now; older facts are read again
    int32_t m_interlaced { 0 };
    int32_t m_duration { 0 };    // milliseconds
    float m_aspectRatio { 0 };   // display width / height; 0 unknown
    TDateTime m_dateTime;        // capture or encoding time, UTC; 0 unknown
    double m_latitude { __builtin_nan("") };   // degrees, south negative; NaN unknown
    double m_longitude { __builtin_nan("") };  // degrees, west negative; NaN unknown
    TAnsiString m_firmware;      // camera firmware, or the EXIF software text
    int32_t m_frameRate { 0 };   // frames per second x 1000, truncated
    uint8_t m_mirrored { 0 };    // EXIF orientations 2, 4, 5, 7
    int32_t m_rotation { 0 };    // degrees clockwise for display (-90 counter-clockwise)
    TAnsiString m_format;        // video stream format name
    int32_t m_bitRate { 0 };     // bits per second
    uint8_t m_valid { 0 };
    uint8_t m_sizeCorrected { 0 };  // the EXIF size was replaced by the media library's
    uint8_t m_dirty { 0 };         // changed in memory, not yet written
    uint8_t m_parsed { 0 };
    uint8_t m_fromDatabase { 0 };
    uint32_t m_changeMask { 0 };
    TAnsiString m_storedText;    // the minfo text the record was loaded from
};
