/*
 * Checks the XML parser, its node and attribute handles and the rewriting of Android resource text
 * on short literal documents. Most tests parse through load and then walk from the root handle
 * with firstChild, nextSibling and attribute. Handles share one reference-counted document, so
 * several tests note XmlDocument::getLiveCount before they start and compare it once their handles
 * are gone. Parse errors are checked twice, by the null result and by the captured log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelm/resource/convertandroidxmltext.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"
#include "kelmlog.h"

using kelm::XmlAttribute;
using kelm::XmlDocument;
using kelm::XmlNode;

namespace {

// The caller owns the root handle and has to delete it. The result is nullptr both for a parse
// error and for text that holds no element.
XmlNode* load(const std::string& text) { return kelm::loadXmlResourceFromText(text.data(), text.size()); }

// Lists the direct children only, in document order. A text node adds an empty string, as it has
// no name. The node must not be null.
std::vector<std::string> childNames(XmlNode* node)
{
    std::vector<std::string> names;
    for (XmlNode* child = node->firstChild(); child; child = child->nextSibling())
        names.push_back(child->name());
    return names;
}

} // namespace

TEST(XmlDocument, ParsesWhatThePackagesHold)
{
    struct {
        const char* what;
        std::string text;
        const char* root;
    } cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF<shape a=\"1\"/>", "shape" },
        { "declaration and comment before the root",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- made by hand -->\n<!DOCTYPE x>\n<selector/>",
            "selector" },
        { "leading white space", "\n\t  <resources></resources>", "resources" },
    };
    // Taken as a baseline instead of assuming zero, so only documents made by this test matter.
    int live = XmlDocument::getLiveCount();
    for (const auto& c : cases) {
        std::unique_ptr<XmlNode> root(load(c.text));
        ASSERT_TRUE(root) << c.what;
        EXPECT_STREQ(root->name(), c.root) << c.what;
        EXPECT_TRUE(root->isElement());
        // The root is the only handle so far. Asking for a child first would raise the count,
        // because the cached child handle holds a reference too.
        EXPECT_EQ(root->getDocument()->getRefCount(), 1) << c.what;
    }
    EXPECT_EQ(XmlDocument::getLiveCount(), live);
}

TEST(XmlDocument, ErrorsAreTextsAndLogged)
{
    kelmtest::traceCapture log("xml_errors");
    int live = XmlDocument::getLiveCount();
    EXPECT_EQ(load("junk<root/>"), nullptr);
    // The log line gives the rest of the text from the failing position, then what was expected
    // there.
    EXPECT_TRUE(log.contains("ParseXML Error :junk<root/>,expected <")) << log.text();
    EXPECT_EQ(load("<root><open></root>"), nullptr);
    // Nothing to parse: no root and no error line.
    EXPECT_EQ(load(""), nullptr);
    EXPECT_EQ(load("  <!-- only a comment -->  "), nullptr);
    // Four loads gave nullptr, but only the two with broken text may log.
    EXPECT_EQ(log.count("ParseXML Error"), 2);
    EXPECT_EQ(XmlDocument::getLiveCount(), live);

    XmlDocument document;
    // The error position is behind the skipped blanks, so it reads "x" and not "  x".
    EXPECT_FALSE(document.parseText("  x", 3));
    EXPECT_STREQ(document.errorWhat(), "expected <");
    EXPECT_STREQ(document.errorWhere(), "x");
    // The same object parses again after a failure, and success has to clear the earlier error
    // text.
    EXPECT_TRUE(document.parseText("<a>b</a>", 8));
    EXPECT_STREQ(document.errorWhat(), "");
    EXPECT_STREQ(document.first_node()->value(), "b");
}

TEST(XmlDocument, ValuesTextsAndEntities)
{
    // One document for several rules: &amp; and &#65; become "&" and "A", the blanks between tags
    // vanish, and " tail " keeps its own.
    std::unique_ptr<XmlNode> root(load("<r>  <s>a &amp; b&#65;</s>\n  <t><![CDATA[<raw>]]></t> tail </r>"));
    ASSERT_TRUE(root);
    // White space between tags makes no node; other text stays as written.
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string> { "s", "t", "" }));
    XmlNode* s = root->firstChild();
    EXPECT_STREQ(s->value(), "a & bA");
    // The CDATA section is a child node of its element, so it is reached through firstChild.
    XmlNode* cdata = s->nextSibling()->firstChild();
    ASSERT_TRUE(cdata);
    EXPECT_STREQ(cdata->value(), "<raw>");
    EXPECT_STREQ(s->nextSibling()->nextSibling()->value(), " tail ");
}

TEST(XmlDocument, HandlesReleasedInEveryOrderFreeTheDocumentOnce)
{
    const std::string text = "<r><a/><b/><c/></r>";
    int live = XmlDocument::getLiveCount();
    // All six orders of deleting three handles.
    int orders[][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
    for (const auto& order : orders) {
        XmlNode* root = load(text);
        ASSERT_TRUE(root);
        XmlDocument* document = root->getDocument();
        // The two extra handles are built from the raw nodes, so they are separate from the ones
        // root caches and the test must delete them itself.
        std::vector<XmlNode*> handles = { root, new XmlNode(root->firstChild()->getNode()),
            new XmlNode(root->firstChild()->nextSibling()->nextSibling()->getNode()) };
        // Three handles, and root's cached handles on a, b and c.
        EXPECT_EQ(document->getRefCount(), 6);
        for (int step = 0; step < 3; ++step) {
            delete handles[order[step]];
            // The document lives through the first two deletions, whichever they are, and goes
            // with the third.
            EXPECT_EQ(XmlDocument::getLiveCount(), step < 2 ? live + 1 : live);
        }
    }
    // A handle moved to a node of another document trades its reference.
    XmlNode* first = load(text);
    XmlNode* second = load("<other/>");
    XmlDocument* firstDocument = first->getDocument();
    XmlNode keeper(first->getNode());
    delete first;
    EXPECT_EQ(firstDocument->getRefCount(), 1);
    keeper.setNode(second->getNode());
    // One document is left: the first lost its last reference in setNode, and the second is now
    // held by both second and keeper.
    EXPECT_EQ(XmlDocument::getLiveCount(), live + 1);
    delete second;
    EXPECT_STREQ(keeper.name(), "other");
    // The keeper is still in scope here, so the count can only fall because setNode(nullptr) gives
    // up the reference.
    keeper.setNode(nullptr);
    EXPECT_EQ(XmlDocument::getLiveCount(), live);
}

TEST(XmlNode, CachedHandlesAndAttributeWalk)
{
    std::unique_ptr<XmlNode> root(load("<shape android:shape=\"rect\" Width=\"4\" height=\"5\"><solid/><stroke/></shape>"));
    ASSERT_TRUE(root);
    XmlNode* child = root->firstChild();
    // The same pointer comes back on each call: the handle is cached and belongs to its parent, so
    // callers must not delete it.
    EXPECT_EQ(root->firstChild(), child);
    EXPECT_EQ(child->nextSibling(), child->nextSibling());
    EXPECT_EQ(child->nextSibling()->nextSibling(), nullptr);
    EXPECT_EQ(root->nextSibling(), nullptr);

    std::vector<std::string> walked;
    // A null name starts the walk at the first attribute. The android: prefix is already gone from
    // the names, so android:shape is listed as shape.
    for (XmlAttribute* a = root->attribute(nullptr, true); a; a = a->next())
        walked.push_back(std::string(a->name()) + "=" + a->value());
    EXPECT_EQ(walked, (std::vector<std::string> { "shape=rect", "Width=4", "height=5" }));

    XmlAttribute* height = root->attribute("height", true);
    ASSERT_TRUE(height);
    EXPECT_EQ(root->attribute("height", true), height);
    EXPECT_EQ(root->findAttribute("height", true), height);
    // The flag set to true makes case count: "width" misses Width="4" here and finds it below with
    // false.
    EXPECT_EQ(root->attribute("width", true), nullptr);
    XmlAttribute* width = root->attribute("width", false);
    ASSERT_TRUE(width);
    EXPECT_STREQ(width->value(), "4");
    EXPECT_EQ(root->attribute("shape", true), root->attribute(nullptr, true));
    EXPECT_EQ(child->attribute("x", true), nullptr);
}

TEST(XmlText, AndroidPrefixesBecomeOurs)
{
    // Dropping the namespace declaration leaves the blanks on both sides of it, hence the two
    // spaces in the first result. Attribute names keep their case, while @Android:Color/ becomes
    // lower case. A declaration with another address is left alone.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        { "<a xmlns:android=\"http://schemas.android.com/apk/res/android\" android:color=\"@android:color/white\"/>",
            "<a  color=\"@kelm:color/white\"/>" },
        { "<a ANDROID:Width=\"1\" x=\"@Android:Color/black\"/>", "<a Width=\"1\" x=\"@kelm:color/black\"/>" },
        { "<a xmlns:android=\"http://example.com/other\"/>", "<a xmlns:android=\"http://example.com/other\"/>" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(kelm::convertAndroidXmlText(c.in).c_str(), c.out) << c.in;
}
