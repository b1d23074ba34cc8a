// The built-in package "kelm" read through the framework itself: the package
// as Resources::builtinResources() opens it, its styles and themes, resource
// contexts on its themes, attribute values resolved through them, and its
// layouts inflated through the tag registry. Every case runs in a process of
// its own (ctest runs the cases one by one), so each installs the stand-ins
// below before the package is first opened.
//
// The drawable kinds are checked by their own tests, and the controls are
// built elsewhere: here every XML drawable kind is a stand-in that resolves
// every reference of its element, and every layout tag makes a generic
// component that resolves its attributes and keeps its children.

// GCC 12 reports std::regex's own state copies as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "builtinres_tables.h"
#include "kelm/resource/attrstatelist.h"
#include "kelm/resource/component.h"
#include "kelm/resource/componentregister.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/resources_impl.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelmlog.h"
#include "support/testprocess.h"

using namespace kelm;
using namespace builtinres;

namespace {

std::string lower(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for the negative values a plain
    // char can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool isReferenceText(const char* text)
{
    // Null and the empty text are both no reference: for "" the first character is the closing
    // NUL.
    return text && (text[0] == '@' || text[0] == '?');
}

// A value resolved as a view would resolve it: true when nothing of the chain
// is left pending.
bool resolves(const char* text, ResContext* context, tAttrValue* out = nullptr)
{
    tAttrValue value(text);
    value.resolve(context, ACCEPT_ALL);
    // A null result counts as success when the text was "@null" itself; any other reference that
    // ends in null has failed. A value that is still a reference, an attribute or uninitialised
    // was not followed to its end.
    const bool done = value.type != TYPE_REFERENCE && value.type != TYPE_ATTRIBUTE && value.type != TYPE_NOINIT
        && (value.type != TYPE_NULL || strcasecmp(text, "@null") == 0);
    // Handed out on failure too, so the caller can see where the chain stopped.
    if (out)
        *out = value;
    return done;
}

// The "?x" and "@y" values inside an inline colour list "#cs{state:value;...}".
std::vector<std::string> inlineListReferences(const std::string& text)
{
    std::vector<std::string> out;
    // With position 0, rfind tests the beginning alone, so a list further inside the text is not
    // taken.
    if (text.rfind("#cs", 0) != 0)
        return out;
    // Takes what follows a colon up to the next ';' or '}': "#cs{a:?x;b:#fff;c:@y}" gives "?x" and
    // "@y", and the literal colour in between is skipped.
    static const std::regex item(R"(:\s*([@?][^;}]+))");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it)
        out.push_back((*it)[1].str());
    return out;
}

// The relative luminance of WCAG: each channel is brought to 0..1, freed of the sRGB curve and
// weighted. White gives 1 and black 0. The alpha byte is ignored, so a colour is rated as if it
// were opaque.
double luminance(uint32_t argb)
{
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((argb >> 16) & 0xFF) + 0.7152 * lin((argb >> 8) & 0xFF) + 0.0722 * lin(argb & 0xFF);
}

// The lighter colour goes on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21, two equal colours give 1.
double contrast(uint32_t a, uint32_t b)
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> g_unresolved;
std::vector<std::string> g_drawableTags;

// Goes through the element and all elements below it. The label stays that of the outermost call,
// so a message names the root element and not the one that holds the attribute.
void resolveSubtree(XmlNode* element, ResContext* context, const std::string& where)
{
    for (XmlAttribute* a = element->attribute(nullptr, true); a; a = a->next()) {
        std::vector<std::string> refs = inlineListReferences(a->value());
        // A colour list begins with '#' and a reference with '@' or '?', so a value is noted by
        // one of the two ways and never twice.
        if (isReferenceText(a->value()))
            refs.push_back(a->value());
        for (const std::string& ref : refs)
            if (!resolves(ref.c_str(), context))
                g_unresolved.push_back(where + ": " + a->name() + "=" + ref);
    }
    for (XmlNode* child = element->firstChild(); child; child = child->nextSibling())
        if (child->isElement())
            resolveSubtree(child, context, where);
}

// A drawable that another test of the process loaded first comes from the
// package's cache, made by the real factories: its kind counts all the same.
void noteDrawableKind(Object* object)
{
    const struct {
        int classId;
        const char* tag;
    } kinds[] = { { CLASSID_SHAPEDRAWABLE, "shape" }, { CLASSID_LAYERDRAWABLE, "layer-list" },
        { CLASSID_VECTORDRAWABLE, "vector" } };
    // Null is passed over, so callers can hand in the object of any resolved value, a plain
    // colour's included.
    for (const auto& kind : kinds) {
        if (object && object->isKindOf(kind.classId))
            g_drawableTags.push_back(kind.tag);
    }
}

// Takes its element over when loaded and resolves every reference in it.
class standinDrawable : public Drawable {
public:
    standinDrawable() = default;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override
    {
        // Noted at loading, so a drawable that comes out of a cache leaves no mark here;
        // noteDrawableKind covers that case.
        g_drawableTags.push_back(element->name());
        resolveSubtree(element, context, element->name());
        return PARSE_HANDLED;
    }
    int getIntrinsicWidth() override { return 0; }
    int getIntrinsicHeight() override { return 0; }
    // A copy is made from the source and reads no XML, so it adds neither a tag nor a reference to
    // the lists.
    Drawable* clone() override { return new standinDrawable(this); }
    void onMutate() override {}

private:
    explicit standinDrawable(const standinDrawable* source) : Drawable(source) {}
};

// Every XML drawable kind becomes the stand-in; pictures stay image drawables.
void installStandinDrawables()
{
    for (const char* tag : { "shape", "layer-list", "vector", "selector", "bitmap", "clip" })
        registerDrawableKind(tag, []() -> Drawable* { return new standinDrawable(); });
}

// A layout element of any tag: its attributes as written (references
// resolved on the side) and its children in order.
class genericComponent : public Component, public ComponentClient {
public:
    // The component is its own client, so the news of a created child comes back to the object
    // that is the parent.
    explicit genericComponent(ResContext* context) : m_context(context) { setClient(this); }
    // Bases are destroyed in reverse order, ComponentClient before Component. A client pointer
    // still set would be dangling while Component's destructor runs.
    ~genericComponent() override { setClient(nullptr); }

    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext*) override
    {
        m_tag = element->name();
        return PARSE_UNHANDLED;
    }
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override
    {
        const char* text = value.text ? value.text : "";
        // Kept as written and before anything is resolved, so the layout tables can compare the
        // source text.
        m_attributes.emplace_back(name, text);
        if (strcasecmp(name, "name") == 0)
            setName(text);
        if (isReferenceText(text) && !resolves(text, context))
            g_unresolved.push_back(m_tag + ": " + name + "=" + text);
        return PARSE_HANDLED;
    }
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override
    {
        // a view's own values ("resources") are no child
        if (strcasecmp(element->name(), "resources") == 0)
            return PARSE_HANDLED;
        return Component::onInitWithSubNode(element, context);
    }
    // The tObjectRef takes a reference, so the children live as long as their parent, and the list
    // keeps the order in which they were created.
    void onDidCreateComponent(XmlNode*, Component*, Component* child) override { m_children.emplace_back(child); }
    void onWillDestroyComponent(Component*) override {}

