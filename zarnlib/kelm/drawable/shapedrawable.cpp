/*
 * Draws a rectangle, oval or line with solid or gradient fill, stroke, rounded corners and tint,
 * as described by a "shape" element. Child elements are parsed into share data common to all
 * clones, while each drawable keeps its own paints, rectangle and path derived from it. Setters
 * and state changes mostly just leave marks: dirty flags for this drawable, or a raised
 * changeCounter that every sharer compares with its own seenCounter. onDraw() calls checkRect(),
 * which brings paints, rectangle and shader up to date before anything is painted. Child
 * attributes that depend on the theme are recorded as text and applied again when the theme
 * changes.
 */
#include "kelm/drawable/shapedrawable.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>
#include "kelm/core/saturatingint.h"
#include "gk/canvas.h"
#include "gk/patheffect.h"
#include "gk/shader.h"
#include "kelm/graphics/canvas.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/drawable/colorfilter.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.spdrable";
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// Bits that combine: a shape can have a solid colour and a gradient at once, and the centre colour
// only counts when a gradient is built.
enum tShareFlags : uint8_t { FLAG_SOLID = 1, FLAG_GRADIENT = 2, FLAG_CENTER_COLOR = 8 };

// Read before and after a value is resolved, a higher count shows that the theme was consulted on
// the way. Without a context or theme it is 0 both times, which reads as no lookup.
int themeLookups(ResContext* context)
{
    TAttrList* theme = context ? context->getTheme() : nullptr;
    return theme ? theme->getLookupCount() : 0;
}

// Strings are compared by content, with null equal to empty, and objects by identity, so two equal
// but separate objects differ. Floats need the same unit too: 12 in one unit is not 12 in another.
bool sameValue(const tAttrValue& a, const tAttrValue& b)
{
    if (a.type != b.type)
        return false;
    if (a.isStringClass())
        return strcmp(a.value.s ? a.value.s : "", b.value.s ? b.value.s : "") == 0;
    if (a.isObject())
        return a.value.o == b.value.o;
    if (a.isFloatClass())
        return a.floatValue() == b.floatValue() && a.unit == b.unit;
    return a.intValue() == b.intValue();
}

// Same kind, same items, each with the same mask and value.
bool sameStateList(const AttrStateList& a, const AttrStateList& b)
{
    // Sizes are compared first, so the loop below can index both lists safely by the length of
    // one.
    if (a.classId() != b.classId() || a.items().size() != b.items().size())
        return false;
    for (size_t i = 0; i < a.items().size(); ++i) {
        if (a.items()[i].mask != b.items()[i].mask || !sameValue(a.items()[i].value, b.items()[i].value))
            return false;
    }
    return true;
}

// The list's colour for the state; opaque black when it has none.
uint32_t colorForState(AttrStateList& list, tControlStatesMask state, ResContext* context)
{
    // An item may be missing for a state even in a list that is not empty; this case also ends in
    // black.
    tAttrValue* value = list.valueForState(state);
    return value ? value->readColor(context) : kOpaqueBlack;
}

// Gives the copied share data a list of its own, so that assigning to it does not change the
// colours of the source.
tObjectRef<ColorStateList> copyList(const ColorStateList& source)
{
    tObjectRef<ColorStateList> copy(new ColorStateList());
    copy->assign(source);
    return copy;
}

} // namespace

// The parsed description of a shape, shared by its clones.
class ShapeDrawableShareData : public Object {
public:
    // Theme-dependent attributes of the child elements, by element.
    class tattrsDepenedThemeData : public Object {
    public:
        // Compared with the current theme, never read through.
        TAttrList* lastTheme { nullptr };   // not owned
        std::vector<std::pair<TAnsiString, tObjectRef<TAttrList>>> entries;

        // Finds the attribute list of an element, ignoring case, or adds an empty one. The list
        // stays owned by `entries`, so the pointer must not be kept beyond a clear of them.
        TAttrList* entryFor(const char* element)
        {
            for (auto& entry : entries)
                if (entry.first.compare(element, true) == 0)
                    return entry.second.get();
            entries.emplace_back(TAnsiString(element), tObjectRef<TAttrList>(new TAttrList("dep.atr.list", nullptr)));
            return entries.back().second.get();
        }
    };

    ShapeDrawableShareData() = default;
    ShapeDrawableShareData(const ShapeDrawableShareData& other);

    const char* className() const override { return "ShapeDrawableShareData"; }

    tparseResult applyChildAttr(const char* element, const char* name, tAttrValue& value, ResContext* context);
    // Applies the recorded child attributes again for a new theme; always true.
    bool updateTheme(ResContext* context);

