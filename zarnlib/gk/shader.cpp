/*
 * Builds the Cairo patterns that paint gradients and bitmaps. The factories check their input and
 * return null for what cannot be drawn; each createPattern call then makes a new pattern from the
 * stored values. Linear and radial gradients hand their stops to Cairo through addStops, while the
 * sweep computes each pixel itself with colorAt. The gradients share a list of stops that is never
 * empty and whose positions never decrease, and lookups depend on both.
 */
#include "gk/shader.h"

#include <cmath>
#include <vector>
#include "gk/cairo_impl.h"
#include "zarn_common/mlog.h"

namespace gk {

namespace {

// Stops per pair of stops with different alphas: Cairo interpolates
// premultiplied, the kit unpremultiplied, and the extra stops keep the two
// within about one level.
constexpr int ExtraStops = 16;

struct Stop {
    float position;
    Color color;
};

// Mixes the four unpremultiplied channels separately. The difference is taken in float because the
// channels are unsigned and a falling one would wrap: 255 to 0 at 0.25 gives 191.25, rounded to
// 191. With t in 0..1 the results stay within 0..255.
Color lerpColor(Color a, Color b, float t)
{
    auto ch = [t](unsigned x, unsigned y) { return unsigned(std::lround(x + (float(y) - float(x)) * t)); };
    return colorARGB(ch(colorGetA(a), colorGetA(b)), ch(colorGetR(a), colorGetR(b)), ch(colorGetG(a), colorGetG(b)),
                     ch(colorGetB(a), colorGetB(b)));
}

std::vector<Stop> makeStops(const Color colors[], const float positions[], int count)
{
    std::vector<Stop> stops;
    float last = 0;
    for (int i = 0; i < count; ++i) {
        // Without positions the stops are spread evenly, three of them at 0, 0.5 and 1; a lone
        // stop sits at 0, which avoids dividing by zero.
        float p = positions ? positions[i] : (count > 1 ? float(i) / float(count - 1) : 0.0f);
        // Keeps positions in 0..1 and in order: 0.5, 0.3, 1.2 become 0.5, 0.5, 1. A NaN position
        // takes the previous one, since fmax ignores NaN.
        p = std::fmin(1.0f, std::fmax(last, p));
        stops.push_back({ p, colors[i] });
        last = p;
    }
    return stops;
}

// Holds its own copy of the stops, so the caller's arrays need not outlive the constructor.
class GradientShader : public Shader {
public:
    GradientShader(const Color colors[], const float positions[], int count, TileMode mode)
        : m_stops(makeStops(colors, positions, count)), m_mode(mode)
    {
    }

    Color lastColor() const { return m_stops.back().color; }

    // Unpremultiplied colour at t in 0..1 (already tiled).
    Color colorAt(float t) const
    {
        if (t <= m_stops.front().position)
            return m_stops.front().color;
        for (size_t i = 1; i < m_stops.size(); ++i) {
            // The first stop at or beyond t ends the interval. Two stops at the same position make
            // a hard edge: exactly there the earlier colour wins, just beyond it the later one.
            if (t <= m_stops[i].position) {
                const Stop& a = m_stops[i - 1];
                const Stop& b = m_stops[i];
                float span = b.position - a.position;
                return span > 0 ? lerpColor(a.color, b.color, (t - a.position) / span) : b.color;
            }
        }
        return m_stops.back().color;
    }

protected:
    void addStops(cairo_pattern_t* pattern) const
    {
        auto add = [pattern](float p, Color c) {
            cairo_pattern_add_color_stop_rgba(pattern, p, colorGetR(c) / 255.0, colorGetG(c) / 255.0,
                                              colorGetB(c) / 255.0, colorGetA(c) / 255.0);
        };
        for (size_t i = 0; i < m_stops.size(); ++i) {
            // With equal alphas both ways of interpolating agree, so only pairs whose alpha
            // changes need the extra stops.
            if (i > 0 && colorGetA(m_stops[i - 1].color) != colorGetA(m_stops[i].color)) {
                const Stop& a = m_stops[i - 1];
                const Stop& b = m_stops[i];
                for (int k = 1; k <= ExtraStops; ++k) {
                    // The extra stops sit at 1/17 to 16/17 of the interval; the ends are left out
                    // because the real stops are added on their own.
                    float t = float(k) / float(ExtraStops + 1);
                    add(a.position + (b.position - a.position) * t, lerpColor(a.color, b.color, t));
                }
            }
            // Cairo keeps stops of equal offset in the order they were added, so this order
            // preserves hard edges.
            add(m_stops[i].position, m_stops[i].color);
        }
        cairo_pattern_set_extend(pattern, toCairoExtend(m_mode));
        // The local matrix is applied here, so derived classes give their geometry in the shader's
        // own space.
        setPatternMatrix(pattern, getLocalMatrix());
    }

