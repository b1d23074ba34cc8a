/*
 * Decides whether a path is a picture or a video and loads picture bytes with a one-byte XOR mask
 * removed. The extension settles most cases; a .DAT file or one without an extension is judged by
 * its first 20 bytes, which go to the sniffer taken from the installed image services. That
 * sniffer also reports the mask, and without it no content is recognised.
 */
#include "vexolib/core/filekinds.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "vexolib/core/vexoimageservices.h"
#include "zarn_common/mdatastream.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

namespace {

bool isListedFile(const char16_t* path, const char16_t* list)
{
    TWideString ext = tfileutils::upperExtension(path);
    std::u16string text(list);
    if (!ext.isEmpty()) {
        // The dot and the trailing space make the search match whole entries: ".JP " is not found
        // in ".JPG ".
        std::u16string entry = u"." + std::u16string(ext.c_str(), size_t(ext.length())) + u" ";
        if (text.find(entry) == std::u16string::npos)
            return false;
        // DAT stands in both lists and says nothing about the content, so it goes on to the
        // sniffing below.
        if (ext != u"DAT")
            return true;
    }
    const char* type = isWeChatDatFile(path, nullptr);
    if (!type)
        return false;
    std::u16string entry;
    for (const char* p = type; *p; ++p)
        entry += char16_t(static_cast<unsigned char>(*p));
    entry += u' ';
    return text.find(entry) != std::u16string::npos;
}

} // namespace

const char16_t* const kPictureExtensions = u" .JPG .BMP .PNG .JPEG .HEIC .GIF .TIF .WEBP .PSD .DNG .DAT .JFIF ";
const char16_t* const kVideoExtensions =
    u" .MP4 .AVI .MKV .MOV .M2TS .TS .MPG .3GP .WMV .RMVB .FLV .MPEG .ASF .MTS .AVC .M2T .DAT ";

bool isImageFile(const char16_t* path)
{
    return isListedFile(path, kPictureExtensions);
}

bool isVideoFile(const char16_t* path)
{
    return isListedFile(path, kVideoExtensions);
}

const char* isWeChatDatFile(const char16_t* path, uint8_t* mask)
{
    uint8_t localMask = 0;
    // The caller may pass null; a local byte then takes the result, and the code below can write
    // without testing.
    if (!mask)
        mask = &localMask;
    *mask = 0;
    // The leading slash lets a relative path such as "Image/a.dat" match "/Image/" too.
    TWideString normalized(u"/");
    normalized += path;
    normalized.normalizePath();
    // Linux: the folder words are whole folder names between '/' separators.
    std::u16string_view text(normalized.c_str(), size_t(normalized.length()));
    bool masked = false;
    for (const char16_t* word : { u"/WeChat Files/", u"/FileStorage/", u"/Image/" })
        masked = masked || text.find(word) != std::u16string_view::npos;
    std::vector<uint8_t> head;
    const size_t kSniffBytes = 20;
    // A file shorter than 20 bytes gets no type.
    if (!tfileutils::readRegularFile(fileNameToBytes(path).c_str(), kSniffBytes, head) || head.size() != kSniffBytes)
        return nullptr;
    auto sniff = vexo_getImageServices().detectFileTypeByMagic;
    return sniff ? sniff(head.data(), int64_t(head.size()), masked, mask) : nullptr;
}

tdatabuffer readPictureFileData(const char16_t* path, TAnsiString* type)
{
    const int64_t magicBytes = 20, block = 65536;
    if (type)
        type->clear();
    tdatabuffer data;
    auto sniff = vexo_getImageServices().detectFileTypeByMagic;
    std::unique_ptr<tdatastreamReader> stream = tdatastreamReader::createFromFile(path);
    const tdatastreamView& head = stream->read(magicBytes);
    uint8_t mask = 0;
    // Masked data is accepted here in any folder, unlike in isWeChatDatFile, which looks at the
    // path first.
    const char* found = sniff && head.length == magicBytes ? sniff(head.data, head.length, true, &mask) : nullptr;
    // The stream has moved past these bytes, so they must be stored before the rest is appended.
    if (!found || !data.assign(head.data, head.length))
        return tdatabuffer();
    if (type)
        *type = found;
    for (;;) {
        const tdatastreamView& more = stream->read(block);
        if (more.length <= 0)
            break;
        if (!data.reserve(data.length + more.length, true, true))
            return tdatabuffer();
        memcpy(data.data + data.length, more.data, size_t(more.length));
        data.length += more.length;
    }
    // Done once at the end because the head was stored still masked as well. With mask 0x5A a
    // stored 0xA5 becomes 0xFF; a zero mask would change nothing.
    if (mask)
        for (int64_t i = 0; i < data.length; ++i)
            data.data[i] ^= mask;
    return data;
}
