// Lists in their states drawn through the views' layers into a PNG for a
// person to look at. Each theme gets one panel of two lines: a scrolled list
// with a selected, a pressed and a hovered row, an empty list with its hint
// and an icon list; then a two-column list under a header sorted by its
// second column with a rubber band drawn over it, and a group list with its
// group rows and check boxes in the rows. One run draws one theme, the
// theme of the whole tree.
//
// Usage: kelm_listsheet OUT.png [THEME]

#include <cstdio>
#include <string>
#include <vector>
#include "kelm/control/button.h"
#include "kelm/control/controltags.h"
#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/control/listviewheader.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/sample/samplesupport.h"
#include "kelm/view/stacklayout.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "sheetsetup.h"
#include "viewpng.h"

using namespace kelm;

namespace {

constexpr int kSheetWidth = 960;
constexpr int kPanelHeight = 600;
constexpr int kRowsCount = 200;

const char16_t* const kNames[] = { u"旅行照片/IMG_0012.jpg", u"家庭聚会/DSC_4410.JPG",
    u"backup/2023/september/sunset.png", u"海边日落 (copy).heic", u"Screenshots/Screenshot 2024-01-05.png",
    u"山间小路/VID_20220101.mp4", u"城市夜景/IMG_7731.jpg", u"Downloads/wallpaper-4k.jpg" };

TWideString wide(const std::u16string& text)
{
    return TWideString(text.c_str());
}

View* textCell(ResContext* context, const std::u16string& text, int width)
{
    auto* cell = new View(context);
    if (width > 0)
        cell->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, width });
    else
        cell->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    cell->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    cell->impl()->textAlign = 0x104;
    cell->impl()->singleline = true;
    cell->impl()->textEllipsis = true;
    cell->setPaddings(tBoxSides { 8, 0, 8, 0 });
    cell->setText(wide(text));
    cell->setAttr("textColor", "?colorFormFore", context);
    return cell;
}

template <class T>
T* place(View* root, T* list, int x, int y, int width, int height)
{
    list->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, width });
    list->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, height });
    list->impl()->left = tLayoutParam { tLayoutParam::MODE_FIXED, x };
    list->impl()->top = tLayoutParam { tLayoutParam::MODE_FIXED, y };
    root->addChild(list);
    return list;
}

void setState(ListView* list, int index, int state)
{
    if (View* view = list->getItemView(index))
        view->setControlStates(setControlState(view->getControlStates(), state, true));
}

// A row of cells side by side, as the header lays them.
StackLayout* cellRow(ResContext* context)
{
    auto* row = new StackLayout(StackLayout::ORIENTATION_HORIZONTAL);
    row->initWithResContext(context);
    row->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    row->setAttr("childrenAlign", "center_vertical", context);
    return row;
}

struct tPanel {
    ListView* rows { nullptr };
    ListView* columns { nullptr };
};

// The first line: rows in their states, the empty hint, the icon list.
void buildStates(View* root, ResContext* context, int top, tPanel& panel)
{
    ListView* rows = place(root, new ListView(context), 10, top + 10, 420, 280);
    rows->setItemHeight(32);
    rows->setOnCreateItemView([context](ListView*, int) -> View* { return textCell(context, u"", 0); });
    rows->setOnBindItemView([](ListView*, View* view, int index, tBindItemType) {
        view->setText(wide(std::u16string(kNames[index % 8]) + u"  #" + std::u16string(1, char16_t(u'0' + index % 10))));
    });
    rows->setItemsCount(kRowsCount, 0);
    panel.rows = rows;

    ListView* empty = place(root, new ListView(context), 440, top + 10, 220, 280);
    empty->setAttr("textColor", "?colorFormForeWeaker", context);
    empty->setEmptyHint(wide(u"没有找到重复的文件 — no duplicates"));

    ListView* icons = place(root, new ListView(context), 670, top + 10, 280, 280);
    icons->setListMode(1);
    icons->setOnCreateItemView([context](ListView*, int) -> View* {
        View* tile = textCell(context, u"", 84);
        tile->impl()->textAlign = 0x404;
        tile->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 70 });
        tile->setMargins(tBoxSides { 2, 2, 2, 2 });
        return tile;
    });
    icons->setOnBindItemView([](ListView*, View* view, int index, tBindItemType) {
        view->setText(wide(u"图 " + std::u16string(1, char16_t(u'A' + index % 26))));
    });
    icons->setItemsCount(40, 0);
}