    // Looks for the exact spelling and returns the first match, or null when the attribute was not
    // written. The pointer leads into m_attributes and ends with the component.
    const std::string* attr(const std::string& name) const
    {
        for (const auto& a : m_attributes)
            if (a.first == name)
                return &a.second;
        return nullptr;
    }
    // Names a child before its own descendants and also descends into children without a name, so
    // the result follows the order of the layout file.
    void namedDescendants(std::vector<std::string>& out) const
    {
        for (const auto& child : m_children) {
            // The cast holds because the layout test registers genericCreator for the tags it
            // finds; a child made by another creator would be misread here.
            auto* c = static_cast<genericComponent*>(child.get());
            if (c->attr("name"))
                out.push_back(*c->attr("name"));
            c->namedDescendants(out);
        }
    }

    ResContext* m_context { nullptr };
    std::string m_tag;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::vector<tObjectRef<Component>> m_children;
};

struct genericCreator : ComponentRegister::Creator {
    Component* create(ResContext* context) override { return new genericComponent(context); }
};

class BuiltinThroughTheFramework : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_unresolved.clear();
        g_drawableTags.clear();
        installStandinDrawables();
        // ctest runs the cases side by side: a log file each
        m_log.reset(new kelmtest::traceCapture(
            std::string("builtinconsistency-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The capture is already running, so complaints raised while the package opens are in the
        // log that expectNoResolveFailures searches.
        m_package = Resources::builtinResources();
        ASSERT_NE(m_package, nullptr);
    }
    void TearDown() override { m_log.reset(); }

    Style* style(const char* name) { return m_package->getStyle(name); }
    // The pointer returned is borrowed: callers use it and must not release it.
    ResContext* contextOn(const char* theme)
    {
        Style* s = style(theme);
        EXPECT_NE(s, nullptr) << theme;
        ResContext* context = ResContextCache::abtainContext(m_package, s);
        context->release(); // the cache keeps it for the process
        return context;
    }
    // Every style and theme of the package, by name as written.
    std::map<std::string, Style*> allStyles() const
    {
        std::map<std::string, Style*> out;
        // Keyed by the style's own name and not by the key of the package's table. The map sorts
        // by name, so a run visits the styles in the same order each time; the Style pointers stay
        // the package's.
        for (const auto& entry : m_package->impl()->styles)
            out[entry.second->getName().c_str()] = entry.second.get();
        return out;
    }
    // Lists what the style itself holds, without its parents' entries: theme.modern, which only
    // inherits, gives an empty list. The texts are copied and do not depend on the list.
    static std::vector<std::pair<std::string, std::string>> ownEntries(const TAttrList* list)
    {
        std::vector<std::pair<std::string, std::string>> out;
        list->forEachAttr([&](const TAnsiString& name, const tAttrValue& value) {
            out.emplace_back(name.c_str(), value.text ? value.text : "");
        });
        return out;
    }
    void expectNoResolveFailures()
    {
        for (const std::string& line : g_unresolved)
            ADD_FAILURE() << "unresolved: " << line;
        for (const char* part : { "can't resolve", "can not resolve", "/E/", "/A/" })
            EXPECT_FALSE(m_log->contains(part)) << part << "\n" << m_log->text();
    }

    Resources* m_package { nullptr };
    std::unique_ptr<kelmtest::traceCapture> m_log;
};

} // namespace

