#pragma once
// Loading a named resource file as XML through a context's package (the
// application package when the context has none).

#include "kelm/resource/xmlnode.h"

namespace kelm {

class ResContext;

// The root element of a newly parsed document with one document reference
// owned by the caller, or null.
tXmlNodePtr loadxmlNode(const char* name, ResContext* context);
// The same as a new heap handle, then the only owner of the document.
XmlNode* loadXmlResource(const char* name, ResContext* context);

// Rewrites (convertAndroidXmlText) and parses a resource text into a new
// document and points `root` at its root element (the handle then holds the
// document). A parse error is logged under `tag` at the error level with
// "ParseXML Error :%s,%s" and answers false; a text without elements answers
// true with a null root.
bool parseResourceXmlText(const char* text, int length, const char* tag, XmlNode& root);

} // namespace kelm
