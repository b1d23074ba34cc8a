/*
 * Resolves a resource name to bytes and passes them to the text loaders, whose ownership rules
 * carry over to the result. parseResourceXmlText takes text already at hand and points an existing
 * handle at the root element. It counts references itself: its own keeps the document alive until
 * the handle has taken one.
 */
#include "kelm/resource/xmlresource.h"

#include <cstring>
#include "kelm/resource/convertandroidxmltext.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/xmlload.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Falls back to the application package for a null context as well as for one without resources.
tdatabuffer resourceBytes(const char* name, ResContext* context)
{
    Resources* package = context && context->getResources() ? context->getResources() : Resources::appResources();
    return package->getResourceData(name);
}

} // namespace

tXmlNodePtr loadxmlNode(const char* name, ResContext* context)
{
    const tdatabuffer bytes = resourceBytes(name, context);
    if (bytes.length <= 0)
        return nullptr;
    return loadxmlNodeFromText(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
}

XmlNode* loadXmlResource(const char* name, ResContext* context)
{
    const tdatabuffer bytes = resourceBytes(name, context);
    if (bytes.length <= 0)
        return nullptr;
    return loadXmlResourceFromText(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
}

bool parseResourceXmlText(const char* text, int length, const char* tag, XmlNode& root)
{
    // Cleared first, so that a failed parse leaves a null root rather than the previous one.
    root.setNode(nullptr);
    const TAnsiString rewritten = convertAndroidXmlText(text ? text : "", text ? length : 0);
    auto* document = new XmlDocument();
    document->addRef();
    const bool parsed = document->parseText(rewritten.c_str(), static_cast<size_t>(rewritten.length()));
    if (!parsed) {
        MLOG(MLOG_ERROR, tag, "ParseXML Error :%s,%s", document->errorWhere(), document->errorWhat());
    } else {
        for (tXmlNodePtr node = document->first_node(); node; node = node->next_sibling()) {
            if (node->type() == rapidxml::node_element) {
                root.setNode(node);
                break;
            }
        }
    }
    // With an element found the handle's reference remains, 2 to 1; otherwise the count reaches 0
    // and the document is deleted here.
    document->release();
    return parsed;
}

} // namespace kelm
