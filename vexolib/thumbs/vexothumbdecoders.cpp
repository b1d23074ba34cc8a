/*
 * Turns a picture or video file into a thumbnail by trying decoders in a given order until one
 * yields pixels. readMatFromFile puts the request into a tthumbread, runDecoders hands that record
 * from step to step, and finishThumb scales what came out. The steps talk through the record
 * alone: an empty mat means nothing is decoded yet, and the tried flags keep a slow decoder from
 * running twice. Pictures may go through the system thumbnail, the picture loader, the own
 * decoders and OpenCV, while videos normally go to the frame grab.
 */
#include "vexolib/thumbs/vexothumbdecoders.h"

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "vexolib/thumbs/tdecodepermit.h"
#include "vexolib/thumbs/vexopictureloader.h"
#include "vexolib/thumbs/vexosystemthumb.h"
#include "vexolib/thumbs/tmatcache.h"
#include "vexolib/thumbs/thumbinputs.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "vaxi.funs";
// With four pauses between five attempts, a video that never yields a frame costs 1.2 seconds of
// sleep on top of the grabs.
const int kVideoAttempts = 5;
const int kVideoRetryPauseMs = 300;

TAnsiString ansiPath(const char16_t* path) { return TWideString(path).toAnsi(); }

// The upper-cased text after the last '.' of the name part.
TAnsiString upperExtension(const char16_t* path)
{
    TWideString ext(path);
    ext.extractFileExt();
    TAnsiString result = ext.toUtf8();
    // Only the ASCII letters change, so multi-byte UTF-8 sequences in an extension stay whole.
    for (int i = 0; i < result.length(); ++i) {
        char& c = result.data()[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return result;
}

// An exact comparison: `ext` must come from upperExtension and `name` must be written in capitals.
bool extensionIs(const TAnsiString& ext, const char* name) { return strcmp(ext.c_str(), name) == 0; }

// One pass's state of readMatFromFile.
struct tthumbread {
    // Borrowed from the caller, whose string must outlive the record.
    const char16_t* path { nullptr };
    bool isVideo { false };
    int thumbWidth { 0 };
    int thumbHeight { 0 };
    // Working state, not just the request: runDecoders overwrites it to force the system thumbnail
    // on its second pass.
    int thumbOrder { 0 };
    bool keepAspect { false };
    bool useMatCache { false };
    bool exclusiveVideo { false };
    // Set before the outcome is known, so a failed attempt counts too and rules out a second pass.
    bool systemTried { false };
    bool ownTried { false };
    cv::Mat mat;
    // The size of the source, which can be far larger than mat. It stays 0 until a step learns it,
    // and finishThumb falls back to the size of mat.
    int srcWidth { 0 };
    int srcHeight { 0 };
};

bool trySystemThumb(tthumbread& read)
{
    read.systemTried = true;
    // Only the width is passed on as the size; the height first counts in finishThumb.
    cv::Mat thumb = GetThumbnailEx(read.path, read.thumbWidth);
    if (thumb.empty())
        return false;
    MLOG(MLOG_VERBOSE, kTag, "thumbsizes:%d,%d,%s", thumb.cols, thumb.rows, ansiPath(read.path).c_str());
    tthumbmediafacts facts = thumbMediaFacts(read.path);
    // Without media facts the source size is unknown, and the thumbnail's own small size would
    // pass for it, so the thumbnail is given up.
    if (!facts.valid || facts.width <= 0 || facts.height <= 0) {
        MLOG(MLOG_WARNING, kTag, "file mediainfo size is 0,so use other thumbmethod:%s", ansiPath(read.path).c_str());
        return false;
    }
    read.srcWidth = facts.width;
    read.srcHeight = facts.height;
    // The facts give the size before turning. With rotation 90, 4000x3000 is reported as
    // 3000x4000; 180 / 90 is even and swaps nothing, and -90 swaps as well.
    if ((facts.rotation / 90) % 2 != 0)
        std::swap(read.srcWidth, read.srcHeight);
    if (thumb.cols != read.srcWidth || thumb.rows != read.srcHeight)
        MLOG(MLOG_VERBOSE, kTag, "readMatFromFile:thumbsize,rotation:%d, %d,%d->%d,%d,%s", facts.rotation, thumb.cols,
             thumb.rows, read.srcWidth, read.srcHeight, ansiPath(read.path).c_str());
    read.mat = thumb;
    return true;
}

void takeOwnDecode(tthumbread& read)
{
    read.ownTried = true;
    cv::Mat mat;
    // Both tests are needed, as loadFileDataAsMat may return true with an empty matrix. The local
    // matrix keeps read.mat untouched on failure.
    if (loadFileDataAsMat(mat, read.path) && !mat.empty()) {
        read.mat = mat;
        read.srcWidth = mat.cols;
        read.srcHeight = mat.rows;
    }
}

// The stand-in of the original platform's picture loader. False when the
// picture is refused for its size: then no other decoder may try it.
bool tryPictureLoader(tthumbread& read)
{
    cv::Mat thumb;
    int width = 0, height = 0;
    int result = loadPictureThumb(read.path, read.thumbWidth, read.thumbHeight, read.keepAspect, thumb, width, height);
    // The size is still handed back, so the caller learns how large the refused picture is
    // although it gets no thumbnail.
    if (result == PICTURE_TOO_SMALL) {
        read.srcWidth = width;
        read.srcHeight = height;
        return false;
    }
    // True here means "not refused": read.mat stays empty and the next decoder gets its turn.
    if (result != PICTURE_LOADED) {
        MLOG(MLOG_INFO, kTag, "gdi+ load image failed:%s", ansiPath(read.path).c_str());
        return true;
    }
    read.mat = thumb;
    read.srcWidth = width;
    read.srcHeight = height;
    return true;
}

// cv::imread by path would open a FIFO put in the file's place and wait for
// good: the bytes come through the regular-file reader instead.
void tryImread(tthumbread& read)
{
    std::vector<uint8_t> bytes;
    // cv::imdecode takes the length as an int, so larger files are left out before the cast.
    if (!readWholeFile(read.path, bytes) || bytes.empty() || bytes.size() > size_t(INT32_MAX))
        return;
    tdecodepermit permit(read.path, bytes.data(), bytes.size());
    if (!permit.granted())
        return;
    // The input array only wraps `bytes`, which must live until the decode is done. IMREAD_COLOR
    // gives three channels in B, G, R order.
    cv::Mat mat = cv::imdecode(cv::_InputArray(bytes.data(), int(bytes.size())), cv::IMREAD_COLOR);
    if (!mat.empty()) {
        read.mat = mat;
        read.srcWidth = mat.cols;
        read.srcHeight = mat.rows;
    }
}

void readVideoFrame(tthumbread& read)
{
    MLOG_SCOPE_TF(MLOG_DEBUG, kTag, "readMatFromFile-video", 100, "%d-%d,%s", read.thumbWidth,
                 read.thumbHeight, ansiPath(read.path).c_str());
    TWideString key = makeMatCacheKey(read.path, TURN_NONE);
    int64_t size = 0;
    uint64_t time = 0;
    // When the file's size and time can't be read, a cached entry can't be checked against the
    // file, so the cache is left alone.
    bool known = read.useMatCache && currentFileFacts(read.path, size, time);
    for (int attempt = 0; attempt < kVideoAttempts; ++attempt) {
        // Asked again on each attempt, because another thread may have stored this frame during
        // the pause.
        if (known && lookUpMatCache(g_mat_cache, g_mat_cache_lock, key, size, time, read.mat, read.srcWidth,
                                    read.srcHeight))
            return;
        cv::Mat frame;
        if (vexo_readVideoFrameFromCV(read.path, isInterlacedVideo(read.path), g_grab_posms, frame,
                                      read.exclusiveVideo) == 0 && !frame.empty()) {
            read.mat = frame;
            read.srcWidth = frame.cols;
            read.srcHeight = frame.rows;
            return;
        }
        if (attempt + 1 < kVideoAttempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(kVideoRetryPauseMs));
    }
}

// Steps 2 to 4 for a picture. False when the picture was refused for its size.
bool readPicture(tthumbread& read)
{
    MLOG_SCOPE_TF(MLOG_DEBUG, kTag, "readMatFromFile-image", 100, "%d-%d,%s", read.thumbWidth,
                 read.thumbHeight, ansiPath(read.path).c_str());
    TAnsiString ext = upperExtension(read.path);
    // The own decoder is the one that can unmask a ".dat", so it goes first whatever the order. If
    // it fails, the steps below still run, but ownTried keeps it from being called again.
    if (extensionIs(ext, "DAT"))
        takeOwnDecode(read);
    if (read.thumbOrder != THUMB_ORDER_SYSTEM_LAST && read.mat.empty() && !tryPictureLoader(read))
        return false;
    if (!read.mat.empty())
        return true;
    // With the system thumbnail last, GIF and HEIC go to the own decoder before OpenCV; other
    // types meet OpenCV first and the own decoder after it.
    if (read.thumbOrder == THUMB_ORDER_SYSTEM_LAST && !read.ownTried
        && (extensionIs(ext, "GIF") || extensionIs(ext, "HEIC")))
        takeOwnDecode(read);
    if (read.mat.empty())
        tryImread(read);
    if (read.mat.empty() && !read.ownTried)
        takeOwnDecode(read);
    // True also with an empty mat; runDecoders looks at the matrix to tell success from failure.
    return true;
}

// The decoder passes; leaves read.mat empty when nothing could be had.
void runDecoders(tthumbread& read)
{
    // The second pass serves one case: a picture for which the system thumbnail has not been asked
    // and all other decoders failed. The order is then changed to system only and the loop runs
    // once more.
    for (int pass = 0; pass < 2; ++pass) {
        // A video skips this block when the system thumbnail is merely first, but not when it is
        // the only source allowed.
        if (read.thumbOrder == THUMB_ORDER_SYSTEM_ONLY
            || (read.thumbOrder == THUMB_ORDER_SYSTEM_FIRST && !read.isVideo)) {
            if (trySystemThumb(read))
                return;
            read.mat.release();
            if (pass > 0) {
                MLOG(MLOG_INFO, kTag, "did try one run,but get the file thumb failed:%s", ansiPath(read.path).c_str());
                return;
            }
            if (read.thumbOrder == THUMB_ORDER_SYSTEM_ONLY)
                return;
        }
        if (read.isVideo) {
            readVideoFrame(read);
            return;
        }
        // A picture refused for its size ends the search, so neither another decoder nor the
        // system thumbnail can bring it back.
        if (!readPicture(read)) {
            read.mat.release();
            return;
        }
        if (!read.mat.empty() || read.systemTried)
            return;
        read.thumbOrder = THUMB_ORDER_SYSTEM_ONLY;
        MLOG(MLOG_INFO, kTag, "%s", "get thumb failed on everyway,will force use systhumb.");
    }
}

void sharpen(cv::Mat& mat)
{
    // The weights add up to 2.4 - 4 * 0.35 = 1, so even areas keep their brightness: a flat 100
    // gives 240 - 140 = 100, while edges gain contrast.
    static const float kernel[9] = { 0, -0.35f, 0, -0.35f, 2.4f, -0.35f, 0, -0.35f, 0 };
    cv::filter2D(mat, mat, -1, cv::Mat(3, 3, CV_32F, const_cast<float*>(kernel)));
}

// Step 7: the source size settled, the thumbnail brought to the target size.
void finishThumb(tthumbread& read)
{
    if (read.srcWidth == 0) {
        read.srcWidth = read.mat.cols;
        MLOG(MLOG_WARNING, kTag, "matisnotempty,but imgSrcWidth=0,change to:%d,%s", read.srcWidth,
             ansiPath(read.path).c_str());
    }
    if (read.srcHeight == 0) {
        read.srcHeight = read.mat.rows;
        MLOG(MLOG_WARNING, kTag, "matisnotempty,but imgSrcHeight=0,change to:%d,%s", read.srcHeight,
             ansiPath(read.path).c_str());
    }
    cv::Size target(read.thumbWidth, read.thumbHeight);
    // One side of 0 or less is enough to switch the whole target to the source size.
    if (target.width <= 0 || target.height <= 0)
        target = cv::Size(read.srcWidth, read.srcHeight);
    // Fitted from the source size, not from mat: a 4000x3000 source in a 256x256 box gives 256x192
    // whatever size the decoder delivered.
    if (read.keepAspect)
        target = aspectFitSize(read.srcWidth, read.srcHeight, target.width, target.height);
    if (read.mat.cols == target.width && read.mat.rows == target.height)
        return;
    // A fitted side can be 0: 10000x10 in a 256x256 box gives 256x0. cv::resize would throw on
    // that, so the matrix keeps its decoded size.
    if (read.mat.cols <= 0 || read.mat.rows <= 0 || target.width <= 0 || target.height <= 0) {
        // The file-operation notifier of the search library carries this to the
        // application once it exists; until then the log has it.
        MLOG(MLOG_ERROR, kTag, "读取图片尺寸失败:%s", ansiPath(read.path).c_str());
        return;
    }
    bool shrinking = read.mat.cols >= target.width;
    cv::Mat resized;
    // INTER_AREA averages the pixels it merges, which avoids moiré when shrinking; INTER_CUBIC is
    // smoother when enlarging. The output is a new matrix, so pixels that read.mat shares with
    // another holder are not altered by the sharpening.
    cv::resize(read.mat, resized, target, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
    if (shrinking && (resized.cols > 64 || resized.rows > 64))
        sharpen(resized);
    read.mat = resized;
}

} // namespace

bool readMatFromFile(const char16_t* path, bool isVideo, cv::Mat& mat, int& srcWidth, int& srcHeight,
                     bool keepAspect, int thumbWidth, int thumbHeight, int thumbOrder, bool useMatCache,
                     bool exclusiveVideo)
{
    tthumbread read;
    // A null path becomes an empty string, so the steps below can use it without a test.
    read.path = path ? path : u"";
    read.isVideo = isVideo;
    read.thumbWidth = thumbWidth;
    read.thumbHeight = thumbHeight;
    read.thumbOrder = thumbOrder;
    read.keepAspect = keepAspect;
    read.useMatCache = useMatCache;
    read.exclusiveVideo = exclusiveVideo;
    try {
        runDecoders(read);
        if (!read.mat.empty())
            finishThumb(read);
    } catch (const cv::Exception& e) {
        // Dropping the matrix makes the function return false; a source size learned before the
        // exception is still passed out.
        MLOG(MLOG_WARNING, kTag, "readMatFromFile failed:%s,%s", ansiPath(read.path).c_str(), e.what());
        read.mat.release();
    }
    mat = read.mat;
    srcWidth = read.srcWidth;
    srcHeight = read.srcHeight;
    return !mat.empty();
}

bool loadFileDataAsMat(cv::Mat& mat, const char16_t* path)
{
    mat.release();
    TAnsiString ext = upperExtension(path);
    // True means that no turn is needed any more. It starts true for HEIC and is settled for a
    // ".dat" once the decoder that worked is known.
    bool upright = extensionIs(ext, "HEIC");
    try {
        if (extensionIs(ext, "DAT")) {
            TAnsiString type;
            tdatabuffer data = thumbReadPictureFileData(path, &type);
            if (data.length <= 0)
                return false;
            // The permit stays in scope until this branch ends, so it covers both decoders tried
            // below.
            tdecodepermit permit(path, data.data, size_t(data.length));
            if (!permit.granted())
                return true;
            mat = decodeHeicToBgr(data.data, size_t(data.length));
            // libheif has turned a HEIC already; turning it by its media facts
            // as well would turn it twice.
            upright = !mat.empty();
            // A ".dat" does not tell its picture type by name, so the HEIC decoder is tried first
            // and stb_image takes what it leaves.
            if (mat.empty())
                mat = decodeWithStb(data.data, size_t(data.length));
            if (mat.empty()) {
                MLOG(18, "kl.image", "convertFileDataToBitmapData() failed,memdata.size:%d", int(data.length));
                return false;
            }
        } else {
            std::vector<uint8_t> bytes;
            if (readWholeFile(path, bytes) && !bytes.empty()) {
                tdecodepermit permit(path, bytes.data(), bytes.size());
                if (permit.granted())
                    mat = upright ? decodeHeicToBgr(bytes.data(), bytes.size())
                                  : decodeWithStb(bytes.data(), bytes.size());
            }
        }
        // stb_image does not apply the EXIF orientation, so its pictures are turned here by the
        // media facts.
        if (!upright)
            rotatePictureByDegrees(mat, getFileRotation(path));
    } catch (const cv::Exception& e) {
        MLOG(MLOG_WARNING, kTag, "loadFileDataAsMat failed:%s,%s", ansiPath(path).c_str(), e.what());
        mat.release();
    }
    return true;
}

int getFileRotation(const char16_t* path)
{
    tthumbmediafacts facts = thumbMediaFacts(path);
    return facts.valid ? facts.rotation : 0;
}

bool isInterlacedVideo(const char16_t* path)
{
    tthumbmediafacts facts = thumbMediaFacts(path);
    return facts.valid && facts.interlaced;
}

cv::Size aspectFitSize(int W, int H, int w, int h)
{
    // A source side of 0 would be a division by zero below.
    if (W == 0 || H == 0)
        return cv::Size(0, 0);
    // A tall picture tries the full box height first and falls back to the full width. 300x400 in
    // 100x200 gives a width of 150, which is too wide, so the result is 100x133. The 64-bit
    // products matter: 60000 * 40000 does not fit an int.
    if (H > W) {
        int w1 = int(int64_t(W) * h / H);
        return w1 <= w ? cv::Size(w1, h) : cv::Size(w, int(int64_t(w) * H / W));
    }
    int h1 = int(int64_t(H) * w / W);
    return h1 <= h ? cv::Size(w, h1) : cv::Size(int(int64_t(W) * h / H), h);
}

void rotatePictureByDegrees(cv::Mat& mat, int degrees)
{
    if (mat.empty() || degrees == 0)
        return;
    cv::Mat turned;
    switch (degrees) {
    case 90:
        cv::transpose(mat, turned);
        cv::flip(turned, turned, 1);
        break;
    case 180:
        cv::flip(mat, turned, -1);
        break;
    // 270 and -90 are the same quarter turn counter-clockwise.
    case 270:
    case -90:
        cv::transpose(mat, turned);
        cv::flip(turned, turned, 0);
        break;
    default:
        MLOG(MLOG_WARNING, kTag, "unknow rotation:%d", degrees);
        return;
    }
    mat = turned;
}
