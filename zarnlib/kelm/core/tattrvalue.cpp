/*
 * Holds one attribute value as a tagged union and takes it from written text to a final number,
 * colour, string or object. A new value has only its text; resolve() parses it under the caller's
 * mask, then follows references through the hooks and theme attributes through the context's theme
 * list until a final type remains. The resolving readers call resolve() first and then convert by
 * payload class. The type code says which union member is live, so a payload must be released
 * before its type is overwritten. updateTheme() can send a value back to the unparsed state
 * because resolve() keeps the written text.
 */
#include "kelm/core/tattrvalue.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kelm/core/classid.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/object.h"
#include "kelm/core/parseutils.h"
#include "kelm/core/saturatingint.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tattrvaluehooks.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.atrvalue";
const int kLevelTheme = 17;

char* duplicate(const char* text) { return text ? strdup(text) : nullptr; }

void freeText(char*& text)
{
    free(text);
    text = nullptr;
}

// Both codes belong to the string class, so while a value is pending value.s holds the name still
// to be looked up.
bool isPending(uint32_t type) { return type == TYPE_REFERENCE || type == TYPE_ATTRIBUTE; }

// Four significant digits, as attribute texts write floats ("0.5", "12").
TAnsiString floatText(float number)
{
    TAnsiString text;
    // From 10000 upward this format switches to an exponent: 123456 comes out as "1.235e+05".
    text.format("%.4g", static_cast<double>(number));
    return text;
}

} // namespace

const char* unitName(int unit)
{
    static const char* const kNames[] = { "", "px", "dp", "sp", "pt", "in", "mm" };
    // The range test keeps the two fraction units (7 and 8) and stray numbers from indexing past
    // the table; they read as an empty name.
    return unit >= UNIT_PX && unit <= UNIT_MM ? kNames[unit] : "";
}

tAttrValue::tAttrValue(const char* attributeText) : text(duplicate(attributeText)) {}

tAttrValue::tAttrValue(const tAttrValue& other) { assign(other); }

// The default member initialisers run first, so the clear() inside moveAssign() finds null
// pointers and frees nothing.
tAttrValue::tAttrValue(tAttrValue&& other) noexcept { moveAssign(other); }

tAttrValue& tAttrValue::operator=(const tAttrValue& other)
{
    assign(other);
    return *this;
}

tAttrValue& tAttrValue::operator=(tAttrValue&& other) noexcept
{
    if (this != &other)
        moveAssign(other);
    return *this;
}

tAttrValue::~tAttrValue() { clear(); }

void tAttrValue::releasePayload()
{
    // The old type must still be in place here, because it alone tells whether the union holds a
    // string to free or an object to release.
    if (isStringClass())
        free(value.s);
    else if (type == TYPE_OBJECT)
        releaseObject(value.o);
    value.i = 0;
    type = TYPE_NULL;
}

void tAttrValue::clear()
{
    releasePayload();
    freeText(text);
    freeText(source);
}

void tAttrValue::assign(const tAttrValue& from)
{
    if (this == &from)
        return;
    // The reference first: the source may be owned through this value.
    if (from.type == TYPE_OBJECT && from.value.o)
        from.value.o->addRef();
    char* newText = duplicate(from.text);
    char* newSource = duplicate(from.source);
    char* newString = from.isStringClass() ? duplicate(from.value.s) : nullptr;
    // Numbers are complete with this copy. For an object the pointer is now shared, which the
    // reference added above pays for.
    tPayload payload = from.value;
    clear();
    text = newText;
    source = newSource;
    value = payload;
    // The copied payload still points at the source's string; putting the duplicate in its place
    // gives each value its own string to free.
    if (from.isStringClass())
        value.s = newString;
    type = from.type;
    unit = from.unit;
    rawValue = from.rawValue;
    converted = from.converted;
    isDefault = from.isDefault;
}

