/*
 * Turns path text into outlines: parse() splits it into commands with their numbers, buildPath()
 * replays these into a path, and trim() cuts a piece out of the result. Parsing is all or nothing,
 * so text with an error leaves no commands and draws nothing. During the replay a small state
 * carries the current point, last control point and contour start from one command to the next,
 * which the relative and smooth commands depend on. Arcs become cubic curves, or a straight line
 * where the radii form no ellipse.
 */
#include "kelm/drawable/vectorpathdata.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "gk/path.h"
#include "gk/pathmeasure.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

constexpr const char* kTag = "kl.vtdrable";
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Radii far too small are scaled up once; the cap only guards against
// values that never converge (infinities, denormals).
constexpr int kMaxRadiusAdjustments = 8;

bool isSeparator(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; }
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isExponent(unsigned char c) { return c == 'e' || c == 'E'; }
bool isNumberChar(unsigned char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }
bool isCommand(unsigned char c) { return c != 0 && std::strchr("MmLlHhVvCcSsQqTtAaZz", c) != nullptr; }
// Carriage returns end lines in files written on Windows.
bool isBlank(unsigned char c) { return isSeparator(c) || c == '\r'; }

// The trigonometry of the arc conversion runs in single precision on purpose:
// the curves must come out the same on every platform the icons were made for.
double fsin(double v) { return std::sin(float(v)); }
double fcos(double v) { return std::cos(float(v)); }
double fsqrt(double v) { return std::sqrt(float(v)); }
double fatan2(double y, double x) { return std::atan2(float(y), float(x)); }

// A whole token as a decimal number; false when any of it is not.
bool convertToken(const char* begin, const char* end, float* value)
{
    // std::from_chars takes a leading minus but rejects a plus.
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    float v = 0;
    std::from_chars_result r = std::from_chars(begin, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: keep the sign's direction.
        v = (*begin == '-') ? -HUGE_VALF : HUGE_VALF;
        r.ec = std::errc();
    }
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    *value = v;
    return true;
}

// The control point has meaning only right after a curve of the same family; applyGroup() checks
// the previous letter before it reflects one.
struct tPathState {
    float cx { 0 }, cy { 0 };   // current point
    float kx { 0 }, ky { 0 };   // last control point
    float sx { 0 }, sy { 0 };   // start of the contour
};

bool isCubic(char c) { return c == 'C' || c == 'c' || c == 'S' || c == 's'; }
bool isQuad(char c) { return c == 'Q' || c == 'q' || c == 'T' || c == 't'; }

