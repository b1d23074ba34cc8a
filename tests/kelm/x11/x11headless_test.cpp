// The X11 port's logic that needs no server: the frameless window's hit
// test, its title rectangle and corner attributes, rounded-corner rows, the
// shadow's rectangles and parts, and the key table.

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/displaymetrics.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/platformwindow_x11.h"
#include "kelm/port/x11/twinshadow.h"
#include "kelm/port/x11/urilist.h"
#include "kelm/port/x11/windowhittest.h"
#include "kelm/port/x11/x11keymap.h"
#include "kelm/platform/platformwindowclient.h"
#include "kelm/view/view.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestrings.h"

using namespace kelm;

namespace {

// A window view 400 x 300 with a title strip of 64 px holding a clickable
// button (with a plain icon inside), a disabled clickable view and a label.
struct titleTree {
    // The fixture takes one reference, on window, and gives it back in the destructor. The other
    // four views are only handed to addChild, so a test must not release them or use them after
    // the tree is gone.
    View* window { new View() };
    View* button { new View() };
    View* icon { new View() };
    View* disabled { new View() };
    View* label { new View() };
    titleTree()
    {
        window->addRef();
        window->layout(RectInt { 0, 0, 400, 300 }, 0);
        for (View* v : { button, disabled, label })
            window->addChild(v);
        button->layout(RectInt { 300, 10, 40, 30 }, 0);
        button->setClickable(true);
        button->setEnabled(true);
        // The icon is not made clickable itself, so a point over it counts as client only because
        // the view around it is.
        button->addChild(icon);
        icon->layout(RectInt { 5, 5, 20, 20 }, 0);
        disabled->layout(RectInt { 200, 10, 40, 30 }, 0);
        disabled->setClickable(true);
        // This view differs from the button in being disabled, which isolates the rule that a
        // click target must be both clickable and enabled.
        disabled->setEnabled(false);
        label->layout(RectInt { 20, 10, 100, 30 }, 0);
    }
    ~titleTree() { window->release(); }
};

// One probe of the 400 x 300 window: whether it can be resized, the point in window coordinates,
// and the code wanted there.
struct tHitCase {
    bool resizable;
    int x;
    int y;
    int expected;
};

TEST(x11HitTest, bandTitleAndClickableViewsGiveTheirCodes)
{
    titleTree tree;
    // The band points lie within 3 px of an edge, so the table does not pin down the band's exact
    // width. The band goes before the title: (150, 2) is inside the strip yet answers kHitTop, and
    // the same strip answers caption once resizable is false. The title's lower edge is exclusive,
    // so with a height of 64 the row y = 63 is caption and y = 64 is client.
    const tHitCase cases[] = {
        { true, 2, 2, kHitTopLeft },        { true, 2, 150, kHitLeft },
        { true, 2, 297, kHitBottomLeft },   { true, 397, 2, kHitTopRight },
        { true, 397, 150, kHitRight },      { true, 397, 298, kHitBottomRight },
        { true, 150, 2, kHitTop },          { true, 150, 298, kHitBottom },
        { true, 150, 20, kHitCaption },     { true, 50, 20, kHitCaption },   // a plain label is caption
        { true, 310, 20, kHitClient },      { true, 310, 18, kHitClient },   // the button and its icon
        { true, 210, 20, kHitCaption },     // a disabled view is not clickable
        { true, 150, 64, kHitClient },      { true, 150, 63, kHitCaption },
        { false, 2, 2, kHitCaption },       { false, 397, 298, kHitClient },
        { false, 100, 10, kHitCaption },    { false, 100, 64, kHitClient },
    };
    for (const tHitCase& c : cases) {
        tHitTestInput input;
        input.width = 400;
        input.height = 300;
        input.resizable = c.resizable;
        // The width is 0, yet points such as x = 150 and x = 210 must come out as caption, so a
        // title width of 0 stands for the whole window width.
        input.titleRect = RectInt { 0, 0, 0, 64 };
        input.clientView = tree.window;
        EXPECT_EQ(c.expected, windowHitTest(input, c.x, c.y)) << c.x << "," << c.y << " resizable " << c.resizable;
    }
}

TEST(x11HitTest, withoutAClientViewEverythingButTheBandIsClient)
{
    // Neither resizable nor clientView is set, so the test also relies on their defaults: the band
    // answers at (98, 98), and without a view the point (50, 10) is client although it lies in the
    // title rectangle.
    tHitTestInput input;
    input.width = 100;
    input.height = 100;
    input.titleRect = RectInt { 0, 0, 0, 64 };
    EXPECT_EQ(kHitClient, windowHitTest(input, 50, 10));
    EXPECT_EQ(kHitBottomRight, windowHitTest(input, 98, 98));
}

TEST(x11HitTest, bandCodesMapToCursorsEdgesAndDirections)
{
    // The edges are bits that add up at corners: left 1, top 2, right 4, bottom 8, so top-left is
    // 1 + 2 = 3 and bottom-right 4 + 8 = 12. Opposite corners share a cursor, as do opposite
    // sides. Directions run clockwise from 0 at top-left to 7 at left, with 8 for the caption. A
    // cursor or direction of -1 means there is none for that code.
    struct {
        int code;
        int cursor;
        int edges;
        int direction;
    } const cases[] = {
        { kHitTopLeft, 8, 3, 0 },   { kHitTop, 7, 2, 1 },       { kHitTopRight, 6, 6, 2 },
        { kHitRight, 9, 4, 3 },     { kHitBottomRight, 8, 12, 4 }, { kHitBottom, 7, 8, 5 },
        { kHitBottomLeft, 6, 9, 6 }, { kHitLeft, 9, 1, 7 },     { kHitCaption, -1, 0, 8 },
        { kHitClient, -1, 0, -1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cursor, cursorKindOfHit(c.code)) << c.code;
        EXPECT_EQ(c.edges, resizeEdgesOfHit(c.code)) << c.code;
        EXPECT_EQ(c.direction, moveResizeDirectionOfHit(c.code)) << c.code;
    }
}

class x11AttrTest : public ::testing::Test {
protected:
    // The density is global state that outlives a test, so it goes back to 1 here, even after a
    // failed check, to keep a scale of 1.5 or 2 out of the tests that follow.
    void TearDown() override { DisplayMetrics::setScaleForTesting(1); }
    // Feeds one attribute to the window as text and returns the window's verdict. The cases below
    // expect 1 for a value it took, 2 for a value it could not read and 0 for a name it leaves to
    // others.
    int apply(PlatformWindow_X11& window, const char* name, const char* text)
    {
        tAttrValue value(text);
        return window.onInitAttr(nullptr, name, value, nullptr);
    }
};

TEST_F(x11AttrTest, titleRectIsScaledByTheDensity)
{
    // All four numbers are scaled, position as well as size: at 2.0, "10,4,200,30" becomes 20, 8,
    // 400, 60, and at 1.5 the height 64 becomes 96. Text that does not parse gives 2 and leaves
    // the rectangle empty.
    struct {
        float scale;
        const char* text;
        RectInt expected;
        int result;
    } const cases[] = {
        { 1.0f, "0,0,0,64", RectInt { 0, 0, 0, 64 }, 1 },
        { 1.5f, "0,0,0,64", RectInt { 0, 0, 0, 96 }, 1 },
        { 2.0f, "10,4,200,30", RectInt { 20, 8, 400, 60 }, 1 },
        { 1.0f, "garbage", RectInt {}, 2 },
    };
    for (const auto& c : cases) {
        DisplayMetrics::setScaleForTesting(c.scale);
        // Each row gets a new window, made after its scale is set, so the empty rectangle of the
        // unreadable case cannot be hidden by the value of an earlier row.
        PlatformWindow_X11 window(PlatformPort_X11::instance(), nullptr);
        EXPECT_EQ(c.result, apply(window, "TitleRect", c.text)) << c.text;
        EXPECT_EQ(c.expected, window.getTitleRect()) << c.text << " at " << c.scale;
    }
}

TEST_F(x11AttrTest, cornerShadowAndShadowPaddingAttributes)
{
    DisplayMetrics::setScaleForTesting(1.5f);
    PlatformWindow_X11 window(PlatformPort_X11::instance(), nullptr);
    EXPECT_EQ(1, apply(window, "corner", "8,6"));
    EXPECT_EQ((PointInt { 8, 6 }), window.getCorner()) << "corners are not scaled";
    // Zero is a value like any other here: it is accepted and replaces the 8,6 set before.
    EXPECT_EQ(1, apply(window, "corner", "0,0"));
    EXPECT_EQ((PointInt { 0, 0 }), window.getCorner());
    EXPECT_EQ(1, apply(window, "shadow_padding", "23,13,23,33"));
    // Scaled paddings lose their fraction: 23 * 1.5 = 34.5 gives 34, 13 * 1.5 = 19.5 gives 19, and
    // 33 * 1.5 = 49.5 gives 49. Rounding up would break this check.
    EXPECT_EQ((tShadowInsets { 34, 19, 34, 49 }), window.getShadow()->getInsets());
    EXPECT_EQ(1, apply(window, "SHADOW", "@kelm:drawable/shadow.png"));
    EXPECT_TRUE(window.isShadowEnabled());
    EXPECT_EQ(1, apply(window, "shadow", "@NULL"));
    EXPECT_FALSE(window.isShadowEnabled()) << "@null in any case switches the shadow off";
    EXPECT_EQ(0, apply(window, "background", "#fff")) << "not the platform window's";
}

TEST(x11Shape, roundedCornerRowsCoverTheRoundRectangle)
{
    std::vector<RectInt> rows;
    roundRectRows(40, 30, 8, 8, [&](int x, int y, int w, int h) { rows.push_back(RectInt { x, y, w, h }); });
    // The least possible is a cut row at the top, a whole one in the middle and a cut one at the
    // bottom. The assertion also protects the front, back and middle accesses below from an empty
    // vector.
    ASSERT_GE(rows.size(), 3u);
    int covered = 0;
    int lastBottom = 0;
    // Starting each row where the last one ended rules out gaps and overlaps, and the heights must
    // then add up to the full 30. The width check means that a row cut by x on the left is cut by
    // x on the right too.
    for (const RectInt& row : rows) {
        EXPECT_EQ(lastBottom, row.y) << "rows follow each other";
        EXPECT_EQ(40 - 2 * row.x, row.width) << "symmetric";
        lastBottom = row.bottom();
        covered += row.height;
    }
    EXPECT_EQ(30, covered);
    EXPECT_GT(rows.front().x, 0) << "the top corner is cut";
    EXPECT_EQ(0, rows[rows.size() / 2].x) << "the middle is whole";
    EXPECT_GT(rows.back().x, 0);
    // A width of 0 must produce no rows at all, not rows of zero or negative width.
    std::vector<RectInt> none;
    roundRectRows(0, 30, 8, 8, [&](int x, int y, int w, int h) { none.push_back(RectInt { x, y, w, h }); });
    EXPECT_TRUE(none.empty());
}

TEST(x11Shadow, shadowRectAndCornerRefusal)
{
    const tShadowInsets insets { 23, 13, 23, 33 };
    // The shadow grows outwards by the insets, in the order left, top, right, bottom: x = 100 - 23
    // = 77, y = 50 - 13 = 37, width = 400 + 23 + 23 = 446, height = 150 + 13 + 33 = 196.
    EXPECT_EQ((RectInt { 77, 37, 446, 196 }), tWinShadow::shadowRect(RectInt { 100, 50, 400, 150 }, insets));
    tWinShadow shadow(PlatformPort_X11::instance());
    EXPECT_TRUE(shadow.SetShadowCorner(insets));
    // One negative side refuses the whole set, so the valid sides must not be stored either.
    EXPECT_FALSE(shadow.SetShadowCorner(tShadowInsets { 1, -1, 1, 1 }));
    EXPECT_EQ(insets, shadow.getInsets()) << "a refused inset keeps the old ones";
    EXPECT_FALSE(shadow.SetImage(nullptr, nullptr));
    EXPECT_FALSE(shadow.isSwitchedOn());
}

TEST(x11Shadow, eightPartsWithoutAMiddle)
{
    std::vector<std::pair<RectInt, RectInt>> parts;
    auto collect = [&](const RectInt& d, const RectInt& s) { parts.emplace_back(d, s); };
    // Corners keep their size and edges stretch along one axis. The top edge is 446 - 46 = 400
    // wide on the target but 96 - 46 = 50 in the image. The right column of the image starts at 96
    // - 23 = 73 and its bottom row at 96 - 33 = 63. The comparison also fixes the order, row by
    // row from left to right.
    tWinShadow::forEachPart(RectInt { 0, 0, 446, 196 }, RectInt { 0, 0, 96, 96 }, tShadowInsets { 23, 13, 23, 33 },
                            collect);
    const std::vector<std::pair<RectInt, RectInt>> expected = {
        { { 0, 0, 23, 13 }, { 0, 0, 23, 13 } },         { { 23, 0, 400, 13 }, { 23, 0, 50, 13 } },
        { { 423, 0, 23, 13 }, { 73, 0, 23, 13 } },      { { 0, 13, 23, 150 }, { 0, 13, 23, 50 } },
        { { 423, 13, 23, 150 }, { 73, 13, 23, 50 } },   { { 0, 163, 23, 33 }, { 0, 63, 23, 33 } },
        { { 23, 163, 400, 33 }, { 23, 63, 50, 33 } },   { { 423, 163, 23, 33 }, { 73, 63, 23, 33 } },
    };
    EXPECT_EQ(expected, parts);
    // The collector only appends, so the list is emptied before each further call.
    parts.clear();
    tWinShadow::forEachPart(RectInt { 0, 0, 96, 96 }, RectInt { 0, 0, 96, 96 }, tShadowInsets {}, collect);
    EXPECT_TRUE(parts.empty()) << "insets 0 draw no border part";
    parts.clear();
    // With left and right at 0, the top edge keeps the full width of 100 and takes its height from
    // the inset of 5.
    tWinShadow::forEachPart(RectInt { 0, 0, 100, 50 }, RectInt { 0, 0, 20, 20 }, tShadowInsets { 0, 5, 0, 0 },
                            collect);
    ASSERT_EQ(1u, parts.size()) << "only the top edge: corners need both insets";
    EXPECT_EQ((RectInt { 0, 0, 100, 5 }), parts[0].first);
}

TEST(x11Keys, keysymsGiveTheFrameworkVirtualKeys)
{
    // Letters give the upper-case code whichever case the symbol has, and left and right modifiers
    // appear under one shared code. Function keys count on from 112, so F12 is 112 + 11 = 123. A
    // symbol with no virtual key, such as the dead acute, gives 0.
    struct {
        unsigned long keysym;
        uint32_t key;
    } const cases[] = {
        { XK_BackSpace, 8 }, { XK_Tab, 9 },      { XK_Return, 13 },   { XK_Shift_L, 16 }, { XK_Control_R, 17 },
        { XK_Alt_L, 18 },    { XK_Escape, 27 },  { XK_space, 32 },    { XK_Prior, 33 },   { XK_Next, 34 },
        { XK_End, 35 },      { XK_Home, 36 },    { XK_Left, 37 },     { XK_Up, 38 },      { XK_Right, 39 },
        { XK_Down, 40 },     { XK_Insert, 45 },  { XK_Delete, 46 },   { XK_0, '0' },      { XK_9, '9' },
        { XK_a, 'A' },       { XK_Z, 'Z' },      { XK_F1, 112 },      { XK_F5, 116 },     { XK_F12, 123 },
        { XK_KP_Enter, 13 }, { XK_Menu, 0x5D },  { XK_KP_Delete, 46 }, { XK_dead_acute, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key, virtualKeyFromKeysym(c.keysym)) << std::hex << c.keysym;
}

TEST(x11Keys, aModifierKeyCountsItselfDownAndNotUp)
{
    // Only the modifier bits are compared, so other bits in the key data do not matter here.
    const uint32_t mods = kKeyDataCtrl | kKeyDataShift | kKeyDataAlt;
    // X reports the modifier state as it was just before the event. A Ctrl press therefore arrives
    // with state 0 and its release with ControlMask still set, and the function has to add or
    // remove the key's own bit. The Shift press with ControlMask shows that bits of other held
    // modifiers stay.
    EXPECT_EQ(kKeyDataCtrl, keyDataFromState(0, XK_Control_L, true) & mods);
    EXPECT_EQ(0u, keyDataFromState(ControlMask, XK_Control_L, false) & mods);
    EXPECT_EQ(kKeyDataCtrl | kKeyDataShift, keyDataFromState(ControlMask, XK_Shift_R, true) & mods);
    EXPECT_EQ(kKeyDataShift, keyDataFromState(ShiftMask, XK_Left, true) & mods);
    EXPECT_EQ(kKeyDataAlt, keyDataFromState(0, XK_Alt_L, true) & mods);
}

} // namespace

namespace {

// Turns parsed paths back into file name bytes so that they can be compared with plain strings,
// including names that are not valid UTF-8.
std::vector<std::string> utf8Paths(const std::vector<TWideString>& paths)
{
    std::vector<std::string> out;
    for (const TWideString& path : paths)
        out.push_back(fileNameToBytes(path).c_str());
    return out;
}

TEST(x11UriList, parsesFileUrisOfThisHostWholeAndInOrder)
{
    // An unusable entry drops out alone and its neighbours stay in order. The host may be empty or
    // localhost in any case. An unescaped # ends the path, while %23 decodes to a # that belongs
    // to it.
    struct {
        const char* list;
        std::vector<std::string> paths;
    } const cases[] = {
        { "file:///home/a/b.jpg\r\nfile:///tmp/x\r\n", { "/home/a/b.jpg", "/tmp/x" } },
        { "file:///home/a\nfile:///b", { "/home/a", "/b" } },                           // bare LF, no final end
        { "# a comment\r\nfile:///c\r\n", { "/c" } },
        { "file://localhost/d%20e/f", { "/d e/f" } },
        { "FILE://LOCALHOST/g", { "/g" } },
        { "file://otherhost/h\r\nhttp://example.org/i\r\nfile:///j", { "/j" } },       // not local: left out
        { "file:///%E6%96%87%E4%BB%B6%E5%A4%B9", { "文件夹" } },
        { "file:///k%2", {} },                                                          // cut escape
        { "file:///l%zz", {} },
        { "file:///m%00n", {} },                                                        // no NUL in a path
        { "relative/path\r\nfile:/no-authority", {} },
        { "file:///o%23p", { "/o#p" } },
        { "file:///q#fragment", { "/q" } },
        { "", {} },
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = c.paths;
        // Adds the leading slash to expected paths written without one. That concerns the row of
        // percent-encoded UTF-8, whose URI also has the root slash. The rows are const, so this
        // works on a copy.
        for (std::string& path : expected)
            if (!path.empty() && path[0] != '/')
                path = "/" + path;
        EXPECT_EQ(expected, utf8Paths(parseUriList(c.list, strlen(c.list)))) << c.list;
    }
}

TEST(x11UriList, aLongPathAndOddBytesSurviveTheRoundTrip)
{
    // The path is over 300 bytes long and ends in characters that must be escaped: a space, a
    // two-byte letter, and %, # and ?, which have a meaning in a URI.
    std::string longPath = "/tmp/" + std::string(290, 'x') + " ü%#?";
    // The bytes ff and fe cannot occur in UTF-8, so this name survives only if the conversion to
    // wide text can be reversed for odd bytes.
    std::string notUtf8 = "/tmp/\xff\xfe name";
    TWideStrings paths;
    paths.add(fileNameToWide(longPath.c_str()));
    paths.add(fileNameToWide(notUtf8.c_str()));
    paths.add(fileNameToWide("/plain/a-b_c.d~e"));
    const std::string list = makeUriList(paths);
    EXPECT_EQ(0u, list.find("file:///tmp/xxx"));
    EXPECT_NE(std::string::npos, list.find("file:///plain/a-b_c.d~e\r\n")) << "unreserved bytes stay";
    EXPECT_EQ(std::string::npos, list.find(' ')) << "spaces are encoded";
    EXPECT_EQ((std::vector<std::string> { longPath, notUtf8, "/plain/a-b_c.d~e" }),
              utf8Paths(parseUriList(list.data(), list.size())));
    // A list with a NUL inside ends there, as a C string would.
    const char withNul[] = "file:///a\r\n\0file:///b";
    // sizeof counts the terminator that the compiler adds, hence the - 1. The length passed still
    // reaches past the inner NUL, so the parser itself has to stop there.
    EXPECT_EQ((std::vector<std::string> { "/a" }), utf8Paths(parseUriList(withNul, sizeof(withNul) - 1)));
}

} // namespace