    // Combination of tShareFlags; decides where stateUpdate() takes the fill colour from.
    uint8_t flags { 0 };
    int32_t shape { ShapeDrawable::SHAPE_RECTANGLE };
    int32_t strokeWidth { 0 };
    int32_t borderMode { ShapeDrawable::BORDER_FRAME };
    tObjectRef<ColorStateList> strokeColor { new ColorStateList() };
    float dashWidth { 0 };
    float dashGap { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    tObjectRef<ColorStateList> solid { new ColorStateList() };
    int32_t gradientType { 0 };
    // Kept as a value with its unit, because a fraction can only be turned into pixels once the
    // drawn rectangle is known.
    tAttrValue gradientRadius;
    uint32_t startColor { 0 };
    uint32_t endColor { 0 };
    uint32_t centerColor { 0 };
    // Fractions of the drawn rectangle, for example 0.5 for its middle. They place the centre of
    // radial and sweep gradients and the middle colour of a linear one.
    float centerY { 0 };
    float centerX { 0 };
    int32_t angle { 0 };
    bool useLevel { false };
    float topLeftRadius { 0 };
    float topRightRadius { 0 };
    float bottomLeftRadius { 0 };
    float bottomRightRadius { 0 };
    int32_t paddingLeft { 0 };
    int32_t paddingTop { 0 };
    int32_t paddingRight { 0 };
    int32_t paddingBottom { 0 };
    tObjectRef<ColorStateList> tint { new ColorStateList() };
    int32_t tintMode { 5 };   // source-in
    // Raised when shared data changes after loading. Every drawable on this data sees the
    // difference to its seenCounter in checkRect() and refreshes itself.
    int32_t changeCounter { 0 };
    tObjectRef<tattrsDepenedThemeData> themeData;

private:
    tparseResult applyCorners(const char* name, tAttrValue& value, ResContext* context);
    tparseResult applyGradient(const char* name, tAttrValue& value, ResContext* context);
    tparseResult applyPadding(const char* name, tAttrValue& value, ResContext* context);
    tparseResult applySize(const char* name, tAttrValue& value, ResContext* context);
    tparseResult applySolid(const char* name, tAttrValue& value, ResContext* context);
    tparseResult applyStroke(const char* name, tAttrValue& value, ResContext* context);
};

// Colour lists are copied, so the two descriptions can change apart. The counter is carried over
// so that the drawable's seenCounter keeps its meaning after onMutate(): one that was up to date
// stays so. The recorded theme entries are copied as a vector, but the attribute lists inside are
// still the same objects.
ShapeDrawableShareData::ShapeDrawableShareData(const ShapeDrawableShareData& other)
    : flags(other.flags), shape(other.shape), strokeWidth(other.strokeWidth), borderMode(other.borderMode),
      strokeColor(copyList(*other.strokeColor)), dashWidth(other.dashWidth), dashGap(other.dashGap),
      width(other.width), height(other.height), solid(copyList(*other.solid)), gradientType(other.gradientType),
      gradientRadius(other.gradientRadius), startColor(other.startColor), endColor(other.endColor),
      centerColor(other.centerColor), centerY(other.centerY), centerX(other.centerX), angle(other.angle),
      useLevel(other.useLevel), topLeftRadius(other.topLeftRadius), topRightRadius(other.topRightRadius),
      bottomLeftRadius(other.bottomLeftRadius), bottomRightRadius(other.bottomRightRadius),
      paddingLeft(other.paddingLeft), paddingTop(other.paddingTop), paddingRight(other.paddingRight),
      paddingBottom(other.paddingBottom), tint(copyList(*other.tint)), tintMode(other.tintMode),
      changeCounter(other.changeCounter)
{
    setName(other.getName().c_str());
    if (other.themeData) {
        themeData.reset(new tattrsDepenedThemeData());
        themeData->lastTheme = other.themeData->lastTheme;
        themeData->entries = other.themeData->entries;
    }
}

// Used both while loading and when a theme is applied again, so it must not record anything
// itself; onInitWithSubNode() does the recording. It leaves the dirty marks to its callers too.
tparseResult ShapeDrawableShareData::applyChildAttr(const char* element, const char* name, tAttrValue& value,
                                                    ResContext* context)
{
    if (strcasecmp(element, "corners") == 0)
        return applyCorners(name, value, context);
    if (strcasecmp(element, "gradient") == 0)
        return applyGradient(name, value, context);
    if (strcasecmp(element, "padding") == 0)
        return applyPadding(name, value, context);
    if (strcasecmp(element, "size") == 0)
        return applySize(name, value, context);
    if (strcasecmp(element, "solid") == 0)
        return applySolid(name, value, context);
    if (strcasecmp(element, "stroke") == 0)
        return applyStroke(name, value, context);
    return PARSE_UNHANDLED;
}

// Attributes are applied one at a time and the last one wins for a corner: radius 8 followed by
// topLeftRadius 2 gives 2 at the top left and 8 on the other three.
tparseResult ShapeDrawableShareData::applyCorners(const char* name, tAttrValue& value, ResContext* context)
{
    const float radius = parseDimension(value.text, context);
    if (strcasecmp(name, "radius") == 0)
        topLeftRadius = topRightRadius = bottomLeftRadius = bottomRightRadius = radius;
    else if (strcasecmp(name, "topLeftRadius") == 0)
        topLeftRadius = radius;
    else if (strcasecmp(name, "topRightRadius") == 0)
        topRightRadius = radius;
    else if (strcasecmp(name, "bottomLeftRadius") == 0)
        bottomLeftRadius = radius;
    else if (strcasecmp(name, "bottomRightRadius") == 0)
        bottomRightRadius = radius;
    else {
        MLOG(17, kTag, "shape.corners,unknow attr:%s", name);
        return PARSE_UNHANDLED;
    }
    return PARSE_HANDLED;
}

tparseResult ShapeDrawableShareData::applyGradient(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "angle") == 0) {
        // Whole turns are dropped, so 450 becomes 90. An angle that is no multiple of 45 is
        // reported but kept, and the shader then runs from left to right as for 0.
        angle = value.readInt(context, 0x16) % 360;
        if (angle % 45 != 0)
            MLOG(MLOG_ERROR, kTag, "gradient.angle must be 45的倍数。");
    } else if (strcasecmp(name, "centerX") == 0) {
        centerX = value.readFloat(context, ACCEPT_FRACTION);
    } else if (strcasecmp(name, "centerY") == 0) {
        centerY = value.readFloat(context, ACCEPT_FRACTION);
    } else if (strcasecmp(name, "startColor") == 0) {
        startColor = value.readColor(context);
        // The start colour is what makes the fill a gradient; an end colour or type alone is
        // stored without turning it on.
        flags |= FLAG_GRADIENT;
    } else if (strcasecmp(name, "centerColor") == 0) {
        centerColor = value.readColor(context);
        flags |= FLAG_CENTER_COLOR;
    } else if (strcasecmp(name, "endColor") == 0) {
        endColor = value.readColor(context);
    } else if (strcasecmp(name, "gradientRadius") == 0) {
        // The given value is copied first and only the copy is resolved, so the unit needed by the
        // shader is kept with it.
        gradientRadius = value;
        gradientRadius.resolve(context, ACCEPT_DIMENSION | ACCEPT_FRACTION);
    } else if (strcasecmp(name, "type") == 0) {
        const TAnsiString type = value.readText(context);
        if (type.compare("linear", true) == 0)
            gradientType = 0;
        else if (type.compare("radial", true) == 0)
            gradientType = 1;
        else if (type.compare("sweep", true) == 0)
            gradientType = 2;
        else
            MLOG(17, kTag, "shape.gradient.type,unknow attr.value:%s", type.c_str());
    } else if (strcasecmp(name, "useLevel") == 0) {
        useLevel = parseBoolAttrText(value.text, context);
    } else {
        MLOG(17, kTag, "shape.gradient,unknow attr:%s", name);
        return PARSE_UNHANDLED;
    }
    return PARSE_HANDLED;
}

