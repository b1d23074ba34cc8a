/*
 * Picks a way to the EXIF by the file name's ending, then by the content's detected type, and
 * falls back to the picture header for the pixel size. HEIC work goes through image service
 * callbacks, which may be absent. Each route ends in the shared table parser, so tag queries work
 * the same whatever the source.
 */
#include "vexolib/mediafacts/tkelmexif.h"

#include <climits>
#include <cstring>
#include <stb_image.h>
#include "vexolib/core/filekinds.h"
#include "vexolib/core/vexoimageservices.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

bool tkelmexif::tablesFromMemory(const uint8_t* bytes, int64_t length)
{
    int code = 0;
    m_tables = exif_readIfdTablesFromMemory(bytes, length, &code);
    return !m_tables.empty();
}

int tkelmexif::loadFromMemory(const uint8_t* bytes, int64_t length, bool required)
{
    return tablesFromMemory(bytes, length) || !required ? 1 : -1;
}

int tkelmexif::load(const char16_t* path, bool required)
{
    // Resets what an earlier load left, so a reused object cannot report the previous picture's
    // size or tags.
    m_width = m_height = 0;
    m_tables.clear();
    if (!path || !*path)
        return 0;
    TAnsiString type;
    if (TWideString(path).endsWith(u".DAT", true)) {
        tdatabuffer content = readPictureFileData(path, &type);
        return loadPictureContent(content, type, required);
    }
    if (TWideString(path).endsWith(u"HEIC", true))
        return loadHeicFile(path, required);
    // The base load answers 1 even without tables when passed false, so the table check is what
    // detects success.
    if (texif::load(path, false) == 1 && !m_tables.empty())
        return 1;
    if (!required)
        return 1;
    // Second attempt, made only when EXIF is required: the content is read and its type decides,
    // not the name.
    tdatabuffer content = readPictureFileData(path, &type);
    return loadPictureContent(content, type, required);
}

int tkelmexif::loadHeicFile(const char16_t* path, bool required)
{
    auto heicExif = vexo_getImageServices().getExifFromHeicFile;
    if (!heicExif)
        return 0;
    tdatabuffer stream = heicExif(tfileutils::pathBytes(path).c_str(), &m_width, &m_height);
    if (stream.length <= 0)
        return 0;
    return tablesFromMemory(stream.data, stream.length) || !required ? 1 : 0;
}

// Content of a ".dat" picture, or of a file whose EXIF could not be read.
int tkelmexif::loadPictureContent(const tdatabuffer& content, const TAnsiString& type, bool required)
{
    if (content.length <= 0)
        return 0;
    auto heicExif = vexo_getImageServices().getExifFromHeicData;
    if (type == "HEIC" && heicExif) {
        tdatabuffer stream = heicExif(content.data, content.length, &m_width, &m_height);
        if (stream.length <= 0)
            return 0;
        if (tablesFromMemory(stream.data, stream.length))
            return 1;
        // With `required` set, control goes on to try the raw content and then its header.
        if (!required)
            return 1;
    }
    if (tablesFromMemory(content.data, content.length))
        return 1;
    int width = 0, height = 0, channels = 0;
    // stb_image takes an int length, so larger content skips the size query. Only the header is
    // read, no pixels are decoded.
    if (content.length <= INT_MAX && stbi_info_from_memory(content.data, int(content.length), &width, &height, &channels)) {
        m_width = width;
        m_height = height;
    }
    // Even when this is 0, the width and height found above stay available to the caller.
    return required ? 0 : 1;
}