TEST_F(BuiltinThroughTheFramework, BaseThemesHoldTheVocabularyAndOthersASubset)
{
    std::set<std::string> vocabulary;
    // Lowered on both sides, so a theme may spell a name with other capitals than the table does.
    for (const char* n : kThemeNames)
        vocabulary.insert(lower(n));
    // Names that differ only in case fall together in the set, which would make the count too
    // small.
    ASSERT_EQ(vocabulary.size(), 279u);
    for (const tthemerow& row : kThemes) {
        SCOPED_TRACE(row.name);
        Style* theme = style(row.name);
        ASSERT_NE(theme, nullptr);
        std::set<std::string> names;
        for (const auto& [name, value] : ownEntries(theme))
            names.insert(lower(name));
        EXPECT_EQ(int(names.size()), row.entries);
        // A row without a parent is a root theme and must itself hold the complete vocabulary,
        // because there is nothing it could inherit from. The others may override any part of it
        // but add no new name.
        if (std::string(row.parent).empty())
            EXPECT_EQ(names, vocabulary);
        else
            EXPECT_TRUE(std::includes(vocabulary.begin(), vocabulary.end(), names.begin(), names.end()));
        // the merged view of every theme answers the whole vocabulary
        for (const char* n : kThemeNames)
            EXPECT_NE(theme->findAttr(n), nullptr) << n;
    }
    expectNoResolveFailures();
}

