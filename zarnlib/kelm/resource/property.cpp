/*
 * Carries one attribute between its written text, its parsed value and a typed C++ member.
 * applyAttrValue() stores the incoming value, then tries the override, a pending binding, the
 * setter and at last convertIntoMember(), each only if the ones before left it unhandled.
 * getValue() and getTextValue() go the other way, and saveToXmlNode() builds on them to write the
 * attribute out. The member is an untyped pointer that is cast according to the type, so type,
 * width and the real field must agree, and the field must outlive the property.
 */
#include "kelm/resource/property.h"

#include <cmath>
#include <cstring>
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/component.h"
#include "kelm/resource/rescontext.h"
#include "kelm/drawable/drawable.h"
#include "kelm/core/parseutils.h"
#include "kelm/core/saturatingint.h"
#include "kelm/core/tenumertecontainer.h"
#include "kelm/graphics/timage.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.attrlist";

// "@ct:" texts become pending bindings of the component's view.
bool bindAsPending(Component* component, Property* property, const char* expression, bool propertyConstraint)
{
    // applyAttrValue() passes the expression without its prefix, so it is put back for the parser.
    TAnsiString text("@ct:");
    text += expression;
    return ViewBindings::addFromXml(component, property->name().c_str(),
        propertyConstraint ? BINDING_OTHER : BINDING_LAYOUT, text.c_str(), Property::acceptMaskOf(property->type()));
}

// One binder serves all properties. It is never destroyed, so it can still be used while other
// statics go away.
tConstraintBinder& constraintBinder()
{
    static tConstraintBinder* binder = new tConstraintBinder(bindAsPending);
    return *binder;
}

bool isOptionsOrEnum(int type)
{
    return type == PROPTYPE_ENUM || type == PROPTYPE_OPTIONS;
}

// Integers keep their low 32 bits (colours are integers too); floats are
// truncated toward zero and saturated.
int memberIntOf(tAttrValue& value)
{
    // The colour 0xFFFF0000 becomes -65536 with its bits intact; saturating would turn it into the
    // largest int and lose the colour.
    if (value.isIntClass())
        return static_cast<int>(static_cast<uint32_t>(value.value.i));
    return value.intValueSaturated();
}

// A number without unit is taken as dp. Sizes and dimensions keep within
// the geometry range, so that their sums stay in the int range.
int pixelsOf(tAttrValue& value, ResContext* context)
{
    value.resolve(context, 0x20);
    if (value.type == TYPE_DIMENSION && value.unit == 0 && !value.converted) {
        const float number = value.readFloat(context, 0x20);
        // Rewrites the value itself, so the unit is in place when it is read below, and a later
        // reader of the stored value sees it too. The range is applied here and again after
        // reading, because the conversion can enlarge the number.
        value.setDimension(static_cast<float>(geometryInt(number)), 2);
    }
    return geometryInt(value.readFloat(context, 0x20));
}

} // namespace

struct tpropertyimpl {
    TAnsiString name;
    int type { PROPTYPE_VALUE };
    // The text as written. Empty while only a default was applied, and getTextValue() then falls
    // back on the value.
    TAnsiString text;
    tAttrValue value;
    bool isDefault { true };
    int flags { PROPFLAG_PLAIN };
    // Not owned. May be null, and then the property lives from its text and value alone.
    void* member { nullptr };
    // Size in bytes of an enum or options field, read only by setEnumValue() and getEnumValue(). A
    // one-byte enum needs setWidth(1), or a write would also cover the three bytes after it.
    int width { 4 };
    tAttrValue defaultValue;
    tPropertySetter setter;
    tPropertyAfterApply afterApply;
    tPropertyGetter getter;
    tObjectRef<tenumertecontainer> enumeration;

    bool calculateOptionsValue(const char* text, uint64_t* out) const
    {
        *out = 0;
        if (!enumeration) {
            ZASSERT(enumeration);
            return false;
        }
        return enumeration->calculateValue(text, type == PROPTYPE_OPTIONS, name.c_str(), out);
    }
};

Property::Property(const tAttrValue& defaultValue) : m_impl(new tpropertyimpl())
{
    m_impl->name = "value";
    m_impl->defaultValue = defaultValue;
}

