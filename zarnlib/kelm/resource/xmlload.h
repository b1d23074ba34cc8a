#pragma once
// Parsing a resource file's text into a shared document. The loaders that
// take a resource name fetch the bytes from a package and end here.

#include <cstddef>

#include "kelm/resource/xmldocument.h"

namespace kelm {

class XmlNode;

// Rewrites the text (convertAndroidXmlText) and parses it. Answers the root
// element with one document reference owned by the caller (release it with
// XmlDocument::ofNode(root)->release()), or null: on a parse error (logged
// with "ParseXML Error :%s,%s") or for a text without elements.
tXmlNodePtr loadxmlNodeFromText(const char* text, size_t length);
// The same as a new heap handle, then the only owner of the document.
XmlNode* loadXmlResourceFromText(const char* text, size_t length);

} // namespace kelm
