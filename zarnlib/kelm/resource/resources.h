#pragma once
// A resource package: the files of a zip archive held in memory, the items of
// its "values" files, and references such as "@drawable/ic_video" or
// "@kelm:style/theme.default" turned into objects. Packages form a chain
// through their parent; "kelm:" names go to the built-in package.

#include "kelm/resource/component.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/twidestring.h"

namespace kelm {

class Style;
class resourceimpl;

// Kinds of reference texts (refKindOf).
enum tResRefKind {
    RESREF_FILE = 0,
    RESREF_DRAWABLE = 1,
    RESREF_COLOR = 2,
    RESREF_STRING = 3,
    RESREF_STYLE = 4,
    RESREF_ANI = 5,
    RESREF_THEMEATTR = 6,
    RESREF_RAWFILE = 7,
};

class Resources : public Component {
public:
    Resources(const char* name, Resources* parent);
    ~Resources() override;

    int classId() const override { return CLASSID_RESOURCES; }
    const char* className() const override { return "Resources"; }
    TAnsiString toString() const override;

    // Created on first call; the built-in package loads its values at once.
    static Resources* builtinResources();
    static Resources* appResources();
    // The bytes of the built-in archive, handed over by the program before
    // the built-in package is first asked for; they must outlive it.
    static void setBuiltinArchive(const void* data, int size);

    // The bytes are not copied and must stay valid while the package lives.
    bool initWithData(const void* data, int size);
    // The bytes of a file (the caller owns the buffer), empty when none.
    tdatabuffer getResourceData(const char* name);
    bool resolveReference(tAttrValue& out, const char* text);
    Style* getStyle(const char* name);
    void updateTheme(ResContext* context);
    bool loadFromXmlResourcesNode(XmlNode* element, bool resolveParents, const char* fileName);

    Resources* getParent() const;
    resourceimpl* impl() const { return m_impl; }

    static int refKindOf(const char* text);
    static int fileTypeOf(const char* name);
    // Entries read from archives so far, by every package (a test seam).
    static int archiveReadCount();
    // Files on disk above this size are refused by the disk fallback.
    static constexpr int64_t kMaxDiskFileSize = 256 * 1024 * 1024;
    // Bytes a package inflates from its archive and keeps, over its life:
    // records of a hostile archive may all name one large stream.
    static constexpr int64_t kMaxHeldBytes = 128 * 1024 * 1024;

private:
    resourceimpl* m_impl { nullptr };
};

// "@string/deletecachefiles" of the package as wide text, empty when missing.
TWideString getDeleteCacheFilesText(Resources* package);

} // namespace kelm
