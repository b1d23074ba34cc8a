// Finding a picture inside another (SIFT, FLANN, RANSAC homography).

#include "vexolib/compare/vexofindmatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "vexolib/core/dataroot.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const TAG = "vaxi.funs";

// Atomic, since the hook may be set on one thread while searches read it on others.
std::atomic<tfindmatchview> g_findMatchView { nullptr };

// What the steps after the matching need of the good matches.
struct tgoodmatches {
    // Entry i of the three lists describes the same pair. The point lists stay empty when there
    // are fewer than 4 matches.
    std::vector<cv::DMatch> matches;
    std::vector<cv::Point2f> objectPoints;
    std::vector<cv::Point2f> scenePoints;
};

TAnsiString rectText(const cv::Rect& rect)
{
    TAnsiString text;
    text.format("%d,%d,%d,%d", rect.x, rect.y, rect.width, rect.height);
    return text;
}

bool displayPresent()
{
    // A variable that is set but empty counts as no display.
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool debugMarkerPresent()
{
    TWideString root = getDatasRootDir();
    if (root.isEmpty())
        return false;
    TAnsiString marker = fileNameToBytes(root);
    marker.appendPathSeparator();
    marker += "vaxi/debug.txt";
    return access(marker.c_str(), F_OK) == 0;
}

// The diagnostic view is wanted only with a hook, the marker and a display.
tfindmatchview wantedView()
{
    // Loaded once, so the pointer tested is the pointer returned even if the hook changes
    // meanwhile. The marker test comes last: without a hook or a display neither the disk nor
    // getDatasRootDir, which asserts on an empty root, is touched.
    tfindmatchview view = g_findMatchView.load();
    if (!view || !displayPresent() || !debugMarkerPresent())
        return nullptr;
    return view;
}

cv::Mat toFloatDescriptors(const cv::Mat& descriptors)
{
    // The KD-tree index works on float descriptors. When they are float already, the returned
    // matrix shares its data with the argument.
    if (descriptors.type() == CV_32F)
        return descriptors;
    cv::Mat converted;
    descriptors.convertTo(converted, CV_32F);
    return converted;
}

// One best object match per scene keypoint (scene = query, object = train).
std::vector<cv::DMatch> matchDescriptors(const cv::Mat& sceneDescriptors, const cv::Mat& objectDescriptors)
{
    std::vector<cv::DMatch> matches;
    if (sceneDescriptors.empty() || objectDescriptors.empty())
        return matches;
    // Four KD-trees searched with 32 checks make the search approximate, so the match found may
    // not be the nearest. Several scene keypoints may also share one object keypoint; the distance
    // threshold and RANSAC do the filtering later.
    cv::FlannBasedMatcher matcher(cv::makePtr<cv::flann::KDTreeIndexParams>(4),
                                  cv::makePtr<cv::flann::SearchParams>(32, 0.0f, true));
    matcher.match(toFloatDescriptors(sceneDescriptors), toFloatDescriptors(objectDescriptors), matches);
    return matches;
}

// Keeps the matches whose distance is within a limit derived from the best one, then looks up
// their coordinates. The key lists must be those the descriptors were computed from, as the match
// indices point into them.
tgoodmatches selectGoodMatches(const std::vector<cv::DMatch>& matches, const std::vector<cv::KeyPoint>& sceneKeys,
                               const std::vector<cv::KeyPoint>& objectKeys)
{
    double minDist = 1000.0;
    double maxDist = 0.0;
    for (const cv::DMatch& match : matches) {
        minDist = std::min(minDist, double(match.distance));
        maxDist = std::max(maxDist, double(match.distance));
    }
    MLOG_V(TAG, "vexo_findImageMatch:minDist:%f,maxDist:%f,match.count:%d", minDist, maxDist, int(matches.size()));
    float threshold = goodMatchThreshold(minDist);
    tgoodmatches good;
    for (size_t i = 0; i < matches.size(); ++i) {
        if (matches[i].distance > threshold)
            continue;
        MLOG_V(TAG, "dist.matches[%d]:%f", int(i), double(matches[i].distance));
        good.matches.push_back(matches[i]);
    }
    // A homography needs at least four point pairs. The caller repeats this test on the count and
    // stops before using the empty point lists.
    if (good.matches.size() < 4)
        return good;
    for (size_t i = 0; i < good.matches.size(); ++i) {
        const cv::DMatch& match = good.matches[i];
        cv::Point2f scene = sceneKeys[size_t(match.queryIdx)].pt;
        cv::Point2f object = objectKeys[size_t(match.trainIdx)].pt;
        MLOG_V(TAG, "%d:distance:%f,query(%f,%f) <-> train(%f,%f)", int(i), double(match.distance), double(scene.x),
               double(scene.y), double(object.x), double(object.y));
        good.scenePoints.push_back(scene);
        good.objectPoints.push_back(object);
    }
    return good;
}

// The projected outline's bounding rectangle and the matches kept inside it.
struct tprojection {
    // The corners and the hull are filled even when the projection is rejected, so the diagnostic
    // drawing can still show them.
    std::vector<cv::Point2f> corners;
    std::vector<cv::Point2f> hull;
    std::vector<cv::DMatch> kept;
    cv::Rect rect;
    // Set once the hull has four points and the rectangle measures at least 1x1; until then the
    // kept list is empty.
    bool valid { false };
};

// Maps the object's four corners into the scene, takes their bounding rectangle and keeps the
// RANSAC inliers that lie in it. The inlier flags must be in the order of the good matches.
tprojection projectObject(const cv::Mat& homography, const cv::Size& objectSize, const tgoodmatches& good,
                          const std::vector<unsigned char>& inliers)
{
    tprojection out;
    std::vector<cv::Point2f> corners { { 0.0f, 0.0f },
                                       { float(objectSize.width), 0.0f },
                                       { float(objectSize.width), float(objectSize.height) },
                                       { 0.0f, float(objectSize.height) } };
    cv::perspectiveTransform(corners, out.corners, homography);
    cv::convexHull(out.corners, out.hull, false, true);
    // A corner that falls inside the triangle of the other three drops out of the hull, so fewer
    // than four points means the outline is no convex quadrilateral.
    if (out.hull.size() != 4) {
        MLOG_D(TAG, "rect is invalid.");
        return out;
    }
    float minX = out.hull[0].x, maxX = out.hull[0].x, minY = out.hull[0].y, maxY = out.hull[0].y;
    for (const cv::Point2f& p : out.hull) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Position and size are truncated separately: x from 10.7 to 110.2 gives a left edge of 10 and
    // a width of 99.
    out.rect = cv::Rect(int(minX), int(minY), int(maxX - minX), int(maxY - minY));
    MLOG_V(TAG, "match.rect.hull:%s", rectText(out.rect).c_str());
    if (out.rect.width < 1 || out.rect.height < 1) {
        MLOG_D(TAG, "invalid match rect.");
        return out;
    }
    out.valid = true;
    for (size_t i = 0; i < good.matches.size() && i < inliers.size(); ++i) {
        if (!inliers[i])
            continue;
        const cv::Point2f& p = good.scenePoints[i];
        // Truncation goes towards zero, so a point up to just under one pixel left of or above the
        // outline still gives 0 and is kept.
        int dx = int(p.x - minX);
        int dy = int(p.y - minY);
        if (dx >= 0 && dx < out.rect.width && dy >= 0 && dy < out.rect.height) {
            out.kept.push_back(good.matches[i]);
            MLOG_V(TAG, "RANSAC:%d:query.match.point(%f,%f)", int(i), double(p.x), double(p.y));
        } else {
            MLOG_V(TAG, "RANSAC:%d:point(%f,%f) is not in rect", int(i), double(p.x), double(p.y));
        }
    }
    return out;
}

// Adds the rectangle only when at least one inlier lies in it and it fits the scene completely;
// one that sticks out is dropped, not clipped.
void appendIfInside(const tprojection& projection, const cv::Size& sceneSize, std::vector<cv::Rect>& rects)
{
    if (!projection.valid || projection.kept.empty())
        return;
    const cv::Rect& r = projection.rect;
    // The sums are made in 64 bits so that a far-off rectangle cannot overflow int and appear to
    // fit. A left edge of -0.6 was truncated to 0 before and passes.
    if (sceneSize.width <= 0 || sceneSize.height <= 0 || r.x < 0 || r.y < 0 ||
        int64_t(r.x) + r.width > sceneSize.width || int64_t(r.y) + r.height > sceneSize.height) {
        MLOG_D(TAG, "rect is out of image:%s <-> %s", rectText(r).c_str(),
               rectText(cv::Rect(0, 0, sceneSize.width, sceneSize.height)).c_str());
        return;
    }
    rects.push_back(r);
}

// The drawing of the diagnostic view: scene left, object right, as
// cv::drawMatches lays them out (query picture first).
cv::Mat drawDiagnostic(const cv::Mat& scene, const std::vector<cv::KeyPoint>& sceneKeys, const cv::Mat& object,
                       const std::vector<cv::KeyPoint>& objectKeys, const tprojection& projection, size_t count)
{
    cv::Mat drawing;
    // The scene must be passed first, because queryIdx refers to its keypoints. Its picture then
    // starts at the drawing's origin, so the outlines below need no offset.
    cv::drawMatches(scene, sceneKeys, object, objectKeys, projection.kept, drawing);
    const cv::Scalar red(0, 0, 255);
    const cv::Scalar green(0, 255, 0);
    // The modulo joins the last corner to the first and closes the outline.
    for (size_t i = 0; i < projection.corners.size(); ++i)
        cv::line(drawing, projection.corners[i], projection.corners[(i + 1) % projection.corners.size()], red, 1);
    for (size_t i = 0; i < projection.hull.size(); ++i)
        cv::line(drawing, projection.hull[i], projection.hull[(i + 1) % projection.hull.size()], green, 2);
    // The smaller factor makes both sides fit: a 2560x960 drawing is halved to 1280x480. Small
    // drawings are enlarged.
    double scale = std::min(1280.0 / drawing.cols, 960.0 / drawing.rows);
    cv::Mat scaled;
    cv::resize(drawing, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR);
    // Written after the scaling, so the text has the same size for any picture.
    cv::putText(scaled, "Match: " + std::to_string(count), cv::Point(0, 36), cv::FONT_HERSHEY_SIMPLEX, 0.6, red, 2,
                cv::LINE_8);
    return scaled;
}

// Runs the whole search for one pair of files: read, describe, match, fit, project, append. The
// rectangles already in the list are left alone and are part of the returned count.
int findImageMatch(const TAnsiString& objectPath, const TAnsiString& scenePath, std::vector<cv::Rect>& rects)
{
    cv::Mat scene = cv::imread(scenePath.c_str(), cv::IMREAD_GRAYSCALE);
    // cv::imread reports an unreadable file by an empty matrix, not by an exception.
    if (scene.empty())
        return 0;
    cv::Mat object = cv::imread(objectPath.c_str(), cv::IMREAD_GRAYSCALE);
    if (object.empty())
        return 0;

    std::vector<cv::KeyPoint> sceneKeys, objectKeys;
    cv::Mat sceneDescriptors, objectDescriptors;
    {
        MLOG_SCOPE(MLOG_DEBUG, TAG, "calculate.keypoints");
        calculateKeypoints(scene, sceneKeys, sceneDescriptors);
        calculateKeypoints(object, objectKeys, objectDescriptors);
    }
    std::vector<cv::DMatch> matches = matchDescriptors(sceneDescriptors, objectDescriptors);
    tgoodmatches good = selectGoodMatches(matches, sceneKeys, objectKeys);
    if (good.matches.size() < 4)
        return 0;

    std::vector<unsigned char> inliers;
    // The object points come first, so the matrix maps object to scene as projectObject needs. A
    // pair is an inlier when it lands within 3 pixels; the search stops after 2000 rounds or at
    // 99.5% confidence.
    cv::Mat homography = cv::findHomography(good.objectPoints, good.scenePoints, cv::RANSAC, 3.0, inliers, 2000, 0.995);
    if (homography.empty()) {
        MLOG_D(TAG, "match point too low:%d,%s", int(good.objectPoints.size()), scenePath.c_str());
        // Nothing was added, so this is the count the caller came in with.
        return int(rects.size());
    }
    tprojection projection = projectObject(homography, object.size(), good, inliers);
    appendIfInside(projection, scene.size(), rects);
    // Comes after the append, so the number shown includes a new rectangle. It counts the
    // rectangles in the list, not keypoint matches, and the view also appears when the rectangle
    // was rejected.
    if (tfindmatchview view = wantedView())
        view(drawDiagnostic(scene, sceneKeys, object, objectKeys, projection, rects.size()));
    return int(rects.size());
}

} // namespace