    // One colour looks the same everywhere, so this pattern needs neither an extend mode nor the
    // local matrix.
    cairo_pattern_t* solidLast() const
    {
        Color c = lastColor();
        return cairo_pattern_create_rgba(colorGetR(c) / 255.0, colorGetG(c) / 255.0, colorGetB(c) / 255.0,
                                         colorGetA(c) / 255.0);
    }

    std::vector<Stop> m_stops;
    TileMode m_mode { TileMode::Clamp };
};

class LinearGradient : public GradientShader {
public:
    LinearGradient(const Point points[2], const Color colors[], const float positions[], int count, TileMode mode)
        : GradientShader(colors, positions, count, mode), m_start(points[0]), m_end(points[1])
    {
    }

    // The transform and bounds go unused: the pattern is in user space and Cairo applies the
    // context's transform when drawing.
    cairo_pattern_t* createPattern(const Matrix&, const IRect&, int) const override
    {
        if (m_start == m_end)
            return solidLast();
        cairo_pattern_t* p = cairo_pattern_create_linear(m_start.x, m_start.y, m_end.x, m_end.y);
        addStops(p);
        return p;
    }

private:
    Point m_start;
    Point m_end;
};

class RadialGradient : public GradientShader {
public:
    RadialGradient(const Point& center, float radius, const Color colors[], const float positions[], int count,
                   TileMode mode)
        : GradientShader(colors, positions, count, mode), m_center(center), m_radius(radius)
    {
    }

    cairo_pattern_t* createPattern(const Matrix&, const IRect&, int) const override
    {
        // The negated test also catches a negative or NaN radius.
        if (!(m_radius > 0))
            return solidLast();
        // Both circles share the centre and the inner one has radius 0, so offset 0 is the centre
        // and offset 1 the full radius.
        cairo_pattern_t* p = cairo_pattern_create_radial(m_center.x, m_center.y, 0, m_center.x, m_center.y, m_radius);
        addStops(p);
        return p;
    }

private:
    Point m_center;
    float m_radius { 0 };
};

// Cairo has no sweep gradient: the angle of every device pixel's centre is
// worked out here, into an image over the device bounds.
class SweepGradient : public GradientShader {
public:
    SweepGradient(float cx, float cy, const Color colors[], const float positions[], int count)
        : GradientShader(colors, positions, count, TileMode::Clamp), m_cx(cx), m_cy(cy)
    {
    }

