// LOCAL ONLY, never committed: stand-ins for the search and media branches.
#include <unordered_map>
#include <string>
#include "vexolib/vexolib.h"
#include "vexolib/findimages_thread.h"
#include "zarn_common/tstrfuncs.h"
#include "zarn_common/tcharset.h"

// Built on the first call and never deleted, so the folder can be read during static construction
// and still at exit.
static TWideString& root() { static TWideString* r = new TWideString; return *r; }
void vexo_init(const TWideString& dataRoot) { root() = dataRoot; }
TWideString getDatasRootDir() { return root(); }
static bool hasExt(const char16_t* path, const char* const* exts)
{
    std::u16string p(path ? path : u"");
    size_t dot = p.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    std::string e;
    // The last dot of the whole path counts, so "a.b/c" gives "B/C", which equals no entry, while
    // "a.jpg" gives "JPG".
    for (size_t i = dot + 1; i < p.size(); ++i) e += char(p[i] >= u'a' && p[i] <= u'z' ? p[i] - 32 : p[i]);
    // The list must end with nullptr, which is what stops this loop.
    for (const char* const* x = exts; *x; ++x) if (e == *x) return true;
    return false;
}
bool isImageFile(const char16_t* path) { static const char* const e[] = { "JPG", "JPEG", "PNG", "BMP", "GIF", "HEIC", nullptr }; return hasExt(path, e); }
bool isVideoFile(const char16_t* path) { static const char* const e[] = { "MP4", "MOV", "AVI", "MKV", nullptr }; return hasExt(path, e); }
bool findimages_thread::isWorking() { return false; }

