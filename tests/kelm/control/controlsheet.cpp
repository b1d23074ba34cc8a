// Draws every control in its states (normal, hovered, pressed, checked,
// disabled, focused) on one sheet through the views' layers, in a theme of
// the built-in package at a display scale, and writes it as a PNG for a
// person to look at:
//
//     kelm_controlsheet OUTPUT.png [THEME [SCALE]]
//
// Captions mix Chinese and Latin text.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/controltags.h"
#include "kelm/control/edit.h"
#include "kelm/control/progressbar.h"
#include "kelm/control/scrollbar.h"
#include "kelm/control/splitter.h"
#include "kelm/control/textview.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/view/stacklayout.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/window/application.h"
#include "viewpng.h"

using namespace kelm;

namespace {

// The states a sheet column shows, applied to a control after it was built.
struct tStateColumn {
    const char* title;
    // Receives the view that should show the state, which may be a child of the control that was
    // made.
    std::function<void(View*)> apply;
};

// Reads the current states, changes one and writes them back, so calls can be stacked: the pressed
// column sets hovered first and then pressed on top of it.
void setState(View* view, int state, bool on)
{
    view->setControlStates(setControlState(view->getControlStates(), state, on));
}

// Checked means down for push buttons, in their group when they have one.
void check(View* view)
{
    if (!view->isKindOf(CLASSID_PUSHBUTTON)) {
        view->setChecked(true);
        return;
    }
    auto* button = static_cast<PushButton*>(view);
    // Going through the group raises the button that was down before; setting it down directly is
    // for a button that has no group.
    if (ButtonGroup* group = button->findGroup())
        ButtonGroup::checkButton(group, button);
    else
        button->setDown(true);
}

// Built once and returned by reference. The order here is the order of the columns, and the number
// of entries also sets the width of the sheet, so a new state widens it by itself.
const std::vector<tStateColumn>& columns()
{
    static const std::vector<tStateColumn> all = {
        { "normal 常规", [](View*) {} },
        { "hovered 悬停", [](View* v) { setState(v, STATE_HOVERED, true); } },
        { "pressed 按下", [](View* v) { setState(v, STATE_HOVERED, true); setState(v, STATE_PRESSED, true); } },
        { "checked 选中", [](View* v) { check(v); } },
        { "disabled 禁用", [](View* v) { v->setEnabled(false); } },
        { "focused 焦点", [](View* v) { setState(v, STATE_FOCUSED, true); } },
    };
    return all;
}

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// Turns display units into pixels, rounding to the nearest for values from zero up: 3 at density
// 1.5 is 4.5, which becomes 5. It reads the current density, so the scale must be set before a
// view is built.
int dp(int value)
{
    return static_cast<int>(value * DisplayMetrics::instance().density + 0.5f);
}

// The width is in pixels, already scaled by the caller; the height follows the row.
TextView* label(ResContext* context, const char* text, int width)
{
    auto* view = new TextView(context);
    view->setText(wide(text));
    view->setAttr("textAlign", "left|center_vertical", context);
    view->setSizeMode(tLayoutParam::MODE_FIXED, tLayoutParam::MODE_MATCH_PARENT);
    view->setWidth(width);
    return view;
}

StackLayout* row(ResContext* context, int height)
{
    auto* stack = new StackLayout(StackLayout::ORIENTATION_HORIZONTAL);
    // The orientation constructor takes no context, so the context is handed over separately here.
    stack->initWithResContext(context);
    stack->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_FIXED);
    stack->setHeight(height);
    // The margins above and below make a row take up its height plus dp(8), which the sheet's
    // total height has to count.
    stack->setMargins(tBoxSides { 0, dp(4), 0, dp(4) });
    return stack;
}

// The first column: the row names and the sheet's theme and scale.
int labelWidth()
{
    return dp(136);
}

// One cell per state column: a fresh control made by `make`, then put in
// the column's state.
void addStateRow(View* sheet, ResContext* context, const char* name, int height,
    const std::function<View*(ResContext*)>& make)
{
    StackLayout* line = row(context, height);
    line->addChild(label(context, name, labelWidth()));
    for (const tStateColumn& column : columns()) {
        auto* cell = new StackLayout(StackLayout::ORIENTATION_HORIZONTAL);
        cell->setSizeMode(tLayoutParam::MODE_FIXED, tLayoutParam::MODE_MATCH_PARENT);
        cell->setWidth(dp(130));
        cell->setPaddings(tBoxSides { dp(4), 0, dp(4), 0 });
        cell->setAttr("childrenAlign", "center_vertical", context);
        // A new control for each column keeps the states apart. The factory runs once per column,
        // from left to right, and the progress row relies on that.
        View* control = make(context);
        cell->addChild(control);
        line->addChild(cell);
        // A group shows the state on its second button, a scroll bar on its
        // thumb.
        View* target = control;
        // Groups are built with their first button chosen, so checking the second shows the choice
        // moving. A group used here needs at least two children.
        if (control->isKindOf(CLASSID_BUTTONGROUP))
            target = control->childAt(1);
        else if (control->isKindOf(CLASSID_SCROLLBAR) && static_cast<Scrollbar*>(control)->getThumb())
            target = static_cast<Scrollbar*>(control)->getThumb();
        // Applied last, when the control already sits in its cell and row, so putting it into the
        // tree cannot overwrite the state.
        column.apply(target);
    }
    sheet->addChild(line);
}