TEST_F(BuiltinThroughTheFramework, ParentChainsAreTheTables)
{
    for (const tthemerow& row : kThemes) {
        Style* theme = style(row.name);
        ASSERT_NE(theme, nullptr) << row.name;
        TAttrList* parent = theme->getParent();
        // A missing parent is compared as the empty text, the way the tables write a root.
        EXPECT_STREQ(parent ? parent->getName().c_str() : "", row.parent) << row.name;
    }
    for (const tstylerow& row : kStyles) {
        Style* s = style(row.name);
        ASSERT_NE(s, nullptr) << row.name;
        TAttrList* parent = s->getParent();
        EXPECT_STREQ(parent ? parent->getName().c_str() : "", row.parent) << row.name;
    }
    // floatButtonStyle inherits buttonStyle's paddings
    Style* floating = style("floatButtonStyle");
    ASSERT_NE(floating, nullptr);
    // findAttr searches the parents too and returns the value as written, so the text is still the
    // "?" form and not a size.
    const tAttrValue* padding = floating->findAttr("paddingLeft");
    ASSERT_NE(padding, nullptr);
    EXPECT_STREQ(padding->text, "?buttonPaddingLeft");
    // The tables were checked by name above; the equal total shows that the package holds no style
    // they leave out.
    EXPECT_EQ(allStyles().size(), kThemes.size() + kStyles.size());
    expectNoResolveFailures();
}

// Every "@" and "?" value of every theme and style, in a context on each
// theme (theme.default first); loading a selector also resolves its items,
// loading a drawable every reference of its element.
TEST_F(BuiltinThroughTheFramework, EveryReferenceOfThemesAndStylesResolves)
{
    std::vector<const char*> themes = { "theme.default" };
    for (const tthemerow& row : kThemes)
        themes.push_back(row.name);
    int resolved = 0;
    for (const char* themeName : themes) {
        ResContext* context = contextOn(themeName);
        for (const auto& [styleName, s] : allStyles()) {
            for (const auto& [name, text] : ownEntries(s)) {
                // An inline list begins with '#' and so would be skipped by the test for a plain
                // reference; its items are therefore resolved here first.
                for (std::string ref : inlineListReferences(text))
                    if (!resolves(ref.c_str(), context))
                        g_unresolved.push_back(std::string(themeName) + " " + styleName + " " + name + "=" + ref);
                if (!isReferenceText(text.c_str()))
                    continue;
                tAttrValue value;
                // Counts the plain references tried, before the outcome is known; items of inline
                // lists are not included.
                ++resolved;
                if (!resolves(text.c_str(), context, &value)) {
                    g_unresolved.push_back(std::string(themeName) + " " + styleName + " " + name + "=" + text);
                    continue;
                }
                // a selector's items resolve too
                Object* object = value.objectValue();
                noteDrawableKind(object);
                if (object && object->isKindOf(CLASSID_ATTRSTATELIST)) {
                    auto* list = static_cast<AttrStateList*>(object);
                    EXPECT_FALSE(list->items().empty()) << text;
                    for (const tStateListItem& item : list->items()) {
                        // Resolving works on a copy, so the list, which the package may share,
                        // keeps its unresolved items for the next theme.
                        tAttrValue copy(item.value);
                        const char* written = copy.text ? copy.text : "";
                        copy.resolve(context, ACCEPT_ALL);
                        if (copy.type == TYPE_REFERENCE || copy.type == TYPE_ATTRIBUTE)
                            g_unresolved.push_back(std::string(themeName) + " " + text + " item " + written);
                    }
                }
            }
        }
    }
    // A lower limit, so that empty tables or skipped loops cannot pass as success.
    EXPECT_GT(resolved, 2000);
    // the drawables that styles and theme.base name were loaded through the factories
    std::set<std::string> tags(g_drawableTags.begin(), g_drawableTags.end());
    EXPECT_TRUE(tags.count("shape") && tags.count("layer-list") && tags.count("vector")) << g_drawableTags.size();
    expectNoResolveFailures();
}