// Draws one group of numbers and moves the state on. The caller has to pass as many numbers as
// groupSize() gives for the letter, since none are counted here. firstGroup matters to M and m
// alone.
void applyGroup(gk::Path& path, tPathState& st, char letter, char previous, bool firstGroup, const float* a)
{
    switch (letter) {
    case 'M':
        if (firstGroup) {
            path.moveTo(a[0], a[1]);
            st.sx = a[0];
            st.sy = a[1];
        } else {
            // Further pairs after a move are lines: "M0,0 10,0" moves to (0, 0) and draws to (10,
            // 0), and the contour still starts at (0, 0).
            path.lineTo(a[0], a[1]);
        }
        st.cx = a[0];
        st.cy = a[1];
        break;
    case 'm':
        if (firstGroup) {
            path.rMoveTo(a[0], a[1]);
            st.sx = st.cx + a[0];
            st.sy = st.cy + a[1];
        } else {
            path.rLineTo(a[0], a[1]);
        }
        st.cx += a[0];
        st.cy += a[1];
        break;
    case 'L':
        path.lineTo(a[0], a[1]);
        st.cx = a[0];
        st.cy = a[1];
        break;
    case 'l':
        path.rLineTo(a[0], a[1]);
        st.cx += a[0];
        st.cy += a[1];
        break;
    case 'H':
        path.lineTo(a[0], st.cy);
        st.cx = a[0];
        break;
    case 'h':
        path.rLineTo(a[0], 0);
        st.cx += a[0];
        break;
    case 'V':
        path.lineTo(st.cx, a[0]);
        st.cy = a[0];
        break;
    case 'v':
        path.rLineTo(0, a[0]);
        st.cy += a[0];
        break;
    case 'C':
        path.cubicTo(a[0], a[1], a[2], a[3], a[4], a[5]);
        st.kx = a[2];
        st.ky = a[3];
        st.cx = a[4];
        st.cy = a[5];
        break;
    case 'c':
        path.rCubicTo(a[0], a[1], a[2], a[3], a[4], a[5]);
        st.kx = st.cx + a[2];
        st.ky = st.cy + a[3];
        st.cx += a[4];
        st.cy += a[5];
        break;
    case 'S': {
        float x1 = st.cx, y1 = st.cy;
        // The first control point mirrors the last one about the current point: at (10, 0) with an
        // old control of (8, 3) it is (12, -3). After anything but a cubic it is the current point
        // itself.
        if (isCubic(previous)) {
            x1 = 2 * st.cx - st.kx;
            y1 = 2 * st.cy - st.ky;
        }
        path.cubicTo(x1, y1, a[0], a[1], a[2], a[3]);
        st.kx = a[0];
        st.ky = a[1];
        st.cx = a[2];
        st.cy = a[3];
        break;
    }
    case 's': {
        float dx = 0, dy = 0;
        if (isCubic(previous)) {
            dx = st.cx - st.kx;
            dy = st.cy - st.ky;
        }
        path.rCubicTo(dx, dy, a[0], a[1], a[2], a[3]);
        st.kx = st.cx + a[0];
        st.ky = st.cy + a[1];
        st.cx += a[2];
        st.cy += a[3];
        break;
    }
    case 'Q':
        path.quadTo(a[0], a[1], a[2], a[3]);
        st.kx = a[0];
        st.ky = a[1];
        st.cx = a[2];
        st.cy = a[3];
        break;
    case 'q':
        path.rQuadTo(a[0], a[1], a[2], a[3]);
        st.kx = st.cx + a[0];
        st.ky = st.cy + a[1];
        st.cx += a[2];
        st.cy += a[3];
        break;
    case 'T': {
        float x1 = st.cx, y1 = st.cy;
        if (isQuad(previous)) {
            x1 = 2 * st.cx - st.kx;
            y1 = 2 * st.cy - st.ky;
        }
        path.quadTo(x1, y1, a[0], a[1]);
        // The reflected point is the control the next T reflects again.
        st.kx = x1;
        st.ky = y1;
        st.cx = a[0];
        st.cy = a[1];
        break;
    }
    case 't': {
        float dx = 0, dy = 0;
        if (isQuad(previous)) {
            dx = st.cx - st.kx;
            dy = st.cy - st.ky;
        }
        path.rQuadTo(dx, dy, a[0], a[1]);
        st.kx = st.cx + dx;
        st.ky = st.cy + dy;
        st.cx += a[0];
        st.cy += a[1];
        break;
    }
    case 'A':
    case 'a': {
        float x1 = a[5], y1 = a[6];
        if (letter == 'a') {
            x1 += st.cx;
            y1 += st.cy;
        }
        VectorPathData::arcTo(path, st.cx, st.cy, x1, y1, a[0], a[1], a[2], a[3] != 0, a[4] != 0);
        st.cx = st.kx = x1;
        st.cy = st.ky = y1;
        break;
    }
    default:
        break;
    }
}

} // namespace

size_t VectorPathData::groupSize(char letter)
{
    switch (letter) {
    case 'A': case 'a':
        return 7;
    case 'C': case 'c':
        return 6;
    case 'S': case 's': case 'Q': case 'q':
        return 4;
    case 'H': case 'h': case 'V': case 'v':
        return 1;
    default:
        return 2;
    }
}

// Reads numbers until a command letter or the end and returns how many characters were used. On a
// bad token it sets *bad and returns that token's offset, which parse() adds to its own position
// for the log. out has to start empty, since its size tells which slot of an arc comes next.
size_t VectorPathData::readNumbers(const char* text, size_t length, std::vector<float>& out, bool* bad, char letter)
{
    const char* p = text;
    const char* end = text + length;
    const bool arc = letter == 'A' || letter == 'a';
    while (p < end && isBlank(static_cast<unsigned char>(*p)))
        ++p;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isLetter(c) && !isExponent(c))
            break;
        const char* token = p;
        const size_t slot = out.size() % groupSize(letter);
        if (arc && (slot == 3 || slot == 4)) {
            // An arc's two flags are single characters and need no separator:
            // "0112,2" reads as the flags 0 and 1, then 12 and 2, as optimisers write it.
            if (c != '0' && c != '1') {
                if (bad)
                    *bad = true;
                return size_t(token - text);
            }
            out.push_back(c == '1' ? 1.0f : 0.0f);
            ++p;
            while (p < end && isBlank(static_cast<unsigned char>(*p)))
                ++p;
            continue;
        }
        // Finds where a token ends when no separator follows: "1.5.5-2e-3" gives 1.5, .5 and
        // -2e-3. The second dot and an inner sign each start a new number, but a sign after the e
        // does not.
        bool seenDot = false;
        for (; p < end; ++p) {
            c = static_cast<unsigned char>(*p);
            if (isBlank(c) || (isLetter(c) && !isExponent(c)))
                break;
            // A sign inside a token starts the next number unless it belongs to an exponent.
            if ((c == '-' || c == '+') && p != token && !isExponent(static_cast<unsigned char>(p[-1])))
                break;
            if (c == '.') {
                if (seenDot)
                    break;
                seenDot = true;
            }
        }
        float value = 0;
        if (!convertToken(token, p, &value)) {
            if (bad)
                *bad = true;
            return size_t(token - text);
        }
        out.push_back(value);
        while (p < end && isBlank(static_cast<unsigned char>(*p)))
            ++p;
    }
    return size_t(p - text);
}

