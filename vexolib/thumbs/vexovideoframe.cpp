/*
 * Reads single frames from videos through OpenCV and limits how many grabs run at once.
 * vexo_readVideoFrameFromCV takes a tdecoderlane, calls the installed grab step or
 * grabFrameWithOpenCv, and gives the lane back when it returns. readVideoSecondMatFromFile puts a
 * cache in front of that for a later frame of the same video. The counter and each cache have
 * their own lock, and the grab runs with no cache lock held here.
 */
#include "vexolib/thumbs/vexovideoframe.h"

#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include "vexolib/core/thumbsize.h"
#include "vexolib/thumbs/thumbinputs.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/vexothumbseams.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/twidestring.h"

// In milliseconds, and atomic because decoding threads read it without a lock.
std::atomic<int> g_grab_posms { 500 };
// Guarded by g_converter_lock. Exclusive grabs are not counted in it.
int g_converter_count = 0;
tcriticalsection& g_converter_lock = zarn::processLifetime<tcriticalsection>();
tcriticalsection& g_exclusive_converter_lock = zarn::processLifetime<tcriticalsection>();
tmatcache& g_video_second_mat_cache = zarn::processLifetime<tmatcache>();
tcriticalsection& g_video_secnond_mat_cache_lock = zarn::processLifetime<tcriticalsection>();

namespace {

const char* const kTag = "vaxi.funs";

// FFmpeg reads its log level once, when OpenCV registers it; a caller's own
// setting is kept.
void quietFfmpeg()
{
    static std::once_flag once;
    // The final 0 tells setenv not to overwrite, and call_once keeps lanes that start together
    // from changing the environment at the same time.
    std::call_once(once, [] { setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0); });
}

bool readFrame(cv::VideoCapture& capture, cv::Mat& frame)
{
    return capture.read(frame) && !frame.empty();
}

// Open with the FFmpeg back end explicitly: it turns frames by the stream's
// display matrix, the same convention as the media facts of rotated clips.
// A seek past the end may report success, so only a read frame counts.
int grabFrameWithOpenCv(const char* pathUtf8, int positionMs, cv::Mat& frame)
{
    quietFfmpeg();
    // FFmpeg opens a FIFO put in the file's place and waits for a writer.
    int fd = tfileutils::openRegularFile(pathUtf8);
    if (fd < 0)
        return -1;
    ::close(fd);
    cv::VideoCapture capture;
    if (!capture.open(pathUtf8, cv::CAP_FFMPEG) || !capture.isOpened())
        return -1;
    // In a clip of 300 ms the default position of 500 ms lies past the end, so the read fails and
    // the early frames 3 and then 1 are tried.
    capture.set(cv::CAP_PROP_POS_MSEC, positionMs);
    bool ok = readFrame(capture, frame);
    if (!ok) {
        MLOG(MLOG_VERBOSE, kTag, "video too short:%s", pathUtf8);
        capture.set(cv::CAP_PROP_POS_FRAMES, 3);
        ok = readFrame(capture, frame);
        if (!ok) {
            capture.set(cv::CAP_PROP_POS_FRAMES, 1);
            ok = readFrame(capture, frame);
            if (!ok)
                MLOG(MLOG_INFO, kTag, "video has no 1 frame:%s", pathUtf8);
        }
    }
    capture.release();
    // 0 means a frame was read, 1 that the video opened but gave none, and -1 that it could not be
    // opened.
    return ok ? 0 : 1;
}

// Admission to a decoder lane for the life of the object.
class tdecoderlane {
public:
    explicit tdecoderlane(bool exclusive) : m_exclusive(exclusive)
    {
        // Exclusive grabs queue on their own lock and ignore the limit, so one of them can run
        // beside the counted ones.
        if (m_exclusive) {
            g_exclusive_converter_lock.enter();
            return;
        }
        int limit = videoDecoderLimit();
        g_converter_lock.enter();
        // The test and the increment happen under one hold of the lock, so two waiters can't both
        // take the last lane. The lock is let go during the sleep, or the destructor could not
        // lower the count.
        while (g_converter_count >= limit) {
            g_converter_lock.leave();
            MLOG(MLOG_VERBOSE, kTag, "%s", "wait other converter...");
            zarn::sleepMilliseconds(1);
            g_converter_lock.enter();
        }
        ++g_converter_count;
        g_converter_lock.leave();
    }
    ~tdecoderlane()
    {
        if (m_exclusive) {
            g_exclusive_converter_lock.leave();
            return;
        }
        tautolock lock(g_converter_lock);
        --g_converter_count;
    }
    // A copy would give the same lane back twice.
    tdecoderlane(const tdecoderlane&) = delete;
    tdecoderlane& operator=(const tdecoderlane&) = delete;

private:
    bool m_exclusive { false };
};

} // namespace

