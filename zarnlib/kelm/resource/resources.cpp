/*
 * Turns reference texts such as "@drawable/ic_video" into values and file names into bytes, with
 * Resources as a thin front over resourceimpl. A reference goes through resolveReference, which
 * picks the package, then findResource, which tries the loaded tables with findValue and after
 * that the file table with findFile. A file found that way is either wrapped as a drawable,
 * returned as a string, or read with getResourceData and handed to addResource, which fills the
 * tables for a second lookup. What a package can't answer goes on to its parent. The built-in and
 * application packages are process-wide and created on first use.
 */
#include "kelm/resource/resources.h"

#include <cstring>
#include <vector>
#include <strings.h>
#include <sys/stat.h>
#include "kelm/core/asciikey.h"
#include "kelm/resource/builtinresdata.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/graphics/timage.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/resfactories.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resitemobject.h"
#include "kelm/resource/resources_impl.h"
#include "kelm/core/style.h"
#include "kelm/core/tattrlist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tfileutils.h"

namespace kelm {

namespace {

const char* const kTag = "kl.resource";

Resources* g_builtin = nullptr;
Resources* g_app = nullptr;
const void* g_builtinData = nullptr;
int g_builtinSize = 0;
// Counts attempts, since it goes up before readEntry runs; cache hits and entries refused for
// their size don't count.
int g_archiveReads = 0;

// Runs of '/' and '\' become one '\' (a leading double separator stays).
std::string normalizedKey(const char* name, bool upper)
{
    std::string out;
    const char* p = name ? name : "";
    // Keeps a doubled separator at the front as exactly two backslashes, while "drawable//a/b"
    // becomes "drawable\a\b".
    if ((p[0] == '/' || p[0] == '\\') && (p[1] == '/' || p[1] == '\\')) {
        out += "\\\\";
        p += 2;
    }
    // Starting as true after a leading pair swallows further separators, so "///a" gives the same
    // key as "//a".
    bool lastWasSeparator = !out.empty();
    for (; *p; ++p) {
        const bool separator = *p == '/' || *p == '\\';
        if (separator) {
            if (!lastWasSeparator)
                out += '\\';
        } else {
            out += *p;
        }
        lastWasSeparator = separator;
    }
    return upper ? asciiUpperKey(out.c_str()) : out;
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

const char* skipAt(const char* text)
{
    // Drops one '@' at most and passes null through, so callers that may hold null must still
    // check the result.
    return text && text[0] == '@' ? text + 1 : text;
}

// Whole regular files up to the cap; anything else gives no bytes.
tdatabuffer readDiskFile(const char* path)
{
    tdatabuffer result;
    struct stat info {};
    if (!path || !*path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return result;
    // The size is checked before the read so that a huge file is refused without a buffer being
    // allocated for it; a file of exactly the cap still passes.
    if (info.st_size > Resources::kMaxDiskFileSize) {
        MLOG(MLOG_ERROR, kTag, "Resources::getResourceData,file too large:%s,%lld", path,
            static_cast<long long>(info.st_size));
        return result;
    }
    char* bytes = nullptr;
    const int64_t length = mreadFile(path, &bytes);
    if (length > 0)
        result.assign(bytes, length);
    // Runs on the failed path too, which is why bytes starts as null: freeing null does nothing.
    free(bytes);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Resources

Resources::Resources(const char* name, Resources* parent) : m_impl(new resourceimpl(this, name, parent))
{
    installResourceHooks();
    MLOG(20, kTag, "Resources::Resources:%s", name ? name : "");
    setName(name ? name : "");
}

Resources::~Resources()
{
    delete m_impl;
}


TAnsiString Resources::toString() const
{
    TAnsiString text = Object::toString();
    text += ",name:";
    text += m_impl->name;
    return text;
}

void Resources::setBuiltinArchive(const void* data, int size)
{
    g_builtinData = data;
    g_builtinSize = size;
}

Resources* Resources::builtinResources()
{
    if (!g_builtin) {
        // The global is set before the archive and values load, so a call back into this function
        // during the load gets this package instead of creating another, and isBuiltin already
        // answers true.
        g_builtin = new Resources("kelm", nullptr);
        g_builtin->addRef();
        // The package linked into the library, unless a caller (a test) handed
        // other bytes before the first use.
        if (!g_builtinData) {
            g_builtinData = kelm_builtin_res;
            g_builtinSize = static_cast<int>(kelm_builtin_res_size);
        }
        if (g_builtinSize > 0)
            g_builtin->initWithData(g_builtinData, g_builtinSize);
        else
            MLOG(MLOG_ERROR, kTag, "Resources::builtinResources,no built-in archive");
        // Has to follow initWithData, which replaces m_impl and would throw away values loaded
        // earlier. It also runs when there is no archive.
        g_builtin->m_impl->loadAttrs();
    }
    return g_builtin;
}

namespace {

// A picture file that does not exist is looked for among the resources of
// its context, or the application's, under the same name.
tdatabuffer readImageResource(const char* name, Object* resContext)
{
    auto* context = dynamic_cast<ResContext*>(resContext);
    // The application package stands in only when the object is no ResContext. A context whose
    // getResources gives null yields an empty buffer.
    Resources* resources = context ? context->getResources() : Resources::appResources();
    return resources ? resources->getResourceData(name) : tdatabuffer();
}

// The comma expression registers the reader during static initialization; the bool exists only to
// carry that side effect.
const bool s_imageResourcesReachable = (tImage::setResourceReader(readImageResource), true);

} // namespace

Resources* Resources::appResources()
{
    if (!g_app) {
        g_app = new Resources("app", nullptr);
        g_app->addRef();
    }
    return g_app;
}

bool Resources::initWithData(const void* data, int size)
{
    MLOG_SCOPE_F(20, kTag, "Resources::initWithData", "%s:", m_impl->name.c_str());
    // The new impl is built while the old one is alive because its name and parent are read from
    // there. Deleting the old one drops the tables, the cached bytes and the file list together,
    // so a pointer taken earlier from impl() must not be used after this call.
    auto* fresh = new resourceimpl(this, m_impl->name.c_str(), m_impl->parent);
    delete m_impl;
    m_impl = fresh;
    // Lets relativeToRoot strip this word from a path, so "memzip/drawable/a.png" and
    // "drawable/a.png" name the same file.
    m_impl->root = "memzip";
    m_impl->sourceKind = 1;
    m_impl->archive.reset(new tmemzip());
    // A negative size is opened as zero bytes. The new impl stays in place even when opening fails
    // and false is returned.
    return m_impl->archive->open(data, static_cast<uint32_t>(size < 0 ? 0 : size)) == 0;
}

tdatabuffer Resources::getResourceData(const char* name)
{
    return m_impl->getResourceData(name);
}

bool Resources::resolveReference(tAttrValue& out, const char* text)
{
    return m_impl->resolveReference(out, text);
}

Style* Resources::getStyle(const char* name)
{
    if (!name)
        return nullptr;
    TAnsiString reference(name);
    // A bare name such as "button" needs the "style/" prefix because refKindOf would otherwise
    // class it as a plain file. Names with '@', ':' or '/' are taken to be full references.
    if (name[0] != '@' && !strchr(name, ':') && !strchr(name, '/'))
        reference.Insert("style/");
    tAttrValue value(reference.c_str());
    if (!m_impl->resolveReference(value, reference.c_str()) || value.type != TYPE_OBJECT)
        return nullptr;
    Object* object = value.objectValue();
    // A reference that resolves to some other kind of object gives null instead of a wrong cast.
    // No reference is added for the caller; the styles table holds the one that keeps the style
    // alive.
    return object && object->isKindOf(CLASSID_THEME) ? static_cast<Style*>(object) : nullptr;
}

void Resources::updateTheme(ResContext* context)
{
    TAttrList* theme = context ? context->getTheme() : nullptr;
    // A style's values are re-themed through its merged view, which the
    // list's own update drops.
    for (auto& entry : m_impl->styles) {
        // The style that is itself the context's theme is left out, compared by address, so it is
        // not re-themed against itself.
        if (entry.second.get() != theme)
            entry.second->updateTheme(context);
    }
    m_impl->attributes->updateTheme(context);
    // Re-theming a drawable may resolve references that add drawables to
    // the table, so the walk goes over a snapshot that holds each one.
    std::vector<tObjectRef<Drawable>> drawables;
    drawables.reserve(m_impl->drawables.size());
    for (auto& entry : m_impl->drawables) {
        // Entries that hold no object, or an object that is not a Drawable, are passed over.
        Object* drawable = entry.second.type == TYPE_OBJECT ? entry.second.objectValue() : nullptr;
        if (drawable && drawable->isKindOf(CLASSID_DRAWABLE))
            drawables.emplace_back(static_cast<Drawable*>(drawable));
    }
    for (auto& drawable : drawables)
        drawable->doUpdateTheme(context);
}

bool Resources::loadFromXmlResourcesNode(XmlNode* element, bool resolveParents, const char* fileName)
{
    return m_impl->loadFromXmlResourcesNode(element, resolveParents, fileName);
}

Resources* Resources::getParent() const
{
    return m_impl->parent;
}

int Resources::refKindOf(const char* text)
{
    if (!text)
        return RESREF_FILE;
    // Tested before '@' is skipped, so only a leading '?' makes a theme attribute. A package
    // prefix must already be gone: "kelm:style/x" matches no entry below and counts as
    // RESREF_FILE.
    if (text[0] == '?')
        return RESREF_THEMEATTR;
    const char* rest = skipAt(text);
    static const struct {
        const char* prefix;
        int kind;
    } kinds[] = {
        { "drawable/", RESREF_DRAWABLE }, { "color/", RESREF_COLOR }, { "string/", RESREF_STRING },
        { "style/", RESREF_STYLE }, { "ani/", RESREF_ANI }, { "file/", RESREF_RAWFILE },
    };
    for (const auto& entry : kinds) {
        if (startsWithNoCase(rest, entry.prefix))
            return entry.kind;
    }
    return RESREF_FILE;
}

int Resources::fileTypeOf(const char* name)
{
    static const char* const suffixes[] = { ".xml", ".png", ".jpg", ".gif", ".bmp" };
    const size_t length = name ? strlen(name) : 0;
    for (int i = 0; i < 5; ++i) {
        // The result is the suffix's position plus one: ".xml" gives 1, ".png" 2 and ".bmp" 5.
        // findResource treats 2 to 5 as pictures and addResource treats 1 as XML, so reordering
        // the table breaks both. An ".ico" name gives 0.
        const size_t suffixLength = strlen(suffixes[i]);
        if (length >= suffixLength && strcasecmp(name + length - suffixLength, suffixes[i]) == 0)
            return i + 1;
    }
    return 0;
}

int Resources::archiveReadCount()
{
    return g_archiveReads;
}

TWideString getDeleteCacheFilesText(Resources* package)
{
    if (!package)
        return TWideString();
    tAttrValue value("@string/deletecachefiles");
    if (!package->resolveReference(value, "@string/deletecachefiles"))
        return TWideString();
    return TWideString().fromUtf8(value.readText(nullptr).c_str());
}

// ---------------------------------------------------------------------------
// resourceimpl: files and lookup

resourceimpl::resourceimpl(Resources* owner_, const char* name_, Resources* parent_)
    : owner(owner_), name(name_ ? name_ : ""), parent(parent_)
{
    TAnsiString listName("res.attrlist");
    listName += name;
    attributes.reset(new TAttrList(listName.c_str(), nullptr));
}

resourceimpl::~resourceimpl()
{
    // The kept XML root is the one raw pointer this class owns; owner and parent are only
    // borrowed.
    delete keptRoot;
}

bool resourceimpl::isBuiltin() const
{
    // Compares addresses, not names, so another package called "kelm" is not taken for the
    // built-in one.
    return owner == g_builtin;
}

void resourceimpl::loadFileNameList()
{
    if (fileListLoaded)
        return;
    // Set before the source is checked, so a package without an archive also counts as listed,
    // with an empty table, and is not examined again.
    fileListLoaded = true;
    MLOG_SCOPE_F(20, kTag, "loadFileNameList", ",%s", owner->toString().c_str());
    if (sourceKind != 1 || !archive)
        return;
    archive->listEntries([this](const TAnsiString& key, const TAnsiString& storedName) {
        files[key.c_str()] = storedName.c_str();
    });
}

std::string resourceimpl::relativeToRoot(const char* text) const
{
    std::string path(text ? text : "");
    if (root.isEmpty())
        return path;
    // Only a whole first component equal to the root, ignoring case, is removed together with the
    // separators after it. "memzip//a.png" becomes "a.png", while "memzip" alone has no separator
    // and stays as it is.
    const size_t separator = path.find_first_of("/\\");
    const std::string first = path.substr(0, separator);
    if (separator == std::string::npos || strcasecmp(first.c_str(), root.c_str()) != 0)
        return path;
    size_t rest = separator;
    while (rest < path.size() && (path[rest] == '/' || path[rest] == '\\'))
        ++rest;
    return path.substr(rest);
}

std::string resourceimpl::findFile(const char* fileName)
{
    loadFileNameList();
    const std::string relative = relativeToRoot(fileName);
    const std::string key = normalizedKey(relative.c_str(), true);
    auto found = files.find(key);
    if (found != files.end())
        return found->second;
    // A dot in the last component counts as an extension, and then only the exact name is
    // accepted. Thus "style/theme.default" is not tried as "theme.default.xml".
    const size_t lastSeparator = key.find_last_of('\\');
    const std::string lastComponent = lastSeparator == std::string::npos ? key : key.substr(lastSeparator + 1);
    if (lastComponent.find('.') != std::string::npos)
        return std::string();
    // The order decides between files that differ only in extension: "drawable/ic" finds "ic.xml"
    // before "ic.png". These must be upper case, as the key already is.
    for (const char* extension : { ".XML", ".PNG", ".JPG", ".GIF", ".ICO" }) {
        found = files.find(key + extension);
        if (found != files.end())
            return found->second;
    }
    return std::string();
}

void resourceimpl::travelDir(const char* folder, const std::function<void(const std::string&)>& visit)
{
    MLOG_SCOPE_F(20, kTag, "travelDir", "%s / %s", root.c_str(), folder ? folder : "");
    loadFileNameList();
    const size_t folderLength = folder ? strlen(folder) : 0;
    for (const auto& entry : files) {
        const std::string& storedName = entry.second;
        // A plain prefix match on the stored name, ignoring case: "values" also takes in
        // "values-en/a.xml", and a null or empty folder lets every entry through. Separators are
        // not normalized here. The visiting order is that of an unordered map, so callers can't
        // rely on it.
        if (folderLength && strncasecmp(storedName.c_str(), folder, folderLength) != 0)
            continue;
        if (storedName.size() < 4 || strcasecmp(storedName.c_str() + storedName.size() - 4, ".xml") != 0)
            continue;
        MLOG(20, kTag, "travelDir:%s", storedName.c_str());
        visit(storedName);
    }
}

tdatabuffer resourceimpl::getResourceData(const char* requested)
{
    // A prefix test, so whatever begins with "@null" gives an empty buffer without a lookup or an
    // error in the log.
    if (!requested || startsWithNoCase(requested, "@null"))
        return tdatabuffer();
    const char* fileName = skipAt(requested);
    if (startsWithNoCase(fileName, "kelm:")) {
        fileName += 5;
        // The built-in package, or one named "kelm", goes on with the stripped name itself; others
        // hand it over, without falling back to their own files.
        if (strcasecmp(name.c_str(), "kelm") != 0 && !isBuiltin())
            return Resources::builtinResources()->getResourceData(fileName);
    } else if (!name.isEmpty() && startsWithNoCase(fileName, name.c_str()) && fileName[name.length()] == ':') {
        fileName += name.length() + 1;
    }
    // Built after the prefixes are gone, so in package "app" the names "@app:a.png" and "A.PNG"
    // share one entry. The extension is not filled in: "a" and "a.png" are cached, and counted in
    // heldBytes, separately even when they reach the same file.
    const std::string cacheKey = normalizedKey(fileName, true);
    if (sourceKind == 1) {
        auto cached = dataCache.find(cacheKey);
        if (cached != dataCache.end())
            return cached->second;
    }
    const std::string storedName = findFile(fileName);
    if (!storedName.empty() && sourceKind == 1 && archive) {
        tdatabuffer bytes;
        int number = -1;
        bool read = archive->findEntry(storedName.c_str(), &number) == 0;
        // Uses the size the archive declares, before anything is inflated. With 120 MiB held, an
        // entry of 8 MiB just fits and one of 9 MiB is refused.
        if (read && heldBytes + archive->entrySize(number) > Resources::kMaxHeldBytes) {
            MLOG(MLOG_ERROR, kTag, "Resources::getResourceData,package %s holds %lld bytes, refused %s of %lld",
                name.c_str(), static_cast<long long>(heldBytes), storedName.c_str(),
                static_cast<long long>(archive->entrySize(number)));
            read = false;
        }
        if (read) {
            ++g_archiveReads;
            read = archive->readEntry(number, bytes) == 0 && bytes.length > 0;
        }
        if (!read) {
            bytes.reset();
            MLOG(17, kTag, "Resources::getResourceData(),read file from zip null:%s,fullname:%s", fileName,
                storedName.c_str());
        }
        // A failed or refused read is stored as an empty buffer and adds nothing to the total.
        // Later requests under that key get the empty buffer from the cache, without another try.
        heldBytes += bytes.length;
        dataCache[cacheKey] = bytes;
        return bytes;
    }
    // The parent's answer is final, so the disk is tried only by the package where the chain ends.
    // The test against owner stops a package that is its own parent from recursing forever.
    if (storedName.empty() && parent && parent != owner && !isBuiltin())
        return parent->getResourceData(fileName);
    if (storedName.empty()) {
        tdatabuffer bytes = readDiskFile(fileName);
        if (bytes.length > 0)
            return bytes;
    }
    MLOG(MLOG_ERROR, kTag, "Resources::getResourceData:%s, can not resolve resource:%s", owner->toString().c_str(),
        fileName);
    return tdatabuffer();
}

bool resourceimpl::resolveReference(tAttrValue& out, const char* reference)
{
    const char* text = skipAt(reference ? reference : "");
    if (startsWithNoCase(text, "kelm:")) {
        text += 5;
        if (strcasecmp(name.c_str(), "kelm") != 0 && !isBuiltin())
            return Resources::builtinResources()->impl()->resolveReference(out, text);
    } else {
        const char* colon = strchr(text, ':');
        // At least two characters must precede the colon, so the drive letter in "C:/a.png" is not
        // read as a package name.
        if (colon && colon - text >= 2) {
            const std::string packageName(text, colon - text);
            text = colon + 1;
            // A prefix naming another package is searched for among the ancestors. If none has
            // that name, the prefix is simply dropped: "base:color/x" is then looked up here as
            // "color/x".
            if (strcasecmp(packageName.c_str(), name.c_str()) != 0) {
                for (Resources* package = parent; package; package = package->getParent()) {
                    if (strcasecmp(package->getName().c_str(), packageName.c_str()) == 0)
                        return package->impl()->resolveReference(out, text);
                    if (package->getParent() == package)
                        break;
                }
            }
        }
    }
    // The package's own tables and files come first, so an item here hides one of the same name in
    // the parent.
    if (findResource(out, text))
        return true;
    if (parent && parent != owner && !isBuiltin() && parent->impl()->resolveReference(out, text))
        return true;
    MLOG(MLOG_ERROR, kTag, "Resourece(%s):can not resolve :%s", name.c_str(), text);
    return false;
}

bool resourceimpl::findValue(int kind, tAttrValue& out, const char* text)
{
    // Values files are read at the first lookup that needs them, not when the package is opened.
    if (!valuesLoaded)
        loadAttrs();
    // Out keeps its text as written.
    const TAnsiString written(out.text ? out.text : "");
    // Keeps null apart from empty, so a value that came in without text also leaves without it.
    const bool hadText = out.text != nullptr;
    auto copyKeepingText = [&](const tAttrValue& entry) {
        out = entry;
        out.setText(hadText ? written.c_str() : nullptr);
    };
    if (kind == RESREF_DRAWABLE) {
        // The key is what follows the first slash, in upper case: "drawable/ic_video" is looked up
        // as "IC_VIDEO".
        const char* slash = strchr(text, '/');
        auto found = drawables.find(asciiUpperKey(slash ? slash + 1 : text));
        if (found == drawables.end())
            return false;
        copyKeepingText(found->second);
        return true;
    }
    if (kind == RESREF_STYLE) {
        const char* slash = strchr(text, '/');
        auto found = styles.find(asciiUpperKey(slash ? slash + 1 : text));
        if (found == styles.end())
            return false;
        out.clear();
        out.setObject(found->second.get());
        out.setText(hadText ? written.c_str() : nullptr);
        return true;
    }
    // The remaining kinds are looked up by the whole text, prefix included, as in "color/red".
    const tAttrValue* entry = attributes->findAttr(text);
    if (!entry)
        return false;
    copyKeepingText(*entry);
    return true;
}

bool resourceimpl::findResource(tAttrValue& out, const char* reference)
{
    const char* text = skipAt(reference);
    int kind = Resources::refKindOf(text);
    std::string lookup(text);
    const std::string relative = relativeToRoot(text);
    // Handles a path that starts with the root. "memzip/drawable/ic.png" loses root and extension
    // and becomes "drawable/ic", which refKindOf now sees as a drawable, so the table is asked
    // before the files. The cut is at the first dot of the last component; "." and ".." are left
    // whole.
    if (kind == RESREF_FILE && relative != lookup) {
        std::string shortened = relative;
        for (char& c : shortened) {
            if (c == '\\')
                c = '/';
        }
        const size_t lastSlash = shortened.rfind('/');
        const size_t componentStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
        const std::string component = shortened.substr(componentStart);
        const size_t dot = component.find('.');
        if (component != "." && component != ".." && dot != std::string::npos)
            shortened.erase(componentStart + dot);
        kind = Resources::refKindOf(shortened.c_str());
        if (kind != RESREF_FILE && findValue(kind, out, shortened.c_str()))
            return true;
        lookup = shortened;
    } else if (findValue(kind, out, text)) {
        return true;
    }
    const size_t slash = lookup.find('/');
    const std::string shortName = slash == std::string::npos ? lookup : lookup.substr(slash + 1);
    const std::string storedName = findFile(lookup.c_str());
    if (storedName.empty())
        return false;
    const int fileType = Resources::fileTypeOf(storedName.c_str());
    Object* object = nullptr;
    if (fileType >= 2 && fileType <= 5) {
        // No picture is loaded here: the drawable only gets a name such as "app:drawable/ic.png",
        // whose prefix getResourceData strips again. This comes before the plain file case, so a
        // picture outside "drawable/" also resolves to an object.
        TAnsiString fileName(name);
        if (!fileName.isEmpty())
            fileName += ":";
        fileName += storedName.c_str();
        auto* image = new ImageDrawable();
        image->setFileName(fileName.c_str());
        object = image;
        addDrawable(shortName.c_str(), storedName.c_str(), object);
    } else if (kind == RESREF_FILE || kind == RESREF_RAWFILE) {
        // A plain file resolves to the text as it was written, not to the stored name. It is
        // copied first because clear() is about to reset out, which may own that text.
        const TAnsiString written(out.text ? out.text : reference);
        out.clear();
        out.setString(TYPE_STRING, written.c_str());
        out.setText(written.c_str());
        return true;
    } else {
        const tdatabuffer bytes = getResourceData(storedName.c_str());
        if (bytes.length <= 0)
            MLOG(17, kTag, "file is empty: %s", storedName.c_str());
        else
            object = addResource(kind, fileType, shortName.c_str(), storedName.c_str(), bytes);
    }
    if (object) {
        const TAnsiString written(out.text ? out.text : "");
        out.clear();
        out.setObject(object);
        out.setText(written.c_str());
        return true;
    }
    // addResource returns null for XML because the items land in the tables, so the same lookup
    // that failed earlier is repeated to pick them up.
    if (findValue(kind, out, lookup.c_str()))
        return true;
    MLOG(MLOG_ERROR, kTag, "can not resolve for new-adding resource: %s", text);
    out.clear();
    return true;
}

Object* resourceimpl::addResource(int kind, int fileType, const char* shortName, const char* storedName,
    const tdatabuffer& bytes)
{
    if (bytes.length <= 0) {
        MLOG(MLOG_ERROR, kTag, "addResource(),input data is empty.");
        return nullptr;
    }
    // Everything but a drawable in a picture file is parsed as XML. Null is the normal result here
    // and tells findResource to search the tables again.
    if (kind != RESREF_DRAWABLE || fileType == 1) {
        const TAnsiString text(reinterpret_cast<const char*>(bytes.data), static_cast<int>(bytes.length));
        std::string fileName;
        if (kind == RESREF_DRAWABLE)
            fileName = std::string("drawable/") + shortName;
        else if (kind == RESREF_ANI)
            fileName = std::string("ani/") + shortName;
        loadFromXMLFile(text.c_str(), fileName.c_str());
        return nullptr;
    }
    // From findResource this is reached by drawables whose file type is 0, such as ".ico". Unlike
    // the pictures wrapped there by name, these are decoded at once, and one that can't be decoded
    // is not added to the table.
    tObjectRef<tImage> picture(new tImage());
    picture->setFileNameUtf8(storedName);
    if (!picture->loadFromData(bytes.data, bytes.length)) {
        MLOG(MLOG_ERROR, kTag, "addResource(),can not decode:%s", storedName);
        return nullptr;
    }
    auto* image = new ImageDrawable(picture.get());
    addDrawable(shortName, storedName, image);
    return image;
}

} // namespace kelm
