// Lists in their states drawn through the views' layers into a PNG for a
// person to look at: a scrolled list of rows with a selected, a pressed and
// a hovered row; an empty list with its hint; an icon list. The sheet is
// drawn once in theme.default and once in a dark theme.
//
// Usage: kelm_listsheet OUT.png

#include <cstdio>
#include <string>
#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "kelm/control/listview.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "kelm/graphics/canvas.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/view/layer.h"
#include "kelm/view/layertree.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/sample/samplesupport.h"

using namespace kelm;

namespace {

constexpr int kSheetWidth = 960;
constexpr int kPanelHeight = 300;

TWideString wide(const std::u16string& text)
{
    return TWideString(text.c_str());
}

View* rowView(ResContext* context, const std::u16string& text)
{
    auto* row = new View(context);
    row->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    row->impl()->textAlign = 0x104;
    row->setPaddings(tBoxSides { 8, 0, 8, 0 });
    row->setText(wide(text));
    row->setAttr("textColor", "?colorFormFore", context);
    return row;
}

ListView* addList(View* root, ResContext* context, int x, int y, int width, int height)
{
    auto* list = new ListView(context);
    list->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, width });
    list->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, height });
    list->impl()->left = tLayoutParam { tLayoutParam::MODE_FIXED, x };
    list->impl()->top = tLayoutParam { tLayoutParam::MODE_FIXED, y };
    list->impl()->hasLayer = true;
    root->addChild(list);
    return list;
}

void setState(ListView* list, int index, int state)
{
    if (View* view = list->getItemView(index))
        view->setControlStates(setControlState(view->getControlStates(), state, true));
}

// One panel row of the sheet in a theme, at top y of root.
void buildPanel(View* root, ResContext* context, int top)
{
    static const char16_t* names[] = { u"旅行照片/IMG_0012.jpg", u"家庭聚会/DSC_4410.JPG",
        u"backup/2023/september/sunset.png", u"海边日落 (copy).heic", u"Screenshots/Screenshot 2024-01-05.png",
        u"山间小路/VID_20220101.mp4", u"城市夜景/IMG_7731.jpg", u"Downloads/wallpaper-4k.jpg" };
    ListView* rows = addList(root, context, 10, top + 10, 420, 280);
    rows->setItemHeight(32);
    rows->setOnCreateItemView([context](ListView*, int) -> View* { return rowView(context, u""); });
    rows->setOnBindItemView([](ListView*, View* view, int index, tBindItemType) {
        view->setText(wide(std::u16string(names[index % 8]) + u"  #" + std::u16string(1, char16_t(u'0' + index % 10))));
    });
    rows->setItemsCount(200, 0);

    ListView* empty = addList(root, context, 440, top + 10, 220, 280);
    empty->setAttr("textColor", "?colorFormForeWeaker", context);
    empty->setEmptyHint(wide(u"没有找到重复的文件 — no duplicates"));

    ListView* icons = addList(root, context, 670, top + 10, 280, 280);
    icons->setListMode(1);
    icons->setOnCreateItemView([context](ListView*, int) -> View* {
        View* tile = rowView(context, u"");
        tile->impl()->textAlign = 0x404;
        tile->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, 84 });
        tile->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 70 });
        tile->setMargins(tBoxSides { 2, 2, 2, 2 });
        return tile;
    });
    icons->setOnBindItemView([](ListView*, View* view, int index, tBindItemType) {
        view->setText(wide(u"图 " + std::u16string(1, char16_t(u'A' + index % 26))));
    });
    icons->setItemsCount(40, 0);
}

void markStates(View* root)
{
    for (View* child = root->firstChild(); child; child = child->nextSibling()) {
        auto* list = dynamic_cast<ListView*>(child);
        if (!list || list->getItemsCount() != 200)
            continue;
        list->scrollTo(0, 100);
        list->setSelectIndexs(TIndexList { 5, 6 });
        setState(list, 7, STATE_PRESSED);
        setState(list, 9, STATE_HOVERED);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_listsheet.png";
    PlatformPort::setInstance(PlatformPort_Null::instance());
    installDrawableHooks();
    sample::installScrollbars(true);
    Resources* builtin = Resources::builtinResources();
    ResContext* light = ResContextCache::abtainContext(builtin, builtin->getStyle("theme.default"));
    ResContext* dark = ResContextCache::abtainContext(builtin, builtin->getStyle("theme.darkgray"));
    if (!light || !dark) {
        std::fprintf(stderr, "no theme\n");
        return 1;
    }
    const int height = 2 * kPanelHeight;
    tObjectRef<View> root(new View(light));
    root->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, kSheetWidth });
    root->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, height });
    root->impl()->hasLayer = true;
    root->setBackgroundColor(0xFFE8EAEE);
    auto* darkBack = new View(dark);
    darkBack->impl()->left = tLayoutParam { tLayoutParam::MODE_FIXED, 0 };
    darkBack->impl()->top = tLayoutParam { tLayoutParam::MODE_FIXED, kPanelHeight };
    darkBack->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, kSheetWidth });
    darkBack->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, kPanelHeight });
    darkBack->setBackgroundColor(0xFF1E1F22);
    root->addChild(darkBack);
    buildPanel(root.get(), light, 0);
    buildPanel(root.get(), dark, kPanelHeight);
    root->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, kSheetWidth }, tMeasureSpec { tMeasureSpec::MODE_EXACT, height },
        0);
    root->layout(RectInt { 0, 0, kSheetWidth, height }, 0);
    markStates(root.get());

    LayerTree tree;
    tree.setSize(kSheetWidth, height);
    tree.setRoot(root->impl()->layer);
    tree.redrawAndCompose();
    Canvas* canvas = tree.getCanvas();
    if (!canvas) {
        std::fprintf(stderr, "no window canvas\n");
        return 1;
    }
    canvas->getCanvas()->flush();
    if (!gk::writePng(canvas->getCanvas()->deviceBitmap(), path))
        return 1;
    std::printf("wrote %s (%dx%d)\n", path, kSheetWidth, height);
    tree.setRoot(nullptr);
    sample::installScrollbars(false);
    PlatformPort::setInstance(nullptr);
    return 0;
}
