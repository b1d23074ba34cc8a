#pragma once
// Replaceable steps of the thumbnail road, for tests that count or slow the
// decodes. Set them while no thumbnail is read; null restores the real step.

#include <opencv2/core.hpp>

// The file decoding behind the caches (readMatFromFile's signature).
typedef bool (*treadmatfromfile)(const char16_t* path, bool isVideo, cv::Mat& mat, int& srcWidth, int& srcHeight,
                                 bool keepAspect, int thumbWidth, int thumbHeight, int thumbOrder, bool useMatCache,
                                 bool exclusiveVideo);
void vexo_setReadMatFromFileStep(treadmatfromfile step);
// The step a test installed, or null for readMatFromFile itself.
treadmatfromfile readMatFromFileStep();

// The frame grab inside a decoder lane: open, seek, read, release. 0 when a
// frame was read.
typedef int (*tvideoframegrab)(const char* pathUtf8, int positionMs, cv::Mat& frame);
void vexo_setVideoFrameGrabStep(tvideoframegrab step);
// The step a test installed, or null for the OpenCV grab.
tvideoframegrab videoFrameGrabStep();
