#pragma once
// Handle on one node (element or text) of a shared XML document. The handle
// holds one reference on the document, so objects that keep their element
// keep the whole document. Child, sibling and attribute handles are made once
// on first request and owned by this handle: they go with it.

#include <memory>

#include "kelm/resource/xmldocument.h"

namespace kelm {

class XmlAttribute;

class XmlNode {
public:
    explicit XmlNode(tXmlNodePtr node = nullptr);
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // Points the handle at another node (or a document itself); the handles
    // it gave out for the old node are dropped.
    void setNode(tXmlNodePtr node);
    tXmlNodePtr getNode() const;
    XmlDocument* getDocument() const;

    const char* name() const;
    const char* value() const;
    bool isElement() const;

    // Null when there is none; the same handle on every call.
    XmlNode* firstChild();
    XmlNode* nextSibling();

    // The attribute of that name (the first one for a null name), or null.
    // Asking again for the attribute handed out last costs one comparison.
    XmlAttribute* attribute(const char* name, bool caseSensitive);
    // The same search without that shortcut.
    XmlAttribute* findAttribute(const char* name, bool caseSensitive);

private:
    struct tprivate;
    void dropHandles();
    XmlAttribute* handleFor(tXmlAttributePtr attribute);

    std::unique_ptr<tprivate> m_private;
};

} // namespace kelm