TEST_F(BuiltinThroughTheFramework, EdgeCasesOfTheDefaultLook)
{
    // ?colorFormBack -> ?colorBackLayer0 -> #ffffff in theme.default
    ResContext* def = contextOn("theme.default");
    const tAttrValue* formBack = style("theme.default")->findAttr("colorFormBack");
    ASSERT_NE(formBack, nullptr);
    EXPECT_STREQ(formBack->text, "?colorBackLayer0");
    // The same colour is asked for by theme name and, just below, as a "?" text; both ways have to
    // follow the two steps to white.
    EXPECT_EQ(def->getThemeColor("colorFormBack"), 0xFFFFFFFFu);
    tAttrValue written("?colorFormBack");
    EXPECT_EQ(written.readColor(def), 0xFFFFFFFFu);

    // darkgreen -> whitegreen -> base
    Style* darkgreen = style("theme.darkgreen");
    Style* whitegreen = style("theme.whitegreen");
    Style* base = style("theme.base");
    // Looks at the style's own entries alone. findAttr would not do, as it also answers with what
    // a parent holds.
    auto owns = [&](Style* s, const char* name) {
        for (const auto& e : ownEntries(s))
            if (strcasecmp(e.first.c_str(), name) == 0)
                return true;
        return false;
    };
    const char* fromWhite = nullptr;
    const char* fromBase = nullptr;
    // Picks the first name that darkgreen takes from whitegreen and the first it takes from base,
    // so the test is tied to no particular attribute but needs one of each kind.
    for (const char* n : kThemeNames) {
        if (!owns(darkgreen, n) && owns(whitegreen, n) && !fromWhite)
            fromWhite = n;
        if (!owns(darkgreen, n) && !owns(whitegreen, n) && !fromBase)
            fromBase = n;
    }
    ASSERT_TRUE(fromWhite && fromBase);
    ResContext* dark = contextOn("theme.darkgreen");
    EXPECT_STREQ(darkgreen->findAttr(fromWhite)->text, whitegreen->findAttr(fromWhite)->text) << fromWhite;
    EXPECT_STREQ(darkgreen->findAttr(fromBase)->text, base->findAttr(fromBase)->text) << fromBase;
    // Compares the colours after resolving, which also requires that darkgreen does not change
    // whatever this attribute refers to.
    EXPECT_EQ(tAttrValue((std::string("?") + fromWhite).c_str()).readColor(dark),
        tAttrValue((std::string("?") + fromWhite).c_str()).readColor(contextOn("theme.whitegreen")));

    // every "kelm:" entry of theme.base is a style of the package; viewStyle's text colour follows the form
    for (const char* n : kThemeNames) {
        if (strncmp(n, "kelm:", 5) != 0)
            continue;
        // For "kelm:viewStyle" the reference is "?kelm:viewStyle", and the object it leads to must
        // be named "viewStyle", the text after the first 5 characters.
        tAttrValue value((std::string("?") + n).c_str());
        Object* object = value.resolve(def, ACCEPT_ALL).objectValue();
        ASSERT_TRUE(object && object->isKindOf(CLASSID_THEME)) << n;
        EXPECT_STREQ(object->getName().c_str(), n + 5);
    }
    tAttrValue viewStyle("?kelm:viewStyle");
    auto* view = static_cast<Style*>(viewStyle.resolve(def, ACCEPT_ALL).objectValue());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->findAttr("textColor")->text, "?attr/colorFormFore");
    // A copy is read, since the original belongs to the style.
    tAttrValue textColor(*view->findAttr("textColor"));
    EXPECT_EQ(textColor.readColor(def), def->getThemeColor("colorFormFore"));

    // theme.modern answers as theme.base
    EXPECT_TRUE(ownEntries(style("theme.modern")).empty());
    ResContext* modern = contextOn("theme.modern");
    ResContext* baseContext = contextOn("theme.base");
    for (const char* n : kThemeNames) {
        tAttrValue a((std::string("?") + n).c_str()), b((std::string("?") + n).c_str());
        a.resolve(modern, ACCEPT_ALL);
        b.resolve(baseContext, ACCEPT_ALL);
        EXPECT_EQ(a.type, b.type) << n;
        EXPECT_STREQ(a.toAttrText().c_str(), b.toAttrText().c_str()) << n;
        // Objects are compared by pointer: both themes must lead to the same object, not to two
        // that look alike. Other types are compared by their stored value.
        if (a.type != TYPE_OBJECT)
            EXPECT_EQ(a.value.i, b.value.i) << n;
        else
            EXPECT_EQ(a.objectValue(), b.objectValue()) << n;
    }
    expectNoResolveFailures();
}