int videoDecoderLimit()
{
    // Leaves one processor free: 8 processors give 7 lanes. The minimum of 1 matters, since with a
    // limit of 0 the wait in tdecoderlane would never end.
    return std::max(1, thumbProcessorCount() - 1);
}

int vexo_readVideoFrameFromCV(const char16_t* path, bool interlaced, int positionMs, cv::Mat& frame, bool exclusive)
{
    TAnsiString pathUtf8 = fileNameToBytes(path);
    MLOG_SCOPE_F(MLOG_DEBUG, kTag, "vexo_readVideoFrameFromCV", "filename:%s", TWideString(path).toAnsi().c_str());
    // Interlaced videos are asked for half the position, so 500 ms becomes 250 ms.
    int position = interlaced ? positionMs / 2 : positionMs;
    // Declared outside the try block, so the lane is still held in the handler and is released
    // when the function returns.
    tdecoderlane lane(exclusive);
    int result = 1;
    try {
        tvideoframegrab grab = videoFrameGrabStep();
        result = (grab ? grab : grabFrameWithOpenCv)(pathUtf8.c_str(), position, frame);
    } catch (const cv::Exception& e) {
        MLOG(MLOG_WARNING, kTag, "video decode failed:%s,%s", pathUtf8.c_str(), e.what());
        result = 1;
    }
    // A grab step may report success without a frame; after this, 0 guarantees a non-empty matrix.
    if (result == 0 && frame.empty())
        result = 1;
    return result;
}

cv::Mat readVideoSecondMatFromFile(const char16_t* path, int turnKind, int& width, int& height)
{
    cv::Mat result;
    MLOG_SCOPE_TF(MLOG_DEBUG, kTag, "readVideoSecondMatFromFile", 100, "%d-%d,%s", kThumbEdge, kThumbEdge,
                 TWideString(path).toAnsi().c_str());
    TWideString key(path);
    // The entry of a file edited since is stale: the frame is grabbed again.
    int64_t fileSize = 0;
    uint64_t fileTime = 0;
    currentFileFacts(path, fileSize, fileTime);
    lookUpMatCache(g_video_second_mat_cache, g_video_secnond_mat_cache_lock, key, fileSize, fileTime, result, width,
                   height);
    bool fresh = false;
    if (result.empty()) {
        // Whole seconds by integer division, plus five: 500 ms gives 5000 and 1500 ms gives 6000.
        int position = (g_grab_posms / 1000 + 5) * 1000;
        if (vexo_readVideoFrameFromCV(path, isInterlacedVideo(path), position, result, false) == 0 && !result.empty()) {
            // Taken before the scaling below, so callers get the size of the video frame and not
            // of the square.
            width = result.cols;
            height = result.rows;
            fresh = true;
        }
    }
    if (!result.empty() && (result.cols != kThumbEdge || result.rows != kThumbEdge)) {
        cv::Mat small;
        cv::resize(result, small, cv::Size(kThumbEdge, kThumbEdge), 0, 0, cv::INTER_LINEAR);
        result = small;
    }
    if (fresh) {
        // Like thumbnails, the second frames of the files the cache keeps go
        // to the cache database with the next dump.
        std::unique_ptr<tmatcacheitem> entry(
            new tmatcacheitem { key, result, height, width, uint8_t(isThumbCachedFile(fileSize, width, height)) });
        entry->fileSize = fileSize;
        entry->fileTime = fileTime;
        // Locked only now, so other threads can use the cache during a slow grab; two threads that
        // miss the same file may both grab it.
        tautolock lock(g_video_secnond_mat_cache_lock);
        storeMatCacheEntryNoLock(g_video_second_mat_cache, g_video_secnond_mat_cache_lock, key, std::move(entry),
                                 "readVideoSecondMatFromFile");
    }
    return turnThumbMat(result, turnKind);
}

void removeVideoFileCache()
{
    tautolock lock(g_mat_cache_lock);
    // The loop header has no step, because erase invalidates the iterator and returns the next
    // one. The log line uses the key, so it has to come before the erase.
    for (auto it = g_mat_cache.begin(); it != g_mat_cache.end();) {
        if (thumbIsVideoFile(it->first.c_str())) {
            MLOG(MLOG_VERBOSE, kTag, "removeVideoFileCache:%s", it->first.toAnsi().c_str());
            it = g_mat_cache.erase(it);
        } else {
            ++it;
        }
    }
}

void clearVideoSecondMatCache()
{
    tautolock lock(g_video_secnond_mat_cache_lock);
    // Frames already handed out stay valid, since cv::Mat counts the references to its pixels.
    g_video_second_mat_cache.clear();
}
