// Reports from inside third-party libraries that the threaded tests reach
// through OpenCV, which are not built with ThreadSanitizer: GDAL (a reader of
// OpenCV's imgcodecs) takes its internal mutexes in both orders; imgcodecs
// fills its table of decoders on first use behind a guard the sanitizer does
// not see from uninstrumented code; FFmpeg's frame threads hand buffers over
// with atomics it cannot see either.
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:libgdal.so\n"
           "race:libopencv_imgcodecs.so\n"
           "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:libavformat.so\n";
}
