/*
 * Turns a picture file into an 8-bit B, G, R thumbnail. loadPictureThumb reads the file,
 * decodePicture picks a decoder by the leading bytes, and scaleToSize brings the result to the
 * target. JPEG takes a path of its own, where the header size is read first to choose a reduced
 * decode; the other decoders hand their pixels to toBgr8OverWhite. Failures travel upwards as an
 * empty matrix, and the source size tells a tiny picture from an undecodable one.
 */
#include "vexolib/thumbs/vexopictureloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <libheif/heif.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stb_image.h>
#include "vexolib/thumbs/tdecodepermit.h"
#include "vexolib/thumbs/vexodecodermessages.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "vaxi.funs";
// Every program that decodes pictures keeps the decoders' messages in its log.
const bool g_decoderMessagesRouted = vexo_routeDecoderMessages();

enum tpicturekind { KIND_OTHER, KIND_JPEG, KIND_STB, KIND_HEIC };

// Judges by content, not by file extension. Each length test comes before the bytes it covers are
// read, and whatever is not recognised falls to OpenCV.
tpicturekind sniffPictureKind(const uint8_t* data, size_t length)
{
    if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return KIND_JPEG;
    if (length >= 4 && (memcmp(data, "GIF8", 4) == 0 || memcmp(data, "8BPS", 4) == 0))
        return KIND_STB;
    // An ISO media file has "ftyp" after a four-byte box size, but video files do too, so libheif
    // must also confirm that it supports the type.
    if (length >= 12 && memcmp(data + 4, "ftyp", 4) == 0
        && heif_check_filetype(data, int(std::min<size_t>(length, 1 << 20))) == heif_filetype_yes_supported)
        return KIND_HEIC;
    return KIND_OTHER;
}

// out = colour * a + 255 * (1 - a), per pixel, into `out` of the same size.
void blendOverWhite(const cv::Mat& bgra, cv::Mat out)
{
    cv::Mat colour, alpha, alpha3, inverse, scaled;
    cv::cvtColor(bgra, colour, cv::COLOR_BGRA2BGR);
    cv::extractChannel(bgra, alpha, 3);
    cv::Mat planes[3] = { alpha, alpha, alpha };
    cv::merge(planes, 3, alpha3);
    // Kept in 16 bits until the sum. Colour 200 with alpha 51 gives 200 * 51 / 255 = 40, plus 255
    // - 51 = 204, so 244; alpha 0 gives white and alpha 255 the colour itself.
    cv::multiply(colour, alpha3, scaled, 1.0 / 255, CV_16U);
    cv::subtract(cv::Scalar::all(255), alpha3, inverse);
    // The operands differ in depth, so the output type must be named. As `out` already has that
    // size and type, the result lands in the caller's rows instead of a new buffer.
    cv::add(scaled, inverse, out, cv::noArray(), CV_8U);
}

bool sameSize(const cv::Mat& mat, int width, int height) { return mat.cols == width && mat.rows == height; }