// A size of zero or less means wrap the content in that direction. For example, sized(bar, 0,
// dp(28)) fixes the height and leaves the width to the content. Returns the same view so that
// calls can be nested.
View* sized(View* view, int width, int height)
{
    view->setSizeMode(width > 0 ? tLayoutParam::MODE_FIXED : tLayoutParam::MODE_WRAP_CONTENT,
        height > 0 ? tLayoutParam::MODE_FIXED : tLayoutParam::MODE_WRAP_CONTENT);
    if (width > 0)
        view->setWidth(width);
    if (height > 0)
        view->setHeight(height);
    return view;
}

// A control made from a layout element, as layouts make them (every default
// style of its class applies).
View* fromTag(ResContext* context, const char* tag, const char* text)
{
    // The text goes into the attribute as it is, so it must not contain a single quote, an
    // ampersand or a less-than sign.
    std::string xml = std::string("<") + tag + " text='" + text + "'/>";
    Component* made = Component::createFromXmlText(xml.c_str(), context, nullptr);
    // Gives null when the XML makes no component or one that is not a view.
    return made && made->isKindOf(CLASSID_VIEW) ? static_cast<View*>(made) : nullptr;
}

// The new view is used at once, so the tag must be one that the application has registered as a
// view.
View* captioned(ResContext* context, const char* tag, const char* text, int width, int height)
{
    return sized(fromTag(context, tag, text), width, height);
}

View* tabBar(ResContext* context)
{
    auto* bar = new TabBar(context);
    bar->setHorizontal();
    sized(bar, 0, dp(28));
    for (const char* text : { "页一", "Two", "三3" }) {
        View* tab = fromTag(context, "PushButton", text);
        // These attributes are set after the tag is loaded, so they replace the push button's
        // default look with the page button's.
        tab->setAttr("background", "@kelm:drawable/page.button.selector", context);
        tab->setAttr("textColor", "@kelm:color/page.button.text.color", context);
        sized(tab, 0, dp(28));
        bar->addChild(tab);
    }
    // Chosen only once the tabs are in the bar, since an index needs a tab to point at.
    bar->setTabIndex(0);
    return bar;
}

View* radioGroup(ResContext* context)
{
    auto* group = new ButtonGroup(context);
    group->setHorizontal();
    sized(group, 0, 0);
    for (const char* text : { "甲A", "乙B" }) {
        group->addChild(sized(fromTag(context, "RadioButton", text), 0, 0));
    }
    // The first button starts out chosen, so in the checked column it has to go up when the second
    // goes down. The cast needs the first child to be a push button, which the tag above makes
    // sure of.
    ButtonGroup::checkButton(group, static_cast<PushButton*>(group->firstChild()));
    return group;
}