    cairo_pattern_t* createPattern(const Matrix& ctm, const IRect& bounds, int) const override
    {
        // Leads from shader space through user space to device pixels; the loop below needs the
        // inverse. A transform that cannot be inverted gives no pattern, and is found before a
        // surface exists that would need destroying.
        Matrix toDevice = Matrix::concat(ctm, getLocalMatrix());
        Matrix toShader;
        if (bounds.isEmpty() || !toDevice.invert(&toShader))
            return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.width(), bounds.height());
        // On failure Cairo returns a surface in an error state, not null, and it still has to be
        // destroyed.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        uint8_t* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < bounds.height(); ++y) {
            // Rows are stepped by the stride, which Cairo chooses and which may be larger than the
            // width times four.
            uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < bounds.width(); ++x) {
                // The added 0.5 samples the middle of the pixel, not its corner.
                Point p = toShader.mapPoint(bounds.l + x + 0.5f, bounds.t + y + 0.5f);
                double angle = std::atan2(double(p.y - m_cy), double(p.x - m_cx));
                // atan2 gives -pi..pi; the negative half is moved up to make one turn of 0..2 pi.
                // With y growing downwards, a point straight above the centre has -pi/2, which
                // becomes 3/2 pi and so t = 0.75.
                if (angle < 0)
                    angle += 2 * M_PI;
                // Colours are mixed unpremultiplied and only then premultiplied, as ARGB32
                // surfaces store them that way.
                row[x] = premul(colorAt(float(angle / (2 * M_PI))));
            }
        }
        // Cairo must be told that pixels were written directly, or it may go on using older cached
        // contents.
        cairo_surface_mark_dirty(surface);
        return devicePattern(surface, ctm, bounds);
    }

private:
    float m_cx { 0 };
    float m_cy { 0 };
};

class BitmapShader : public Shader {
public:
    BitmapShader(const Bitmap& bitmap, TileMode mode) : m_bitmap(bitmap), m_mode(mode) {}

    cairo_pattern_t* createPattern(const Matrix&, const IRect&, int filterQuality) const override
    {
        cairo_surface_t* surface = m_bitmap.cairoSurface();
        if (!surface)
            return nullptr;
        // Completes pending drawing on the surface before it is used as a source.
        cairo_surface_flush(surface);
        // The pattern takes its own reference to the surface, so destroying the pattern leaves the
        // bitmap's own reference in place.
        cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_extend(p, toCairoExtend(m_mode));
        cairo_pattern_set_filter(p, toCairoFilter(filterQuality));
        setPatternMatrix(p, getLocalMatrix());
        return p;
    }

private:
    Bitmap m_bitmap;
    TileMode m_mode { TileMode::Clamp };
};

// The gradient factories must pass this check before constructing, because colorAt and lastColor
// read the first or last stop without testing for an empty list.
bool validGradient(const Color colors[], int count)
{
    if (!colors || count < 1) {
        MLOG_E(LogTag, "gradient without colours");
        return false;
    }
    return true;
}

} // namespace

Ref<Shader> Shader::makeLinear(const Point points[2], const Color colors[], const float positions[], int count,
                               TileMode mode)
{
    if (!points || !validGradient(colors, count))
        return nullptr;
    return Ref<Shader>(new LinearGradient(points, colors, positions, count, mode));
}

Ref<Shader> Shader::makeRadial(const Point& center, float radius, const Color colors[], const float positions[],
                               int count, TileMode mode)
{
    if (!validGradient(colors, count))
        return nullptr;
    return Ref<Shader>(new RadialGradient(center, radius, colors, positions, count, mode));
}

Ref<Shader> Shader::makeSweep(float cx, float cy, const Color colors[], const float positions[], int count)
{
    if (!validGradient(colors, count))
        return nullptr;
    return Ref<Shader>(new SweepGradient(cx, cy, colors, positions, count));
}

Ref<Shader> Shader::makeBitmap(const Bitmap& bitmap, TileMode modeX, TileMode modeY, const Matrix* localMatrix)
{
    if (bitmap.drawsNothing())
        return nullptr;
    // A Cairo pattern has a single extend mode for both axes, so differing modes cannot be
    // expressed and fall back to clamping.
    TileMode mode = modeX;
    if (modeX != modeY) {
        MLOG_E(LogTag, "bitmap shader,tile modes %d and %d differ: both clamp", int(modeX), int(modeY));
        mode = TileMode::Clamp;
    }
    Ref<Shader> shader(new BitmapShader(bitmap, mode));
    if (localMatrix)
        shader->setLocalMatrix(*localMatrix);
    return shader;
}

} // namespace gk
