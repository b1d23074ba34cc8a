// The tree view and the combo box drawn through the views' layers into a
// PNG for a person to look at: a three-level tree with icons, one collapsed
// branch, a selected row and a hovered one; beside it a combo box with its
// drop list open under it and a closed one showing its chosen item. One run
// draws one theme, the theme of the whole tree.
//
// Usage: kelm_treesheet OUT.png [THEME]

#include <cstdio>
#include <string>
#include "kelm/control/combobox.h"
#include "kelm/control/controltags.h"
#include "kelm/control/listview.h"
#include "kelm/control/treeview.h"
#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/sample/samplesupport.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "sheetsetup.h"
#include "viewpng.h"

using namespace kelm;

namespace {

constexpr int kSheetWidth = 640;
constexpr int kSheetHeight = 360;

TWideString wide(const std::u16string& text)
{
    return TWideString(text.c_str());
}

// Size and position are set before addChild, so the view enters the tree with its final
// parameters. The concrete type is handed back, which lets a caller keep a TreeView* or ComboBox*
// without a cast.
template <class T>
T* place(View* root, T* view, int x, int y, int width, int height)
{
    view->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, width });
    view->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, height });
    view->impl()->left = tLayoutParam { tLayoutParam::MODE_FIXED, x };
    view->impl()->top = tLayoutParam { tLayoutParam::MODE_FIXED, y };
    root->addChild(view);
    return view;
}

// Plain pointers into the view tree under root, with no references held. They are good only while
// main's root object lives. open stays null when the first combo box could not be made, while the
// tree fields are set by buildTree.
struct tSheet {
    TreeView* tree { nullptr };
    TreeViewNode* selected { nullptr };
    TreeViewNode* hovered { nullptr };
    View* root { nullptr };
    ComboBox* open { nullptr };
};

void buildTree(View* root, ResContext* context, tSheet& sheet)
{
    TreeView* tree = place(root, new TreeView(context), 10, 10, 300, 340);
    Drawable* folder = tviewimpl::resolveDrawableByName("@kelm:drawable/icfolder", context);
    Drawable* find = tviewimpl::resolveDrawableByName("@kelm:drawable/icfindfolder", context);
    Drawable* picture = tviewimpl::resolveDrawableByName("@kelm:drawable/kelm", context);
    tree->beginUpdate();
    TreeViewNode* photos = tree->addNode(nullptr, wide(u"照片 Photos"), folder);
    TreeViewNode* trips = tree->addNode(photos, wide(u"旅行 Trips"), folder);
    tree->addNode(trips, wide(u"IMG_0012.jpg"), picture);
    sheet.selected = tree->addNode(trips, wide(u"海边日落 (copy).heic"), picture);
    tree->addNode(trips, wide(u"DSC_4410.JPG"), picture);
    TreeViewNode* family = tree->addNode(photos, wide(u"家庭聚会 Family"), folder);
    tree->addNode(family, wide(u"VID_20220101.mp4"), picture);
    sheet.hovered = tree->addNode(photos, wide(u"wallpaper-4k.jpg"), picture);
    TreeViewNode* backup = tree->addNode(nullptr, wide(u"backup/2023 — 已折叠"), find);
    tree->addNode(backup, wide(u"september"), folder);
    tree->addNode(nullptr, wide(u"Screenshots"), folder);
    // Both the selected and the hovered node lie below photos, the selected one also below trips.
    // Without these two expansions they would have no visible row for markStates to mark.
    tree->setExpanded(photos, true);
    tree->setExpanded(trips, true);
    tree->endUpdate();
    // The references taken by the three lookups are given up here, after the last addNode call
    // that uses them.
    releaseObject(folder);
    releaseObject(find);
    releaseObject(picture);
    sheet.tree = tree;
}

void buildCombos(View* root, ResContext* context, tSheet& sheet)
{
    // index="1" chooses the second item, the size entry, which is what the closed combo box shows.
    // openList selects the same row in the open list.
    const char* const xml = R"(<ComboBox name="sort" index="1"><items>
        <Item caption="按相似度 Similarity"/>
        <Item caption="按文件大小 Size"/>
        <Item caption="按修改时间 Date"/>
        <Item caption="按路径 Path"/>
        </items></ComboBox>)";
    for (int i = 0; i < 2; ++i) {
        auto* combo = dynamic_cast<ComboBox*>(Component::createFromXmlText(xml, context, nullptr));
        if (!combo)
            continue;
        // The first combo box goes to y 10 and the second to y 260, which leaves the space between
        // them for the open drop list.
        place(root, combo, 340, 10 + 250 * i, 240, 30);
        if (i == 0)
            sheet.open = combo;
    }
    sheet.root = root;
}

// The open list as the combo box places it in a window: under it, as wide.
void openList(const tSheet& sheet)
{
    // Without a combo box or a list the sheet is still drawn, just without the open list.
    ListView* list = sheet.open ? sheet.open->getItemsList() : nullptr;
    if (!list)
        return;
    // Needs the layout done in main, since the list takes its place and width from this rectangle.
    // A box at 340, 10 of 240 by 30 puts the list at 340, 40 with a width of 240.
    const RectInt combo = sheet.open->getRect();
    sheet.root->addChild(list);
    list->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, combo.width });
    list->setHeightParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });
    list->setPosition(combo.x, combo.bottom());
    list->show();
    list->setSelectIndex(1);
    // The hover goes to the row below the selected one, so both looks can be compared side by
    // side.
    if (View* row = list->getItemView(2))
        row->setControlStates(setControlState(row->getControlStates(), STATE_HOVERED, true));
}

// Runs as the callback of writeViewPng, not while the tree is built. The hovered node's row number
// is asked for at that moment, because it depends on which branches above it are expanded.
void markStates(const tSheet& sheet)
{
    sheet.tree->setSelectNode(sheet.selected);
    if (View* row = sheet.tree->getItemView(sheet.hovered->getRowIndex()))
        row->setControlStates(setControlState(row->getControlStates(), STATE_HOVERED, true));
}

} // namespace

// The exit code is 0 only when the picture was written; a missing theme or a failed write gives 1.
int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_treesheet.png";
    const char* themeName = argc > 2 ? argv[2] : "theme.default";
    sheetsetup::sheetSetup setup(themeName);
    ResContext* context = setup.context();
    if (!context)
        return 1;
    // The inner block drops the root reference before setup goes out of scope, because the
    // destructor of setup puts back the hooks and removes the port that the views were built with.
    bool written = false;
    {
        tObjectRef<View> root(new View(context));
        root->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, kSheetWidth });
        root->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, kSheetHeight });
        root->impl()->hasLayer = true;
        root->setAttr("color", "?colorFormBack", context);
        tSheet sheet;
        buildTree(root.get(), context, sheet);
        buildCombos(root.get(), context, sheet);
        // The list is placed by a first layout of the combo boxes.
        root->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, kSheetWidth },
            tMeasureSpec { tMeasureSpec::MODE_EXACT, kSheetHeight }, 0);
        root->layout(RectInt { 0, 0, kSheetWidth, kSheetHeight }, 0);
        openList(sheet);
        written = viewpng::writeViewPng(root.get(), path, [&]() { markStates(sheet); });
    }
    return written ? 0 : 1;
}
