// SVG path data of vector drawables: the number grammar, the commands with
// their relative forms and implicit repeats, arcs as cubic curves, bad data,
// and trimming.

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "gk/path.h"
#include "gk/pathmeasure.h"
#include "kelm/drawable/vectorpathdata.h"
#include "kelmlog.h"

using kelm::VectorPathData;
using Verb = gk::Path::Verb;

namespace {

std::string commandsText(const VectorPathData& data)
{
    std::string out;
    char buf[32];
    for (const kelm::tPathCommand& c : data.commands()) {
        if (!out.empty())
            out += ' ';
        out += c.letter;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            snprintf(buf, sizeof buf, "%s%g", i ? "," : "", double(c.numbers[i]));
            out += buf;
        }
    }
    return out;
}

// Verbs and points of a path as text: "M0,0 L10,10 Q1,1,2,0 C... Z".
std::string pathText(const gk::Path& path)
{
    std::string out;
    char buf[48];
    size_t point = 0;
    const auto& pts = path.points();
    for (Verb v : path.verbs()) {
        int count = 0;
        char letter = '?';
        switch (v) {
        case Verb::Move: letter = 'M'; count = 1; break;
        case Verb::Line: letter = 'L'; count = 1; break;
        case Verb::Quad: letter = 'Q'; count = 2; break;
        case Verb::Cubic: letter = 'C'; count = 3; break;
        case Verb::Close: letter = 'Z'; break;
        default: break;
        }
        if (!out.empty())
            out += ' ';
        out += letter;
        for (int i = 0; i < count; ++i, ++point) {
            snprintf(buf, sizeof buf, "%s%g,%g", i ? "," : "", double(pts[point].x), double(pts[point].y));
            out += buf;
        }
    }
    return out;
}

gk::Path build(const char* data)
{
    VectorPathData parsed;
    EXPECT_TRUE(parsed.parse(data)) << data;
    gk::Path path;
    parsed.buildPath(path);
    return path;
}

int countVerbs(const gk::Path& path, Verb verb)
{
    int n = 0;
    for (Verb v : path.verbs())
        n += v == verb;
    return n;
}

} // namespace

TEST(VectorPathData, numberGrammarAndCommands)
{
    struct Case {
        const char* data;
        const char* commands;
    } cases[] = {
        { "M10-5", "M10,-5" },
        { "M1.5.5", "M1.5,0.5" },
        { "M.5.5.5", "M0.5,0.5,0.5" },
        { "M1e-3 2", "M0.001,2" },
        { "M1E2,2e+1", "M100,20" },
        { "M-1-2-3", "M-1,-2,-3" },
        { "M1+2", "M1,2" },
        { "L 1,2 3,4", "L1,2,3,4" },
        { "M0,0 L10,10 20,0", "M0,0 L10,10,20,0" },
        { "m5,5 10,0", "m5,5,10,0" },
        { "\tM 1 , 2\r\n l3,4z", "M1,2 l3,4 z" },
        { "M0 0zM1 1Z", "M0,0 z M1,1 Z" },
        { "10 10 M1 2", "M1,2" },      // numbers before the first command are skipped
        { "M0 0 z 5 5", "M0,0 z" },    // a close takes no numbers
        { "M1 2 L3", "M1,2 L3" },      // incomplete groups are kept until the path is built
        { "h5v-1H0V0", "h5 v-1 H0 V0" },
        { "a1 2 3 0 1 5 6", "a1,2,3,0,1,5,6" },
        // an arc's flags are single characters that need no separator
        { "M2,12 A10,10 0 0112,2 Z", "M2,12 A10,10,0,0,1,12,2 Z" },
        { "a1 1 0 00.5.5", "a1,1,0,0,0,0.5,0.5" },
        { "a10 10 0 110 20", "a10,10,0,1,1,0,20" },
        { "a1 1 0 1,0 2 2 1 1 0 0,1-2-2", "a1,1,0,1,0,2,2,1,1,0,0,1,-2,-2" },
        { "A1 1 0 1 1 2 2", "A1,1,0,1,1,2,2" },
        { "", "" },
        { "  ,, ", "" },
    };
    for (const Case& c : cases) {
        VectorPathData data;
        EXPECT_TRUE(data.parse(c.data)) << c.data;
        EXPECT_EQ(commandsText(data), c.commands) << c.data;
    }
}

TEST(VectorPathData, badDataDrawsNothingAndLogsOnce)
{
    const char* cases[] = {
        "M10 10 L20 20 x5",      // not a path command
        "M1 2 B3 4",
        "M1 2 # 3",              // a stray character
        "M1 - 2",                // a sign alone
        "M1 2e",                 // an exponent without digits
        "M 1 e 2",
        "M1 2 L\xc3\xa9 4",      // not ASCII
        "M..",
        // an arc flag other than the single character 0 or 1
        "M0 0 A10 10 0 2 1 5 5",
        "M0 0 A10 10 0 0 -1 5 5",
        "M0 0 a10 10 0 .5 1 5 5",
    };
    for (const char* text : cases) {
        kelmtest::traceCapture log("vectorpath_bad");
        VectorPathData data;
        EXPECT_FALSE(data.parse(text)) << text;
        EXPECT_TRUE(data.isEmpty()) << text;
        gk::Path path;
        data.buildPath(path);
        EXPECT_TRUE(path.isEmpty()) << text;
        EXPECT_EQ(log.count("bad pathData"), 1) << text;
    }
}