// The second line: a two-column list under a sorted header, a group list.
void buildColumnsAndGroups(View* root, ResContext* context, int top, tPanel& panel)
{
    ListView* columns = place(root, new ListView(context), 10, top + 10, 460, 280);
    ListViewHeader* header = columns->getHeader();
    const char16_t* captions[] = { u"文件名 Name", u"相似度 Similarity" };
    const int widths[] = { 300, 140 };
    for (int i = 0; i < 2; ++i) {
        ListViewHeaderItem* column = header->addColumn();
        column->setCaption(wide(captions[i]));
        column->setWidth(widths[i]);
    }
    header->getColumn(1)->setHasIndicator(true);
    header->getColumn(1)->setOrderAsc(false);
    header->show();
    columns->setItemHeight(28);
    columns->setOnCreateItemView([context](ListView*, int) -> View* {
        StackLayout* row = cellRow(context);
        row->addChild(textCell(context, u"", 300));
        row->addChild(textCell(context, u"", 140));
        return row;
    });
    columns->setOnBindItemView([](ListView*, View* view, int index, tBindItemType) {
        view->childAt(0)->setText(wide(kNames[index % 8]));
        view->childAt(1)->setText(wide(std::u16string(u"9") + char16_t(u'9' - index % 10) + u".0%"));
    });
    columns->setItemsCount(60, 0);
    panel.columns = columns;

    auto* groups = place(root, new GroupListView(context), 480, top + 10, 470, 280);
    // Rows of their own heights: the group rows are higher than the file rows.
    groups->setOnCreateItemView([context](GroupListView*, int, int) -> View* {
        StackLayout* row = cellRow(context);
        row->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, 28 });
        row->setPaddings(tBoxSides { 10, 0, 0, 0 });
        auto* check = new CheckBox(context);
        check->setWidthParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });
        check->setHeightParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });
        row->addChild(check);
        row->addChild(textCell(context, u"", 0));
        return row;
    });
    groups->setOnBindItemView([](GroupListView*, View* view, int group, int item, int, tBindItemType) {
        view->childAt(0)->setChecked(item == 0);
        view->childAt(1)->setText(wide(kNames[(group * 3 + item) % 8]));
    });
    groups->addGroup(2, wide(u"第 1 组 · 2 个文件"), wide(u"相似度 100% — identical"));
    groups->addGroup(3, wide(u"第 2 组 · 3 个文件"), wide(u"相似度 96.5%"));
    groups->addGroup(2, wide(u"Group 3 · 2 files"), TWideString());
    groups->rebuildIfPending();
    groups->setSelectIndex(GroupListView::tLocated { 1, 1 });
}

void buildPanel(View* root, ResContext* context, int top, tPanel& panel)
{
    buildStates(root, context, top, panel);
    buildColumnsAndGroups(root, context, top + 290, panel);
}

// States that need laid-out rows and the layers' canvases.
void markStates(const tPanel& panel)
{
    ListView* list = panel.rows;
    list->scrollTo(0, 100);
    list->setSelectIndexs(TIndexList { 5, 6 });
    setState(list, 7, STATE_PRESSED);
    setState(list, 9, STATE_HOVERED);
    // A band from the middle of the second row down into the fourth.
    ListView* columns = panel.columns;
    View* second = columns->getItemView(1);
    View* fourth = columns->getItemView(3);
    if (!second || !fourth)
        return;
    const RectInt& a = second->getRect();
    const RectInt& b = fourth->getRect();
    columns->onBeginDrag(PointInt { a.x + 60, a.y + a.height / 2 }, PointInt { b.x + 260, b.y + b.height / 2 }, 0);
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_listsheet.png";
    const char* themeName = argc > 2 ? argv[2] : "theme.default";
    sheetsetup::sheetSetup setup(themeName);
    ResContext* context = setup.context();
    if (!context)
        return 1;
    bool written = false;
    {
        tObjectRef<View> root(new View(context));
        root->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, kSheetWidth });
        root->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, kPanelHeight });
        root->impl()->hasLayer = true;
        root->setAttr("color", "?colorFormBack", context);
        tPanel panel;
        buildPanel(root.get(), context, 0, panel);
        // Every pixel is painted: the layers' opaque magenta shows where
        // nothing was.
        written = viewpng::writeViewPng(root.get(), path, [&]() { markStates(panel); }, [](const gk::Bitmap& bitmap) {
            int unpainted = 0;
            for (int y = 0; y < bitmap.height(); ++y) {
                for (int x = 0; x < bitmap.width(); ++x)
                    unpainted += bitmap.getPixel(x, y) == 0xFFFF00FFu ? 1 : 0;
            }
            if (unpainted)
                std::fprintf(stderr, "%d pixels left unpainted\n", unpainted);
            return unpainted == 0;
        });
    }
    return written ? 0 : 1;
}
