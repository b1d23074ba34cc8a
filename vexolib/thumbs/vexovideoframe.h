#pragma once
// Single video frames for the comparison: the thumbnail frame at the grab
// position and the second frame a few seconds later, through OpenCV's FFmpeg
// capture, with a cap on how many decoders run at once.

#include <opencv2/core.hpp>
#include <atomic>
#include <memory>
#include <unordered_map>
#include "vexolib/thumbs/tmatcacheitem.h"
#include "vexolib/thumbs/tmatcache.h"
#include "zarn_common/tautolock.h"

// Where a video's thumbnail frame is taken, in milliseconds; written only by
// vexo_setVideoGrabFramePosTime.
extern std::atomic<int> g_grab_posms;

// Counted decodes running now, under g_converter_lock; at most
// max(1, processors - 1) at once.
extern int g_converter_count;
extern tcriticalsection& g_converter_lock;
// Held for the whole decode by the exclusive lane (the application's own
// thumbnail requests): one such decode at a time, beside the counted ones.
extern tcriticalsection& g_exclusive_converter_lock;

// Second frames by path (exact text), unturned, kThumbEdge square; entries
// grabbed from the files the cache keeps (isThumbCachedFile) are marked for
// the cache database (dumpToDb), as thumbnails are. Its lock's
// name is spelt "secnond" (a name other code relies on): search for both.
extern tmatcache& g_video_second_mat_cache;
extern tcriticalsection& g_video_secnond_mat_cache_lock;

int videoDecoderLimit();

// The frame at positionMs (half of it when interlaced), else frame 3, else
// frame 1, full size, 8-bit B, G, R. 0 when a frame was read.
int vexo_readVideoFrameFromCV(const char16_t* path, bool interlaced, int positionMs, cv::Mat& frame, bool exclusive);

// The 64x64 frame 5 s after the grab position (whole seconds), turned by
// turnKind; width and height receive the frame's size before the resize.
cv::Mat readVideoSecondMatFromFile(const char16_t* path, int turnKind, int& width, int& height);

// Drops the unturned video thumbnails from the matrix cache (takes the lock).
void removeVideoFileCache();
// Empties the second-frame cache (takes its lock).
void clearVideoSecondMatCache();