View* buildSheet(ResContext* context, const char* theme)
{
    auto* sheet = new StackLayout(context);
    // The sheet is never put into a window, so it is given a layer of its own to be drawn through.
    sheet->impl()->hasLayer = true;
    sheet->setAttr("background", "?colorFormBack", context);
    sheet->setPaddings(tBoxSides { dp(8), dp(8), dp(8), dp(8) });
    // The label column, six state columns and the padding at both sides: at scale 1 that is 136 +
    // 6 * 130 + 16 = 932 pixels.
    const int width = labelWidth() + static_cast<int>(columns().size()) * dp(130) + dp(16);

    StackLayout* header = row(context, dp(24));
    char title[128];
    // snprintf cuts a long theme name to the buffer. The scale is printed with two significant
    // digits, so 1.5 shows as 1.5.
    snprintf(title, sizeof title, "%s ×%.2g", theme, DisplayMetrics::instance().density);
    header->addChild(label(context, title, labelWidth()));
    for (const tStateColumn& column : columns())
        header->addChild(label(context, column.title, dp(130)));
    sheet->addChild(header);

    addStateRow(sheet, context, "TextView 文本", dp(30), [](ResContext* c) -> View* {
        auto* view = new TextView(c);
        view->setText(wide("图标 Icon"));
        view->setAttr("drawableLeft", "@kelm:drawable/icfolder", c);
        view->setAttr("drawableMargin", "4dp", c);
        return sized(view, 0, dp(24));
    });
    addStateRow(sheet, context, "Button 按钮", dp(34),
        [](ResContext* c) { return captioned(c, "Button", "确定 OK", dp(110), dp(28)); });
    addStateRow(sheet, context, "Primary 主按钮", dp(34), [](ResContext* c) -> View* {
        View* button = captioned(c, "Button", "开始 Start", dp(110), dp(28));
        // The first letter tells the two names apart: "background" takes the drawable, "textColor"
        // the colours.
        for (const char* name : { "background", "textColor" }) {
            const char* value = name[0] == 'b' ? "@kelm:drawable/buttonPrimaryBackSelector"
                                               : "@kelm:color/buttonPrimaryTextColors";
            button->setAttr(name, value, c);
        }
        return button;
    });
    addStateRow(sheet, context, "dropList 下拉", dp(34), [](ResContext* c) -> View* {
        View* button = captioned(c, "Button", "更多 More", dp(110), dp(28));
        button->setAttr("buttonStyle", "dropList", c);
        return button;
    });
    addStateRow(sheet, context, "PushButton", dp(34),
        [](ResContext* c) { return captioned(c, "PushButton", "锁定 Lock", dp(110), dp(28)); });
    addStateRow(sheet, context, "RadioButton 单选", dp(34),
        [](ResContext* c) { return captioned(c, "RadioButton", "单选 Radio", 0, 0); });
    addStateRow(sheet, context, "CheckBox 复选", dp(34),
        [](ResContext* c) { return captioned(c, "CheckBox", "复选 Check", 0, 0); });
    addStateRow(sheet, context, "Edit 编辑框", dp(34),
        [](ResContext* c) { return captioned(c, "Edit", "名字 Name.jpg", dp(110), dp(28)); });
    addStateRow(sheet, context, "Edit 选中+光标", dp(34), [](ResContext* c) -> View* {
        auto* edit = static_cast<Edit*>(captioned(c, "Edit", "名字 Name.jpg", dp(110), dp(28)));
        edit->setAttr("singleline", "true", c);
        // Counting from zero, the two Chinese characters and the space fill places 0 to 2, so the
        // range from 3 to 7 covers "Name" and stops before the dot.
        edit->setSelection(3, 7);
        edit->setControlStates(setControlState(edit->getControlStates(), STATE_FOCUSED, true));
        // There is no window to hand out the focus, so the focused state is set and the focus
        // handler called by hand. This happens in every column, before the column's own state is
        // added.
        edit->onSetFocus();
        return edit;
    });
    addStateRow(sheet, context, "TabBar 标签", dp(34), tabBar);
    addStateRow(sheet, context, "ButtonGroup 组", dp(34), radioGroup);
    addStateRow(sheet, context, "Progress 0/30/100", dp(20), [](ResContext* c) -> View* {
        // The counter lives on between calls, so the six columns show 0, 30, 100, 0, 30, 100.
        // Calling the factory an extra time would shift the rest of the row.
        static int cell = 0;
        static const int percents[] = { 0, 30, 100 };
        auto* bar = new Progressbar(c);
        bar->setProgress(percents[cell++ % 3], 100);
        return sized(bar, dp(110), dp(8));
    });
    // The page size sets the length of the thumb against the same range: 10 gives the small thumb
    // and 80 the large one.
    for (int64_t page : { 10, 80 }) {
        addStateRow(sheet, context, page == 10 ? "Scrollbar 小滑块" : "Scrollbar 大滑块", dp(24),
            [page](ResContext* c) -> View* {
                auto* bar = new Scrollbar(c, "@kelm:control/hscrollbar.xml");
                sized(bar, dp(110), dp(16));
                bar->setParams(page, 0, 100);
                bar->setPosition(40, true, false);
                return bar;
            });
    }
    addStateRow(sheet, context, "Splitter 分隔", dp(20), [](ResContext* c) -> View* {
        auto* bar = new Splitter(c);
        bar->setAlign(0x1);
        View* made = sized(bar, dp(110), dp(8));
        tAttrValue indicator("@kelm:drawable/splitterDragIndicatorHor");
        Drawable* drawable = indicator.asDrawableResolved(c);
        bar->setDrawableCenter(drawable, tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 },
            tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
        // This gives back the reference that resolving the drawable returned, so it must come
        // after the splitter has been given the drawable.
        releaseObject(drawable);
        return made;
    });
    // The height is added up by hand and a new row must be added to it. In display units: 16
    // padding, 32 header, 11 rows of 42, two of 28, two of 32 and 12 spare, 642 in total. The
    // first row needs only 38 of its 42.
    sheet->setSize(width, dp(8) * 2 + dp(32) + 11 * dp(42) + 2 * dp(28) + 2 * dp(32) + dp(12));
    return sheet;
}