tparseResult ShapeDrawableShareData::applyPadding(const char* name, tAttrValue& value, ResContext* context)
{
    const int pixels = saturatingInt(parseDimension(value.text, context));
    if (strcasecmp(name, "left") == 0)
        paddingLeft = pixels;
    else if (strcasecmp(name, "top") == 0)
        paddingTop = pixels;
    else if (strcasecmp(name, "right") == 0)
        paddingRight = pixels;
    else if (strcasecmp(name, "bottom") == 0)
        paddingBottom = pixels;
    else {
        MLOG(17, kTag, "shape.padding,unknow attr:%s", name);
        return PARSE_UNHANDLED;
    }
    return PARSE_HANDLED;
}

// The size is what the drawable reports as its intrinsic size, and the base for a radial
// gradient's fractional radius. It does not limit the drawn rectangle, which comes from the
// bounds.
tparseResult ShapeDrawableShareData::applySize(const char* name, tAttrValue& value, ResContext* context)
{
    const int pixels = saturatingInt(parseDimension(value.text, context));
    if (strcasecmp(name, "width") == 0)
        width = pixels;
    else if (strcasecmp(name, "height") == 0)
        height = pixels;
    else {
        MLOG(17, kTag, "shape.size,unknow attr:%s", name);
        return PARSE_UNHANDLED;
    }
    return PARSE_HANDLED;
}

tparseResult ShapeDrawableShareData::applySolid(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "color") != 0) {
        MLOG(17, kTag, "shape.solid,unknow attr:%s", name);
        return PARSE_UNHANDLED;
    }
    // The list is filled in place, so every drawable on this share data sees the new colours when
    // it next updates its paints.
    value.asColorStateListResolved(solid.get(), context);
    flags |= FLAG_SOLID;
    return PARSE_HANDLED;
}

// The colour goes into a state list like the solid one, while width and dash lengths are plain
// pixels that hold for every state.
tparseResult ShapeDrawableShareData::applyStroke(const char* name, tAttrValue& value, ResContext* context)
{
    if (strcasecmp(name, "width") == 0)
        strokeWidth = saturatingInt(parseDimension(value.text, context));
    else if (strcasecmp(name, "color") == 0)
        value.asColorStateListResolved(strokeColor.get(), context);
    else if (strcasecmp(name, "dashWidth") == 0)
        dashWidth = parseDimension(value.text, context);
    else if (strcasecmp(name, "dashGap") == 0)
        dashGap = parseDimension(value.text, context);
    else {
        MLOG(17, kTag, "shape.stroke,unknow attr:%s", name);
        return PARSE_UNHANDLED;
    }
    return PARSE_HANDLED;
}

// Clones share the record and its lastTheme, so the first one to call applies the attributes again
// and the others find the theme already current. Since the result is true for all of them, each
// still marks its own paints and path dirty. The context must not be null.
bool ShapeDrawableShareData::updateTheme(ResContext* context)
{
    TAttrList* theme = context->getTheme();
    if (themeData && themeData->lastTheme != theme) {
        themeData->lastTheme = theme;
        // The entries are walked from a copy: applying never records, but
        // the lists must not change under the walk.
        const auto entries = themeData->entries;
        for (const auto& entry : entries) {
            // The walk only gives constant values, so they are copied out. Updating the copies
            // also leaves the recorded originals as they were written, ready for the next theme.
            std::vector<std::pair<TAnsiString, tAttrValue>> attrs;
            entry.second->forEachAttr(
                [&](const TAnsiString& name, const tAttrValue& value) { attrs.emplace_back(name, value); });
            for (auto& attr : attrs) {
                attr.second.updateTheme(context);
                applyChildAttr(entry.first.c_str(), attr.first.c_str(), attr.second, context);
            }
        }
    }
    // Both lists are updated before the results are combined; joined directly with ||, a changed
    // stroke would skip the solid list.
    const bool strokeChanged = strokeColor->updateTheme(context);
    const bool solidChanged = solid->updateTheme(context);
    if (strokeChanged || solidChanged)
        ++changeCounter;
    return true;
}

