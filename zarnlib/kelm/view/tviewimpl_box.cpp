// The record's box shorthands: four numbers, one dimension, rect, pos, size,
// bkimage, and the window-relative positions.

#include <cstring>
#include <strings.h>
#include "kelm/view/tviewimpl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/drawable/drawable.h"
#include "kelm/core/parseutils.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/saturatingint.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Turns compact layout attributes into the separate fields and named properties of a view. The
// shorthand parser matches a name without regard to case, reads the whole value before storing
// anything, then writes each part twice: to the field that layout uses and to the owner's property
// of that side or dimension. A background name goes through the drawable lookup, which hands over
// a private copy with one reference. Window-relative positions take their own path: the value is
// mapped into the parent's coordinates and replaces the left or top parameter, so the owner needs
// a parent and a window by then.
const char* const kTag = "kl.view....";

// Converts density-independent units to pixels. At a density of 1.5, 10 becomes 15.
int scaled(int number)
{
    return geometryInt(static_cast<float>(number) * DisplayMetrics::instance().density);
}

TAnsiString dpText(int number)
{
    TAnsiString text;
    text.format("%ddp", number);
    return text;
}

tAttrValue intValue(int number)
{
    tAttrValue value;
    value.setInt(TYPE_INT_DEC, number);
    return value;
}

// Reads "a,b" (count 1) or "a,b,c,d" (count 2) into numbers.
bool readPairs(const TAnsiString& text, int* numbers, int pairs)
{
    // The returned pointer marks where the next pair starts, and null means the pair could not be
    // read. Numbers of an earlier pair may already be written when this fails, so callers must
    // drop the array on false. Text after the last pair is not checked here.
    const char* at = text.c_str();
    for (int pair = 0; pair < pairs; ++pair) {
        at = at ? parseIntPair(at, &numbers[2 * pair], &numbers[2 * pair + 1]) : nullptr;
        if (!at)
            return false;
    }
    return true;
}

// The property names of one box in the order left, top, right, bottom, which is also the order of
// the four numbers in a shorthand.
struct tsideNames {
    const char* left;
    const char* top;
    const char* right;
    const char* bottom;
};

const tsideNames kMarginNames { "marginLeft", "marginTop", "marginRight", "marginBottom" };
const tsideNames kPaddingNames { "paddingLeft", "paddingTop", "paddingRight", "paddingBottom" };
const tsideNames kTextMarginNames { "textMarginLeft", "textMarginTop", "textMarginRight", "textMarginBottom" };

} // namespace

Drawable* tviewimpl::resolveDrawableByName(const char* text, ResContext* context)
{
    TAnsiString name;
    resolveStringAttrText(name, text, context);
    // Without a context, or with one that has no resources, the name is looked up in the
    // application's resources.
    Resources* package = context && context->getResources() ? context->getResources() : Resources::appResources();
    tAttrValue found;
    if (!package->resolveReference(found, name.c_str()))
        return nullptr;
    Object* object = found.objectValue();
    if (!object || !object->isKindOf(CLASSID_DRAWABLE))
        return nullptr;
    // A copy of the package's drawable, as for "background": state, tint and
    // callback are the view's own.
    Drawable* copy = static_cast<Drawable*>(object)->clone();
    // This reference belongs to the caller, who must store or release it.
    if (copy)
        copy->addRef();
    return copy;
}