// The values of theme.base that are sizes and numbers, read as a view reads them.
TEST_F(BuiltinThroughTheFramework, BaseDimensionsReadAsWritten)
{
    ResContext* base = contextOn("theme.base");
    // The table is one text of "name value" items parted by semicolons. An empty piece, such as
    // the one after a closing semicolon, has no two words and is neither checked nor counted.
    std::istringstream in(kBaseDimensions);
    int count = 0;
    for (std::string item; std::getline(in, item, ';');) {
        std::istringstream words(item);
        std::string name, text;
        if (!(words >> name >> text))
            continue;
        ++count;
        tAttrValue value(("?" + name).c_str());
        value.resolve(base, ACCEPT_ALL_BUT_STRING);
        // stof stops at the first character that is no part of the number, so "12dp" gives 12 and
        // the unit is tested apart.
        const float number = std::stof(text);
        // The size is tested first, because size() - 2 would wrap round for a shorter text.
        if (text.size() > 2 && text.compare(text.size() - 2, 2, "dp") == 0) {
            EXPECT_EQ(value.type, TYPE_DIMENSION) << name;
            EXPECT_EQ(value.unit, UNIT_DP) << name;
            // rawValue is the number as written, so the check does not depend on the display's
            // density.
            EXPECT_FLOAT_EQ(value.rawValue, number) << name;
        } else {
            EXPECT_FLOAT_EQ(value.floatValue(), number) << name;
        }
    }
    EXPECT_EQ(count, 25);
    expectNoResolveFailures();
}

TEST_F(BuiltinThroughTheFramework, ColoursAreTheCssTableWithoutTwo)
{
    ResContext* def = contextOn("theme.default");
    int found = 0;
    for (const tcsscolour& c : kCssColours) {
        std::string name = c.name;
        if (name == "rebeccapurple" || name == "yellowgreen")
            continue;
        ++found;
        std::string ref = "@kelm:color/" + name;
        tAttrValue value(ref.c_str());
        // The table holds colours without alpha; the added 0xFF000000 makes them opaque, as the
        // package must deliver them.
        EXPECT_EQ(value.readColor(def), 0xFF000000u | c.rgb) << name;
        // names ignore case
        std::string upper = "@kelm:color/" + name;
        // "@kelm:color/" is 12 characters long, so the prefix stays as it is and only the colour's
        // name is put in capitals.
        std::transform(upper.begin() + 12, upper.end(), upper.begin() + 12, ::toupper);
        EXPECT_EQ(tAttrValue(upper.c_str()).readColor(def), 0xFF000000u | c.rgb) << upper;
    }
    // CSS names 148 colours; without the two skipped above 146 remain.
    EXPECT_EQ(found, 146);
    // Has to come before the next loop, whose lookups are meant to fail and may leave messages in
    // the log.
    expectNoResolveFailures();
    // the two left out are not there
    for (const char* missing : { "@kelm:color/rebeccapurple", "@kelm:color/yellowgreen" }) {
        tAttrValue value(missing);
        value.resolve(def, ACCEPT_COLOR);
        // A name that is not found leaves the value as the reference it was, which is the state
        // resolves() reports as a failure.
        EXPECT_EQ(value.type, TYPE_REFERENCE) << missing;
    }
}