// The copy has its own text and value but points at the same member, so applying either property
// writes the same field.
Property::Property(const Property& other) : Object(), m_impl(new tpropertyimpl(*other.m_impl)) {}

Property::Property(const char* name, int type, void* member, const tAttrValue& defaultValue, tPropertySetter setter,
    int flags)
    : m_impl(new tpropertyimpl())
{
    m_impl->name = name ? name : "";
    m_impl->type = type;
    m_impl->member = member;
    m_impl->defaultValue = defaultValue;
    m_impl->setter = std::move(setter);
    m_impl->flags = flags;
}

Property::~Property()
{
    delete m_impl;
}

// Declining here lets applyAttrValue() go on to the binding, the setter and the plain conversion.
tparseResult Property::applyOverride(ResContext*, Component*, tAttrValue&)
{
    return PARSE_UNHANDLED;
}

Property* Property::cloneWithName(const char* name, int flags)
{
    // The clone is a plain Property, so an applyOverride() from a subclass does not come along. A
    // null name or flags of 0 mean "keep", so flags cannot be cleared this way.
    auto* copy = new Property(*this);
    if (name)
        copy->m_impl->name = name;
    if (flags != 0)
        copy->m_impl->flags = flags;
    return copy;
}

const TAnsiString& Property::name() const { return m_impl->name; }
int Property::type() const { return m_impl->type; }
int Property::flags() const { return m_impl->flags; }
void* Property::member() const { return m_impl->member; }
int Property::width() const { return m_impl->width; }
void Property::setWidth(int width) { m_impl->width = width; }
const TAnsiString& Property::text() const { return m_impl->text; }
const tAttrValue& Property::value() const { return m_impl->value; }
const tAttrValue& Property::defaultValue() const { return m_impl->defaultValue; }
bool Property::isDefault() const { return m_impl->isDefault; }
void Property::setGetter(tPropertyGetter getter) { m_impl->getter = std::move(getter); }
void Property::setSetter(tPropertySetter setter) { m_impl->setter = std::move(setter); }
void Property::setAfterApply(tPropertyAfterApply afterApply) { m_impl->afterApply = std::move(afterApply); }
tenumertecontainer* Property::enumeration() const { return m_impl->enumeration.get(); }

// Replaces the default, which keeps bindings pending, for all properties at once.
void Property::setConstraintBinder(tConstraintBinder binder)
{
    constraintBinder() = std::move(binder);
}

void Property::addEnumValue(uint64_t value, const char* name, bool alias)
{
    if (!m_impl->enumeration)
        m_impl->enumeration.reset(new tenumertecontainer());
    m_impl->enumeration->add(value, name, alias);
}

// Writes exactly as many bytes as the width says and cuts off the higher ones: 0x1FF with width 1
// stores 0xFF. Any width but 1, 2, 4 or 8 is logged and leaves the member alone.
void Property::setEnumValue(uint64_t value)
{
    void* member = m_impl->member;
    if (!member)
        return;
    switch (m_impl->width) {
    case 1: *static_cast<uint8_t*>(member) = static_cast<uint8_t>(value); break;
    case 2: *static_cast<uint16_t*>(member) = static_cast<uint16_t>(value); break;
    case 4: *static_cast<uint32_t*>(member) = static_cast<uint32_t>(value); break;
    case 8: *static_cast<uint64_t*>(member) = value; break;
    default:
        MLOG(17, kTag, "setEnumValue:unsupport valuesize:%d for %s", m_impl->width, m_impl->name.c_str());
    }
}

// Reads the field as unsigned, so a one-byte -1 comes back as 255 and not as a 64-bit -1.
uint64_t Property::getEnumValue() const
{
    const void* member = m_impl->member;
    if (!member)
        return 0;
    switch (m_impl->width) {
    case 1: return *static_cast<const uint8_t*>(member);
    case 2: return *static_cast<const uint16_t*>(member);
    case 4: return *static_cast<const uint32_t*>(member);
    case 8: return *static_cast<const uint64_t*>(member);
    default:
        MLOG(17, kTag, "getEnumValue:unsupport valuesize:%d for %s", m_impl->width, m_impl->name.c_str());
        return 0;
    }
}