// The reduced decode of a JPEG; the source size comes from the header and is
// swapped when OpenCV turned the picture by its EXIF orientation.
cv::Mat decodeJpeg(const char16_t* path, const std::vector<uint8_t>& bytes, int thumbWidth, int thumbHeight,
                   bool keepAspect, int& srcWidth, int& srcHeight)
{
    int width = 0, height = 0;
    // Without a readable header the source size stays 0, and loadPictureThumb takes it from the
    // decoded matrix.
    if (!readJpegHeaderSize(bytes.data(), bytes.size(), width, height))
        return decodeWithOpenCv(bytes.data(), bytes.size());
    // Set before the size test: loadPictureThumb needs these values to report a tiny picture as
    // too small rather than unreadable.
    srcWidth = width;
    srcHeight = height;
    if (isTooSmallPicture(width, height))
        return cv::Mat();
    cv::Size target = keepAspect ? aspectFitSize(width, height, thumbWidth, thumbHeight)
                                 : cv::Size(thumbWidth, thumbHeight);
    int reduction = chooseJpegReduction(width, height, target.width, target.height);
    int flag = reduction == 8 ? cv::IMREAD_REDUCED_COLOR_8
             : reduction == 4 ? cv::IMREAD_REDUCED_COLOR_4
             : reduction == 2 ? cv::IMREAD_REDUCED_COLOR_2
                              : cv::IMREAD_COLOR;
    // The permit lives until the function returns and so spans the whole decode.
    tdecodepermit permit(path, bytes.data(), bytes.size(), reduction);
    if (!permit.granted())
        return cv::Mat();
    cv::Mat image = cv::imdecode(cv::_InputArray(bytes.data(), int(bytes.size())), flag);
    // Reduced sides round up, so 4001 at 1/8 becomes 501. A 4000 x 3000 picture is expected as 500
    // x 375; if it arrives as 375 x 500 it was turned, and the source size becomes 3000 x 4000. A
    // square picture needs no swap.
    int reducedWidth = (width + reduction - 1) / reduction, reducedHeight = (height + reduction - 1) / reduction;
    if (!image.empty() && !sameSize(image, reducedWidth, reducedHeight) && sameSize(image, reducedHeight, reducedWidth))
        std::swap(srcWidth, srcHeight);
    return image;
}

cv::Mat decodePicture(const char16_t* path, const std::vector<uint8_t>& bytes, int thumbWidth, int thumbHeight,
                      bool keepAspect, int& srcWidth, int& srcHeight)
{
    tpicturekind kind = sniffPictureKind(bytes.data(), bytes.size());
    // Dispatched before the permit below, because decodeJpeg takes its own one that includes the
    // reduction.
    if (kind == KIND_JPEG)
        return decodeJpeg(path, bytes, thumbWidth, thumbHeight, keepAspect, srcWidth, srcHeight);
    tdecodepermit permit(path, bytes.data(), bytes.size());
    if (!permit.granted())
        return cv::Mat();
    switch (kind) {
    case KIND_STB:
        return decodeWithStb(bytes.data(), bytes.size());
    case KIND_HEIC:
        return decodeHeicToBgr(bytes.data(), bytes.size());
    default:
        return decodeWithOpenCv(bytes.data(), bytes.size());
    }
}

} // namespace

bool isTooSmallPicture(int width, int height)
{
    // 5 x 5 is the smallest size accepted. The product is formed in 64 bits so that large sides
    // cannot overflow an int.
    return int64_t(width) * height < 25 || width < 5 || height < 5;
}

bool readWholeFile(const char16_t* path, std::vector<uint8_t>& bytes)
{
    return tfileutils::readRegularFile(fileNameToBytes(path).c_str(), SIZE_MAX, bytes);
}

bool readJpegHeaderSize(const uint8_t* data, size_t length, int& width, int& height, bool* progressive)
{
    // Walks the segments from the start of the stream until a frame header, the scan data or the
    // end of the buffer.
    if (length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t pos = 2;
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF)
            return false;
        uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        size_t segment = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Nine bytes are needed from the marker on: marker 2, length 2, sample precision 1,
            // height 2, width 2. The length field covers the last seven of them.
            if (segment < 7 || pos + 9 > length)
                return false;
            // Big-endian, height first: bytes 0F A0 make 4000. A zero side is refused, though the
            // outputs have been written by then.
            height = (data[pos + 5] << 8) | data[pos + 6];
            width = (data[pos + 7] << 8) | data[pos + 8];
            if (progressive)
                *progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            return width > 0 && height > 0;
        }
        // Scan data or the end of the image means no frame header will follow. A length below 2
        // cannot even cover its own field.
        if (marker == 0xD9 || marker == 0xDA || segment < 2)
            return false;
        pos += 2 + segment;
    }
    return false;
}

int chooseJpegReduction(int width, int height, int thumbWidth, int thumbHeight)
{
    // For a 64 x 64 target need is 128. A 4000 x 3000 picture passes at 8 with 500 x 375; 1000 x
    // 700 fails at 8 with 125 x 88 and passes at 4 with 250 x 175.
    int need = 2 * std::max(thumbWidth, thumbHeight);
    if (need <= 0)
        return 1;
    for (int reduction : { 8, 4, 2 }) {
        int reducedWidth = (width + reduction - 1) / reduction, reducedHeight = (height + reduction - 1) / reduction;
        if (reducedWidth >= need && reducedHeight >= need)
            return reduction;
    }
    return 1;
}

