#include "kelm/resource/xmldocument.h"

#include <cstring>
#include <new>

namespace kelm {

namespace {
int s_liveDocuments = 0;   // UI thread only

void copyErrorText(char* into, const char* text)
{
    size_t n = text ? strnlen(text, XmlDocument::kErrorTextLength) : 0;
    if (n > 0)
        memcpy(into, text, n);
    into[n] = '\0';
}
} // namespace

XmlDocument::XmlDocument() { ++s_liveDocuments; }

XmlDocument::~XmlDocument() { --s_liveDocuments; }

int XmlDocument::getLiveCount() { return s_liveDocuments; }

void XmlDocument::release()
{
    if (--m_refCount <= 0)
        delete this;
}

bool XmlDocument::parseText(const char* text, size_t length)
{
    clear();
    m_what[0] = m_where[0] = '\0';
    try {
        m_text.assign(text, text + (text ? length : 0));
        m_text.push_back('\0');
        parse<0>(m_text.data());
        return true;
    } catch (const rapidxml::parse_error& error) {
        copyErrorText(m_what, error.what());
        copyErrorText(m_where, error.where<char>());
    } catch (const std::bad_alloc&) {
        copyErrorText(m_what, "out of memory");
    }
    // A failed parse may leave half-built nodes behind.
    clear();
    return false;
}

XmlDocument* XmlDocument::ofNode(const rapidxml::xml_node<char>* node)
{
    if (!node)
        return nullptr;
    while (node->parent())
        node = node->parent();
    if (node->type() != rapidxml::node_document)
        return nullptr;
    // Every document of the framework is an XmlDocument.
    return static_cast<XmlDocument*>(
        static_cast<rapidxml::xml_document<char>*>(const_cast<rapidxml::xml_node<char>*>(node)));
}

} // namespace kelm
