/*
 * Stands in front of the message hooks of libjpeg, libpng and OpenCV so that their texts reach the
 * log. The libjpeg and libpng functions defined here call the library's own function through
 * original and put in this file's handlers; the OpenCV writers replace the output entirely.
 */
#include "vexolib/thumbs/vexodecodermessages.h"

#include <dlfcn.h>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <png.h>
#include <opencv2/core/utils/logger.hpp>
#include "zarn_common/mlog.h"

namespace {

template <typename Function>
Function original(const char* name)
{
    // RTLD_NEXT skips this definition and finds the following one in the search order; a plain
    // call by name would come back here and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void jpegMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX] = "";
    info->err->format_message(info, text);
    MLOG(MLOG_DEBUG, "libjpeg", "%s", text);
}

void pngWarning(png_structp, png_const_charp text)
{
    MLOG(MLOG_DEBUG, "libpng", "warning:%s", text ? text : "");
}

// An error handler of libpng must not return: it jumps back to the caller's
// setjmp, as the default one does after printing.
void pngError(png_structp png, png_const_charp text)
{
    MLOG(MLOG_DEBUG, "libpng", "error:%s", text ? text : "");
    // Looked up once and kept. The jump leaves this function for good, so nothing may be placed
    // after it.
    static auto jump = original<void (*)(png_const_structrp, int)>("png_longjmp");
    jump(png, 1);
}

typedef png_structp (*tpngcreate)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr);

png_structp createPng(const char* name, png_const_charp version, png_voidp errorData, png_error_ptr error,
                      png_error_ptr warning)
{
    tpngcreate create = original<tpngcreate>(name);
    // A handler given by the caller wins; the logging ones only fill in for null.
    return create ? create(version, errorData, error ? error : pngError, warning ? warning : pngWarning) : nullptr;
}

} // namespace

bool vexo_routeDecoderMessages()
{
    // Does nothing at run time: the reference to it is what makes the linker take in this object
    // and with it the overriding definitions.
    return true;
}

extern "C" {

struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* manager)
{
    static auto make = original<struct jpeg_error_mgr* (*)(struct jpeg_error_mgr*)>("jpeg_std_error");
    struct jpeg_error_mgr* made = make(manager);
    // Only the message output is replaced; the library's other handlers, such as its fatal-error
    // exit, stay as set.
    if (made)
        made->output_message = jpegMessage;
    return made;
}

png_structp png_create_read_struct(png_const_charp version, png_voidp errorData, png_error_ptr error,
                                   png_error_ptr warning)
{
    return createPng("png_create_read_struct", version, errorData, error, warning);
}

png_structp png_create_write_struct(png_const_charp version, png_voidp errorData, png_error_ptr error,
                                    png_error_ptr warning)
{
    return createPng("png_create_write_struct", version, errorData, error, warning);
}

} // extern "C"

namespace cv {
namespace utils {
namespace logging {
namespace internal {

void writeLogMessage(LogLevel, const char* message)
{
    MLOG(MLOG_DEBUG, "opencv", "%s", message ? message : "");
}

void writeLogMessageEx(LogLevel, const char* tag, const char*, int, const char*, const char* message)
{
    // A tag "x" with message "m" is logged as "x:m", without a tag as "m"; the level is dropped.
    MLOG(MLOG_DEBUG, "opencv", "%s%s%s", tag ? tag : "", tag ? ":" : "", message ? message : "");
}

} // namespace internal
} // namespace logging
} // namespace utils
} // namespace cv