TEST_F(BuiltinThroughTheFramework, LayoutsAndFormsInflateWithTheirRootsSizesAndNamedChildren)
{
    // Reads the tags out of the raw layout texts first, because each needs a creator before the
    // first layout is inflated.
    std::set<std::string> tags;
    for (const char* file : { "control/hscrollbar.xml", "control/vscrollbar.xml", "control/titlePanel.xml",
             "control/titlePanelLarge.xml", "control/editPopupMenu.xml", "control/menuSeperator.xml",
             "control/kelm.grouplistview.defaultgroupview.xml", "forms/messagebox.xml", "forms/demothemeWin.xml" }) {
        tdatabuffer bytes = m_package->getResourceData(file);
        ASSERT_GT(bytes.length, 0) << file;
        std::string text(reinterpret_cast<const char*>(bytes.data), size_t(bytes.length));
        // A letter must follow the '<', so closing tags, comments and the XML declaration do not
        // match. Dots and hyphens belong to the name, so a tag with a dotted name is taken whole.
        static const std::regex tag(R"(<([A-Za-z][\w.-]*))");
        for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it)
            tags.insert((*it)[1].str());
    }
    // These two get no creator because they are no components: genericComponent answers
    // "resources" itself, and "include" is left to the framework.
    tags.erase("resources");
    tags.erase("include");
    for (const std::string& t : tags)
        ComponentRegister::registerCreator(t.c_str(), new genericCreator);

    ResContext* def = contextOn("theme.default");
    for (const tlayoutrow& row : kLayouts) {
        SCOPED_TRACE(row.file);
        // Held by a tObjectRef, so the whole tree is released before the next layout is inflated.
        tObjectRef<Component> root(Component::createComponetFrom(row.file, def, nullptr));
        ASSERT_TRUE(root);
        auto* top = static_cast<genericComponent*>(root.get());
        // The first word is the root's tag, and the words after it are name=value pairs like those
        // in row.sizes; both go into one list.
        std::istringstream rootSpec(row.root);
        std::string tag;
        rootSpec >> tag;
        EXPECT_EQ(top->m_tag, tag);
        std::vector<std::string> wanted;
        for (std::string w; rootSpec >> w;)
            wanted.push_back(w);
        std::istringstream sizes(row.sizes);
        for (std::string w; sizes >> w;)
            wanted.push_back(w);
        for (const std::string& w : wanted) {
            // Split at the first '=', so a value may contain the sign itself: "a=b=c" is the name
            // a with the value b=c.
            std::string name = w.substr(0, w.find('=')), value = w.substr(w.find('=') + 1);
            const std::string* actual = top->attr(name);
            ASSERT_NE(actual, nullptr) << name;
            EXPECT_EQ(*actual, value) << name;
        }
        std::vector<std::string> named;
        top->namedDescendants(named);
        if (std::string(row.file) == "control/editPopupMenu.xml") {
            // its children are the menu's items, captioned by the package's strings
            std::vector<std::string> captions;
            for (const auto& item : top->m_children) {
                auto* c = static_cast<genericComponent*>(item.get());
                ASSERT_NE(c->attr("caption"), nullptr);
                captions.push_back(*c->attr("caption"));
            }
            // Counts the captions of the direct children; the loop before has already required
            // that each child has one.
            EXPECT_EQ(captions.size(), 8u);
            tAttrValue cut("@kelm:string/edit.menu.cut");
            EXPECT_STREQ(cut.readText(def).c_str(), "剪切");
            // The popup menu is judged by its captions, so the table's list of named children is
            // not compared for it.
            continue;
        }
        std::istringstream children(row.children);
        std::vector<std::string> expected;
        for (std::string w; children >> w;)
            expected.push_back(w);
        // Compared as lists, so a child in another place fails just as a missing one does.
        EXPECT_EQ(named, expected);
    }
    tObjectRef<Component> demo(Component::createComponetFrom("forms/demothemeWin.xml", def, nullptr));
    EXPECT_TRUE(demo);
    // "@kelm:drawable/shadow.png", as windowStyle and the message box name it, reaches the image factory
    EXPECT_TRUE(resolves("@kelm:drawable/shadow.png", def));
    // the scroll bars that viewStyle names are the ones inflated here
    EXPECT_STREQ(style("viewStyle")->findAttr("hscrollbar")->text, "@kelm:control/hscrollbar.xml");
    // Taken out again because the registry belongs to the process and would go on making generic
    // components for these tags.
    for (const std::string& t : tags)
        ComponentRegister::unregisterCreator(t.c_str());
    expectNoResolveFailures();
}

