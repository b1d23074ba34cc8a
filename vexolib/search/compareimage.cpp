/*
 * Scores a candidate pair in steps that grow dearer and ends as soon as the outcome is settled.
 * SSIM and aspect ratio of the thumbnails come first; at 650 or less nothing more is read. Two
 * items of the same non-zero kind then go through the second frame and the durations. A pair still
 * above 750 reaches the tests for equal file data and equal thumbnails, which give 1000 and 1001.
 */
#include "vexolib/search/compareimage.h"

#include <cstdlib>
#include <optional>
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/compare/vexocompare.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/mediafacts/mediafacts.h"
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "vexolib/thumbs/vexothumbdecoders.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"

namespace {

const char* const TAG = "vaxi.funs";

int videoRules(int d, const tvexoitem& a, const tvexoitem& b, int turnA, int turnB)
{
    int width = 0, height = 0;
    // A frame missing on either side skips the frame rule, and the durations alone adjust the
    // score.
    cv::Mat frameA = readVideoSecondMatFromCacheOrFile(a.path, turnA, width, height);
    cv::Mat frameB = readVideoSecondMatFromCacheOrFile(b.path, turnB, width, height);
    if (!frameA.empty() && !frameB.empty())
        d = vexoscore::secondFrameRule(d, float(getMSSIM(frameA, frameB)[0] * 100.0));
    // The durations as the facts give them, also when the facts are not valid (0).
    tmediainfoitem factsA = checkGetMediaInfo(a.path, false);
    tmediainfoitem factsB = checkGetMediaInfo(b.path, false);
    return vexoscore::durationRule(d, std::abs(factsA.m_duration - factsB.m_duration));
}

} // namespace

int compareImage(const tvexoitem& a, const tvexoitem& b, int& widthA, int& heightA, int& widthB, int& heightB,
                 int turnA, int turnB)
{
    std::optional<tlogscope> scope;
    if (g_mlogLevel >= MLOG_DEBUG)
        scope.emplace(MLOG_DEBUG, TAG, "compareImage", 20, " %s <-> %s", fileNameToBytes(a.path).c_str(),
                      fileNameToBytes(b.path).c_str());
    cv::Mat thumbA = readImageMatFromCacheOrFile(a, compareThumbRequest(turnA), widthA, heightA);
    cv::Mat thumbB = readImageMatFromCacheOrFile(b, compareThumbRequest(turnB), widthB, heightB);
    if (thumbA.empty() || thumbB.empty())
        return 0;
    int d = vexoscore::fromSsim(getMSSIM(thumbA, thumbB)[0]);
    d = vexoscore::aspectRule(d, widthA, heightA, widthB, heightB);
    // Holds 1000 and 1001 back for the identity tests below: a score of 1000 goes on as 999, still
    // above their limits of 980 and 970.
    if (d > 999)
        d = 999;
    else if (d <= 650)
        return d;
    if (a.kind != 0 && b.kind == a.kind)
        d = videoRules(d, a, b, turnA, turnB);
    if (d <= 750)
        return d;
    bool sameSize = widthA == widthB && heightA == heightB;
    // The cheap comparisons stand first, so the file data is compared only for equal sizes and a
    // score above 980.
    if (sameSize && d > 980 && isSameFileData(a.path, b.path)) {
        MLOG(MLOG_DEBUG, TAG, "compareImage:same file,result %d->1000", d);
        return 1000;
    }
    if (d > 970 && sameSize && isSameMat(thumbA, thumbB)) {
        MLOG(MLOG_DEBUG, TAG, "compareImage:same mat:result %d->1001", d);
        return 1001;
    }
    return d;
}
