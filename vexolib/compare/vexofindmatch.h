#pragma once
// Finding a picture inside another: SIFT keypoints of both pictures, FLANN
// matches, a RANSAC homography, and the bounding rectangle of the object's
// projected outline in scene pixels. Full-size pictures, in grey. Keeps no
// state between calls (each call looks for the diagnostic view's marker
// file afresh, see below); safe on any thread.

#include <vector>
#include <opencv2/core.hpp>

class TAnsiString;

// Appends at most one rectangle (scene pixels) to `rects`, never clears it.
// Paths are UTF-8 (file-name bytes) and go to cv::imread as they are.
// 0 when either picture cannot be read or fewer than 4 matches are close
// enough; otherwise the size of `rects` after the call, so a caller learns
// whether a rectangle was added by comparing with the size before.
int vexo_findImageMatch(const TAnsiString& objectPath, const TAnsiString& scenePath, std::vector<cv::Rect>& rects);

// SIFT keypoints and descriptors of one picture, with thresholds that follow
// the picture's contrast (siftParamsForContrast).
void calculateKeypoints(const cv::Mat& picture, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors);

struct tsiftparams {
    double contrastThreshold { 0.0 };
    double edgeThreshold { 0.0 };
};
// The detector's thresholds for a picture whose first channel has the
// standard deviation `sd`.
tsiftparams siftParamsForContrast(double sd);
// The largest descriptor distance a good match may have, from the smallest
// distance of all matches: 1.8 times it, kept within 23..540.
float goodMatchThreshold(double minDist);

// The diagnostic view: the kept matches side by side, the projected outline
// and the match count, scaled to fit 1280 x 960. The application installs a
// hook that shows it (the library links no window module: OpenCV's HighGUI
// aborts the process without a display). The hook runs on the calling thread
// and may block it. It is called only when a homography was found, the data
// folder holds the marker "vaxi/debug.txt" and a display is present
// ($DISPLAY or $WAYLAND_DISPLAY). Null removes the hook.
typedef void (*tfindmatchview)(const cv::Mat& drawing);
void vexo_setFindMatchView(tfindmatchview view);