// Answers false when there are no names or the text is empty or does not match;
// convertIntoMember() then tries a plain conversion, or for enums keeps the old value.
bool Property::lookupEnumValue(tAttrValue& value, uint64_t* out, ResContext* context)
{
    if (!m_impl->enumeration || m_impl->enumeration->isEmpty())
        return false;
    // Already a number, so it is taken as it is and not checked against the names.
    if ((value.type & 0x2000) != 0) {
        *out = static_cast<uint64_t>(value.readInt(context, 0x16));
        return true;
    }
    // Reading text may resolve the value, so it is done on a copy and the caller can still convert
    // the original.
    tAttrValue copy(value);
    const TAnsiString text = copy.readText(context);
    if (text.isEmpty())
        return false;
    return m_impl->calculateOptionsValue(text.c_str(), out);
}

// Falls back to decimal digits when the type is no enum or no names were added.
TWideString Property::enumValueText(uint64_t number) const
{
    TAnsiString text;
    if (isOptionsOrEnum(m_impl->type) && m_impl->enumeration)
        text = m_impl->enumeration->valueText(number, m_impl->type == PROPTYPE_OPTIONS);
    else
        text.setUInt64(number);
    return TWideString().fromUtf8(text.c_str());
}

// The kinds of value the parser may accept for a type. Strings and enums take just bit 0x01;
// colour lists and drawables take every bit except that one, and PROPTYPE_VALUE takes all of them.
int Property::acceptMaskOf(int type)
{
    switch (type) {
    case PROPTYPE_SIZE: return 0x21;
    case PROPTYPE_INT: return 0x16;
    case PROPTYPE_DIMENSION: return 0x36;
    case PROPTYPE_INT64: return 0x16;
    case PROPTYPE_FLOAT: return 0x60;
    case PROPTYPE_BOOL: return 0x08;
    case PROPTYPE_ENUM:
    case PROPTYPE_OPTIONS:
    case PROPTYPE_STRING:
    case PROPTYPE_WSTRING: return 0x01;
    case PROPTYPE_COLORLIST:
    case PROPTYPE_DRAWABLE: return -2;
    case PROPTYPE_VALUE: return -1;
    default: return 0;
    }
}

tparseResult Property::applyAttrText(ResContext* context, Component* component, const char* text)
{
    tAttrValue value(text);
    value.isDefault = 0;
    return applyAttrValue(context, component, value);
}

tparseResult Property::applyAttrValue(ResContext* context, Component* component, const tAttrValue& value)
{
    // Done before the read-only test, so a refused property still remembers the text it was given.
    // A default leaves the text alone, which keeps the property apart from one set explicitly.
    if (!value.isDefault)
        setTextValue(value.text, false);
    if (m_impl->flags & PROPFLAG_READONLY)
        return PARSE_REFUSED;
    m_impl->value = value;
    m_impl->isDefault = value.isDefault != 0;
    // All further steps work on the stored copy, so what they resolve or convert stays visible in
    // value().
    tAttrValue& stored = m_impl->value;
    const char* name = m_impl->name.c_str();

    tparseResult result = applyOverride(context, component, stored);
    if (result == PARSE_UNHANDLED && (m_impl->flags & (PROPFLAG_PROPERTY_CONSTRAINT | PROPFLAG_LAYOUT_CONSTRAINT))) {
        // The value may come in as bare text; it has to be parsed before a binding can be told
        // from a plain value.
        if (stored.type == TYPE_NOINIT)
            parse_attr(stored, stored.text, acceptMaskOf(m_impl->type));
        if (stored.type == TYPE_REFERENCE && stored.text && strncmp(stored.text, "@ct:", 4) == 0) {
            const bool propertyConstraint = (m_impl->flags & PROPFLAG_PROPERTY_CONSTRAINT) != 0;
            const tConstraintBinder& binder = constraintBinder();
            // For "@ct:a.width" the binder gets "a.width". The return below then skips the setter,
            // the conversion and afterApply, so the member keeps its present value, and the answer
            // is the same whatever the binder reports.
            if (binder)
                binder(component, this, stored.text + 4, propertyConstraint);
            return PARSE_HANDLED;
        }
    }
    // A setter that answers PARSE_UNHANDLED passes the value on to the plain conversion, so it can
    // pick out the cases it cares about.
    if (result == PARSE_UNHANDLED && m_impl->setter)
        result = m_impl->setter(context, component, this, name, stored, m_impl->member);
    if (result == PARSE_UNHANDLED)
        result = convertIntoMember(context, stored);
    // Runs whatever the result was, also after a refusal by the setter, and cannot change it.
    if (m_impl->afterApply)
        m_impl->afterApply(context, component, this, name, stored, m_impl->member);
    return result;
}

