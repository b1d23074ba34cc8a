#pragma once
// What kind of file a path names: the picture and video extension lists, the
// picture test, the video test, a chat application's byte-masked ".dat"
// pictures, and a picture file's bytes with the mask taken off. Every layer
// of the library asks here.

#include <cstdint>
#include "zarn_common/tdatabuffer.h"

class TAnsiString;

// Upper-cased extensions, each as " .EXT ", the list starting with a space.
extern const char16_t* const kPictureExtensions;
extern const char16_t* const kVideoExtensions;

// By the upper-cased extension; a ".dat" file counts by the type its first
// bytes name (a byte-masked chat picture is a picture).
bool isImageFile(const char16_t* path);
bool isVideoFile(const char16_t* path);

// The type name ("JPG", "PNG", "MP4"...) of a ".dat" file a chat application
// stored byte-masked, or null; *mask receives the mask byte (0 for a plain
// file). The masked form is accepted only inside the application's folders,
// recognised by the folder names "WeChat Files", "FileStorage" or "Image".
const char* isWeChatDatFile(const char16_t* path, uint8_t* mask);

// The bytes of a picture file, unmasked when they are a chat application's
// byte-masked picture; `type` receives the sniffed type name. Empty when the
// first 20 bytes name no known type (or no sniffer is installed, see
// vexoimageservices.h).
tdatabuffer readPictureFileData(const char16_t* path, TAnsiString* type);
