// compareImage: the score of a candidate pair.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include "vexolib/mediafacts.h"
#include "vexolib/tmediainfoitem.h"
#include "vexolib/tvexoitem.h"
#include "vexolib/vexocompare.h"
#include "vexolib/vexofuns.h"
#include "vexolib/vexothumbcache.h"
#include "vexolib/vexothumbdecoders.h"
#include "vexolib/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

const char* const TAG = "vaxi.funs";

// Files are compared in blocks of this size.
const size_t SAME_FILE_BLOCK = 2u * 1024u * 1024u;

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct tfileclose {
    void operator()(FILE* file) const { fclose(file); }
};
typedef std::unique_ptr<FILE, tfileclose> tfilehandle;

tfilehandle openForReading(const char16_t* path, int64_t* size)
{
    TAnsiString bytes = fileNameToBytes(path);
    tfilehandle file(fopen(bytes.c_str(), "rb"));
    if (!file)
        return file;
    // Seeks to the end to learn the size, then back so that reading starts at byte 0. If a step
    // fails the file is closed and the caller gets an empty handle.
    if (fseeko(file.get(), 0, SEEK_END) != 0 || (*size = int64_t(ftello(file.get()))) < 0 ||
        fseeko(file.get(), 0, SEEK_SET) != 0)
        file.reset();
    return file;
}

int thumbOrder()
{
    return g_use_system_thumb ? 0 : 1;
}

// Adjusts the score of two videos by their second frames, then by their durations. When either
// frame cannot be read, the frame step is left out and the duration step still runs.
int videoRules(int d, const tvexoitem& a, const tvexoitem& b, int turnA, int turnB)
{
    int width = 0, height = 0;
    cv::Mat frameA = readVideoSecondMatFromFile(a.path, turnA, width, height);
    cv::Mat frameB = readVideoSecondMatFromFile(b.path, turnB, width, height);
    if (!frameA.empty() && !frameB.empty())
        d = vexoscore::secondFrameRule(d, float(getMSSIM(frameA, frameB)[0] * 100.0));
    // The durations as the facts give them, also when the facts are not valid (0).
    tmediainfoitem factsA = checkGetMediaInfo(a.path, false);
    tmediainfoitem factsB = checkGetMediaInfo(b.path, false);
    return vexoscore::durationRule(d, std::abs(factsA.m_duration - factsB.m_duration));
}

} // namespace

namespace vexoscore {

// Turns an SSIM value into thousandths, rounded to nearest: 0.8732 becomes 87.32 percent, then
// 873.
int fromSsim(double ssim)
{
    float percent = float(ssim * 100.0);
    double scaled = double(percent * 10.0f);
    return int(scaled + 0.5);
}

int aspectRule(int d, int widthA, int heightA, int widthB, int heightB)
{
    if (widthA <= 0 || heightA <= 0 || widthB <= 0 || heightB <= 0)
        return d;
    // Ratios are in thousandths, and a difference up to 5 absorbs the rounding of scaled copies:
    // 1920x1080 gives 1777 and 1366x768 gives 1778, so the score stays. 640x480 gives 1333, and a
    // score of 900 falls to 720.
    int64_t ratioA = int64_t(widthA) * 1000 / heightA;
    int64_t ratioB = int64_t(widthB) * 1000 / heightB;
    if (std::llabs(ratioA - ratioB) > 5)
        d = int(d * 0.8);
    return d;
}

int secondFrameRule(int d, float secondSsimPercent)
{
    // From 15 to 85 percent the score stays as it is. A score of 800 becomes 900 above 85 percent
    // and 240 below 10, which must be tested before 15.
    if (secondSsimPercent > 85)
        d = int(d * 1.125);
    else if (secondSsimPercent < 10)
        d = int(d * 0.3);
    else if (secondSsimPercent < 15)
        d = int(d * 0.7);
    return std::min(d, 995);
}

int durationRule(int d, int durationDifferenceMs)
{
    // Differences from 1 to 10 seconds change nothing. At 500 ms a score of 700 becomes 770.
    if (durationDifferenceMs > 10000)
        d = int(d * 0.7);
    else if (durationDifferenceMs < 10)
        d = int(d * 1.2);
    else if (durationDifferenceMs < 1000)
        d = int(d * 1.1);
    // The cap keeps 1000 and 1001 free for the two proofs of sameness in compareImage.
    return std::min(d, 999);
}

} // namespace vexoscore