void tAttrValue::moveAssign(tAttrValue& from)
{
    if (this == &from)
        return;
    clear();
    type = from.type;
    unit = from.unit;
    source = from.source;
    value = from.value;
    text = from.text;
    isDefault = from.isDefault;
    converted = from.converted;
    rawValue = from.rawValue;
    // The texts, string or object reference moved over without a copy or a count change. Emptying
    // the source here keeps its destructor from freeing or releasing them a second time.
    from.type = TYPE_NULL;
    from.unit = UNIT_NONE;
    from.source = nullptr;
    from.value.i = 0;
    from.text = nullptr;
}

void tAttrValue::setString(uint32_t stringType, const char* string)
{
    // Copied before the old payload goes, since the caller may pass this value's own string. A
    // null is stored as empty text. The type given must be of the string class, or
    // releasePayload() would not free the copy.
    char* copy = duplicate(string ? string : "");
    releasePayload();
    value.s = copy;
    type = stringType;
}

void tAttrValue::setInt(uint32_t intType, int64_t number)
{
    releasePayload();
    value.i = number;
    type = intType;
}

void tAttrValue::setFloat(uint32_t floatType, float number)
{
    releasePayload();
    value.i = 0;
    value.f = number;
    type = floatType;
}

void tAttrValue::setObject(Object* object)
{
    // Taken before the release: when the same object is set again and this value holds its last
    // reference, releasing first would destroy it.
    if (object)
        object->addRef();
    releasePayload();
    value.o = object;
    type = TYPE_OBJECT;
}

void tAttrValue::setText(const char* attributeText)
{
    // Passing the value's own text changes nothing. Copying before the free also allows a pointer
    // into the middle of that text, such as text + 1.
    if (attributeText == text)
        return;
    char* copy = duplicate(attributeText);
    free(text);
    text = copy;
}

void tAttrValue::setSource(const char* fileName)
{
    char* copy = duplicate(fileName);
    free(source);
    source = copy;
}

// Follows references and theme attributes until a final value remains. The
// text as written is set aside meanwhile and put back, so that re-theming can
// start again from it.
tAttrValue& tAttrValue::resolve(const ResContext* context, int mask)
{
    // The mask counts only while a value is unparsed. One that already has a final type is
    // returned as it is, even when a later caller passes a different mask.
    if (type == TYPE_NOINIT)
        parse_attr(*this, text, mask);
    if (!isPending(type))
        return *this;
    // Looked-up entries bring their own text, and assign() would free the one held here. With the
    // member set to null, the loop can replace texts freely.
    char* written = text;
    text = nullptr;
    const tAttrValueHooks& hooks = attrValueHooks();
    // For example, "?accent" may find a theme entry written "@tint". Parsing that text gives a
    // reference, the next round asks the resolver for it, and a colour as the answer ends the
    // loop.
    for (int depth = 0; isPending(type); ++depth) {
        // Copied because the name lives in this value's payload, which the lookup below
        // overwrites, while the log calls still need it.
        std::string pending = value.s ? value.s : "";
        if (depth >= kMaxResolveDepth) {
            // A chain that leads back to itself ends here, as an unresolvable one does.
            MLOG(MLOG_ERROR, kTag, type == TYPE_REFERENCE ? "can't resolve reference : %s" : "can't resolve attr : %s",
                pending.c_str());
            break;
        }
        if (type == TYPE_REFERENCE) {
            if (!hooks.resolveReference || !hooks.resolveReference(context, pending.c_str(), *this)) {
                MLOG(MLOG_ERROR, kTag, "can't resolve reference : %s", pending.c_str());
                // The type stays pending, so a later resolve() tries again. Until then the number
                // readers give 0, and readText() gives the unresolved name, as that is a
                // string-class payload.
                break;
            }
            Object* object = objectValue();
            // A failed load, or a missing load hook, is only logged; the object stays as the
            // payload and still reaches the caller.
            if (object && object->isKindOf(CLASSID_RESITEMOBJECT)
                && !(hooks.ensureLoaded && hooks.ensureLoaded(object, context)))
                MLOG(MLOG_ERROR, kTag, "load color selector failed:%s", text ? text : pending.c_str());
        } else {
            TAttrList* theme = hooks.themeOf ? hooks.themeOf(context) : nullptr;
            const tAttrValue* entry = theme ? theme->findAttr(pending.c_str()) : nullptr;
            if (!entry) {
                MLOG(MLOG_ERROR, kTag, "can't resolve attr : %s", pending.c_str());
                break;
            }
            // Works on a copy, so the parsing below leaves the theme's own entry as it was. The
            // source file, unit and flags now come from the entry as well.
            assign(*entry);
        }
        if (type == TYPE_NOINIT)
            parse_attr(*this, text, mask);
    }
    // Drops the text brought in by the last lookup and restores this value's own, which
    // updateTheme() and toAttrText() rely on.
    free(text);
    text = written;
    return *this;
}