bool VectorPathData::parse(const char* text) { return parse(text, text ? std::strlen(text) : 0); }

bool VectorPathData::parse(const char* text, size_t length)
{
    m_commands.clear();
    size_t at = 0;
    bool bad = false;
    while (at < length && !bad) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (isLetter(c)) {
            if (!isCommand(c)) {
                bad = true;
                break;
            }
            tPathCommand command;
            command.letter = char(c);
            ++at;
            if (c != 'Z' && c != 'z')
                at += readNumbers(text + at, length - at, command.numbers, &bad, char(c));
            m_commands.push_back(std::move(command));
        } else if (isBlank(c) || isNumberChar(c)) {
            // Skips blanks between commands, and also number characters that follow a Z or come
            // before the first command; the other numbers were taken by readNumbers().
            ++at;
        } else {
            bad = true;
        }
    }
    if (!bad)
        return true;
    // One error drops the commands already read as well, so half an outline is not drawn.
    m_commands.clear();
    int shown = int(length < 64 ? length : 64);
    MLOG(MLOG_WARNING, kTag, "vector,bad pathData at %zu, path not drawn:%.*s%s", at, shown, text,
        size_t(shown) < length ? "..." : "");
    return false;
}

void VectorPathData::buildPath(gk::Path& path) const
{
    tPathState st;
    char previous = 'm';
    for (const tPathCommand& command : m_commands) {
        char letter = command.letter;
        if (letter == 'Z' || letter == 'z') {
            path.close();
            // The next command may draw without a move of its own, so a new contour is opened at
            // the old start point.
            path.moveTo(st.sx, st.sy);
            st.cx = st.kx = st.sx;
            st.cy = st.ky = st.sy;
            previous = letter;
            continue;
        }
        size_t size = groupSize(letter);
        // The division drops an incomplete last group: "L1,2,3" draws to (1, 2) and leaves the 3
        // out.
        size_t groups = command.numbers.size() / size;
        for (size_t g = 0; g < groups; ++g) {
            applyGroup(path, st, letter, previous, g == 0, command.numbers.data() + g * size);
            previous = letter;
        }
    }
}