tparseResult Property::convertIntoMember(ResContext* context, tAttrValue& value)
{
    void* member = m_impl->member;
    const int type = m_impl->type;
    uint64_t named = 0;
    // Numeric types can have names too: a size with a named value stores the number of that name
    // directly, without the conversion to pixels.
    const bool isNamed = isOptionsOrEnum(type) || m_impl->enumeration ? lookupEnumValue(value, &named, context) : false;
    // Without a member there is nothing to write, and the value kept by applyAttrValue() is
    // enough.
    if (!member)
        return PARSE_HANDLED;
    switch (type) {
    case PROPTYPE_SIZE:
    case PROPTYPE_DIMENSION:
        *static_cast<int*>(member) = isNamed ? static_cast<int>(named) : pixelsOf(value, context);
        break;
    case PROPTYPE_INT:
        *static_cast<int*>(member) = isNamed ? static_cast<int>(named) : memberIntOf(value.resolve(context, 0x16));
        break;
    case PROPTYPE_INT64:
        *static_cast<int64_t*>(member)
            = isNamed ? static_cast<int64_t>(named) : saturatingInt(value.readFloat(context, 0x20));
        break;
    case PROPTYPE_FLOAT:
        *static_cast<float*>(member) = value.readFloat(context, 0x60);
        break;
    case PROPTYPE_BOOL:
        *static_cast<uint8_t*>(member) = isNamed ? named != 0 : value.readBool(context);
        break;
    case PROPTYPE_ENUM:
    case PROPTYPE_OPTIONS:
        // An unknown name leaves the member as it was and is only logged; the attribute still
        // counts as handled.
        if (isNamed)
            setEnumValue(named);
        else
            MLOG(17, kTag, "Property::applyAttrValue:no value for enumerate:%s = %s", m_impl->name.c_str(),
                value.text ? value.text : "");
        break;
    case PROPTYPE_STRING:
        *static_cast<TAnsiString*>(member) = value.readText(context);
        break;
    case PROPTYPE_WSTRING:
        *static_cast<TWideString*>(member) = TWideString().fromUtf8(value.readText(context).c_str());
        break;
    case PROPTYPE_COLORLIST:
        value.asColorStateListResolved(static_cast<ColorStateList*>(member), context);
        break;
    case PROPTYPE_DRAWABLE: {
        // The result comes with a reference that belongs to this code: it either moves into the
        // slot, after the old drawable is released, or is given back when the slot already holds
        // the same object.
        Drawable* drawable = value.asDrawableResolved(context);
        Drawable*& slot = *static_cast<Drawable**>(member);
        if (drawable != slot) {
            releaseObject(slot);
            slot = drawable;
        } else {
            releaseObject(drawable);
        }
        break;
    }
    case PROPTYPE_IMAGE: {
        // The image object belongs to the owner of the member and is not created here; without
        // one, nothing is loaded.
        tImage* image = *static_cast<tImage**>(member);
        if (image)
            image->setFileNameUtf8(value.readText(context).c_str(), context);
        break;
    }
    default:
        // These types take the text as written, so a reference is stored as a reference and not
        // resolved.
        if (type >= PROPTYPE_NAME && type <= PROPTYPE_NAME_LAST)
            *static_cast<TAnsiString*>(member) = value.text ? value.text : "";
        break;
    }
    return PARSE_HANDLED;
}

