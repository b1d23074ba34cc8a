/*
 * Finds a ready-made thumbnail for a file, so that the full picture need not be decoded.
 * GetThumbnailEx asks for the JPEG embedded in the EXIF block first and for a PNG from the
 * desktop's cache folders second, then scales the hit down to the wanted size. Both sources hold a
 * tdecodepermit for the bytes before OpenCV decodes them, and both report a miss as an empty
 * matrix. Nothing is kept between calls.
 */
#include "vexolib/thumbs/vexosystemthumb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "vexolib/thumbs/tdecodepermit.h"
#include "vexolib/thumbs/tmd5.h"
#include "vexolib/thumbs/vexopictureloader.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/thumbinputs.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "vaxi.funs";
// The EXIF block lives in APP1 near the start: 64 KiB at most, after APP0.
const size_t kJpegHeadBytes = 256 * 1024;
// Desktop thumbnails are PNG files of at most 1024 pixels a side.
const size_t kThumbFileLimit = size_t(16) << 20;
// Thumbnails are rounded to whole pixels; beyond this relative difference in
// aspect a thumbnail carries bars.
const double kAspectTolerance = 0.03;

// Grows `bytes` to `want` bytes from the descriptor; false at the file's end.
bool readUpTo(int fd, std::vector<uint8_t>& bytes, size_t want)
{
    // Bytes read earlier stay in place, so a caller can raise `want` step by step and the
    // descriptor is read once, front to back.
    size_t done = bytes.size();
    if (done >= want)
        return true;
    bytes.resize(want);
    int64_t got = tfileutils::readFully(fd, bytes.data() + done, want - done);
    done += got > 0 ? size_t(got) : 0;
    // After a short read the vector is cut to what arrived, so its size never counts the zeros
    // that resize added.
    bytes.resize(done);
    return done == want;
}

// The JPEG stream's segments up to and with its start of frame (the picture's
// size); the EXIF block lies before it. Nothing beyond kJpegHeadBytes.
bool readJpegHead(const char* path, std::vector<uint8_t>& head)
{
    head.clear();
    int fd = tfileutils::openRegularFile(path);
    if (fd < 0)
        return false;
    bool jpeg = readUpTo(fd, head, 4) && head[0] == 0xFF && head[1] == 0xD8;
    size_t pos = 2;
    while (jpeg && readUpTo(fd, head, pos + 4) && head[pos] == 0xFF) {
        uint8_t marker = head[pos + 1];
        // These markers carry no length field. A fill byte 0xFF moves on by one only, because the
        // byte after it may be the real marker code.
        if (marker == 0xFF || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += marker == 0xFF ? 1 : 2;
            continue;
        }
        // The big-endian length counts its own two bytes but not the marker: at pos 2 with length
        // bytes 00 10, end is 2 + 2 + 16 = 20, where the next marker starts.
        size_t end = pos + 2 + (size_t(head[pos + 2]) << 8 | head[pos + 3]);
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The order matters: the limit is tested before the read, so an oversized segment is not
        // fetched, and startOfFrame is tested after it, so the frame segment is in `head` when the
        // loop ends.
        if (marker == 0xDA || marker == 0xD9 || end > kJpegHeadBytes || !readUpTo(fd, head, end) || startOfFrame)
            break;
        pos = end;
    }
    ::close(fd);
    // Still true when the walk broke off early; `head` then holds whatever was read up to there.
    return jpeg;
}

bool sameAspect(int width1, int height1, int width2, int height2)
{
    // The tolerance is relative to the second picture. 160x120 against 6000x4000 compares 1.333
    // with 1.5: the difference 0.167 is above 0.03 * 1.5 = 0.045, so they differ.
    double a = double(width1) / height1, b = double(width2) / height2;
    return std::fabs(a - b) <= kAspectTolerance * b;
}

std::string absolutePath(const char* path)
{
    if (path[0] == '/')
        return path;
    // With a null buffer getcwd allocates the result itself, hence the free. If it fails the path
    // stays relative, and free accepts the null.
    char* cwd = getcwd(nullptr, 0);
    std::string result = cwd ? std::string(cwd) + "/" + path : std::string(path);
    free(cwd);
    return result;
}

