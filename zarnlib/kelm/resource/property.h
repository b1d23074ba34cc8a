#pragma once
// One settable member of a framework object, described for XML: applying an
// attribute converts its value by the property's type and writes the member
// (or calls the class's setter); reading back gives a value or attribute text.

#include <cstdint>
#include <functional>
#include "kelm/core/object.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tobjectref.h"
#include "kelm/core/tparseresult.h"
#include "zarn_common/twidestring.h"

namespace kelm {

class Component;
class ResContext;
class XmlNode;
class tenumertecontainer;
struct tpropertyimpl;

// Type codes: what the member is and how a value is converted into it.
enum tPropertyType {
    PROPTYPE_SIZE = 0, // int pixels; a bare number is dp
    PROPTYPE_INT = 1,
    PROPTYPE_DIMENSION = 2, // int pixels, read back in dp
    PROPTYPE_INT64 = 3,
    PROPTYPE_FLOAT = 4,
    PROPTYPE_BOOL = 5, // one byte
    PROPTYPE_NAME = 6, // 6 to 9: TAnsiString, the text as written
    PROPTYPE_NAME_LAST = 9,
    PROPTYPE_ENUM = 10, // `width` bytes
    PROPTYPE_OPTIONS = 11, // `width` bytes, names OR-ed
    PROPTYPE_STRING = 12, // TAnsiString, resolved
    PROPTYPE_WSTRING = 13, // TWideString, resolved
    PROPTYPE_COLORLIST = 14, // a ColorStateList object
    PROPTYPE_DRAWABLE = 15, // a counted Drawable pointer
    PROPTYPE_IMAGE = 16, // a tImage pointer; the value names its file
    PROPTYPE_NONE = 17,
    PROPTYPE_VALUE = 18, // any value; the setter does the work
};

enum tPropertyFlags {
    PROPFLAG_SAVED = 0x001,
    PROPFLAG_PLAIN = 0x00F,
    PROPFLAG_ALIAS = 0x010,
    PROPFLAG_READONLY = 0x020,
    PROPFLAG_LAYOUT_CONSTRAINT = 0x100,
    PROPFLAG_PROPERTY_CONSTRAINT = 0x200,
};

class Property;

using tPropertySetter = std::function<tparseResult(
    ResContext* context, Component* component, Property* property, const char* name, tAttrValue& value, void* member)>;
using tPropertyAfterApply = std::function<void(
    ResContext* context, Component* component, Property* property, const char* name, tAttrValue& value, void* member)>;
using tPropertyGetter = std::function<void(Property* property, void* member, tAttrValue& out)>;

// Binds a "@ct:" expression of a constraint property to its view; by default
// it becomes a pending binding of the view (tviewbindings.h). Answers true
// when bound.
using tConstraintBinder
    = std::function<bool(Component* component, Property* property, const char* expression, bool propertyConstraint)>;

class Property : public Object {
public:
    // Named "value", flags 15.
    explicit Property(const tAttrValue& defaultValue = tAttrValue());
    Property(const Property& other);
    Property(const char* name, int type, void* member, const tAttrValue& defaultValue,
        tPropertySetter setter = nullptr, int flags = PROPFLAG_PLAIN);
    ~Property() override;

    // First chance before anything else of applyAttrValue; 0 goes on.
    virtual tparseResult applyOverride(ResContext* context, Component* component, tAttrValue& value);
    // A copy (sharing the enumeration names), renamed and re-flagged when given.
    virtual Property* cloneWithName(const char* name, int flags);

    const TAnsiString& name() const;
    int type() const;
    int flags() const;
    void* member() const;
    int width() const;
    void setWidth(int width);
    const TAnsiString& text() const;
    const tAttrValue& value() const;
    const tAttrValue& defaultValue() const;
    bool isDefault() const;

    void setGetter(tPropertyGetter getter);
    void setSetter(tPropertySetter setter);
    void setAfterApply(tPropertyAfterApply afterApply);

    void addEnumValue(uint64_t value, const char* name, bool alias);
    tenumertecontainer* enumeration() const;
    void setEnumValue(uint64_t value);
    uint64_t getEnumValue() const;
    bool lookupEnumValue(tAttrValue& value, uint64_t* out, ResContext* context);
    TWideString enumValueText(uint64_t number) const;

    tparseResult applyAttrValue(ResContext* context, Component* component, const tAttrValue& value);
    tparseResult applyAttrText(ResContext* context, Component* component, const char* text);

    void getValue(tAttrValue& out, bool preferStored) const;
    TWideString getTextValue(ResContext* context) const;
    // Stores a new user text; with reparse the stored value becomes that text
    // parsed under the type's accept mask, marked not default.
    void setTextValue(const char* text, bool reparse);
    // Stores a value without applying it (a default clears the user text).
    void setStoredValue(const char* text, const tAttrValue& value, bool isDefault);
    bool saveToXmlNode(ResContext* context, Component* component, XmlNode* element, const char* attributeName);

    // Turns a property whose member is a tAttrValue into one typed after it.
    static Property* createFromAttrValue(Property* property, const tAttrValue& value, ResContext* context);
    // The accept mask a type parses its values with.
    static int acceptMaskOf(int type);

    static void setConstraintBinder(tConstraintBinder binder);

    // Alignment names (options, width 4).
    void addAlignmentNames();

private:
    tparseResult convertIntoMember(ResContext* context, tAttrValue& value);

    tpropertyimpl* m_impl { nullptr };
};

} // namespace kelm
