/*
 * Wraps a node in a handle that makes its child, sibling and attribute handles on demand and
 * caches them in tprivate. Each node handle finds its document through the node's parents and
 * holds a reference of its own, taken and exchanged in setNode and given back in the destructor.
 * Node and document change together there, after dropHandles has removed the handles that belong
 * to the old node. Pointers handed out therefore end with the next change of node or with this
 * handle.
 */
#include "kelm/resource/xmlnode.h"

#include <cstring>
#include <vector>

#include "kelm/resource/xmlattribute.h"

namespace kelm {

struct XmlNode::tprivate {
    tXmlNodePtr node { nullptr };
    std::unique_ptr<XmlNode> firstChild;
    std::unique_ptr<XmlNode> nextSibling;
    // Held by pointer, so that growth of the vector leaves handles already given out where they
    // are.
    std::vector<std::unique_ptr<XmlAttribute>> attributeHandles;
    XmlAttribute* lastAttribute { nullptr };
    XmlDocument* document { nullptr };   // one reference held
};

XmlNode::XmlNode(tXmlNodePtr node) : m_private(std::make_unique<tprivate>()) { setNode(node); }

XmlNode::~XmlNode()
{
    dropHandles();
    if (m_private->document)
        m_private->document->release();
}

// Siblings are unlinked one by one, so that a long run of sibling handles is
// freed without recursion.
void XmlNode::dropHandles()
{
    std::unique_ptr<XmlNode> sibling = std::move(m_private->nextSibling);
    while (sibling) {
        // Taken out before the assignment destroys the handle, whose own destructor then finds no
        // sibling.
        std::unique_ptr<XmlNode> next = std::move(sibling->m_private->nextSibling);
        sibling = std::move(next);
    }
    m_private->firstChild.reset();
    m_private->lastAttribute = nullptr;
    m_private->attributeHandles.clear();
}

void XmlNode::setNode(tXmlNodePtr node)
{
    if (node == m_private->node && node)
        return;
    dropHandles();
    XmlDocument* document = XmlDocument::ofNode(node);
    // Taken before the old reference is given back: within one document the count goes 1, 2, 1,
    // while the reverse order would delete the document at 0.
    if (document)
        document->addRef();
    XmlDocument* old = m_private->document;
    m_private->node = node;
    m_private->document = document;
    if (old)
        old->release();
}

tXmlNodePtr XmlNode::getNode() const { return m_private->node; }

XmlDocument* XmlNode::getDocument() const { return m_private->document; }

const char* XmlNode::name() const { return m_private->node ? m_private->node->name() : ""; }

const char* XmlNode::value() const { return m_private->node ? m_private->node->value() : ""; }

bool XmlNode::isElement() const
{
    return m_private->node && m_private->node->type() == rapidxml::node_element;
}

XmlNode* XmlNode::firstChild()
{
    if (!m_private->firstChild && m_private->node && m_private->node->first_node())
        m_private->firstChild = std::make_unique<XmlNode>(m_private->node->first_node());
    return m_private->firstChild.get();
}

XmlNode* XmlNode::nextSibling()
{
    // rapidxml requires a parent for a sibling query, so a document or detached node answers null.
    if (!m_private->nextSibling && m_private->node && m_private->node->parent()
        && m_private->node->next_sibling())
        m_private->nextSibling = std::make_unique<XmlNode>(m_private->node->next_sibling());
    return m_private->nextSibling.get();
}

XmlAttribute* XmlNode::attribute(const char* name, bool caseSensitive)
{
    XmlAttribute* last = m_private->lastAttribute;
    // Exact comparison even for a case-insensitive request; another spelling just goes on to the
    // full search.
    if (last && name && strcmp(last->name(), name) == 0)
        return last;
    return findAttribute(name, caseSensitive);
}

XmlAttribute* XmlNode::findAttribute(const char* name, bool caseSensitive)
{
    if (!m_private->node || m_private->node->type() != rapidxml::node_element)
        return nullptr;
    tXmlAttributePtr found = m_private->node->first_attribute(name, 0, caseSensitive);
    return found ? handleFor(found) : nullptr;
}

// One handle per attribute, so that repeated lookups allocate nothing new.
XmlAttribute* XmlNode::handleFor(tXmlAttributePtr attribute)
{
    XmlAttribute* handle = nullptr;
    for (const auto& existing : m_private->attributeHandles) {
        if (existing->getAttribute() == attribute)
            handle = existing.get();
    }
    if (!handle) {
        m_private->attributeHandles.push_back(std::make_unique<XmlAttribute>(attribute));
        handle = m_private->attributeHandles.back().get();
    }
    m_private->lastAttribute = handle;
    return handle;
}

} // namespace kelm
