/*
 * Turns an SSIM value into an integer score and adjusts that score by separate rules, and tests
 * two files or two matrices for identical content. The score rules are pure functions that take a
 * score and return a new one, so the caller decides which apply and in what order; truncation and
 * caps make that order matter. The file test opens both files through a handle that closes them on
 * every return path, compares sizes first and then reads them side by side.
 */
#include "vexolib/compare/vexocompare.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "vexolib/compare/vexofuns.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

// Files are compared in blocks of this size.
const size_t SAME_FILE_BLOCK = 2u * 1024u * 1024u;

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
    // The size is the offset of the end. The second seek goes back to the start, because the
    // caller reads from this same handle.
    if (fseeko(file.get(), 0, SEEK_END) != 0 || (*size = int64_t(ftello(file.get()))) < 0 ||
        fseeko(file.get(), 0, SEEK_SET) != 0)
        file.reset();
    return file;
}

} // namespace

namespace vexoscore {

int fromSsim(double ssim)
{
    // The score is in tenths of a percent: 0.876 gives 87.6, then 876.
    float percent = float(ssim * 100.0);
    double scaled = double(percent * 10.0f);
    return int(scaled + 0.5);
}

int aspectRule(int d, int widthA, int heightA, int widthB, int heightB)
{
    if (widthA <= 0 || heightA <= 0 || widthB <= 0 || heightB <= 0)
        return d;
    // Truncated thousandths let rounded sizes of one shape agree: 1920x1080 gives 1777 and
    // 1366x768 gives 1778, so the score stays. Against 4:3 (1333) a score of 800 drops to 640.
    int64_t ratioA = int64_t(widthA) * 1000 / heightA;
    int64_t ratioB = int64_t(widthB) * 1000 / heightB;
    if (std::llabs(ratioA - ratioB) > 5)
        d = int(d * 0.8);
    return d;
}

int secondFrameRule(int d, float secondSsimPercent)
{
    // The test for 10 must precede the one for 15, which would also catch the lower values.
    if (secondSsimPercent > 85)
        d = int(d * 1.125);
    else if (secondSsimPercent < 10)
        d = int(d * 0.3);
    else if (secondSsimPercent < 15)
        d = int(d * 0.7);
    // The cap holds for an unchanged score too; 900 raised to 1012 comes back as 995.
    return std::min(d, 995);
}

int durationRule(int d, int durationDifferenceMs)
{
    // Expects an absolute difference: a negative one would count as below 10. From 1000 to 10000
    // only the cap applies.
    if (durationDifferenceMs > 10000)
        d = int(d * 0.7);
    else if (durationDifferenceMs < 10)
        d = int(d * 1.2);
    else if (durationDifferenceMs < 1000)
        d = int(d * 1.1);
    return std::min(d, 999);
}

} // namespace vexoscore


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
        // A short read without an error is the end of both files. When the size is an exact
        // multiple of the block, one more round reads 0 bytes and ends here.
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
    // Rows are compared one by one because a matrix may have padding between them, which must not
    // count.
    size_t rowBytes = size_t(a.cols) * a.elemSize();
    for (int row = 0; row < a.rows; ++row)
        if (std::memcmp(a.ptr(row), b.ptr(row), rowBytes) != 0)
            return false;
    return true;
}
