// Reports from inside third-party libraries that the threaded tests reach
// through OpenCV, which are not built with ThreadSanitizer: GDAL (a reader of
// OpenCV's imgcodecs) takes its internal mutexes in both orders, and FFmpeg's
// frame threads hand buffers over with atomics the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:libgdal.so\n"
           "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:libavformat.so\n";
}
