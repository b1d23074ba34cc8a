/*
 * Parses rewritten text into a new document and passes on its root with one reference, held by the
 * caller for the raw node or by the handle for the wrapped one.
 */
#include "kelm/resource/xmlload.h"

#include "kelm/resource/convertandroidxmltext.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
const char* const kTag = "kl.xml.....";
const int kLevelParseError = 16;
} // namespace

tXmlNodePtr loadxmlNodeFromText(const char* text, size_t length)
{
    auto* document = new XmlDocument();
    document->addRef();
    TAnsiString converted = convertAndroidXmlText(text, text ? static_cast<int>(length) : 0);
    tXmlNodePtr root = nullptr;
    if (!document->parseText(converted.c_str(), static_cast<size_t>(converted.length()))) {
        ZASSERT_AT("loadxmlNode");
        MLOG(kLevelParseError, kTag, "ParseXML Error :%s,%s", document->errorWhere(), document->errorWhat());
    } else {
        root = document->first_node();
        // The caller's reference, taken before the release below: the count goes 1, 2, 1; without
        // it the root would die with the document.
        if (root)
            document->addRef();
    }
    document->release();
    return root;
}

XmlNode* loadXmlResourceFromText(const char* text, size_t length)
{
    tXmlNodePtr root = loadxmlNodeFromText(text, length);
    if (!root)
        return nullptr;
    auto* handle = new XmlNode(root);
    // The handle took its own reference, so the first one is given back: 2 to 1.
    XmlDocument::ofNode(root)->release();
    return handle;
}

} // namespace kelm