// Walks the whole tree, parents before children, so scroll bars that sit inside other controls are
// collected as well.
void collectScrollbars(View* view, std::vector<Scrollbar*>& out)
{
    if (view->isKindOf(CLASSID_SCROLLBAR))
        out.push_back(static_cast<Scrollbar*>(view));
    for (View* child = view->firstChild(); child; child = child->nextSibling())
        collectScrollbars(child, out);
}

// Every scroll bar shows its track with a thumb on it: the thumb's middle has
// another colour than the track beyond the thumb.
bool scrollbarsShowTheirThumbs(View* sheet, const gk::Bitmap& bitmap)
{
    std::vector<Scrollbar*> bars;
    collectScrollbars(sheet, bars);
    // A sheet without a scroll bar counts as a failure; otherwise an empty loop would pass.
    bool ok = !bars.empty();
    for (Scrollbar* bar : bars) {
        View* thumb = bar->getThumb();
        View* track = bar->getTrackPanel();
        if (!thumb || !track) {
            fprintf(stderr, "a scroll bar without its track or thumb\n");
            // A bad bar is reported and the loop goes on, so one run lists each bar that fails.
            ok = false;
            continue;
        }
        // Both rectangles start out in their own view's coordinates and are mapped to the sheet's,
        // because the bitmap is read in sheet coordinates.
        const RectInt t = View::mapRectToAncestor(thumb, sheet, RectInt { 0, 0, thumb->getRect().width,
            thumb->getRect().height });
        const RectInt r = View::mapRectToAncestor(track, sheet, RectInt { 0, 0, track->getRect().width,
            track->getRect().height });
        // The track must be more than 4 pixels longer than the thumb, so that some bare track is
        // left to sample at one end.
        if (t.isEmpty() || r.width <= t.width + 4 || !r.contains(t.x, t.y)) {
            fprintf(stderr, "scroll bar thumb %s on track %s\n", t.toString().c_str(), r.toString().c_str());
            ok = false;
            continue;
        }
        const int y = t.y + t.height / 2;
        // Samples near the right end if the thumb leaves room there, otherwise near the left. With
        // a track from 0 to 100, a thumb 10 wide at 40 gives 98, and at 90 it gives 1. The length
        // check above makes sure that the left point is clear of the thumb in the second case.
        const int beyond = t.x + t.width + 2 < r.x + r.width ? r.x + r.width - 2 : r.x + 1;
        const uint32_t middle = bitmap.getPixel(t.x + t.width / 2, y);
        const uint32_t bare = bitmap.getPixel(beyond, y);
        if (middle == bare) {
            fprintf(stderr, "scroll bar thumb at %s does not show: 0x%08X on the track too\n", t.toString().c_str(),
                middle);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_controlsheet.png";
    const char* theme = argc > 2 ? argv[2] : "theme.default";
    const float scale = argc > 3 ? static_cast<float>(atof(argv[3])) : 1.0f;
    // Kept so that the port in use before can be put back at the end.
    PlatformPort* previousPort = PlatformPort::instance();
    PlatformPort::setInstance(PlatformPort_Null::instance());
    // Must come before the sheet is built, since each dp() call turns sizes into pixels at once.
    DisplayMetrics::setScaleForTesting(scale);
    // As in a program: the application registers the layout tags (the
    // controls' own layouts use "View") and gives views the real scroll bar.
    std::unique_ptr<Application> app(new Application());
    Resources* builtin = Resources::builtinResources();
    Style* style = builtin->getStyle(theme);
    // An unknown theme name ends the run here, before a sheet is built or a picture written.
    if (!style) {
        fprintf(stderr, "no theme %s\n", theme);
        return 1;
    }
    ResContext* context = ResContextCache::abtainContext(builtin, style);
    tObjectRef<View> sheet(buildSheet(context, theme));
    // A plain pointer for the check below; the reference held by sheet keeps the view alive while
    // the check runs.
    View* root = sheet.get();
    // The thumb check is handed to the writer and gets the drawn bitmap. A false result becomes
    // exit code 1, so a script can notice it.
    const bool shown = viewpng::writeViewPng(sheet.get(), path, nullptr,
        [root](const gk::Bitmap& bitmap) { return scrollbarsShowTheirThumbs(root, bitmap); });
    // The order matters: the views go while the application and the null port still exist, then
    // the application, and the previous port comes back last.
    sheet.reset();
    app.reset();
    PlatformPort::setInstance(previousPort);
    return shown ? 0 : 1;
}