// Per drawable: paints, rectangle, path and dirty marks.
struct tshapedrawableimpl {
    explicit tshapedrawableimpl(ShapeDrawable* drawable, ShapeDrawableShareData* data) : owner(drawable), share(data) {}

    bool stateUpdate();
    // False when nothing is to be drawn.
    bool checkRect();
    void applyGradient(const gk::Rect& area);
    void drawBorderLines(gk::Canvas& canvas) const;

    ShapeDrawable* owner;
    tObjectRef<ShapeDrawableShareData> share;
    // The area to be filled, after stroke inset and padding; valid once checkRect() has run.
    gk::Rect rect;
    // Starts below the counter of fresh data (0), so that the first checkRect() finds a difference
    // and computes everything.
    int32_t seenCounter { -1 };
    bool rectDirty { true };
    bool stateDirty { true };
    gk::Paint fillPaint;
    gk::Paint strokePaint;
    // Made on the first draw that needs a layer, then reused.
    std::unique_ptr<gk::Paint> layerPaint;
    bool pathDirty { false };
    // Outline for corners of unequal radius, kept between draws because it only changes with the
    // rectangle or the radii.
    std::unique_ptr<gk::Path> path;
};

// Carries tint, fill and stroke over from the shared data for the drawable's present state. The
// result tells whether the tint, the fill colour or the stroke colour changed, which
// onSateChanged() passes on; widths and dashes are set without being counted.
bool tshapedrawableimpl::stateUpdate()
{
    ShapeDrawableShareData& s = *share;
    const tControlStatesMask state = owner->getState();
    ResContext* context = owner->getResContext();
    bool changed;
    if (!s.tint->items().empty()) {
        const uint32_t color = colorForState(*s.tint, state, context);
        tObjectRef<ModeColorFilter> filter(new ModeColorFilter(color, s.tintMode));
        changed = owner->setTintFilter(*filter);
    } else {
        // Without tint colours a filter built with defaults is set, so that one from an earlier
        // tint does not remain.
        tObjectRef<ModeColorFilter> none(new ModeColorFilter());
        changed = owner->setTintFilter(*none);
    }
    // The solid colour comes first, then opaque black as the base of a gradient. With neither, the
    // fill is 0, fully transparent, and onDraw() can leave a plain rectangle unfilled.
    uint32_t fill = 0;
    if (s.flags & FLAG_SOLID)
        fill = colorForState(*s.solid, state, context);
    else if (s.flags & FLAG_GRADIENT)
        fill = kOpaqueBlack;
    changed |= fillPaint.getColor() != fill;
    fillPaint.setColor(fill);
    fillPaint.setAntiAlias(true);
    if (s.strokeWidth >= 0) {
        strokePaint.setAntiAlias(true);
        strokePaint.setStyle(gk::Paint::Style::Stroke);
        strokePaint.setStrokeWidth(float(s.strokeWidth));
        // With an empty list the paint keeps the colour it has; colorForState() would answer black
        // here.
        if (!s.strokeColor->items().empty()) {
            const uint32_t stroke = colorForState(*s.strokeColor, state, context);
            changed |= strokePaint.getColor() != stroke;
            strokePaint.setColor(stroke);
        }
        if (s.dashWidth != 0) {
            // One dash and one gap in turn: 6 and 3 draw six pixels, skip three and begin again,
            // starting with a full dash.
            const float intervals[2] = { s.dashWidth, s.dashGap };
            strokePaint.setPathEffect(gk::DashPathEffect::make(intervals, 2, 0));
        }
    }
    stateDirty = false;
    // The fill colour was just set anew, so checkRect() has to put the shader and its base colour
    // in place again.
    rectDirty = true;
    return changed;
}

// The paints are updated first because stateUpdate() sets rectDirty, which the second block then
// serves. seenCounter is matched only in that block, so both steps see the same difference.
bool tshapedrawableimpl::checkRect()
{
    ShapeDrawableShareData& s = *share;
    if (stateDirty || seenCounter != s.changeCounter)
        stateUpdate();
    if (rectDirty || seenCounter != s.changeCounter) {
        if (seenCounter != s.changeCounter)
            pathDirty = true;
        rectDirty = false;
        seenCounter = s.changeCounter;
        const RectInt& b = owner->getBounds();
        // The stroke is centred on the rectangle's edge, so half its width is taken off to keep a
        // frame inside. Bounds of 100 by 50 at 0,0 with stroke 4 and left padding 10 give l = 12,
        // t = 2, r = 98 and b = 48. Lines on single sides are drawn without this inset.
        const float inset = s.strokeWidth > 0 && s.borderMode == ShapeDrawable::BORDER_FRAME ? s.strokeWidth * 0.5f : 0;
        const gk::Rect next = gk::Rect::makeLTRB(float(b.x) + inset + float(s.paddingLeft),
                                                 float(b.y) + inset + float(s.paddingTop),
                                                 float(b.x + b.width) - inset - float(s.paddingRight),
                                                 float(b.y + b.height) - inset - float(s.paddingBottom));
        // A repeated layout with the same result keeps the cached path.
        if (!(next == rect))
            pathDirty = true;
        rect = next;
        if (s.flags & FLAG_GRADIENT) {
            applyGradient(rect);
            // onDraw() reads the fill's alpha from the paint colour, so it has to be opaque for a
            // gradient without a solid colour.
            if (!(s.flags & FLAG_SOLID))
                fillPaint.setColor(kOpaqueBlack);
        } else {
            // Removes the shader of an earlier gradient, which would otherwise still cover the
            // solid colour.
            fillPaint.setShader(nullptr);
        }
    }
    // Padding and stroke can use up the bounds completely; an empty or inverted rectangle draws
    // nothing, not even a line shape.
    return rect.l < rect.r && rect.t < rect.b;
}

