#pragma once
// The one value type every attribute travels in: a text as written, parsed on
// demand under an accept mask, resolved through "@" references and "?" theme
// attributes, and read as a number, integer, boolean, colour, text or object.
// A plain structure embedded by value in its holders; it owns its texts and
// holds one reference on an object payload. UI thread only.

#include <cstdint>

#include "zarn_common/tansistring.h"

namespace kelm {

class Object;
class ResContext;
class Drawable;
class ColorStateList;

enum tAttrValueType : uint32_t {
    TYPE_NOINIT = 0,
    TYPE_NULL = 1,
    TYPE_REFERENCE = 0x1002,
    TYPE_ATTRIBUTE = 0x1003,
    TYPE_STRING = 0x1004,
    TYPE_INT_DEC = 0x2010,
    TYPE_INT_HEX = 0x2011,
    TYPE_INT_BOOLEAN = 0x2012,
    TYPE_INT_COLOR_ARGB8 = 0x201C,
    TYPE_INT_COLOR_RGB8 = 0x201D,
    TYPE_INT_COLOR_ARGB4 = 0x201E,
    TYPE_INT_COLOR_RGB4 = 0x201F,
    TYPE_FLOAT = 0x4005,
    TYPE_DIMENSION = 0x4006,
    TYPE_FRACTION = 0x4007,
    TYPE_OBJECT = 0x8020,
};

// The payload class is in the type code's upper bits.
enum tAttrValueClass : uint32_t {
    TYPE_CLASS_STRING = 0x1000,
    TYPE_CLASS_INT = 0x2000,
    TYPE_CLASS_FLOAT = 0x4000,
    TYPE_CLASS_OBJECT = 0x8000,
};

enum tAttrUnit : int32_t {
    UNIT_NONE = 0,
    UNIT_PX = 1,
    UNIT_DP = 2,
    UNIT_SP = 3,
    UNIT_PT = 4,
    UNIT_IN = 5,
    UNIT_MM = 6,
    UNIT_FRACTION = 7,
    UNIT_FRACTION_PARENT = 8,   // the text held a "p"
};

// Accept masks of parse_attr and the readers.
enum tAcceptMask : int {
    ACCEPT_STRING = 0x01,
    ACCEPT_COLOR = 0x04,
    ACCEPT_BOOLEAN = 0x08,
    ACCEPT_INTEGER = 0x10,
    ACCEPT_DIMENSION = 0x20,
    ACCEPT_FRACTION = 0x40,
    ACCEPT_ALL = -1,
    ACCEPT_ALL_BUT_STRING = -2,
};

struct tAttrValue {
    union tPayload {
        int64_t i;
        float f;     // in the low half
        char* s;     // owned, for the string class
        Object* o;   // one reference held, for TYPE_OBJECT
    };

    uint32_t type { TYPE_NOINIT };
    int32_t unit { UNIT_NONE };
    char* source { nullptr };   // owned: the resource file that defined the value
    tPayload value { 0 };
    char* text { nullptr };     // owned: the attribute text as written
    uint8_t isDefault { 1 };
    uint8_t converted { 0 };    // a dimension converted to pixels
    float rawValue { 0 };       // a dimension's number as written

    tAttrValue() = default;
    explicit tAttrValue(const char* attributeText);
    tAttrValue(const tAttrValue& other);
    tAttrValue(tAttrValue&& other) noexcept;
    tAttrValue& operator=(const tAttrValue& other);
    tAttrValue& operator=(tAttrValue&& other) noexcept;
    ~tAttrValue();

    // Frees texts and payload and releases the object; the type becomes
    // TYPE_NULL. Unit, rawValue and the flags stay.
    void clear();
    void assign(const tAttrValue& source);
    void moveAssign(tAttrValue& source);

    uint32_t typeClass() const { return type & 0xF000; }
    bool isStringClass() const { return typeClass() == TYPE_CLASS_STRING; }
    bool isIntClass() const { return typeClass() == TYPE_CLASS_INT; }
    bool isFloatClass() const { return typeClass() == TYPE_CLASS_FLOAT; }
    bool isObject() const { return type == TYPE_OBJECT; }
    bool isColor() const { return type >= TYPE_INT_COLOR_ARGB8 && type <= TYPE_INT_COLOR_RGB4; }

    // Setters replace the payload and the type; the text stays.
    void setString(uint32_t stringType, const char* string);
    void setInt(uint32_t intType, int64_t number);
    void setFloat(uint32_t floatType, float number);
    // Takes a reference on the object.
    void setObject(Object* object);
    void setText(const char* attributeText);
    void setSource(const char* fileName);
    // The payload is released and the type becomes TYPE_NULL; texts stay.
    void releasePayload();

    // Parses and resolves in place; answers the value itself.
    tAttrValue& resolve(const ResContext* context, int mask);

    // Unresolved reads by payload class: string and object classes read 0.
    float floatValue() const;
    int64_t intValue() const;
    // The integer payload, or the float truncated toward zero (saturated).
    int intValueSaturated() const;
    const char* stringValue() const { return isStringClass() ? value.s : nullptr; }
    Object* objectValue() const { return type == TYPE_OBJECT ? value.o : nullptr; }

    // Resolving readers.
    float readFloat(const ResContext* context, int mask);
    int readInt(const ResContext* context, int mask);
    bool readBool(const ResContext* context);
    uint32_t readColor(const ResContext* context);
    TAnsiString readText(const ResContext* context);
    // No new reference: the value keeps holding it.
    Object* readObject(const ResContext* context);
    // Blend mode of the graphics kit named by the text ("src_in" when unknown).
    int asBlendMode(const ResContext* context);
    // A new reference, or null.
    Drawable* asDrawableResolved(const ResContext* context);
    ColorStateList* asColorStateListResolved(ColorStateList* list, const ResContext* context);

    // Makes the value a dimension in pixels through the display metrics.
    tAttrValue& setDimension(float number, int dimensionUnit);
    static tAttrValue fromDp(float dp);

    TAnsiString toAttrText() const;
    TAnsiString dump() const;
    // Prepares the value for a changed theme; true when it changed or must
    // be resolved again.
    bool updateTheme(const ResContext* context);

    // Longest chain of references and theme attributes followed.
    static constexpr int kMaxResolveDepth = 32;
};

bool parseBoolAttrText(const char* text, const ResContext* context);
void resolveStringAttrText(TAnsiString& out, const char* text, const ResContext* context);
float parseDimension(const char* text, const ResContext* context);

// The name of a unit ("px", "dp", "sp", "pt", "in", "mm"), empty for others.
const char* unitName(int unit);

} // namespace kelm
