/*
 * Holds one path's attributes, resolves its fill and stroke for a control state, and draws the
 * path or clips with it. Colours are resolved ahead of drawing: collectColors() appends one entry
 * per path and draw() finds its entry by a running index, so both have to count paths alike. The
 * outline is built in viewport units, then transformed by the group matrix and the viewport scale
 * before it reaches the canvas. Because that scaling is done on the outline and not on the canvas,
 * the stroke width is scaled separately.
 */
#include "kelm/drawable/vectorpath.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include "gk/canvas.h"
#include "gk/paint.h"
#include "gk/path.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"

namespace kelm {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The colour's alpha times the path's alpha factor and the drawable's alpha.
uint32_t paintColor(uint32_t color, float alphaFactor, uint8_t drawableAlpha)
{
    // For 0x80FF0000 with a factor of 0.5 and a drawable alpha of 255: 128 * 0.5 = 64, then 255 *
    // 64 / 255 = 64, giving 0x40FF0000. A product above 255 stops at 255; a negative or NaN one
    // gives 0.
    float scaled = float(color >> 24) * alphaFactor;
    int alpha = scaled >= 255 ? 255 : scaled > 0 ? int(scaled) : 0;
    return (uint32_t(drawableAlpha * alpha / 255) << 24) | (color & 0x00FFFFFFu);
}

} // namespace

uint32_t VectorPath::colorForState(ColorStateList& list, tControlStatesMask state, ResContext* context)
{
    tAttrValue* value = list.valueForState(state);
    return value ? value->readColor(context) : kOpaqueBlack;
}

VectorPath::VectorPath() : VectorSubObject(false)
{
    // A list with no match resolves to opaque black, so both start as colour 0, which draw()
    // skips. A path without a fillColor is then left unfilled.
    m_fill.setColor(0);
    m_stroke.setColor(0);
}

VectorPath::VectorPath(const VectorPath& other)
    : VectorSubObject(other)
    , m_name(other.m_name)
    , m_strokeWidth(other.m_strokeWidth)
    , m_strokeAlpha(other.m_strokeAlpha)
    , m_fillAlpha(other.m_fillAlpha)
    , m_trimPathStart(other.m_trimPathStart)
    , m_trimPathEnd(other.m_trimPathEnd)
    , m_trimPathOffset(other.m_trimPathOffset)
    , m_strokeLineCap(other.m_strokeLineCap)
    , m_strokeLineJoin(other.m_strokeLineJoin)
    , m_strokeMiterLimit(other.m_strokeMiterLimit)
    , m_data(other.m_data)
    , m_fillType(other.m_fillType)
{
    m_fill.assign(other.m_fill);
    m_stroke.assign(other.m_stroke);
}

bool VectorPath::updateTheme(ResContext* context)
{
    // Both lists are updated before the results are joined; a || between the calls would skip the
    // stroke once the fill had changed.
    bool fillChanged = m_fill.updateTheme(context);
    bool strokeChanged = m_stroke.updateTheme(context);
    return fillChanged || strokeChanged;
}

bool VectorPath::isStateful(tControlStatesMask state, ResContext* context)
{
    if (colorForState(m_fill, 0, context) != colorForState(m_fill, state, context))
        return true;
    return colorForState(m_stroke, 0, context) != colorForState(m_stroke, state, context);
}

void VectorPath::initWithXmlNode(XmlNode* element, ResContext* context)
{
    for (XmlAttribute* attr = element->attribute(nullptr, true); attr; attr = attr->next())
        applyAttribute(attr->name(), attr->value(), context);
}

bool VectorPath::applyAttribute(const char* name, const char* text, ResContext* context)
{
    struct tFloatAttr {
        const char* name;
        float VectorPath::*field;
    };
    // A new float attribute needs only its field and a row here; names match without regard to
    // case.
    static const tFloatAttr floats[] = {
        { "fillAlpha", &VectorPath::m_fillAlpha },
        { "strokeAlpha", &VectorPath::m_strokeAlpha },
        { "strokeWidth", &VectorPath::m_strokeWidth },
        { "trimPathStart", &VectorPath::m_trimPathStart },
        { "trimPathEnd", &VectorPath::m_trimPathEnd },
        { "trimPathOffset", &VectorPath::m_trimPathOffset },
        { "strokeMiterLimit", &VectorPath::m_strokeMiterLimit },
    };
    for (const tFloatAttr& f : floats) {
        if (strcasecmp(name, f.name) == 0) {
            this->*f.field = parseDimension(text, context);
            return true;
        }
    }
    if (strcasecmp(name, "name") == 0) {
        resolveStringAttrText(m_name, text, context);
    } else if (strcasecmp(name, "pathData") == 0) {
        m_data.parse(text);
    } else if (strcasecmp(name, "fillColor") == 0 || strcasecmp(name, "strokeColor") == 0) {
        tAttrValue value(text);
        value.asColorStateListResolved(strcasecmp(name, "fillColor") == 0 ? &m_fill : &m_stroke, context);
    } else if (strcasecmp(name, "strokeLineCap") == 0) {
        // A word other than butt or round counts as square; for joins below, one other than miter
        // or round counts as bevel.
        m_strokeLineCap = strcasecmp(text, "butt") == 0 ? 0 : strcasecmp(text, "round") == 0 ? 1 : 2;
    } else if (strcasecmp(name, "strokeLineJoin") == 0) {
        m_strokeLineJoin = strcasecmp(text, "miter") == 0 ? 0 : strcasecmp(text, "round") == 0 ? 1 : 2;
    } else {
        return false;
    }
    return true;
}