tsiftparams siftParamsForContrast(double sd)
{
    tsiftparams params;
    params.contrastThreshold = 0.02 + (sd / 50.0) * 0.03;
    params.edgeThreshold = sd > 40.0 ? 11.0 : 8.0;
    return params;
}

float goodMatchThreshold(double minDist)
{
    // A smallest distance of 50 gives 90. The floor lifts 5 to 23, so that one near-perfect match
    // does not shut out the rest; at 600 the limit is 540 and no match passes.
    float threshold = float(minDist * 1.8);
    threshold = std::min(threshold, 540.0f);
    return std::max(threshold, 23.0f);
}

void calculateKeypoints(const cv::Mat& picture, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(picture, mean, deviation);
    tsiftparams params = siftParamsForContrast(deviation[0]);
    // Keeps at most about the 700 strongest keypoints, which bounds the cost of matching large
    // pictures.
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(700, 3, params.contrastThreshold, params.edgeThreshold, 1.6);
    sift->detect(picture, keypoints);
    // May remove keypoints it cannot describe, so the list is changed along with the descriptors:
    // row i belongs to keypoint i afterwards, which the match indices rely on.
    sift->compute(picture, keypoints, descriptors);
}

int vexo_findImageMatch(const TAnsiString& objectPath, const TAnsiString& scenePath, std::vector<cv::Rect>& rects)
{
    MLOG_SCOPE_F(MLOG_DEBUG, TAG, "vexo_findImageMatch", "filename:%s", TAnsiString(scenePath).utf8ToAnsi().c_str());
    // Stops cv::Exception alone; others, such as std::bad_alloc, reach the caller.
    try {
        return findImageMatch(objectPath, scenePath, rects);
    } catch (const cv::Exception& e) {
        // The image library throws after its error report; the caller gets
        // "nothing found" and the search of the next file goes on.
        MLOG_E(TAG, "vexo_findImageMatch:%s", e.what());
        return 0;
    }
}

void vexo_setFindMatchView(tfindmatchview view)
{
    // A search that has already loaded the old hook may still call it after this returns, so the
    // old function must stay callable.
    g_findMatchView.store(view);
}