// The desktop's cache folders and the thumbnail size each holds.
struct tcachefolder {
    const char* name;
    int size;
};
// Must stay in ascending order: readFreedesktopThumbnail takes the first usable entry, which makes
// it the smallest one that is big enough.
const tcachefolder kCacheFolders[] = { { "normal", 128 }, { "large", 256 }, { "x-large", 512 }, { "xx-large", 1024 } };

// Scales so the longer side is `size`, as the shell's scaled thumbnails are;
// never enlarges.
cv::Mat fitIntoSquare(const cv::Mat& image, int size)
{
    if (size <= 0 || (image.cols <= size && image.rows <= size))
        return image;
    // Integer division can take the short side to 0: 2000x3 fitted into 256 gives 256x0, which the
    // max turns into 256x1.
    cv::Size fitted = aspectFitSize(image.cols, image.rows, size, size);
    return scaleToSize(image, std::max(1, fitted.width), std::max(1, fitted.height));
}

} // namespace

void applyExifOrientation(cv::Mat& mat, int orientation)
{
    if (mat.empty() || orientation <= 1 || orientation > 8)
        return;
    cv::Mat out;
    // Flip code 1 mirrors left to right, 0 top to bottom, -1 both. A transpose followed by code 1
    // is a quarter turn clockwise (6), followed by code 0 a quarter turn counter-clockwise (8).
    switch (orientation) {
    case 2: cv::flip(mat, out, 1); break;
    case 3: cv::flip(mat, out, -1); break;
    case 4: cv::flip(mat, out, 0); break;
    case 5: cv::transpose(mat, out); break;
    case 6: cv::transpose(mat, out); cv::flip(out, out, 1); break;
    case 7: cv::transpose(mat, out); cv::flip(out, out, -1); break;
    case 8: cv::transpose(mat, out); cv::flip(out, out, 0); break;
    }
    mat = out;
}

cv::Mat readExifThumbnail(const char16_t* path, int size)
{
    std::vector<uint8_t> head, jpeg;
    int orientation = 1, width = 0, height = 0;
    if (!readJpegHead(fileNameToBytes(path).c_str(), head) || !thumbExifThumbnail(head, jpeg, orientation)
        || jpeg.empty())
        return cv::Mat();
    tdecodepermit permit(path, jpeg.data(), jpeg.size());
    cv::Mat thumb = permit.granted() ? decodeWithOpenCv(jpeg.data(), jpeg.size()) : cv::Mat();
    // The longer side decides, so 160x120 passes for a size of 160 and fails for 161.
    if (thumb.empty() || std::max(thumb.cols, thumb.rows) < size)
        return cv::Mat();
    // Compared before the turn, because the header gives the picture's size as stored: a 160x120
    // thumbnail with orientation 6 becomes 120x160 and would no longer match 4000x3000. When the
    // header size can't be read the check is skipped.
    if (readJpegHeaderSize(head.data(), head.size(), width, height)
        && !sameAspect(thumb.cols, thumb.rows, width, height)) {
        MLOG(MLOG_VERBOSE, kTag, "exif thumb aspect differs:%dx%d,%dx%d", thumb.cols, thumb.rows, width, height);
        return cv::Mat();
    }
    applyExifOrientation(thumb, orientation);
    return thumb;
}