float tAttrValue::floatValue() const
{
    if (isFloatClass())
        return value.f;
    if (isIntClass() || type == TYPE_NULL)
        return static_cast<float>(value.i);
    return 0;
}

int64_t tAttrValue::intValue() const
{
    if (isIntClass())
        return value.i;
    if (isFloatClass())
        return saturatingInt(value.f);
    return 0;
}

int tAttrValue::intValueSaturated() const
{
    if (isFloatClass())
        return saturatingInt(value.f);
    int64_t number = intValue();
    // A double holds every int exactly, so a payload within int range reaches the clamp unchanged.
    return saturatingInt(static_cast<double>(number));
}

float tAttrValue::readFloat(const ResContext* context, int mask) { return resolve(context, mask).floatValue(); }

int tAttrValue::readInt(const ResContext* context, int mask) { return resolve(context, mask).intValueSaturated(); }

// Only an integer reading of exactly 1 is true: 2 reads as false, and so does a name that can't be
// resolved.
bool tAttrValue::readBool(const ResContext* context) { return resolve(context, ACCEPT_BOOLEAN).intValue() == 1; }

uint32_t tAttrValue::readColor(const ResContext* context)
{
    uint32_t color = static_cast<uint32_t>(resolve(context, ACCEPT_COLOR).intValue());
    // The RGB8 form carries no alpha, so it is made opaque here: 0x336699 becomes 0xFF336699.
    // Other types pass as stored. The type is tested after resolve(), which may have changed it.
    return type == TYPE_INT_COLOR_RGB8 ? color | 0xFF000000u : color;
}

TAnsiString tAttrValue::readText(const ResContext* context)
{
    resolve(context, ACCEPT_STRING);
    if (isStringClass())
        return TAnsiString(value.s ? value.s : "");
    // Values of other classes answer with their written text, so a reference that led to a colour
    // reads as the reference itself.
    return TAnsiString(text ? text : "");
}

Object* tAttrValue::readObject(const ResContext* context)
{
    return resolve(context, ACCEPT_ALL_BUT_STRING).objectValue();
}

int tAttrValue::asBlendMode(const ResContext* context)
{
    static const struct {
        const char* name;
        int mode;
    } kModes[] = { { "src_over", 3 }, { "src_in", 5 }, { "src_atop", 9 }, { "multiply", 13 }, { "screen", 14 },
        { "add", 12 } };
    TAnsiString name = readText(context);
    for (const auto& m : kModes) {
        if (name.compare(m.name, true) == 0)
            return m.mode;
    }
    return 5;
}

Drawable* tAttrValue::asDrawableResolved(const ResContext* context)
{
    resolve(context, ACCEPT_ALL_BUT_STRING);
    const tAttrValueHooks& hooks = attrValueHooks();
    // A null value is a valid way to say "no drawable", so it returns without the error logged for
    // the failures below.
    if (type == TYPE_NULL)
        return nullptr;
    if (type == TYPE_OBJECT) {
        Drawable* drawable = value.o && hooks.drawableFromObject ? hooks.drawableFromObject(value.o, context) : nullptr;
        if (!drawable)
            MLOG(MLOG_ERROR, kTag, "invalid drawable:%s", text ? text : "");
        return drawable;
    }
    // Colours are the only plain values that can become a drawable; numbers, strings and
    // unresolved names go on to the error.
    if (isColor() && hooks.drawableFromColor)
        return hooks.drawableFromColor(*this, context);
    MLOG(MLOG_ERROR, kTag, "can not resolve drawable:%s", text ? text : "");
    return nullptr;
}

