#pragma once
// Handle on one attribute of an XML element. Handles live inside the XmlNode
// that gave them out, which keeps the document alive.

#include <memory>

#include "kelm/resource/xmldocument.h"

namespace kelm {

class XmlAttribute {
public:
    explicit XmlAttribute(tXmlAttributePtr attribute) : m_attribute(attribute) {}
    ~XmlAttribute();
    XmlAttribute(const XmlAttribute&) = delete;
    XmlAttribute& operator=(const XmlAttribute&) = delete;

    tXmlAttributePtr getAttribute() const { return m_attribute; }
    const char* name() const { return m_attribute ? m_attribute->name() : ""; }
    const char* value() const { return m_attribute ? m_attribute->value() : ""; }

    // The next attribute of the same element, null after the last one or for
    // an attribute of no element; the same handle on every call.
    XmlAttribute* next();

private:
    tXmlAttributePtr m_attribute { nullptr };
    std::unique_ptr<XmlAttribute> m_next;
};

} // namespace kelm