TEST(VectorPathData, neverReadsPastItsText)
{
    // Exactly sized heap buffers without a terminating zero: the address
    // sanitizer reports any read past them.
    struct Case {
        const char* text;
        size_t length;
        const char* commands;
    } cases[] = {
        { "M1 2 L3 4", 7, "M1,2 L3" },
        { "M12345", 3, "M12" },
        { "M1 2 L3.5e-2", 9, "M1,2 L3.5" },
        { "M1,", 3, "M1" },
        { "M1 2e", 4, "M1,2" },
        { "Z", 1, "Z" },
        { "M", 1, "M" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> buffer(new char[c.length]);
        std::memcpy(buffer.get(), c.text, c.length);
        VectorPathData data;
        EXPECT_TRUE(data.parse(buffer.get(), c.length)) << c.text;
        EXPECT_EQ(commandsText(data), c.commands) << c.text;
    }
    std::vector<float> numbers;
    bool bad = false;
    EXPECT_EQ(VectorPathData::readNumbers("1 2 3L", 6, numbers, &bad), 5u);
    EXPECT_FALSE(bad);
    EXPECT_EQ(numbers.size(), 3u);
}

TEST(VectorPathData, commandsBuildThePath)
{
    struct Case {
        const char* data;
        const char* path;
    } cases[] = {
        // implicit repeats: further pairs of M are lines, of m relative lines
        { "M0,0 L10,10 20,0", "M0,0 L10,10 L20,0" },
        { "m5,5 10,0", "M5,5 L15,5" },
        { "M1 1 2 2 3 3", "M1,1 L2,2 L3,3" },
        { "M1 1 H5 V7 h-2 v-1", "M1,1 L5,1 L5,7 L3,7 L3,6" },
        { "M1 1 l2 2 -1 0", "M1,1 L3,3 L2,3" },
        // a smooth cubic reflects the last control point only after a cubic
        { "M0 0 C1 1 2 2 3 3 S5 5 6 6", "M0,0 C1,1,2,2,3,3 C4,4,5,5,6,6" },
        { "M0 0 L3 3 S5 5 6 6", "M0,0 L3,3 C3,3,5,5,6,6" },
        { "M0 0 c1 1 2 2 3 3 s2 2 3 3", "M0,0 C1,1,2,2,3,3 C4,4,5,5,6,6" },
        { "M0 0 S1 2 3 3 4 5 6 6", "M0,0 C0,0,1,2,3,3 C5,4,4,5,6,6" },
        // quadratics; a chain of T reflects the reflected control each time
        { "M0 0 Q1 1 2 0 T4 0", "M0,0 Q1,1,2,0 Q3,-1,4,0" },
        { "M0 0 Q1 1 2 0 T4 0 T6 0", "M0,0 Q1,1,2,0 Q3,-1,4,0 Q5,1,6,0" },
        { "M0 0 Q1 1 2 0 T4 0 6 0", "M0,0 Q1,1,2,0 Q3,-1,4,0 Q5,1,6,0" },
        { "M0 0 q1 1 2 0 t2 0 2 0", "M0,0 Q1,1,2,0 Q3,-1,4,0 Q5,1,6,0" },
        { "M0 0 L2 0 T4 0", "M0,0 L2,0 Q2,0,4,0" },
        // close returns to the contour's start, where relative moves continue
        { "M1 1 L2 2 Z L5 5", "M1,1 L2,2 Z M1,1 L5,5" },
        { "M1 1 l1 0 z m2 2 l1 0", "M1,1 L2,1 Z M1,1 M3,3 L4,3" },
        // incomplete groups and unknown repeats draw nothing
        { "M0 0 L1", "M0,0" },
        { "M0 0 L1 2 3", "M0,0 L1,2" },
        { "M0 0 C1 1 2 2 3", "M0,0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathText(build(c.data)), c.path) << c.data;
}

TEST(VectorPathData, arcsBecomeCubicCurves)
{
    // A circle of radius 10 through (0, 0) and (10, 10) has its centre at
    // (0, 10) or (10, 0); the flags choose the centre and the direction.
    struct Case {
        const char* data;
        int curves;
        float length;
        float midX, midY;   // the point halfway along the arc
    } cases[] = {
        { "M0 0 A10 10 0 0 1 10 10", 2, 15.708f, 7.071f, 2.929f },
        { "M0 0 A10 10 0 0 0 10 10", 2, 15.708f, 2.929f, 7.071f },
        { "M0 0 A10 10 0 1 1 10 10", 6, 47.124f, 17.071f, -7.071f },
        { "M0 0 A10 10 0 1 0 10 10", 6, 47.124f, -7.071f, 17.071f },
        { "M0 0 a10 10 0 0 1 10 10", 2, 15.708f, 7.071f, 2.929f },
        { "M5 5 a10 10 0 1 0 10 10", 6, 47.124f, -2.071f, 22.071f },
        // compact flags as optimisers write them
        { "M0 0 A10 10 0 0110 10", 2, 15.708f, 7.071f, 2.929f },
        { "M0 0 a10 10 0 1010 10", 6, 47.124f, -7.071f, 17.071f },
        // half turns: four curves
        { "M0 0 A10 10 0 0 1 20 0", 4, 31.416f, 10, -10 },
        { "M0 0 A10 10 0 0 0 20 0", 4, 31.416f, 10, 10 },
        // radii too small are scaled up until the ends fit on the ellipse
        { "M0 0 A5 5 0 0 1 20 0", 4, 31.416f, 10, -10 },
        // an ellipse turned by 90 degrees: its long axis is vertical
        { "M0 0 A20 10 90 0 1 0 40", 4, 48.442f, 10, 20 },
        // a flat ellipse is a straight line; negative radii count as positive
        { "M0 0 A0 10 0 0 1 20 0", 0, 20, 10, 0 },
        { "M0 0 A-10 -10 0 0 1 20 0", 4, 31.416f, 10, -10 },
    };
    for (const Case& c : cases) {
        gk::Path path = build(c.data);
        EXPECT_EQ(countVerbs(path, Verb::Cubic), c.curves) << c.data;
        gk::PathMeasure measure(path, false);
        EXPECT_NEAR(measure.getLength(), c.length, 0.15f) << c.data;
        gk::Point mid, tangent;
        ASSERT_TRUE(measure.getPosTan(measure.getLength() / 2, &mid, &tangent)) << c.data;
        EXPECT_NEAR(mid.x, c.midX, 0.1f) << c.data;
        EXPECT_NEAR(mid.y, c.midY, 0.1f) << c.data;
        gk::Point last = path.getLastPt();
        gk::Point first = path.points().front();
        float endX = 0, endY = 0;
        VectorPathData parsed;
        parsed.parse(c.data);
        const auto& cmds = parsed.commands();
        endX = cmds[1].numbers[5] + (cmds[1].letter == 'a' ? first.x : 0);
        endY = cmds[1].numbers[6] + (cmds[1].letter == 'a' ? first.y : 0);
        EXPECT_NEAR(last.x, endX, 0.01f) << c.data;
        EXPECT_NEAR(last.y, endY, 0.01f) << c.data;
    }
}

TEST(VectorPathData, arcEdgeCasesLog)
{
    {
        kelmtest::traceCapture log("vectorpath_arc_same");
        gk::Path path = build("M3 3 A10 10 0 0 1 3 3");
        EXPECT_EQ(pathText(path), "M3,3");
        EXPECT_TRUE(log.contains(" Points are coincident"));
    }
    {
        kelmtest::traceCapture log("vectorpath_arc_far");
        build("M0 0 A5 5 0 0 1 20 0");
        EXPECT_TRUE(log.contains("Points are too far apart"));
    }
}

TEST(VectorPathData, trimming)
{
    struct Piece {
        float fromX, toX;
    };
    struct Case {
        float start, end, offset;
        std::vector<Piece> pieces;   // contours left of the line from (0, 0) to (100, 0)
    } cases[] = {
        { 0, 1, 0, { { 0, 100 } } },
        { 0, 1, 0.3f, { { 0, 100 } } },            // no trimming: the offset alone does nothing
        { 0.25f, 0.75f, 0, { { 25, 75 } } },
        { 0.25f, 0.75f, 0.5f, { { 75, 100 }, { 0, 25 } } },
        { 0, 0.5f, 0, { { 0, 50 } } },
        { 0.5f, 1, 0, { { 50, 100 } } },           // the end wraps to 0: one piece and an empty one
        { 0.4f, 0.4f, 0, {} },
        { 0, 0, 0, {} },
    };
    for (const Case& c : cases) {
        gk::Path path = build("M0 0 L100 0");
        VectorPathData::trim(path, c.start, c.end, c.offset);
        gk::PathMeasure measure(path, false);
        std::vector<Piece> got;
        do {
            if (measure.getLength() <= 0)
                continue;
            gk::Point a, b, t;
            measure.getPosTan(0, &a, &t);
            measure.getPosTan(measure.getLength(), &b, &t);
            got.push_back({ a.x, b.x });
        } while (measure.nextContour());
        std::string what = std::to_string(c.start) + " " + std::to_string(c.end) + " " + std::to_string(c.offset);
        ASSERT_EQ(got.size(), c.pieces.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].fromX, c.pieces[i].fromX, 0.01f) << what;
            EXPECT_NEAR(got[i].toX, c.pieces[i].toX, 0.01f) << what;
        }
        if (c.pieces.empty()) {
            EXPECT_TRUE(path.isEmpty()) << what;
        }
    }
}