// Draws an arc on an ellipse with radii a and b, turned by the given degrees. The end points are
// mapped to a space where the ellipse is a unit circle, the centre and angles are found there, and
// the arc is laid down as cubics. The path's current point has to be (x0, y0) already.
void VectorPathData::arcTo(gk::Path& path, double x0, double y0, double x1, double y1, double a, double b,
    double degrees, bool largeArc, bool sweep)
{
    a = std::fabs(a);
    b = std::fabs(b);
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(degrees)) {
        // A flat ellipse is the straight line between the end points.
        path.lineTo(float(x1), float(y1));
        return;
    }
    double theta = degrees * kDegToRad;
    double c = fcos(theta), s = fsin(theta);
    double x0p = 0, y0p = 0, x1p = 0, y1p = 0, dx = 0, dy = 0, dsq = 0, disc = 0;
    for (int adjustments = 0;; ++adjustments) {
        x0p = (x0 * c + y0 * s) / a;
        y0p = (-x0 * s + y0 * c) / b;
        x1p = (x1 * c + y1 * s) / a;
        y1p = (-x1 * s + y1 * c) / b;
        dx = x0p - x1p;
        dy = y0p - y1p;
        dsq = dx * dx + dy * dy;
        if (dsq == 0) {
            MLOG(17, kTag, " Points are coincident");
            return;
        }
        // The centre lies sqrt(disc) chord lengths from the chord's middle. disc is negative when
        // the chord is longer than the circle's diameter of 2, so that no circle fits.
        disc = 1.0 / dsq - 0.25;
        if (disc >= 0)
            break;
        if (adjustments == kMaxRadiusAdjustments || !std::isfinite(dsq)) {
            path.lineTo(float(x1), float(y1));
            return;
        }
        MLOG(17, kTag, "Points are too far apart %f", dsq);
        // Radii of 1 for points 10 apart give dsq = 100 and adjust = 5.000025; on the next pass
        // the chord is 1.99999 long and disc just above 0. Dividing by a full 2 could leave it
        // below 0 through rounding.
        double adjust = fsqrt(dsq) / 1.99999;
        a *= adjust;
        b *= adjust;
    }
    double xm = (x0p + x1p) / 2, ym = (y0p + y1p) / 2;
    double r = fsqrt(disc);
    double cxu = 0, cyu = 0;
    // Two centres fit and the flags pick one. From (0, 0) to (10, 0) with radii of 10 and equal
    // flags it is (0.5, -0.87) here, or (5, -8.7) in the path; with unequal flags the y is
    // positive.
    if (largeArc == sweep) {
        cxu = xm - r * dy;
        cyu = ym + r * dx;
    } else {
        cxu = xm + r * dy;
        cyu = ym - r * dx;
    }
    double eta0 = fatan2(y0p - cyu, x0p - cxu);
    double eta1 = fatan2(y1p - cyu, x1p - cxu);
    double delta = eta1 - eta0;
    // The sweep flag fixes the direction, so a delta of the other sign goes round the other way:
    // in that example -60 degrees stays for sweep 0 and becomes 300 for sweep 1.
    if (sweep != (delta >= 0))
        delta += delta > 0 ? -kTwoPi : kTwoPi;

    double centreX = cxu * a * c - cyu * b * s;
    double centreY = cxu * a * s + cyu * b * c;

    // Each curve covers at most an eighth of a turn: 3 radians give 3 * 4 / pi = 3.82, so four
    // curves. The test below stops a NaN as well as a count out of range.
    float segmentsF = std::ceil(std::fabs(float(delta * 4 / kPi)));
    if (!(segmentsF > 0) || segmentsF > 16)
        return;
    int segments = int(segmentsF);
    double step = delta / segments;
    double e1x = x0, e1y = y0, eta = eta0;
    double sinEta = fsin(eta), cosEta = fcos(eta);
    double ep1x = -a * c * sinEta - b * s * cosEta;
    double ep1y = -a * s * sinEta + b * c * cosEta;
    for (int i = 0; i < segments; ++i) {
        double eta2 = eta + step;
        double sinEta2 = fsin(eta2), cosEta2 = fcos(eta2);
        double e2x = centreX + a * c * cosEta2 - b * s * sinEta2;
        double e2y = centreY + a * s * cosEta2 + b * c * sinEta2;
        double ep2x = -a * c * sinEta2 - b * s * cosEta2;
        double ep2y = -a * s * sinEta2 + b * c * cosEta2;
        float t = std::tan(float((eta2 - eta) / 2));
        // Sets how far the control points lie along the tangents at both ends. Neighbouring curves
        // share a tangent, so they join without a corner.
        float alpha = std::sin(float(eta2 - eta)) * (std::sqrt(4 + 3 * t * t) - 1) / 3;
        path.rLineTo(0, 0);
        path.cubicTo(float(e1x + alpha * ep1x), float(e1y + alpha * ep1y), float(e2x - alpha * ep2x),
            float(e2y - alpha * ep2y), float(e2x), float(e2y));
        eta = eta2;
        e1x = e2x;
        e1y = e2y;
        ep1x = ep2x;
        ep1y = ep2y;
    }
}

void VectorPathData::trim(gk::Path& path, float start, float end, float offset)
{
    // The full range is left whole whatever the offset; below, 0 and 1 would wrap to the same
    // place and the result would be empty.
    if (start == 0 && end == 1)
        return;
    double from = std::fmod(double(start) + offset, 1.0);
    double to = std::fmod(double(end) + offset, 1.0);
    gk::PathMeasure measure(path, false);
    float length = measure.getLength();
    float s = float(from * length), e = float(to * length);
    path.reset();
    // Here the range runs past the end of the outline: 0.25 to 0.75 with an offset of 0.5 wraps to
    // 0.75 and 0.25, so the last quarter is taken and then the first.
    if (e < s) {
        measure.getSegment(s, length, &path, true);
        measure.getSegment(0, e, &path, true);
    } else {
        measure.getSegment(s, e, &path, true);
    }
    // A zero-length line keeps the end cap where the piece ends; an empty
    // result stays empty (no dot at the origin).
    if (!path.isEmpty())
        path.rLineTo(0, 0);
}

} // namespace kelm
