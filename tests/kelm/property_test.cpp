/*
 * Checks how properties turn attribute text into typed members and back into text. A test
 * registers its own variables by address, in a PropertyList or a single Property, applies text
 * through applyAttrText and then looks at the variable, the text kept by the property or the log.
 * References such as @string are resolved through the context from appContext, which each test
 * releases at its end. The display scale and the value hooks are shared by the whole program, so a
 * test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <string>
#include "kelm/resource/component.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/resource/propertylist.h"
#include "kelm/drawable/drawable.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/tattrvaluehooks.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlload.h"
#include "resfixtures.h"
#include "kelmlog.h"

using namespace kelm;

namespace {

ResContext* appContext()
{
    return ResContextCache::abtainContext(restest::testPackages(), nullptr);
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(Properties, FindRegisterAndAlias)
{
    int left = 0, width = 0;
    tObjectRef<PropertyList> list(new PropertyList());
    list->addProperty("marginLeft", PROPTYPE_SIZE, &left);
    list->addProperty("text", PROPTYPE_STRING, nullptr);
    list->addProperty("width", PROPTYPE_SIZE, &width);
    EXPECT_EQ(list->findProperty("marginLeft"), list->findProperty("MARGINLEFT"));
    EXPECT_NE(nullptr, list->findProperty("marginleft"));

    // Names ignore case, so this takes over the slot of text at index 1 instead of adding a fourth
    // entry.
    Property* second = list->addProperty("TEXT", PROPTYPE_WSTRING, nullptr);
    EXPECT_EQ(3, list->count());
    EXPECT_EQ(second, list->at(1));
    EXPECT_EQ(second, list->findProperty("text"));

    // The alias writes to width's member under another name. It is an entry of the list but is
    // left out of savedProperties, which keeps one value from being saved under two names.
    Property* alias = list->addAlias("width", "layout_width");
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ(PROPFLAG_ALIAS, alias->flags());
    ResContext* context = appContext();
    alias->applyAttrText(context, nullptr, "7px");
    EXPECT_EQ(7, width);
    tObjectRef<PropertyList> saved(list->savedProperties());
    EXPECT_EQ(nullptr, saved->findProperty("layout_width"));
    EXPECT_NE(nullptr, saved->findProperty("width"));

    kelmtest::traceCapture log("properties_alias");
    EXPECT_EQ(nullptr, list->addAlias("nothing", "other"));
    EXPECT_TRUE(log.contains("unknow alias:other for nothing"));
    // Three properties and the alias made four entries, so one removal leaves three.
    list->removeProperty("Text");
    EXPECT_EQ(3, list->count());
    EXPECT_EQ(nullptr, list->findProperty("text"));
    context->release();
}

TEST(Properties, AlignmentOptions)
{
    ResContext* context = appContext();
    int gravity = 0;
    tObjectRef<PropertyList> list(new PropertyList());
    Property* align = list->addAlignmentProperty("gravity", &gravity);
    struct tCase {
        const char* text;
        int before;
        int expected;
        size_t unknownLogs;
    };
    // Names combine bit by bit: left gives 0x100 and cv 0x4, together 0x104. An unknown name is
    // logged and skipped, but if nothing in the text is known the member keeps its value, as 0x808
    // does. The name none is known, has value 0 and so clears the 0x200.
    const tCase cases[] = {
        { "left|cv", 0, 0x104, 0 },
        { "LEFT|Center_Vertical", 0, 0x104, 0 },
        { "left|bogus", 0, 0x100, 1 },
        { "bogus", 0x808, 0x808, 1 },
        { "fill", 0, 0x808, 0 },
        { "none", 0x200, 0, 0 },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.text);
        gravity = c.before;
        kelmtest::traceCapture log("properties_alignment");
        EXPECT_EQ(PARSE_HANDLED, align->applyAttrText(context, nullptr, c.text));
        EXPECT_EQ(c.expected, gravity);
        EXPECT_EQ(c.unknownLogs, countOf(log.text(), "unknow value \"bogus\" for gravity"));
    }
    // The name none is listed as well, although its value 0 adds no bit to 0x104.
    EXPECT_STREQ("left|center_vertical|none", align->enumValueText(0x104).toUtf8().c_str());
    EXPECT_STREQ("none", align->enumValueText(0).toUtf8().c_str());

    uint8_t small = 0;
    // The last argument is the member's size in bytes and has to match the uint8_t.
    Property* narrow = list->addEnumProperty("mode", PROPTYPE_ENUM, &small, 1);
    narrow->addEnumValue(3, "three", false);
    // A second text for 3: it is accepted when read, in either case, while enumValueText goes on
    // answering three.
    narrow->addEnumValue(3, "drei", true);
    narrow->applyAttrText(context, nullptr, "DREI");
    EXPECT_EQ(3, small);
    EXPECT_STREQ("three", narrow->enumValueText(3).toUtf8().c_str());
    EXPECT_STREQ("9", narrow->enumValueText(9).toUtf8().c_str());
    kelmtest::traceCapture log("properties_enum");
    narrow->applyAttrText(context, nullptr, "four");
    EXPECT_EQ(3, small);
    EXPECT_TRUE(log.contains("no value for enumerate:mode = four"));
    Property* odd = list->addEnumProperty("odd", PROPTYPE_ENUM, &small, 3);
    odd->setEnumValue(1);
    EXPECT_TRUE(log.contains("setEnumValue:unsupport valuesize:3 for odd"));
    context->release();
}

TEST(Properties, SizesAtDensityOneAndAHalf)
{
    DisplayMetrics::setScaleForTesting(1.5f);
    ResContext* context = appContext();
    int size = -1, dimension = -1;
    float number = 0;
    tObjectRef<PropertyList> list(new PropertyList());
    Property* sizeProperty = list->addProperty("size", PROPTYPE_SIZE, &size);
    Property* dimensionProperty = list->addProperty("dimension", PROPTYPE_DIMENSION, &dimension);
    Property* numberProperty = list->addProperty("number", PROPTYPE_FLOAT, &number);
    struct tCase {
        const char* text;
        int expected;
    };
    // At scale 1.5 a bare 12 is scaled like dp and gives 18, while 12px stays 12. A percentage
    // gives 0 for these two types; the float property below reads it as 0.5.
    for (const tCase& c : { tCase { "12", 18 }, tCase { "12px", 12 }, tCase { "50%", 0 }, tCase { "20dp", 30 } }) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so the 0 for 50% must have been written by the property.
        size = dimension = -1;
        sizeProperty->applyAttrText(context, nullptr, c.text);
        dimensionProperty->applyAttrText(context, nullptr, c.text);
        EXPECT_EQ(c.expected, size);
        EXPECT_EQ(c.expected, dimension);
    }
    numberProperty->applyAttrText(context, nullptr, "50%");
    EXPECT_FLOAT_EQ(0.5f, number);
    dimensionProperty->applyAttrText(context, nullptr, "20dp");
    tAttrValue back;
    dimensionProperty->getValue(back, false);
    // Pixels read back as dp: 30 px at density 1.5 gives "30dp".
    EXPECT_STREQ("30dp", back.toAttrText().c_str());
    DisplayMetrics::setScaleForTesting(1.0f);
    context->release();
}

TEST(Properties, ReadOnlyTextsAndSaving)
{
    ResContext* context = appContext();
    int id = 5;
    TAnsiString label;
    tObjectRef<Component> component(new Component());
    PropertyList* list = component->getPropertyList();
    // With flags 0x22 the property refuses the text: id stays 5, yet 9 is still remembered as its
    // text. It is also absent from the saved node below.
    Property* readOnly = list->addProperty("fixed", PROPTYPE_INT, &id, tAttrValue(), nullptr, 0x22);
    EXPECT_EQ(PARSE_REFUSED, readOnly->applyAttrText(context, component.get(), "9"));
    EXPECT_EQ(5, id);
    EXPECT_STREQ("9", readOnly->text().c_str());

    Property* text = list->addProperty("label", PROPTYPE_STRING, &label, tAttrValue(""));
    // This changes the property's own text and value; label stays empty until applyAttrText writes
    // it.
    text->setTextValue("hello", true);
    EXPECT_EQ(TYPE_STRING, text->value().type);
    EXPECT_STREQ("hello", text->value().stringValue());
    EXPECT_TRUE(label.isEmpty());
    // The member gets the resolved string but the property keeps the reference. Saving writes the
    // reference, so the saved attribute still follows the resource.
    text->applyAttrText(context, component.get(), "@string/deletecachefiles");
    EXPECT_STREQ("Delete the cache files", label.c_str());
    EXPECT_STREQ("@string/deletecachefiles", text->getTextValue(context).toUtf8().c_str());

    auto root = std::unique_ptr<XmlNode>(loadXmlResourceFromText("<Saved/>", 8));
    ASSERT_TRUE(root);
    EXPECT_TRUE(list->saveToXmlNode(context, component.get(), root.get()));
    std::string written;
    for (XmlAttribute* attribute = root->attribute(nullptr, true); attribute; attribute = attribute->next())
        written += std::string(attribute->name()) + "=" + attribute->value() + ";";
    EXPECT_EQ("label=@string/deletecachefiles;", written);
    context->release();
}

TEST(Properties, MemberFromAttrValue)
{
    ResContext* context = appContext();
    struct tCase {
        const char* text;
        int type;
    };
    for (const tCase& c : { tCase { "words", PROPTYPE_STRING }, tCase { "12", PROPTYPE_INT }, tCase { "true", PROPTYPE_BOOL },
             tCase { "#ff0000", PROPTYPE_COLORLIST }, tCase { "0.5", PROPTYPE_FLOAT }, tCase { "3dp", PROPTYPE_DIMENSION } }) {
        SCOPED_TRACE(c.text);
        // The property starts as PROPTYPE_VALUE, and createFromAttrValue picks its type from the
        // look of the text: 0.5 becomes a float, 3dp a dimension. The variable behind it is still
        // a tAttrValue, which is why the word other can be stored afterwards even under an int
        // type.
        tAttrValue member;
        tObjectRef<Property> property(new Property("any", PROPTYPE_VALUE, &member, tAttrValue()));
        Property::createFromAttrValue(property.get(), tAttrValue(c.text), context);
        EXPECT_EQ(c.type, property->type());
        property->applyAttrText(context, nullptr, "other");
        EXPECT_STREQ("other", member.text);
    }
    context->release();
}

TEST(Properties, DrawableAppliedTwiceKeepsOneReference)
{
    ResContext* context = appContext();
    tAttrValueHooks& hooks = attrValueHooks();
    // A full copy, since hooks refers to the shared set and the assignment below changes it for
    // the whole program.
    const tAttrValueHooks saved = hooks;
    hooks.drawableFromObject = [](Object* object, const ResContext*) -> Drawable* {
        if (!object->isKindOf(CLASSID_DRAWABLE))
            return nullptr;
        // The caller gets a reference of its own, which has to be given back when the member is
        // replaced or cleared.
        object->addRef();
        return static_cast<Drawable*>(object);
    };
    Drawable* member = nullptr;
    tObjectRef<PropertyList> list(new PropertyList());
    Property* background = list->addProperty("background", PROPTYPE_DRAWABLE, &member);
    background->applyAttrText(context, nullptr, "@drawable/box");
    ASSERT_NE(nullptr, member);
    // The absolute count doesn't matter. The second apply takes a new reference and must drop the
    // old one, so the number has to stay the same.
    const int held = member->getRefCount();
    background->applyAttrText(context, nullptr, "@drawable/box");
    EXPECT_EQ(held, member->getRefCount());
    background->applyAttrText(context, nullptr, "@null");
    EXPECT_EQ(nullptr, member);
    hooks = saved;
    context->release();
}
