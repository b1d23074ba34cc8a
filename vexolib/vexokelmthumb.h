#pragma once
// Thumbnails into the UI framework's images. Header only: the program, which
// links both libraries, includes it; vexolib itself never does, so the
// search library links without the framework.

#include <opencv2/core.hpp>
#include "kelm/graphics/timage.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/thumbinputs.h"

// A new image (one reference, the caller's) holding the matrix's pixels as
// 24- or 32-bit rows; null when the matrix is not 8-bit or the copy fails.
inline kelm::tImage* matToImage(const cv::Mat& mat)
{
    if (mat.empty() || mat.depth() != CV_8U)
        return nullptr;
    kelm::tImage* image = new kelm::tImage();
    image->addRef();
    int stride = int(mat.step[0]);
    if (!image->createPixelsFrom(mat.data, int64_t(mat.rows) * stride, mat.cols, mat.rows, stride,
                                 8 * int(mat.elemSize()), false)) {
        image->release();
        return nullptr;
    }
    return image;
}

// Fills `image` with the file's kThumbEdge-square thumbnail when the matrix cache or the
// cache database has one; the file itself is never read. The image's old
// pixels are dropped first.
inline bool loadFileThumbIntoImage(kelm::tImage* image, const char16_t* path)
{
    kelm::tImage empty;
    image->takeDataFrom(&empty);
    tvexoitem item(0, 0, path, thumbIsVideoFile(path) ? 1 : 0);
    int srcWidth = 0, srcHeight = 0;
    tthumbrequest request = compareThumbRequest();
    request.cacheMode = MAT_CACHE_ONLY;
    cv::Mat mat = readImageMatFromCacheOrFile(item, request, srcWidth, srcHeight);
    if (mat.empty())
        return false;
    if (kelm::tImage* filled = matToImage(mat)) {
        image->takeDataFrom(filled);
        filled->release();
    }
    return true;
}
