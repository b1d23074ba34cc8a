/*
 * Copies, frees and loads on demand the thumbnail that a file's hash record owns.
 */
#include "vexolib/search/tvexohashitem.h"

#include "vexolib/caches/vexothumbcache.h"

// Each record gets a cv::Mat object of its own, because each destructor deletes its own; the
// pixels behind them are reference-counted.
tvexohashitem::tvexohashitem(const tvexohashitem& other)
    : hash(other.hash), width(other.width), height(other.height), item(other.item),
      thumb(other.thumb ? new cv::Mat(*other.thumb) : nullptr), markedForDelete(other.markedForDelete)
{
}

tvexohashitem& tvexohashitem::operator=(const tvexohashitem& other)
{
    if (this == &other)
        return *this;
    hash = other.hash;
    width = other.width;
    height = other.height;
    item = other.item;
    markedForDelete = other.markedForDelete;
    if (other.thumb) {
        if (thumb)
            *thumb = *other.thumb;
        else
            thumb = new cv::Mat(*other.thumb);
    }
    return *this;
}

tvexohashitem::~tvexohashitem() { delete thumb; }

cv::Mat tvexohashitem::getThumbMat()
{
    if (thumb)
        return *thumb;
    // The reported source size lands in locals, so loading a thumbnail late leaves the record's
    // width and height alone.
    int srcWidth = 0, srcHeight = 0;
    cv::Mat mat = readImageMatFromCacheOrFile(item, compareThumbRequest(), srcWidth, srcHeight);
    thumb = new cv::Mat(mat);
    return *thumb;
}