// Looks in up to three places: the stored value if the caller prefers it and one exists, then the
// getter, then the member itself. With preferStored false the answer follows changes made to the
// member behind the property's back.
void Property::getValue(tAttrValue& out, bool preferStored) const
{
    const tAttrValue& stored = m_impl->value;
    if (preferStored && (stored.type != TYPE_NOINIT || stored.text)) {
        out = stored;
        return;
    }
    if (m_impl->getter) {
        m_impl->getter(const_cast<Property*>(this), m_impl->member, out);
        return;
    }
    const void* member = m_impl->member;
    out.clear();
    if (!member) {
        out = tAttrValue(m_impl->text.c_str());
        return;
    }
    switch (m_impl->type) {
    case PROPTYPE_SIZE:
        out.setInt(TYPE_INT_DEC, *static_cast<const int*>(member));
        out.unit = 2;
        break;
    case PROPTYPE_INT: out.setInt(TYPE_INT_DEC, *static_cast<const int*>(member)); break;
    case PROPTYPE_DIMENSION: out.setDimension(static_cast<float>(*static_cast<const int*>(member)), 2); break;
    case PROPTYPE_INT64: out.setInt(TYPE_INT_DEC, *static_cast<const int64_t*>(member)); break;
    case PROPTYPE_FLOAT: out.setFloat(TYPE_FLOAT, *static_cast<const float*>(member)); break;
    case PROPTYPE_BOOL: out.setInt(TYPE_INT_BOOLEAN, *static_cast<const uint8_t*>(member) ? 1 : 0); break;
    case PROPTYPE_ENUM:
    case PROPTYPE_OPTIONS: out.setInt(TYPE_INT_DEC, static_cast<int64_t>(getEnumValue())); break;
    case PROPTYPE_STRING: out.setString(TYPE_STRING, static_cast<const TAnsiString*>(member)->c_str()); break;
    case PROPTYPE_WSTRING: {
        out.setString(TYPE_STRING, static_cast<const TWideString*>(member)->toUtf8().c_str());
        break;
    }
    case PROPTYPE_COLORLIST:
    case PROPTYPE_DRAWABLE:
    // These objects are not turned back into a value; the text they were set from stands for them,
    // and it is empty if they were set in code.
    case PROPTYPE_IMAGE: out = tAttrValue(m_impl->text.c_str()); break;
    case PROPTYPE_NONE:
    case PROPTYPE_VALUE: break;
    default:
        if (m_impl->type >= PROPTYPE_NAME && m_impl->type <= PROPTYPE_NAME_LAST)
            out.setString(TYPE_STRING, static_cast<const TAnsiString*>(member)->c_str());
        break;
    }
}

// The text as written wins, then the text of the value, so references are given back unresolved.
// Only without either is a text made up, by name for enums and options and by formatting for the
// rest.
TWideString Property::getTextValue(ResContext* context) const
{
    if (!m_impl->text.isEmpty())
        return TWideString().fromUtf8(m_impl->text.c_str());
    tAttrValue value;
    getValue(value, true);
    if (value.text && *value.text)
        return TWideString().fromUtf8(value.text);
    if (isOptionsOrEnum(m_impl->type)) {
        value.resolve(context, 0x16);
        if (value.type == TYPE_NULL)
            return TWideString();
        return enumValueText(static_cast<uint64_t>(value.readInt(context, 0x16)));
    }
    return TWideString().fromUtf8(value.toAttrText().c_str());
}

void Property::setTextValue(const char* text, bool reparse)
{
    const char* newText = text ? text : "";
    // The same text again changes nothing, so it does not reparse or clear the default mark
    // either.
    if (m_impl->text == newText)
        return;
    m_impl->text = newText;
    if (!reparse)
        return;
    // Replaces just the parsed value; the member follows only when the property is applied.
    m_impl->value.clear();
    parse_attr(m_impl->value, newText, acceptMaskOf(m_impl->type));
    m_impl->value.isDefault = 0;
    m_impl->isDefault = false;
}

void Property::setStoredValue(const char* text, const tAttrValue& value, bool isDefault)
{
    // A default must not leave an older text behind, since getTextValue() would return it first
    // and saveToXmlNode() would take the property for one set explicitly.
    if (isDefault)
        m_impl->text.clear();
    else
        m_impl->text = text ? text : "";
    m_impl->value = value;
    m_impl->isDefault = isDefault;
}