cv::Mat toBgr8OverWhite(const cv::Mat& image)
{
    if (image.empty() || image.channels() > 4)
        return cv::Mat();
    // Shares the input's pixels. An 8-bit three-channel image is returned that way, so the caller
    // must not free or change the source buffer while using the result.
    cv::Mat eight = image;
    switch (image.depth()) {
    case CV_8U:
        break;
    case CV_8S:
        // Shifts the signed range: -128 becomes 0 and 127 becomes 255.
        image.convertTo(eight, CV_8U, 1, 128);
        break;
    case CV_16U:
        // 65535 / 257 is exactly 255, so full white stays full white.
        image.convertTo(eight, CV_8U, 1.0 / 257);
        break;
    case CV_16S:
        // -32768 comes out as 0 and 32767 as 255 after rounding.
        image.convertTo(eight, CV_8U, 1.0 / 257, 128);
        break;
    case CV_32F:
    case CV_64F:
        // Takes floating-point samples as 0 to 1; values outside that range are clamped by the
        // conversion.
        image.convertTo(eight, CV_8U, 255);
        break;
    default:
        return cv::Mat();
    }
    cv::Mat bgr;
    switch (eight.channels()) {
    case 1:
        cv::cvtColor(eight, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    // Grey with alpha is spread to B, G, R, A and sent through once more, where the four-channel
    // case blends it.
    case 2: {
        cv::Mat planes[2];
        cv::split(eight, planes);
        cv::Mat gray[4] = { planes[0], planes[0], planes[0], planes[1] };
        cv::Mat bgra;
        cv::merge(gray, 4, bgra);
        return toBgr8OverWhite(bgra);
    }
    case 3:
        return eight;
    default:
        break;
    }
    // In strips of rows: the temporaries of a whole large picture would take
    // several times its own memory.
    cv::Mat result(eight.rows, eight.cols, CV_8UC3);
    const int kStripRows = 256;
    // 600 rows are done as 0-255, 256-511 and 512-599. The row ranges are views, so each strip is
    // written straight into result.
    for (int row = 0; row < eight.rows; row += kStripRows) {
        cv::Range rows(row, std::min(eight.rows, row + kStripRows));
        blendOverWhite(eight.rowRange(rows), result.rowRange(rows));
    }
    return result;
}

cv::Mat decodeWithOpenCv(const uint8_t* data, size_t length)
{
    // imdecode gets the length as an int, so larger buffers are refused before the cast.
    if (length == 0 || length > size_t(INT32_MAX))
        return cv::Mat();
    try {
        // IMREAD_UNCHANGED keeps the alpha channel, which the blend over white needs.
        return toBgr8OverWhite(cv::imdecode(cv::_InputArray(data, int(length)), cv::IMREAD_UNCHANGED));
    } catch (const cv::Exception& e) {
        MLOG(MLOG_WARNING, kTag, "imdecode failed:%s", e.what());
        return cv::Mat();
    }
}

cv::Mat decodeWithStb(const uint8_t* data, size_t length)
{
    if (length == 0 || length > size_t(INT32_MAX))
        return cv::Mat();
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for four channels whatever the file holds, which matches the CV_8UC4 matrix
    // below.
    stbi_uc* pixels = stbi_load_from_memory(data, int(length), &width, &height, &channels, 4);
    if (!pixels)
        return cv::Mat();
    // Only borrows stb's buffer. The four-channel blend writes to a matrix of its own, so the
    // buffer can be freed once that is done, but not sooner.
    cv::Mat bgra(height, width, CV_8UC4, pixels);
    cv::cvtColor(bgra, bgra, cv::COLOR_RGBA2BGRA);
    cv::Mat result = toBgr8OverWhite(bgra);
    stbi_image_free(pixels);
    return result;
}

cv::Mat decodeHeicToBgr(const uint8_t* data, size_t length)
{
    heif_context* context = heif_context_alloc();
    // Both start as null so that the releases at the end are valid whichever step failed.
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    cv::Mat result;
    // The context refers to the caller's bytes without copying them, so they must stay alive until
    // it is freed below.
    heif_error error = heif_context_read_from_memory_without_copy(context, data, length, nullptr);
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context, &handle);
    if (error.code == heif_error_Ok) {
        bool alpha = heif_image_handle_has_alpha_channel(handle);
        // Decoding applies the HEIC's own rotation and mirror (its EXIF tag is
        // left alone), so the picture comes out upright.
        error = heif_decode_image(handle, &image, heif_colorspace_RGB,
                                  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
        if (error.code == heif_error_Ok) {
            int stride = 0;
            const uint8_t* pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            int width = heif_image_get_width(image, heif_channel_interleaved);
            int height = heif_image_get_height(image, heif_channel_interleaved);
            if (pixels && width > 0 && height > 0) {
                // Rows may be padded, hence the explicit stride. This matrix borrows libheif's
                // memory; cvtColor writes to a new one, so the result outlives the release of the
                // image.
                cv::Mat rgb(height, width, alpha ? CV_8UC4 : CV_8UC3, const_cast<uint8_t*>(pixels), size_t(stride));
                cv::Mat bgr;
                cv::cvtColor(rgb, bgr, alpha ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
                result = toBgr8OverWhite(bgr);
            }
        }
    }
    if (error.code != heif_error_Ok)
        MLOG(MLOG_DEBUG, kTag, "heif decode failed:code:%d,subcode:%d,%s", int(error.code), int(error.subcode),
             error.message ? error.message : "");
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}

cv::Mat scaleToSize(const cv::Mat& image, int width, int height)
{
    // With nothing to scale the image itself is returned, sharing its pixels.
    if (image.empty() || width <= 0 || height <= 0 || sameSize(image, width, height))
        return image;
    cv::Mat scaled;
    // The width alone decides the filter: 500 to 64 uses INTER_AREA, 40 to 64 INTER_CUBIC.
    cv::resize(image, scaled, cv::Size(width, height), 0, 0, image.cols >= width ? cv::INTER_AREA : cv::INTER_CUBIC);
    return scaled;
}

int loadPictureThumb(const char16_t* path, int thumbWidth, int thumbHeight, bool keepAspect, cv::Mat& thumb,
                     int& srcWidth, int& srcHeight)
{
    // Outputs are reset first, so an unreadable file leaves an empty thumbnail and a 0 x 0 size.
    thumb.release();
    srcWidth = srcHeight = 0;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes) || bytes.empty())
        return PICTURE_UNREADABLE;
    cv::Mat image;
    try {
        image = decodePicture(path, bytes, thumbWidth, thumbHeight, keepAspect, srcWidth, srcHeight);
        // Still 0 when no JPEG header supplied the size; the decoded matrix then does.
        if (!image.empty() && srcWidth == 0) {
            srcWidth = image.cols;
            srcHeight = image.rows;
        }
        // Must come before the test for an empty image, since decodeJpeg refuses a tiny picture by
        // returning an empty matrix with the size set.
        if (srcWidth > 0 && isTooSmallPicture(srcWidth, srcHeight))
            return PICTURE_TOO_SMALL;
        if (image.empty())
            return PICTURE_UNREADABLE;
        // Fitted to the source size after any swap, so a turned JPEG gets an upright target.
        cv::Size target = keepAspect ? aspectFitSize(srcWidth, srcHeight, thumbWidth, thumbHeight)
                                     : cv::Size(thumbWidth, thumbHeight);
        thumb = scaleToSize(image, target.width, target.height);
    } catch (const cv::Exception& e) {
        MLOG(MLOG_WARNING, kTag, "picture decode failed:%s,%s", TWideString(path).toAnsi().c_str(), e.what());
        // Catches what the decoders let through, such as an OpenCV error in decodeJpeg, and drops
        // any partial thumbnail.
        thumb.release();
        return PICTURE_UNREADABLE;
    }
    return PICTURE_LOADED;
}