// Builds the shader for the current rectangle and level. It has to run again whenever either
// changes, since the points and radii are absolute pixels.
void tshapedrawableimpl::applyGradient(const gk::Rect& area)
{
    ShapeDrawableShareData& s = *share;
    const bool three = (s.flags & FLAG_CENTER_COLOR) != 0;
    // With two colours the second slot already holds the end colour, so the first two entries are
    // the complete gradient and the third is ignored.
    const gk::Color colors[3] = { s.startColor, three ? s.centerColor : s.endColor, s.endColor };
    const int count = three ? 3 : 2;
    // The middle colour of a linear gradient sits at centerX, unless that is about one half; then
    // centerY is used. So 0.3 and 0.7 give 0.3, while 0.5 and 0.7 give 0.7.
    const float centerPosition = saturatingInt(s.centerX * 100.0) == 50 ? s.centerY : s.centerX;
    const float positions[3] = { 0, centerPosition, 1 };
    // A level of 2500 gives 0.25; without useLevel the factor is 1 and changes nothing.
    const float level = s.useLevel ? float(owner->getLevel()) / 10000.0f : 1.0f;
    const float cx = area.l + area.width() * s.centerX;
    const float cy = area.t + area.height() * s.centerY;
    gk::Ref<gk::Shader> shader;
    if (s.gradientType == 1) {
        float radius = s.gradientRadius.floatValue();
        // The shorter side counts, and each missing side of the size is replaced by that of the
        // rectangle. A fraction of 0.5 with a size of 200 by 80 gives 40 pixels, and level 5000
        // with useLevel halves that to 20.
        if (s.gradientRadius.unit == UNIT_FRACTION) {
            // Without a <size> the fraction is of the drawn rectangle.
            const float w = s.width > 0 ? float(s.width) : area.width();
            const float h = s.height > 0 ? float(s.height) : area.height();
            radius *= std::min(w, h);
        } else if (s.gradientRadius.unit == UNIT_FRACTION_PARENT) {
            radius *= std::min(area.width(), area.height());
        }
        if (s.useLevel)
            radius *= level;
        // A missing radius or level 0 would ask for a gradient without extent, so a tiny one takes
        // its place.
        if (radius <= 0)
            radius = 0.001f;
        shader = gk::Shader::makeRadial(gk::Point { cx, cy }, radius, colors, nullptr, count);
    } else if (s.gradientType == 2) {
        // The level squeezes the colours into the first part of the turn: three colours at level
        // 5000 sit at 0, 0.25 and 0.5. The count is at least 2, so the division is never by zero.
        float spread[3];
        for (int i = 0; i < count; ++i)
            spread[i] = float(i) / float(count - 1) * level;
        shader = gk::Shader::makeSweep(cx, cy, colors, s.useLevel ? spread : nullptr, count);
    } else {
        // The full direction from the angle; useLevel shortens the span from
        // its start.
        gk::Point from { area.l, area.t };
        // Left to right, for angle 0 and for any angle without a case below. The angles turn
        // counterclockwise on screen, with y growing downwards, so 90 runs from the bottom up.
        gk::Point to { area.r, area.t };
        switch (s.angle) {
        case 270: from = { area.l, area.t }; to = { area.l, area.b }; break;
        case 225: from = { area.r, area.t }; to = { area.l, area.b }; break;
        case 180: from = { area.r, area.t }; to = { area.l, area.t }; break;
        case 135: from = { area.r, area.b }; to = { area.l, area.t }; break;
        case 90: from = { area.l, area.b }; to = { area.l, area.t }; break;
        case 45: from = { area.l, area.b }; to = { area.r, area.t }; break;
        case 315: from = { area.l, area.t }; to = { area.r, area.b }; break;
        default: break;
        }
        // Only the end point moves. From x 0 to 200 at level 2500, the whole run of colours fits
        // between 0 and 50.
        to = { from.x + (to.x - from.x) * level, from.y + (to.y - from.y) * level };
        const gk::Point points[2] = { from, to };
        shader = gk::Shader::makeLinear(points, colors, three ? positions : nullptr, count);
    }
    fillPaint.setShader(shader);
}

// The sides are bits, so several can be drawn in one call and a mode of 0 draws none. Each line
// runs the full length of its edge, and neighbours meet at the corner.
void tshapedrawableimpl::drawBorderLines(gk::Canvas& canvas) const
{
    const int mode = share->borderMode;
    if (mode & ShapeDrawable::BORDER_LEFT)
        canvas.drawLine(rect.l, rect.t, rect.l, rect.b, strokePaint);
    if (mode & ShapeDrawable::BORDER_RIGHT)
        canvas.drawLine(rect.r, rect.t, rect.r, rect.b, strokePaint);
    if (mode & ShapeDrawable::BORDER_TOP)
        canvas.drawLine(rect.l, rect.t, rect.r, rect.t, strokePaint);
    if (mode & ShapeDrawable::BORDER_BOTTOM)
        canvas.drawLine(rect.l, rect.b, rect.r, rect.b, strokePaint);
}

ShapeDrawable::ShapeDrawable() : m_impl(new tshapedrawableimpl(this, new ShapeDrawableShareData())) {}

