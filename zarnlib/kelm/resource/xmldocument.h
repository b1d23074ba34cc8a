#pragma once
// A parsed XML document shared by reference count: every handle on one of its
// nodes keeps it alive. It parses its own copy of the text, skips a UTF-8
// byte-order mark and reports errors as texts instead of throwing.

#include <cstddef>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace kelm {

using tXmlNodePtr = rapidxml::xml_node<char>*;
using tXmlAttributePtr = rapidxml::xml_attribute<char>*;

class XmlDocument : public rapidxml::xml_document<char> {
public:
    XmlDocument();
    virtual ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // A new document has no reference; the creator takes the first one.
    void addRef() { ++m_refCount; }
    // Deletes the document when the count drops to 0 or below.
    void release();
    int getRefCount() const { return m_refCount; }

    // Parses a copy of length bytes of text (the caller may free it at once);
    // a new parse drops the previous copy and nodes. False on a parse error
    // (elements nested deeper than kMaxDepth included), whose texts
    // errorWhat and errorWhere then give.
    bool parseText(const char* text, size_t length);
    // Empty after a successful parse.
    const char* errorWhat() const { return m_what; }
    // The text where parsing stopped.
    const char* errorWhere() const { return m_where; }

    // The document holding a node: its root, reached through the parents.
    static XmlDocument* ofNode(const rapidxml::xml_node<char>* node);
    // Documents not yet deleted, for leak checks.
    static int getLiveCount();

    static constexpr size_t kErrorTextLength = 1023;
    // Documents whose elements nest deeper are a parse error.
    static constexpr int kMaxDepth = 1000;

private:
    std::vector<char> m_text;
    char m_what[kErrorTextLength + 1] {};
    char m_where[kErrorTextLength + 1] {};
    int m_refCount { 0 };
};

} // namespace kelm