bool Property::saveToXmlNode(ResContext* context, Component* component, XmlNode* element, const char* attributeName)
{
    // Two ways to be left out: a default that was really applied, or no written text and a
    // component that finds the current value at its default. Without a component the second test
    // is skipped and the attribute is written.
    if (m_impl->isDefault && m_impl->value.type != TYPE_NOINIT)
        return false;
    if (m_impl->text.isEmpty() && component && component->isPropertyAtDefault(this))
        return false;
    if (!element)
        return false;
    const TAnsiString text = getTextValue(context).toUtf8();
    tXmlNodePtr node = element->getNode();
    XmlDocument* document = node ? XmlDocument::ofNode(node) : nullptr;
    if (!document)
        return false;
    // Both strings are allocated from the document, because the attribute stays in it after the
    // local text is gone.
    char* attributeText = document->allocate_string(attributeName ? attributeName : m_impl->name.c_str());
    char* valueText = document->allocate_string(text.c_str());
    node->append_attribute(document->allocate_attribute(attributeText, valueText));
    return true;
}

// Changes the given property and returns the same one. Its member must point at a tAttrValue,
// whatever type is chosen here; the type follows from the resolved value, so a dimension gives
// PROPTYPE_DIMENSION. An unknown kind is logged and keeps the old type.
Property* Property::createFromAttrValue(Property* property, const tAttrValue& value, ResContext* context)
{
    auto* member = static_cast<tAttrValue*>(property->m_impl->member);
    tAttrValue resolved(value);
    resolved.resolve(context, -1);
    switch (resolved.type) {
    case TYPE_STRING: property->m_impl->type = PROPTYPE_STRING; break;
    case TYPE_INT_DEC:
    case TYPE_INT_HEX: property->m_impl->type = PROPTYPE_INT; break;
    case TYPE_INT_BOOLEAN: property->m_impl->type = PROPTYPE_BOOL; break;
    case TYPE_INT_COLOR_ARGB8:
    case TYPE_INT_COLOR_RGB8:
    case TYPE_INT_COLOR_ARGB4:
    case TYPE_INT_COLOR_RGB4: property->m_impl->type = PROPTYPE_COLORLIST; break;
    case TYPE_FLOAT:
    case TYPE_FRACTION: property->m_impl->type = PROPTYPE_FLOAT; break;
    case TYPE_DIMENSION: property->m_impl->type = PROPTYPE_DIMENSION; break;
    case TYPE_OBJECT: property->m_impl->type = PROPTYPE_NAME; break;
    default: MLOG(17, kTag, "unknow attr type:%s", resolved.dump().c_str()); break;
    }
    if (member)
        *member = resolved;
    // The getter and setter copy the whole tAttrValue and so keep the casts by type in getValue()
    // and convertIntoMember() away from this member. That is why the setter must answer
    // PARSE_HANDLED.
    property->setGetter([](Property*, void* slot, tAttrValue& out) { out = *static_cast<tAttrValue*>(slot); });
    property->setSetter([](ResContext*, Component*, Property*, const char*, tAttrValue& applied, void* slot) {
        *static_cast<tAttrValue*>(slot) = applied;
        return PARSE_HANDLED;
    });
    return property;
}

void Property::addAlignmentNames()
{
    struct tName {
        uint64_t value;
        const char* name;
        bool alias;
    };
    // Values are bits that combine: "center" is 0x400 with 0x4, "fill" is 0x800 with 0x8, and left
    // with top gives 0x101. The last column marks a second name for a value already listed, such
    // as "cv" for "center_vertical".
    static const tName names[] = {
        { 0x100, "left", false }, { 0x200, "right", false }, { 0x1, "top", false }, { 0x2, "bottom", false },
        { 0x404, "center", false }, { 0x4, "center_vertical", false }, { 0x4, "cv", true },
        { 0x400, "center_horizontal", false }, { 0x400, "ch", true }, { 0x800, "fill_horizontal", false },
        { 0x800, "fh", true }, { 0x8, "fill_vertical", false }, { 0x8, "fv", true }, { 0x808, "fill", false },
        { 0x808, "client", true }, { 0x80404, "fillkeepratio", false }, { 0, "none", false },
    };
    for (const tName& entry : names)
        addEnumValue(entry.value, entry.name, entry.alias);
}

} // namespace kelm