ShapeDrawable::ShapeDrawable(const AttrStateList& solid) : ShapeDrawable()
{
    setSolidColor(solid);
}

// Takes the source's share data but not its paints or rectangle. The new private part starts out
// dirty and computes them for its own bounds and state at the first draw.
ShapeDrawable::ShapeDrawable(const ShapeDrawable* source)
    : Drawable(source), m_impl(new tshapedrawableimpl(this, source->m_impl->share.get()))
{
}

ShapeDrawable::~ShapeDrawable()
{
    delete m_impl;
}

// Handles the attributes of the shape element itself; those of its children come through
// onInitWithSubNode(). Values go into the shared data, so clones made before loading receive them
// as well.
tparseResult ShapeDrawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    ShapeDrawableShareData& s = *m_impl->share;
    if (strcasecmp(name, "shape") == 0) {
        const TAnsiString kind = value.readText(context);
        if (kind.compare("rectangle", true) == 0)
            s.shape = SHAPE_RECTANGLE;
        else if (kind.compare("oval", true) == 0)
            s.shape = SHAPE_OVAL;
        else if (kind.compare("line", true) == 0)
            s.shape = SHAPE_LINE;
        else
            s.shape = SHAPE_OTHER;
    } else if (strcasecmp(name, "name") == 0) {
        const TAnsiString text = value.readText(context);
        s.setName(text.c_str());
        setName(text.c_str());
    } else if (strcasecmp(name, "tint") == 0) {
        value.asColorStateListResolved(s.tint.get(), context);
        m_impl->stateDirty = true;
    } else if (strcasecmp(name, "tintMode") == 0) {
        s.tintMode = value.asBlendMode(context);
        m_impl->stateDirty = true;
    } else if (strcasecmp(name, "borderMode") == 0) {
        std::string text(value.readText(context).c_str());
        for (char& c : text)
            c = char(toupper(static_cast<unsigned char>(c)));
        // Words are searched anywhere in the text, so "left|bottom" sets two sides. FRAME wins
        // over sides named next to it, and a text without a known word gives 0, no border at all.
        if (text.find("FRAME") != std::string::npos) {
            s.borderMode = BORDER_FRAME;
        } else {
            s.borderMode = (text.find("LEFT") != std::string::npos ? BORDER_LEFT : 0)
                | (text.find("TOP") != std::string::npos ? BORDER_TOP : 0)
                | (text.find("RIGHT") != std::string::npos ? BORDER_RIGHT : 0)
                | (text.find("BOTTOM") != std::string::npos ? BORDER_BOTTOM : 0);
        }
    } else if (strcasecmp(name, "useLevel") == 0 || strcasecmp(name, "xmlns:android") == 0) {
        // accepted without effect
    } else {
        MLOG(17, kTag, "shape(%s),unknow attr:%s", toString().c_str(), name);
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    return PARSE_HANDLED;
}

// An unknown attribute inside a known element is only logged, and the rest of the element is still
// applied.
tparseResult ShapeDrawable::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    static const char* const kElements[] = { "corners", "gradient", "padding", "size", "solid", "stroke" };
    const char* elementName = element->name();
    bool known = false;
    for (const char* name : kElements)
        known = known || strcasecmp(elementName, name) == 0;
    if (!known) {
        MLOG(17, kTag, "shape,unknow node:%s", elementName);
        return PARSE_UNHANDLED;
    }
    ShapeDrawableShareData& s = *m_impl->share;
    for (XmlAttribute* attribute = element->attribute(nullptr, true); attribute; attribute = attribute->next()) {
        // Taken before the value is read, to notice a theme lookup that happens indirectly, behind
        // a reference that does not itself begin with '?'.
        const int lookupsBefore = themeLookups(context);
        tAttrValue value(attribute->value());
        s.applyChildAttr(elementName, attribute->name(), value, context);
        if (attribute->value()[0] == '?' || themeLookups(context) != lookupsBefore) {
            if (!s.themeData)
                s.themeData.reset(new ShapeDrawableShareData::tattrsDepenedThemeData());
            // The attribute's original text is stored, not `value`, which may have been resolved
            // for the present theme while it was applied.
            s.themeData->entryFor(elementName)->setAttr(attribute->name(), tAttrValue(attribute->value()));
        }
    }
    m_impl->rectDirty = m_impl->stateDirty = m_impl->pathDirty = true;
    return PARSE_HANDLED;
}

// Only the record of theme attributes is emptied before loading; colours, sizes and flags of an
// earlier load stay until an attribute overwrites them.
tparseResult ShapeDrawable::onWillLoadXMLNode(XmlNode* element, ResContext*)
{
    if (!element || strcasecmp(element->name(), "shape") != 0) {
        MLOG(MLOG_ERROR, kTag, "onInitWithXmlNode(),'shape' node expected,but meet %s", element ? element->name() : "");
        return PARSE_REFUSED;
    }
    if (m_impl->share->themeData)
        m_impl->share->themeData->entries.clear();
    return PARSE_UNHANDLED;
}

void ShapeDrawable::onDidXmlLoaded(tparseResult childrenResult)
{
    ShapeDrawableShareData& s = *m_impl->share;
    // An empty record is dropped. Otherwise the theme in use is noted as already applied, so that
    // updateTheme() does no work until a different one arrives.
    if (s.themeData && s.themeData->entries.empty())
        s.themeData.reset();
    else if (s.themeData)
        s.themeData->lastTheme = getResContext() ? getResContext()->getTheme() : nullptr;
    if (childrenResult == PARSE_HANDLED)
        m_impl->rectDirty = m_impl->stateDirty = true;
}

