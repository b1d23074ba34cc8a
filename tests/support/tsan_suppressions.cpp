// Reports the sanitizer cannot judge, from code not built with it.
// - glibc's mktime and localtime_r update the zone state (tzset_internal frees
//   and copies the zone name on every call while TZ is unset) under a lock of
//   glibc's own, which ThreadSanitizer does not see.
// - Libraries reached through OpenCV: GDAL (a reader of OpenCV's imgcodecs)
//   takes its internal mutexes in both orders; imgcodecs fills its table of
//   decoders on first use behind a guard the sanitizer does not see from
//   uninstrumented code; FFmpeg's frame threads hand buffers over with atomics
//   it cannot see either; oneTBB, OpenCV's thread pool, hands work and
//   buffers between its workers the same way.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n"
           "deadlock:libgdal.so\n"
           "race:libopencv_imgcodecs.so\n"
           "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:libavformat.so\n"
           "race:libtbb.so\n";
}
