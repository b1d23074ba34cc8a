// The HEVC encoder behind libheif keeps a few blocks until process exit;
// tests that make HEIC fixtures would otherwise fail the leak check. Debian's
// fontconfig loses a block while it parses the system configuration.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libfontconfig.so\n";
}
