/*
 * Answers each request with nothing: no handle, an empty matrix with source size 0, no reload and
 * no dump.
 */
#include "vexolib/tvexodb.h"

struct tthumbdbcache {};
tthumbdbcache g_thumbdb_cache;

tvexodb* tvexodb::singletonInThread() { return nullptr; }

void tvexodb::updateLoadCache(tvexodb*, tthumbdbcache*, bool, const char*) {}

cv::Mat tvexodb::getThumb(const char16_t*, int, int, int& srcWidth, int& srcHeight)
{
    srcWidth = srcHeight = 0;
    return cv::Mat();
}

void dumpCacheToImgdb() {}