// A caller may pass null for the sides it does not need. The same paddings also shrink the drawn
// rectangle in checkRect().
void ShapeDrawable::getPadding(int* left, int* top, int* right, int* bottom)
{
    const ShapeDrawableShareData& s = *m_impl->share;
    if (left)
        *left = s.paddingLeft;
    if (top)
        *top = s.paddingTop;
    if (right)
        *right = s.paddingRight;
    if (bottom)
        *bottom = s.paddingBottom;
}

int ShapeDrawable::getIntrinsicWidth()
{
    return m_impl->share->width;
}

int ShapeDrawable::getIntrinsicHeight()
{
    return m_impl->share->height;
}

// Replaces the tint for all drawables on the shared data, but only this one is marked to rebuild
// its filter.
void ShapeDrawable::setTintList(const AttrStateList& list)
{
    m_impl->share->tint->assign(list);
    m_impl->stateDirty = true;
}

Drawable* ShapeDrawable::clone()
{
    return new ShapeDrawable(this);
}

void ShapeDrawable::onMutate()
{
    // Data with a single owner is already private. After a copy the paints and path remain usable,
    // because the values and the counter are the same.
    if (m_impl->share->getRefCount() >= 2)
        m_impl->share.reset(new ShapeDrawableShareData(*m_impl->share));
}

// Compares the resulting colours, not the items, so separate items with equal colours do not make
// the shape stateful. An empty list gives black on both sides and counts as no difference.
bool ShapeDrawable::isStateful(tControlStatesMask state)
{
    ShapeDrawableShareData& s = *m_impl->share;
    ResContext* context = getResContext();
    if (colorForState(*s.solid, 0, context) != colorForState(*s.solid, state, context))
        return true;
    return colorForState(*s.strokeColor, 0, context) != colorForState(*s.strokeColor, state, context);
}

// Each draw sets the colour filters on both paints again, because the paints are kept and may
// still carry those of the draw before.
void ShapeDrawable::onDraw(Canvas& canvas)
{
    tshapedrawableimpl& p = *m_impl;
    gk::Canvas* kit = canvas.getCanvas();
    if (!kit || !p.checkRect())
        return;
    const ShapeDrawableShareData& s = *p.share;
    const gk::Ref<gk::ColorFilter> tint = gk::Ref<gk::ColorFilter>::share(getTintFilter());
    const unsigned strokeAlpha = p.strokePaint.getAlpha();
    const unsigned fillAlpha = p.fillPaint.getAlpha();
    const bool haveStroke = strokeAlpha > 0 && p.strokePaint.getStrokeWidth() > 0;
    // A translucent stroke lies over the edge of the fill, which shows through it. Tinting each
    // separately would change how the two mix there, so both are painted plain into a layer that
    // is tinted as a whole. A line shape has no fill and an opaque stroke hides what is below, so
    // neither needs this.
    const bool useLayer = haveStroke && fillAlpha > 0 && s.shape != SHAPE_LINE && strokeAlpha < 255 && tint;
    gk::Paint& fill = p.fillPaint;
    gk::Paint& stroke = p.strokePaint;
    int saved = -1;
    if (useLayer) {
        if (!p.layerPaint)
            p.layerPaint = std::make_unique<gk::Paint>();
        p.layerPaint->setColorFilter(tint);
        const float w = float(s.strokeWidth);
        // A stroke reaches half its width beyond the rectangle; a full width on each side leaves
        // room to spare.
        const gk::Rect area = gk::Rect::makeLTRB(p.rect.l - w, p.rect.t - w, p.rect.r + w, p.rect.b + w);
        saved = kit->saveLayer(&area, p.layerPaint.get());
        fill.setColorFilter(nullptr);
        stroke.setColorFilter(nullptr);
    } else {
        fill.setColorFilter(tint);
        // A source-in tint keeps the alpha of what it colours, so a transparent fill would stay
        // invisible. Opaque black lets the tint fill a shape that has no solid colour.
        if (tint && !(s.flags & FLAG_SOLID))
            fill.setColor(kOpaqueBlack);
        if (haveStroke)
            stroke.setColorFilter(tint);
    }
    const gk::Rect& r = p.rect;
    switch (s.shape) {
    case SHAPE_RECTANGLE: {
        // Clockwise from the top left, as the path expects. Bottom right comes before bottom left
        // here, unlike in setCornerRadii().
        const float radii[4] = { s.topLeftRadius, s.topRightRadius, s.bottomRightRadius, s.bottomLeftRadius };
        const bool rounded = radii[0] > 0 || radii[1] > 0 || radii[2] > 0 || radii[3] > 0;
        if (rounded && radii[0] == radii[1] && radii[0] == radii[2] && radii[0] == radii[3]) {
            // Limited to half the shorter side: a radius of 30 on 100 by 40 becomes 20, which
            // gives fully round ends.
            const float radius = std::min(radii[0], std::min(r.width(), r.height()) * 0.5f);
            kit->drawRoundRect(r, radius, radius, fill);
            if (haveStroke && s.borderMode == BORDER_FRAME)
                kit->drawRoundRect(r, radius, radius, stroke);
            else if (haveStroke)
                p.drawBorderLines(*kit);
        } else if (rounded) {
            if (!p.path)
                p.path = std::make_unique<gk::Path>();
            // A newly made path is empty, so it is filled even if nothing was marked dirty.
            if (p.pathDirty || p.path->isEmpty()) {
                p.path->reset();
                p.path->addRoundRect(r, radii, true);
                p.pathDirty = false;
            }
            kit->drawPath(*p.path, fill);
            if (haveStroke)
                kit->drawPath(*p.path, stroke);
        } else {
            // Colour 0 paints nothing by itself, so the call is saved unless a tint or a shader
            // supplies the colour.
            if (fill.getColor() != 0 || tint || fill.getShader())
                kit->drawRect(r, fill);
            if (haveStroke && s.borderMode == BORDER_FRAME)
                kit->drawRect(r, stroke);
            else if (haveStroke)
                p.drawBorderLines(*kit);
        }
        break;
    }
    case SHAPE_OVAL:
        kit->drawOval(r, fill);
        if (s.strokeWidth > 0)
            kit->drawOval(r, stroke);
        break;
    case SHAPE_LINE:
        if (s.strokeWidth > 0) {
            // Through the vertical middle: a rectangle from 2 to 48 puts the line at 25. The
            // stroke's width is the thickness of the line, and the fill is not used.
            const float y = (r.t + r.b) * 0.5f;
            kit->drawLine(r.l, y, r.r, y, stroke);
        }
        break;
    default: break;
    }
    // Puts the finished layer, with its tint, onto the canvas; the count comes from the matching
    // saveLayer().
    if (useLayer)
        kit->restoreToCount(saved);
}