// Texts stay readable on their backgrounds in every theme, as a view resolves both.
TEST_F(BuiltinThroughTheFramework, EveryThemeIsReadable)
{
    // One text colour, the background it is read on and the lowest contrast ratio accepted between
    // them.
    struct tpair {
        const char* fore;
        const char* back;
        double least;
    };
    static const tpair pairsToRead[] = {
        { "colorFormFore", "colorFormBack", 7.0 },
        { "colorFormTitleText", "colorFormTitleBack", 7.0 },
        { "colorEditFore", "colorEditBack", 7.0 },
        { "colorPopupMenuFore", "colorPopupMenuBack", 7.0 },
        { "buttonNormalText", "buttonNormal", 4.5 },
        { "colorFormFore", "colorListItemSelected", 4.5 },
        { "colorTextSecondary", "colorFormBack", 2.8 },
        // white on the default's light blue is as low as it gets
        { "buttonPrimaryText", "buttonPrimaryBack", 2.5 },
        // white on the default's fixed selection blue: 4.5 to two digits
        { "colorEditSelectionFore", "colorEditSelectionBack", 4.45 },
    };
    for (const tthemerow& row : kThemes) {
        ResContext* context = contextOn(row.name);
        for (const tpair& p : pairsToRead) {
            // Both colours are resolved in the same context, so a theme that changes only one of
            // the two is judged with the other as it inherits it.
            uint32_t fore = context->getThemeColor(p.fore), back = context->getThemeColor(p.back);
            EXPECT_GE(contrast(fore, back), p.least) << row.name << ": " << p.fore << " on " << p.back;
        }
    }
    expectNoResolveFailures();
}

// Swatches of every theme for a person to look at: build/.../testdata/builtinres/themes.png.
TEST_F(BuiltinThroughTheFramework, WritesThemeSwatches)
{
    static const char* const shown[] = { "colorBackLayer0", "colorBackLayer1", "colorBackLayer2", "colorBackLayer3",
        "colorForeLevel0", "colorForeLevel1", "colorForeLevel2", "colorForeLevel3", "colorPrimary", "colorPrimaryLight",
        "colorPrimaryLightest", "colorFormTitleBack", "colorToolbarBack", "colorListItemHovered",
        "colorListItemSelected", "colorScrollbarThumb", "colorEditSelectionBack", "colorSuccess", "colorWarning",
        "colorError", "colorBorder", "colorDivider" };
    // One row for each theme and one column for each colour: 22 columns of 24 px make the sheet
    // 528 px wide.
    const int cell = 24, rows = int(kThemes.size()), cols = int(std::size(shown));
    cv::Mat sheet(rows * cell, cols * cell, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    for (int r = 0; r < rows; ++r) {
        ResContext* context = contextOn(kThemes[size_t(r)].name);
        for (int c = 0; c < cols; ++c) {
            tAttrValue value((std::string("?") + shown[c]).c_str());
            value.resolve(context, ACCEPT_COLOR);
            // Stops at a value that did not become a colour, so no swatch is painted from
            // something else.
            ASSERT_TRUE(value.isColor()) << kThemes[size_t(r)].name << " " << shown[c];
            uint32_t argb = value.readColor(context);
            // Each swatch is 22 px square inside its 24 px cell, which leaves a white line of 2 px
            // between neighbours. OpenCV orders the channels blue, green, red, alpha, so the low
            // byte goes first; alpha is fixed at 255, which paints a translucent colour as opaque.
            sheet(cv::Rect(c * cell + 1, r * cell + 1, cell - 2, cell - 2))
                .setTo(cv::Scalar(argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, 255));
        }
    }
    std::string out = testsupport::testDir("builtinres") + "/themes.png";
    // imwrite answers false when it cannot write the picture, so the test fails instead of leaving
    // an old sheet unnoticed.
    ASSERT_TRUE(cv::imwrite(out, sheet));
    expectNoResolveFailures();
}
