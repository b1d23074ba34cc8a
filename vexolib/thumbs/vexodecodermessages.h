#pragma once
// The messages that OpenCV, libjpeg and libpng print on standard error
// ("Premature end of JPEG file", "iCCP: known incorrect sRGB profile") go to
// the log at the debug level instead: a damaged picture is the program's
// business, not the terminal's.
//
// Linux: the program defines OpenCV's log writer and the two libraries'
// error-manager constructors itself; the dynamic linker binds the libraries'
// calls to these definitions, which hand over to the originals (dlsym with
// RTLD_NEXT) with the program's message handlers in place of the defaults.

// Links the handlers into the program; the decoders call it once.
bool vexo_routeDecoderMessages();