int compareImage(const tvexoitem& a, const tvexoitem& b, int& widthA, int& heightA, int& widthB, int& heightB,
                 int turnA, int turnB)
{
    // Built only at debug level, so the paths are not converted for each pair when nothing is
    // logged.
    std::optional<tlogscope> scope;
    if (g_mlogLevel >= MLOG_DEBUG)
        scope.emplace(MLOG_DEBUG, TAG, "compareImage", 20, " %s <-> %s", fileNameToBytes(a.path).c_str(),
                      fileNameToBytes(b.path).c_str());
    cv::Mat thumbA = readImageMatFromCacheOrFile(a, turnA, 64, 64, widthA, heightA, 0, false, thumbOrder(), false,
                                                 false);
    cv::Mat thumbB = readImageMatFromCacheOrFile(b, turnB, 64, 64, widthB, heightB, 0, false, thumbOrder(), false,
                                                 false);
    if (thumbA.empty() || thumbB.empty())
        return 0;
    int d = vexoscore::fromSsim(getMSSIM(thumbA, thumbB)[0]);
    d = vexoscore::aspectRule(d, widthA, heightA, widthB, heightB);
    // Low scores leave here, before the costlier video reads: 800 with differing aspect ratios is
    // 640 and returns at once.
    if (d > 999)
        d = 999;
    else if (d <= 650)
        return d;
    if (a.kind != 0 && b.kind == a.kind)
        d = videoRules(d, a, b, turnA, turnB);
    if (d <= 750)
        return d;
    // These are the source sizes after turning, so a turned picture is compared by its turned
    // width and height.
    bool sameSize = widthA == widthB && heightA == heightB;
    // The cheap tests come first, because isSameFileData may read both files to their end.
    if (sameSize && d > 980 && isSameFileData(a.path, b.path)) {
        MLOG(MLOG_DEBUG, TAG, "compareImage:same file,result %d->1000", d);
        return 1000;
    }
    // Reached also when the files differ in bytes or could not be read. 1001 therefore speaks for
    // equal thumbnails, and 1000 for equal files.
    if (d > 970 && sameSize && isSameMat(thumbA, thumbB)) {
        MLOG(MLOG_DEBUG, TAG, "compareImage:same mat:result %d->1001", d);
        return 1001;
    }
    return d;
}

// Compares sizes before allocating buffers or reading content. A file that cannot be opened or
// read counts as different.
bool isSameFileData(const char16_t* pathA, const char16_t* pathB)
{
    int64_t sizeA = 0, sizeB = 0;
    tfilehandle fileA = openForReading(pathA, &sizeA);
    if (!fileA)
        return false;
    tfilehandle fileB = openForReading(pathB, &sizeB);
    if (!fileB || sizeA != sizeB)
        return false;
    std::unique_ptr<char[]> bufferA(new char[SAME_FILE_BLOCK]);
    std::unique_ptr<char[]> bufferB(new char[SAME_FILE_BLOCK]);
    for (;;) {
        size_t readA = fread(bufferA.get(), 1, SAME_FILE_BLOCK, fileA.get());
        size_t readB = fread(bufferB.get(), 1, SAME_FILE_BLOCK, fileB.get());
        if (ferror(fileA.get()) || ferror(fileB.get()))
            return false;
        // A file that changed length under us reads short on one side only.
        if (readA != readB || std::memcmp(bufferA.get(), bufferB.get(), readA) != 0)
            return false;
        // A short block is the end of both files. At exactly 4 MiB the third read gives 0 bytes,
        // which compare equal, and the loop ends; two empty files are equal in the same way.
        if (readA < SAME_FILE_BLOCK)
            return true;
    }
}

bool isSameMat(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() && b.empty())
        return true;
    if (a.empty() || b.empty())
        return false;
    if (a.rows != b.rows || a.cols != b.cols || a.dims != b.dims || a.type() != b.type())
        return false;
    // Rows are compared one by one because a matrix may have padding between them. 64 columns of 3
    // bytes make 192 bytes a row.
    size_t rowBytes = size_t(a.cols) * a.elemSize();
    for (int row = 0; row < a.rows; ++row)
        if (std::memcmp(a.ptr(row), b.ptr(row), rowBytes) != 0)
            return false;
    return true;
}
