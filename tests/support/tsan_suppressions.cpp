// glibc's mktime and localtime_r update the zone state (tzset_internal frees
// and copies the zone name on every call while TZ is unset) under a lock of
// glibc's own, which ThreadSanitizer does not see.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n";
}
