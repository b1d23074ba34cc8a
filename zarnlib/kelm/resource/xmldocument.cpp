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
// True when elements nest deeper than `limit`. The parser descends one call
// per level, so a deep document would end the stack; this walk counts the
// levels without recursion. Comments, CDATA sections, processing
// instructions, declarations and quoted attribute values are skipped.
bool nestsDeeperThan(const char* text, size_t length, int limit)
{
    const char* p = text;
    const char* const end = text + length;
    auto skipPast = [&](const char* marker) {
        const size_t n = strlen(marker);
        while (p < end && (size_t(end - p) < n || memcmp(p, marker, n) != 0))
            ++p;
        p = p < end ? p + n : end;
    };
    int depth = 0;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        const size_t left = size_t(end - p);
        if (left >= 4 && memcmp(p, "<!--", 4) == 0) {
            skipPast("-->");
        } else if (left >= 9 && memcmp(p, "<![CDATA[", 9) == 0) {
            skipPast("]]>");
        } else if (left >= 2 && p[1] == '?') {
            skipPast("?>");
        } else if (left >= 2 && p[1] == '!') {
            skipPast(">");
        } else if (left >= 2 && p[1] == '/') {
            if (depth > 0)
                --depth;
            skipPast(">");
        } else {
            // An opening tag: to its end, past quoted values.
            char quote = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    break;
                }
            }
            const bool selfClosing = p < end && p[-1] == '/';
            if (!selfClosing && ++depth > limit)
                return true;
            if (p < end)
                ++p;
        }
    }
    return false;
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
        if (nestsDeeperThan(m_text.data(), m_text.size() - 1, kMaxDepth)) {
            m_text.clear();
            copyErrorText(m_what, "elements nested too deep");
            return false;
        }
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
