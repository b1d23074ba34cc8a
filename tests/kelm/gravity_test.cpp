// Placing a box in a container by gravity flags, and fitting a size.

#include <gtest/gtest.h>
#include "kelm/gravity.h"

using kelm::RectInt;

TEST(Gravity, placeRectWithGravity)
{
    // Centring halves the free space towards zero: (15-10)/2 gives 2, and (15-30)/2 gives -7.
    // Right bottom counts back from the far edge: 10+100-24 = 86 and 20+50-24 = 46. With 0x80404
    // the box is fitted before it is centred, 200x100 becoming 100x50 at y = 25, while a zero
    // width gives the whole container.
    struct Case {
        uint32_t flags;
        int w, h;
        RectInt container;
        RectInt expected;
    } cases[] = {
        { 0x404, 10, 10, { 0, 0, 15, 15 }, { 2, 2, 10, 10 } },
        { 0x1404, 30, 30, { 0, 0, 15, 15 }, { 0, -7, 15, 30 } },   // clamped horizontally only
        { 0x80404, 200, 100, { 0, 0, 100, 100 }, { 0, 25, 100, 50 } },
        { 0x80404, 0, 100, { 5, 5, 100, 100 }, { 5, 5, 100, 100 } },
        { 0x101, 24, 24, { 10, 20, 100, 50 }, { 10, 20, 24, 24 } },     // left top
        { 0x202, 24, 24, { 10, 20, 100, 50 }, { 86, 46, 24, 24 } },     // right bottom
        { 0x1212, 200, 80, { 10, 20, 100, 50 }, { 10, 20, 100, 50 } },  // right bottom, clamped
        { 0x1111, 200, 80, { 10, 20, 100, 50 }, { 10, 20, 100, 50 } },  // left top, clamped
        { 0x808, 24, 24, { 10, 20, 100, 50 }, { 10, 20, 100, 50 } },    // fill: the container
        { 0, 24, 24, { 10, 20, 100, 50 }, { 10, 20, 100, 50 } },
        { 0x400, 24, 24, { 10, 20, 100, 50 }, { 48, 20, 24, 50 } },     // centred across, spanning down
    };
    for (const Case& c : cases) {
        RectInt r = kelm::placeRectWithGravity(c.flags, c.w, c.h, c.container);
        EXPECT_EQ(r, c.expected) << std::hex << c.flags << std::dec << " " << c.w << "x" << c.h << " got " << r.x
                                 << "," << r.y << "," << r.width << "," << r.height;
    }
}

TEST(Gravity, scaleSizeToFit)
{
    // The smaller of the two ratios applies to both sides, and it may enlarge: 10x20 in 100x100
    // grows by min(10, 5) to 50x100. A zero or negative side leaves both values as they were.
    struct Case {
        int w, h, maxW, maxH, expectW, expectH;
    } cases[] = {
        { 200, 100, 100, 100, 100, 50 },
        { 10, 20, 100, 100, 50, 100 },
        { 0, 20, 100, 100, 0, 20 },
        { 30, -1, 100, 100, 30, -1 },
        { 3, 3, 10, 7, 7, 7 },
    };
    for (const Case& c : cases) {
        // Copies, because the function writes its result through the pointers and the row is
        // const.
        int w = c.w, h = c.h;
        kelm::scaleSizeToFit(&w, &h, c.maxW, c.maxH);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
}