void ShapeDrawable::onBoundsChange()
{
    // Nothing is computed yet, so several changes before a draw cost one update in checkRect().
    m_impl->rectDirty = true;
}

// Updates at once instead of leaving a mark, because the caller needs to know now whether the new
// state looks different.
bool ShapeDrawable::onSateChanged()
{
    return m_impl->stateUpdate();
}

// updateTheme() needs a context, so without one nothing is changed or reported.
bool ShapeDrawable::onUpdateTheme()
{
    ResContext* context = getResContext();
    if (!context)
        return false;
    if (!m_impl->share->updateTheme(context))
        return false;
    m_impl->rectDirty = m_impl->stateDirty = m_impl->pathDirty = true;
    return true;
}

void ShapeDrawable::setSolidColor(const AttrStateList& list)
{
    ShapeDrawableShareData& s = *m_impl->share;
    // The flag is checked as well because an unset solid list is empty: assigning an empty list
    // for the first time still has to turn the solid fill on.
    if ((s.flags & FLAG_SOLID) && sameStateList(*s.solid, list))
        return;
    ++m_impl->seenCounter;
    m_impl->stateDirty = true;
    s.solid->assign(list);
    s.flags |= FLAG_SOLID;
}

void ShapeDrawable::setSolidColorAttr(const tAttrValue& value)
{
    ShapeDrawableShareData& s = *m_impl->share;
    // The parameter is constant, so the conversion to a colour list runs on a copy.
    tAttrValue copy(value);
    copy.asColorStateListResolved(s.solid.get(), getResContext());
    s.flags |= FLAG_SOLID;
    ++m_impl->seenCounter;
    m_impl->stateDirty = true;
}

// The radii are shared, so the counter is raised to make clones rebuild their paths too. Equal
// radii return early and keep the cached outline.
void ShapeDrawable::setCornerRadii(float topLeft, float topRight, float bottomLeft, float bottomRight)
{
    ShapeDrawableShareData& s = *m_impl->share;
    if (s.topLeftRadius == topLeft && s.topRightRadius == topRight && s.bottomLeftRadius == bottomLeft
        && s.bottomRightRadius == bottomRight)
        return;
    s.topLeftRadius = topLeft;
    s.topRightRadius = topRight;
    s.bottomLeftRadius = bottomLeft;
    s.bottomRightRadius = bottomRight;
    ++s.changeCounter;
    m_impl->pathDirty = true;
}

// Corners are numbered in the order of setCornerRadii(): 0 top left, 1 top right, 2 bottom left, 3
// bottom right. Any other number gives the top left.
float ShapeDrawable::getCornerRadius(int corner) const
{
    const ShapeDrawableShareData& s = *m_impl->share;
    switch (corner) {
    case 1: return s.topRightRadius;
    case 2: return s.bottomLeftRadius;
    case 3: return s.bottomRightRadius;
    default: return s.topLeftRadius;
    }
}

// True when the colours differ from those held. No dirty mark is needed: the raised counter makes
// checkRect() update the paints of this drawable and of its clones.
bool ShapeDrawable::setStrokeColor(const AttrStateList& list)
{
    ShapeDrawableShareData& s = *m_impl->share;
    if (sameStateList(*s.strokeColor, list))
        return false;
    s.strokeColor->assign(list);
    ++s.changeCounter;
    return true;
}

// The width also sets the inset of a frame, so the counter has to bring a new rectangle as well as
// a new paint.
bool ShapeDrawable::setStrokeWidth(int width)
{
    ShapeDrawableShareData& s = *m_impl->share;
    if (s.strokeWidth == width)
        return false;
    s.strokeWidth = width;
    ++s.changeCounter;
    return true;
}

// Changing between a frame and single sides moves the rectangle by half the stroke width, which is
// why the counter is raised for a mode that the paints do not depend on.
bool ShapeDrawable::setBorderMode(int sides)
{
    ShapeDrawableShareData& s = *m_impl->share;
    if (s.borderMode == sides)
        return false;
    s.borderMode = sides;
    ++s.changeCounter;
    return true;
}

int ShapeDrawable::getShape() const
{
    return m_impl->share->shape;
}

ShapeDrawableShareData* ShapeDrawable::shareData() const
{
    return m_impl->share.get();
}

} // namespace kelm
