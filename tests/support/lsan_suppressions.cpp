// The HEVC encoder behind libheif keeps a few blocks until process exit;
// tests that make HEIC fixtures would otherwise fail the leak check.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
