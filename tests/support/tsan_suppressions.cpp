// glibc's mktime and localtime_r update the zone state (tzset_internal frees
// and copies the zone name on every call while TZ is unset) under a lock of
// glibc's own, which ThreadSanitizer does not see. GDAL (loaded by OpenCV's
// image codecs) takes its own global mutex and a per-object mutex in both
// orders on one thread while it initialises: a cycle no second thread closes.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n"
           "deadlock:libgdal.so\n";
}
