#pragma once
// The program's whole life on its UI thread: data folder, log, crash
// reports, settings, the comparison library, the application object with
// its resource package, the message loop, and the shut-down in order with
// the count of framework objects that were never released.

#include <cstddef>

// `package`: the bytes of the application's resource package. Answers the
// exit code: 0 after a normal run, 1 when the package could not be loaded
// (no window is shown), 2 without an X display; both failures are also
// said on standard error.
int runYarvCompare(int argc, char** argv, const void* package, size_t packageSize);