std::string freedesktopThumbnailUri(const char* absolutePath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(absolutePath); *p; ++p) {
        unsigned char c = *p;
        // The result is hashed into a file name, so the choice of plain bytes and the upper-case
        // hex digits must match the desktop's exactly. A space becomes %20, a slash stays, and
        // bytes from 0x80 up are escaped one by one.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                  || (c < 0x80 && strchr("!$&'()*+,-./:=@_~", c));
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string freedesktopThumbnailRoot()
{
    const char* cache = getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the base directory specification asks.
    if (cache && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.cache/thumbnails";
}

std::string readPngTextChunk(const std::vector<uint8_t>& png, const char* keyword)
{
    static const uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (png.size() < 8 || memcmp(png.data(), kSignature, 8) != 0)
        return std::string();
    size_t keyLength = strlen(keyword);
    size_t pos = 8;
    // A chunk has 12 bytes around its data: length, type and CRC, four each. The condition also
    // keeps the subtraction below from wrapping.
    while (pos + 12 <= png.size()) {
        size_t length = size_t(png[pos]) << 24 | size_t(png[pos + 1]) << 16 | size_t(png[pos + 2]) << 8 | png[pos + 3];
        const char* type = reinterpret_cast<const char*>(&png[pos + 4]);
        const char* data = reinterpret_cast<const char*>(&png[pos + 8]);
        // Compared with the bytes left over instead of adding to pos, so a huge length field can't
        // push the test past its range.
        if (length > png.size() - pos - 12 || memcmp(type, "IEND", 4) == 0)
            break;
        bool text = memcmp(type, "tEXt", 4) == 0, itext = memcmp(type, "iTXt", 4) == 0;
        // The length test comes first because data[keyLength] must lie inside the chunk; the zero
        // there rejects longer keywords that merely begin with this one.
        if ((text || itext) && length > keyLength && memcmp(data, keyword, keyLength) == 0 && data[keyLength] == 0) {
            const char* value = data + keyLength + 1;
            const char* end = data + length;
            if (itext) {
                // compression flag, method, then language and translated keyword
                if (end - value < 2 || value[0] != 0)
                    return std::string();
                value += 2;
                // Either field may be empty but still ends with its own zero byte; without one the
                // chunk is malformed and gives no value.
                for (int skip = 0; skip < 2; ++skip) {
                    const char* nul = static_cast<const char*>(memchr(value, 0, size_t(end - value)));
                    if (!nul)
                        return std::string();
                    value = nul + 1;
                }
            }
            return std::string(value, size_t(end - value));
        }
        pos += 12 + length;
    }
    return std::string();
}

cv::Mat readFreedesktopThumbnail(const char16_t* path, int size)
{
    TAnsiString bytes = fileNameToBytes(path);
    struct stat st;
    if (bytes.length() == 0 || stat(bytes.c_str(), &st) != 0)
        return cv::Mat();
    std::string uri = freedesktopThumbnailUri(absolutePath(bytes.c_str()).c_str());
    // The cache names an entry by the MD5 of the file's URI in hex.
    std::string name = tmd5::hexOf(uri.data(), uri.size()) + ".png";
    std::string root = freedesktopThumbnailRoot();
    for (const tcachefolder& folder : kCacheFolders) {
        if (folder.size < size)
            continue;
        std::vector<uint8_t> png;
        std::string file = root + "/" + folder.name + "/" + name;
        if (!tfileutils::readRegularFile(file.c_str(), kThumbFileLimit, png) || png.empty())
            continue;
        std::string mtime = readPngTextChunk(png, "Thumb::MTime");
        // The thumbnail is current only if its recorded time equals the file's in whole seconds.
        // The empty test is separate because strtoll would read a missing value as 0. A stale
        // entry does not end the search: the next larger folder is tried.
        if (mtime.empty() || strtoll(mtime.c_str(), nullptr, 10) != int64_t(st.st_mtim.tv_sec))
            continue;
        tdecodepermit permit(path, png.data(), png.size());
        cv::Mat thumb = permit.granted() ? decodeWithOpenCv(png.data(), png.size()) : cv::Mat();
        if (!thumb.empty())
            return fitIntoSquare(thumb, size);
    }
    return cv::Mat();
}

cv::Mat GetThumbnailEx(const char16_t* path, int size)
{
    MLOG_SCOPE_F(MLOG_DEBUG, kTag, "GetThumbnailEx", ",%s", fileNameToBytes(path).c_str());
    // OpenCV reports errors by throwing; here that becomes a miss, so callers need only test for
    // an empty matrix.
    try {
        cv::Mat thumb = readExifThumbnail(path, size);
        if (thumb.empty())
            thumb = readFreedesktopThumbnail(path, size);
        // An empty matrix has sides of 0 and passes through unchanged, as does a cache thumbnail
        // that was already fitted.
        return fitIntoSquare(thumb, size);
    } catch (const cv::Exception& e) {
        MLOG(MLOG_WARNING, kTag, "GetThumbnailEx failed:%s", e.what());
        return cv::Mat();
    }
}