int tviewimpl::initLayoutAttr(const char* name, const tAttrValue& value, ResContext* context)
{
    // Reading is done on the copy, so the caller's value can still be recorded as it came.
    tAttrValue copy(value);
    const bool isDefault = value.isDefault != 0;
    // The same index, 0 margins, 1 paddings, 2 text margins, picks the row here and the names in
    // sideNames, so both tables must keep one order.
    int* boxes[3][4] = {
        { &owner->m_margins.left, &owner->m_margins.top, &owner->m_margins.right, &owner->m_margins.bottom },
        { &owner->m_paddings.left, &owner->m_paddings.top, &owner->m_paddings.right, &owner->m_paddings.bottom },
        { &textMarginLeft, &textMarginTop, &textMarginRight, &textMarginBottom },
    };
    const tsideNames* sideNames[3] = { &kMarginNames, &kPaddingNames, &kTextMarginNames };
    int box = -1;
    bool fourNumbers = false;
    if (strcasecmp(name, "margins") == 0) {
        box = 0;
        fourNumbers = true;
    } else if (strcasecmp(name, "paddings") == 0) {
        box = 1;
        fourNumbers = true;
    } else if (strcasecmp(name, "textMargins") == 0) {
        box = 2;
        fourNumbers = true;
    } else if (strcasecmp(name, "margin") == 0 || strcasecmp(name, "layout_margin") == 0) {
        box = 0;
    } else if (strcasecmp(name, "padding") == 0 || strcasecmp(name, "layout_padding") == 0) {
        box = 1;
    } else if (strcasecmp(name, "textMargin") == 0) {
        box = 2;
    }
    if (box >= 0) {
        const tsideNames& names = *sideNames[box];
        const char* propertyNames[4] = { names.left, names.top, names.right, names.bottom };
        if (fourNumbers) {
            int numbers[4] = {};
            // All four numbers are read before the first side is written, so a malformed text
            // leaves the box as it was.
            if (!readPairs(copy.readText(context), numbers, 2)) {
                MLOG(MLOG_ERROR, kTag, box == 1 ? "paddings error." : "margins error.");
                return PARSE_REFUSED;
            }
            for (int side = 0; side < 4; ++side) {
                *boxes[box][side] = scaled(numbers[side]);
                // The field holds pixels while the property keeps the unscaled number: with
                // density 1.5, a 10 stores 15 in the field and 10dp in the property. A default
                // value is passed on typed and marked as default; an explicit one is set as text.
                if (isDefault) {
                    tAttrValue dp;
                    dp.setDimension(static_cast<float>(numbers[side]), UNIT_DP);
                    dp.isDefault = 1;
                    owner->setPropertyValue(propertyNames[side], nullptr, dp, true);
                } else {
                    owner->setPropertyText(propertyNames[side], dpText(numbers[side]).c_str());
                }
            }
            return PARSE_HANDLED;
        }
        const int pixels = geometryInt(copy.readFloat(context, ACCEPT_DIMENSION));
        for (int side = 0; side < 4; ++side) {
            *boxes[box][side] = pixels;
            owner->setPropertyValue(propertyNames[side], dpText(pixels).c_str(), value, isDefault);
        }
        return PARSE_HANDLED;
    }

    const bool isRect = strcasecmp(name, "rect") == 0;
    const bool isPos = strcasecmp(name, "pos") == 0;
    const bool isSize = strcasecmp(name, "size") == 0;
    if (isRect || isPos || isSize) {
        const TAnsiString text = copy.readText(context);
        int numbers[4] = {};
        if (!readPairs(text, numbers, isRect ? 2 : 1)) {
            MLOG(MLOG_ERROR, kTag, "window.size error.");
            return PARSE_REFUSED;
        }
        // Stores one number as a fixed layout parameter and records it under its property name.
        auto record = [&](const char* property, tLayoutParam& param, int number, bool alreadyPixels) {
            const int pixels = alreadyPixels ? number : scaled(number);
            param = tLayoutParam { tLayoutParam::MODE_FIXED, pixels };
            const int recorded = isSize ? pixels : number;
            owner->setPropertyValue(property, dpText(recorded).c_str(), intValue(recorded), isDefault);
        };
        // The third and fourth numbers are width and height, not right and bottom. With density 2,
        // "10,20,100,50" gives left 20, top 40, width 200 and height 100 pixels.
        if (isRect) {
            record("left", left, numbers[0], false);
            record("top", top, numbers[1], false);
            record("width", width, numbers[2], false);
            record("height", height, numbers[3], false);
        } else if (isPos) {
            record("left", left, numbers[0], false);
            record("top", top, numbers[1], false);
        } else {
            const bool writtenInDp = strstr(text.c_str(), "dp") != nullptr;
            record("width", width, numbers[0], writtenInDp);
            record("height", height, numbers[1], writtenInDp);
        }
        return PARSE_HANDLED;
    }

    if (strcasecmp(name, "bkimage") == 0) {
        // An unresolved name yields null, which still replaces the current background and counts
        // as handled after the log line.
        Drawable* found = resolveDrawableByName(value.text, context);
        Drawable* old = background;
        background = found;   // the lookup's reference
        // The old drawable may outlive this release through other references, so it must stop
        // calling back to this view first. A callback that points elsewhere is left alone.
        if (old && old->getCallback() == owner)
            old->setCallback(nullptr);
        releaseObject(old);
        if (found) {
            keptAttrValues[KEPT_BACKGROUND] = value;
            owner->adoptBackground();
        } else {
            MLOG(MLOG_ERROR, kTag, "unable resolve background:%s", copy.toAttrText().c_str());
        }
        // The new background came from a resource lookup, so it no longer counts as a shape made
        // by the record.
        ownsBackgroundShape = false;
        return PARSE_HANDLED;
    }
    return PARSE_UNHANDLED;
}

int tviewimpl::applyWindowPositionAttr(const char* name, tAttrValue& value, ResContext* context)
{
    // Mapping needs both the parent and the window; without either, the attribute is logged and
    // dropped, with the layout parameters unchanged.
    View* parent = owner->m_parent;
    View* window = owner->m_window;
    if (!parent || !window) {
        MLOG(17, kTag, "no parentWindow to init the %s.", name);
        return PARSE_HANDLED;
    }
    // Clearing bit 0x20 turns an ASCII lower-case letter into upper case, so "wintop" and "winTop"
    // both give T. The name must have at least four characters.
    const char kind = static_cast<char>(name[3] & ~0x20);   // T, B, L or R
    const bool vertical = kind == 'T' || kind == 'B';
    tLayoutParam& slot = vertical ? top : left;
    tLayoutParam parsed;
    parseLayoutSize(parsed, value, context);
    parsed.value = clampGeometry(parsed.value);
    // The value goes in as both x and y because only the coordinate of the wanted axis is used
    // afterwards.
    const PointInt inParent = parent->mapPointFromAncestor(window, PointInt { parsed.value, parsed.value });
    parsed.value = vertical ? inParent.y : inParent.x;
    // There is no right or bottom parameter, so the far edge becomes a near one by taking off the
    // view's current size. A bottom edge at 300 in the parent with a height of 40 gives top 260.
    if (kind == 'B')
        parsed.value -= rect.height;
    else if (kind == 'R')
        parsed.value -= rect.width;
    const tLayoutParam old = slot;
    slot = parsed;
    // In load state 1 the new parameter is only stored, without notifying the owner.
    if (owner->loadState() == 1)
        return PARSE_HANDLED;
    // The number means nothing for match-parent and wrap-content, so for these only a change of
    // mode counts. This avoids a notification when the layout would not differ.
    const bool changed = parsed.mode != old.mode
        || (parsed.mode != tLayoutParam::MODE_MATCH_PARENT && parsed.mode != tLayoutParam::MODE_WRAP_CONTENT
            && parsed.value != old.value);
    if (changed)
        owner->onDidLayoutParamsChanged(false);
    return PARSE_HANDLED;
}

} // namespace kelm