void VectorPath::collectColors(tControlStatesMask state, ResContext* context, tVectorColors& out)
{
    // A clip path uses no colours but still takes an entry; without it the paths after it would
    // draw with a neighbour's colours.
    if (isClipPath()) {
        out.push_back({});
        return;
    }
    out.push_back({ colorForState(m_fill, state, context), colorForState(m_stroke, state, context) });
}

void VectorPath::buildOutline(gk::Path& out) const
{
    m_data.buildPath(out);
    // Trim attributes on a clip path are read but do not shorten its outline.
    if (!isClipPath())
        VectorPathData::trim(out, m_trimPathStart, m_trimPathEnd, m_trimPathOffset);
}

void VectorPath::draw(tVectorDrawParams& params, const gk::Matrix& groupMatrix)
{
    // Counted before the early returns, so that a path that draws nothing still uses up its entry.
    size_t index = params.nextPath++;
    if (m_data.isEmpty())
        return;
    // How much the group's transform widens a stroke.
    const gk::Point unit[2] = { { 0, 1 }, { 1, 0 } };
    gk::Point mapped[2];
    // Vectors are mapped without the translation, which has no bearing on a stroke's width.
    groupMatrix.mapVectors(mapped, unit, 2);
    float shorter = std::min(mapped[0].length(), mapped[1].length());
    // Written as a negation so that a NaN length stops here too.
    if (!(shorter > 0))
        return;
    float matrixScale = std::fabs(mapped[0].x * mapped[1].y - mapped[0].y * mapped[1].x) / shorter;
    // Zero when the mapped axes are parallel, which means the group flattens the outline to a
    // line.
    if (matrixScale == 0)
        return;

    gk::Matrix finalMatrix = groupMatrix;
    finalMatrix.postScale(params.scaleX, params.scaleY);
    gk::Path outline;
    buildOutline(outline);
    gk::Path render;
    render.addPath(outline, finalMatrix);
    if (isClipPath()) {
        params.canvas->clipPath(render, false);
        return;
    }
    render.setFillType(m_fillType == 0 ? gk::Path::FillType::Winding : gk::Path::FillType::EvenOdd);
    if (!params.colors || index >= params.colors->size())
        return;
    const tPathColors& colors = (*params.colors)[index];
    if (colors.fill != 0) {
        gk::Paint paint;
        paint.setAntiAlias(params.antiAlias);
        paint.setStyle(gk::Paint::Style::Fill);
        paint.setColor(paintColor(colors.fill, m_fillAlpha, params.alpha));
        paint.setColorFilter(params.colorFilter);
        params.canvas->drawPath(render, paint);
    }
    if (colors.stroke != 0) {
        gk::Paint paint;
        paint.setAntiAlias(params.antiAlias);
        paint.setStyle(gk::Paint::Style::Stroke);
        // Miter and butt are left to the paint's own defaults.
        if (m_strokeLineJoin == 1 || m_strokeLineJoin == 2)
            paint.setStrokeJoin(m_strokeLineJoin == 1 ? gk::Paint::Join::Round : gk::Paint::Join::Bevel);
        if (m_strokeLineCap == 1 || m_strokeLineCap == 2)
            paint.setStrokeCap(m_strokeLineCap == 1 ? gk::Paint::Cap::Round : gk::Paint::Cap::Square);
        paint.setStrokeMiter(m_strokeMiterLimit >= 0 ? m_strokeMiterLimit : 4);
        paint.setColor(paintColor(colors.stroke, m_strokeAlpha, params.alpha));
        paint.setColorFilter(params.colorFilter);
        // In a group that neither turns nor scales, matrixScale is 1, so a strokeWidth of 2 with a
        // minScale of 2 gives 4 pixels.
        float width = matrixScale * params.minScale * m_strokeWidth;
        if (width >= 0)
            paint.setStrokeWidth(width);
        params.canvas->drawPath(render, paint);
    }
}

} // namespace kelm