ColorStateList* tAttrValue::asColorStateListResolved(ColorStateList* list, const ResContext* context)
{
    resolve(context, ACCEPT_ALL_BUT_STRING);
    const tAttrValueHooks& hooks = attrValueHooks();
    if (list && hooks.fillColorStateList)
        hooks.fillColorStateList(list, *this, context);
    else
        ZASSERT_AT("tAttrValue::asColorStateListResolved");
    return list;
}

// Pixels, pt, in and mm go by the horizontal dpi, with 72 points or 25.4 mm to the inch: at 288
// dpi, 18 pt is 72 pixels. With a density of 3, 16 dp is 48 pixels. Other units take the number as
// it is.
tAttrValue& tAttrValue::setDimension(float number, int dimensionUnit)
{
    const DisplayMetrics& metrics = DisplayMetrics::instance();
    float pixels = number;
    switch (dimensionUnit) {
    case UNIT_DP: pixels = number * metrics.density; break;
    case UNIT_SP: pixels = number * metrics.textDensity; break;
    case UNIT_PT: pixels = static_cast<float>(metrics.horizontalDpi) * number * 0.013888889f; break;
    case UNIT_IN: pixels = static_cast<float>(metrics.horizontalDpi) * number; break;
    case UNIT_MM: pixels = static_cast<float>(metrics.horizontalDpi) * number * 0.03937008f; break;
    default: break;
    }
    setFloat(TYPE_DIMENSION, pixels);
    // The number and unit as given are kept beside the pixels, so toAttrText() can write "16dp"
    // again whatever the density was.
    rawValue = number;
    unit = dimensionUnit;
    converted = 1;
    return *this;
}

tAttrValue tAttrValue::fromDp(float dp)
{
    tAttrValue result;
    result.setDimension(dp, UNIT_DP);
    return result;
}

TAnsiString tAttrValue::toAttrText() const
{
    TAnsiString out;
    // Colours print from the low 32 bits, and the shorter forms mask off digits they don't show:
    // an RGB8 payload of 0xFF336699 prints "336699".
    uint32_t bits = static_cast<uint32_t>(value.i);
    switch (type) {
    case TYPE_NOINIT: out = text ? text : ""; break;
    case TYPE_NULL: out = "@null"; break;
    case TYPE_INT_DEC:
        out.format("%lld%s", static_cast<long long>(value.i), unit != UNIT_NONE ? unitName(unit) : "");
        break;
    case TYPE_INT_HEX: out.format("%016llX", static_cast<unsigned long long>(value.i)); break;
    case TYPE_INT_BOOLEAN: out = value.i ? "True" : "False"; break;
    case TYPE_INT_COLOR_ARGB8: out.format("%08X", bits); break;
    case TYPE_INT_COLOR_RGB8: out.format("%06X", bits & 0xFFFFFF); break;
    case TYPE_INT_COLOR_ARGB4: out.format("%04X", bits & 0xFFFF); break;
    case TYPE_INT_COLOR_RGB4: out.format("%03X", bits & 0xFFF); break;
    case TYPE_FLOAT:
    case TYPE_FRACTION: out = floatText(value.f); break;
    case TYPE_DIMENSION: out = floatText(rawValue) + unitName(unit); break;
    case TYPE_OBJECT:
        // The written text names the resource and so comes before the object's own name; with
        // neither, the result is empty.
        if (text)
            out = text;
        else if (value.o)
            out = value.o->getName();
        break;
    default:
        if (isStringClass())
            out = value.s ? value.s : "";
        else
            out.format("%lld", static_cast<long long>(value.i));
        break;
    }
    return out;
}

