// The window attributes and properties that belong to the platform window:
// the title rectangle, rounded corners and the shadow.

#include <strings.h>

#include <cstring>

#include "kelm/core/displaymetrics.h"
#include "kelm/core/parseutils.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "kelm/port/x11/twinshadow.h"
#include "kelm/resource/propertylist.h"
#include "zarn_common/mlog.h"
#include "zarn_common/twidestring.h"

namespace kelm {

namespace {

// Turns attribute texts and style properties into the window's title rectangle, corner size and
// shadow settings. Two routes reach the same state: onInitAttr parses one named attribute that may
// pack several numbers into its text, while the handlers registered by onInitPropertyList each
// resolve a single side or size and leave the others as they were. Both routes share
// applyShadowAttr for the shadow image. Each dereferences m_shadow unchecked, so it must exist
// before an attribute or handler arrives.
const char* const kTag = "kl.plfwwin.";
const int kSaved = 0x0F;
const int kConstraint = 0x10F;

// Only the first five characters are compared, so a longer text starting with "@null" counts as
// null too.
bool isNullText(const char* text) { return !text || !*text || strncasecmp(text, "@null", 5) == 0; }

// Four whole numbers "a,b,c,d" read two at a time; false when malformed.
bool parseFour(const char* text, int numbers[4])
{
    // Cleared first, so the caller's array is defined even when a pair fails to parse.
    numbers[0] = numbers[1] = numbers[2] = numbers[3] = 0;
    const char* rest = parseIntPair(text, &numbers[0], &numbers[1]);
    // The second pair is read from where the first one stopped; a null rest ends the parse before
    // it is used.
    return rest && parseIntPair(rest, &numbers[2], &numbers[3]);
}

// The cast drops the fraction: 5 dp at density 1.5 is 7.5 and gives 7.
int scaled(int dp) { return static_cast<int>(dp * DisplayMetrics::instance().density); }

int pixelsOf(tAttrValue& value, ResContext* context, int mask)
{
    tAttrValue copy(value);
    return copy.resolve(context, mask).intValueSaturated();
}

} // namespace

// Returns 0 for a missing or unknown name, 1 when the attribute was taken, and 2 when a titleRect
// or shadow_padding text is malformed. Names match in any case.
int PlatformWindow_X11::onInitAttr(View*, const char* name, tAttrValue& value, ResContext* context)
{
    if (!name)
        return 0;
    const char* text = value.text ? value.text : value.stringValue();
    if (strcasecmp(name, "titleRect") == 0) {
        int numbers[4];
        if (!text || !parseFour(text, numbers)) {
            MLOG(MLOG_ERROR, kTag, "window.caption error.");
            return 2;
        }
        // Reached only after all four numbers parsed, so a malformed text leaves the previous
        // rectangle in place.
        m_titleRect = RectInt { scaled(numbers[0]), scaled(numbers[1]), scaled(numbers[2]), scaled(numbers[3]) };
        return 1;
    }
    if (strcasecmp(name, "corner") == 0) {
        int width = 0;
        int height = 0;
        // These numbers go to setCorner without density scaling; a text that does not parse keeps
        // the current corner and still returns 1.
        if (text && parseIntPair(text, &width, &height))
            setCorner(width, height);
        return 1;
    }
    if (strcasecmp(name, "shadow_padding") == 0) {
        int numbers[4];
        // A null text counts as taken and leaves the current insets alone.
        if (isNullText(text))
            return 1;
        if (!parseFour(text, numbers))
            return 2;
        // left, top, right, bottom in dp
        m_shadow->SetShadowCorner(
            tShadowInsets { scaled(numbers[0]), scaled(numbers[1]), scaled(numbers[2]), scaled(numbers[3]) });
        return 1;
    }
    if (strcasecmp(name, "shadow") == 0) {
        applyShadowAttr(value, context);
        return 1;
    }
    return 0;
}

// NULL, an empty text or "@null" (any case) switch the shadow off; any other
// text names its image.
void PlatformWindow_X11::applyShadowAttr(tAttrValue& value, ResContext* context)
{
    const char* text = value.text ? value.text : value.stringValue();
    if (value.type == TYPE_NULL || isNullText(text)) {
        m_shadow->setSwitchedOn(false);
        return;
    }
    // The pointer given to SetImage points into this local string, so it is valid only until this
    // function returns.
    TWideString reference;
    reference.fromCharset(106, text, static_cast<int>(strlen(text)));
    m_shadow->SetImage(reinterpret_cast<const char16_t*>(reference.c_str()), context);
}

// The handlers capture this, so they must not run after the window is gone.
void PlatformWindow_X11::onInitPropertyList(PropertyList& list)
{
    auto corner = [this](bool width) {
        return [this, width](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            const int number = pixelsOf(value, context, ACCEPT_FRACTION | ACCEPT_INTEGER);
            // The other size is passed back unchanged, so the two properties may come in either
            // order: from 4 by 4, a width of 8 gives 8 by 4.
            setCorner(width ? number : m_cornerWidth, width ? m_cornerHeight : number);
            return PARSE_HANDLED;
        };
    };
    list.addProperty("cornerRadiusWidth", PROPTYPE_VALUE, nullptr, tAttrValue(), corner(true), kConstraint);
    list.addProperty("cornerRadiusHeight", PROPTYPE_VALUE, nullptr, tAttrValue(), corner(false), kConstraint);
    // The member pointer picks the field, letting one handler body serve all four properties.
    auto title = [this](int RectInt::*side) {
        return [this, side](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            m_titleRect.*side = pixelsOf(value, context, ACCEPT_DIMENSION);
            return PARSE_HANDLED;
        };
    };
    list.addProperty("titleTop", PROPTYPE_VALUE, nullptr, tAttrValue(), title(&RectInt::y), kConstraint);
    list.addProperty("titleLeft", PROPTYPE_VALUE, nullptr, tAttrValue(), title(&RectInt::x), kConstraint);
    list.addProperty("titleWidth", PROPTYPE_VALUE, nullptr, tAttrValue(), title(&RectInt::width), kConstraint);
    list.addProperty("titleHeight", PROPTYPE_VALUE, nullptr, tAttrValue(), title(&RectInt::height), kConstraint);
    list.addProperty("shadow", PROPTYPE_VALUE, nullptr, tAttrValue(),
                     [this](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
                         applyShadowAttr(value, context);
                         return PARSE_HANDLED;
                     },
                     kSaved);
    auto padding = [this](int tShadowInsets::*side) {
        return [this, side](ResContext* context, Component*, Property*, const char*, tAttrValue& value, void*) {
            // SetShadowCorner takes all four insets at once, so the current ones are read and one
            // side replaced: 10, 10, 10, 10 with a left of 4 becomes 4, 10, 10, 10.
            tShadowInsets insets = m_shadow->getInsets();
            insets.*side = pixelsOf(value, context, ACCEPT_DIMENSION);
            m_shadow->SetShadowCorner(insets);
            return PARSE_HANDLED;
        };
    };
    list.addProperty("shadowPaddingLeft", PROPTYPE_VALUE, nullptr, tAttrValue(), padding(&tShadowInsets::left),
                     kSaved);
    list.addProperty("shadowPaddingRight", PROPTYPE_VALUE, nullptr, tAttrValue(), padding(&tShadowInsets::right),
                     kSaved);
    list.addProperty("shadowPaddingTop", PROPTYPE_VALUE, nullptr, tAttrValue(), padding(&tShadowInsets::top),
                     kSaved);
    list.addProperty("shadowPaddingBottom", PROPTYPE_VALUE, nullptr, tAttrValue(),
                     padding(&tShadowInsets::bottom), kSaved);
}

} // namespace kelm
