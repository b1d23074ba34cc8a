#pragma once
// What the thumbnail sources take from the rest of the library, in one place.

#include <cstdint>
#include <vector>

struct tdatabuffer;
class TAnsiString;

// The media facts the thumbnail road reads (a view of checkGetMediaInfo).
struct tthumbmediafacts {
    bool valid { false };
    int width { 0 };
    int height { 0 };
    int rotation { 0 };       // degrees clockwise for display
    bool interlaced { false };
    float aspectRatio { 0 };  // display width / height; 0 unknown
};
tthumbmediafacts thumbMediaFacts(const char16_t* path);

// The search's classification of a path as a video (isVideoFile).
bool thumbIsVideoFile(const char16_t* path);

// The file's size in bytes, 0 when it cannot be had.
int64_t thumbFileSize(const char16_t* path);

// The bytes of a picture file, unmasked when it is a byte-masked ".dat"
// picture; *type receives the sniffed type name (readPictureFileData).
tdatabuffer thumbReadPictureFileData(const char16_t* path, TAnsiString* type);

// Type name of a file from its first 20 bytes, optionally byte-masked
// (detectFileTypeByMagic); null when unknown or no sniffer is installed.
const char* thumbDetectFileTypeByMagic(const uint8_t* data, int64_t length, bool masked, uint8_t* mask);

// The JPEG thumbnail of IFD1 in the EXIF block of a JPEG stream (through the
// EXIF reader), with the picture's orientation tag (1 when absent). False when
// there is none.
bool thumbExifThumbnail(const std::vector<uint8_t>& jpegHead, std::vector<uint8_t>& thumbnail, int& orientation);

// Logical processors of the process (getProcessorCount).
int thumbProcessorCount();