TAnsiString tAttrValue::dump() const
{
    static const struct {
        uint32_t type;
        const char* name;
    } kNames[] = { { TYPE_NOINIT, "TYPE_NOINIT" }, { TYPE_NULL, "TYPE_NULL" }, { TYPE_STRING, "TYPE_STRING" },
        { TYPE_ATTRIBUTE, "TYPE_ATTRIBUTE" }, { TYPE_INT_DEC, "TYPE_INT_DEC" }, { TYPE_INT_HEX, "TYPE_INT_HEX" },
        { TYPE_INT_BOOLEAN, "TYPE_INT_BOOLEAN" }, { TYPE_INT_COLOR_ARGB8, "TYPE_INT_COLOR_ARGB8" },
        { TYPE_INT_COLOR_RGB8, "TYPE_INT_COLOR_RGB8" }, { TYPE_INT_COLOR_ARGB4, "TYPE_INT_COLOR_ARGB4" },
        { TYPE_INT_COLOR_RGB4, "TYPE_INT_COLOR_RGB4" }, { TYPE_FLOAT, "TYPE_FLOAT" },
        { TYPE_DIMENSION, "TYPE_DIMENSION" }, { TYPE_FRACTION, "TYPE_FRACTION" }, { TYPE_OBJECT, "TYPE_OBJECT" } };
    TAnsiString out;
    if (type == TYPE_REFERENCE) {
        out = "TYPE_REFERENCE";
        out += value.s ? value.s : "";
    } else {
        const char* name = "Unkown Type";
        for (const auto& n : kNames) {
            if (n.type == type)
                name = n.name;
        }
        TAnsiString shown;
        // Colours are also integers, so this test has to come before the decimal fallback.
        if (isColor())
            shown.format("%08X", static_cast<uint32_t>(value.i));
        else if (isFloatClass())
            shown = floatText(value.f);
        else if (isStringClass())
            shown = value.s ? value.s : "";
        else if (type == TYPE_OBJECT)
            shown.format("%p", static_cast<void*>(value.o));
        else
            shown.format("%lld", static_cast<long long>(value.i));
        out.format("%s,value:%s", name, shown.c_str());
    }
    if (text) {
        out += " xml:";
        out += text;
    }
    return out;
}

bool tAttrValue::updateTheme(const ResContext* context)
{
    // Nothing is cached from the old theme yet; the next resolve() will read the new one anyway.
    if (type == TYPE_NOINIT || isPending(type))
        return false;
    if (type == TYPE_OBJECT) {
        Object* object = value.o;
        if (!object) {
            MLOG(kLevelTheme, kTag, "tAttrValue::updateTheme(),unknow type attr:%s", dump().c_str());
            return false;
        }
        if (object->isKindOf(CLASSID_TATTRLIST))
            return static_cast<TAttrList*>(object)->updateTheme(context);
        // Objects are re-themed in place and are not reset to their text, even when that text is a
        // reference. A kind without an updater stays as it is.
        bool changed = false;
        if (runThemeUpdater(object, context, &changed))
            return changed;
        MLOG(kLevelTheme, kTag, "tAttrValue::updateTheme(),ignore theme update:%s", object->toString().c_str());
        return false;
    }
    // A text starting with "?" or "@" means the payload was looked up and may differ under the new
    // theme. A literal such as "12dp" stays parsed.
    if (text && (text[0] == '?' || text[0] == '@')) {
        // Released now rather than at the next parse: an unparsed value has no
        // payload class, so nothing else would free a string.
        releasePayload();
        type = TYPE_NOINIT;
        return true;
    }
    return false;
}

bool parseBoolAttrText(const char* text, const ResContext* context) { return tAttrValue(text).readBool(context); }

void resolveStringAttrText(TAnsiString& out, const char* text, const ResContext* context)
{
    // The temporary value frees its string at the end of this statement, so the text is handed
    // over as a TAnsiString, not as a pointer.
    out = tAttrValue(text).readText(context);
}

float parseDimension(const char* text, const ResContext* context)
{
    // A text that can't be resolved reads as 0, the same as a real zero.
    return tAttrValue(text).readFloat(context, ACCEPT_DIMENSION | ACCEPT_FRACTION);
}

} // namespace kelm
