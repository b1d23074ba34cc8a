// What lists paint over the built-in package's themes, read back from the
// window canvas of a real layer tree: the column header's sort arrow and the
// group list's default group row.

#include "controltestsupport.h"

#include <functional>
#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/control/listviewheader.h"
#include "kelm/core/tobjectref.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/view/layertree.h"
#include "kelm/view/viewhooks.h"

using namespace kelm;
using namespace controltest;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;

// A window-like root in one theme: the tree's theme is that theme, as a
// window's tree gets its application's; the list under it draws into the
// root's layer, composed into a window canvas.
class paintedList {
public:
    explicit paintedList(const char* theme)
        : m_port(PlatformPort::instance()), m_theme(ViewHooks::instance().applicationTheme)
    {
        PlatformPort::setInstance(PlatformPort_Null::instance());
        installDrawableHooks();
        m_context = builtinContext(theme);
        TAttrList* attrs = m_context->getTheme();
        // Only this hook changes: the drawables' hooks, installed once a
        // process, stay.
        ViewHooks::instance().applicationTheme = [attrs]() { return attrs; };
        m_root = tObjectRef<View>(new View(m_context));
        m_root->impl()->hasLayer = true;
        m_root->setAttr("color", "?colorFormBack", m_context);
    }

    template <class T>
    T* add(T* list)
    {
        list->setWidthParam(fixed(kWidth));
        list->setHeightParam(fixed(kHeight));
        m_root->addChild(list);
        return list;
    }

    // Lays out, draws and keeps the composed picture.
    void draw()
    {
        runPass(m_root.get(), kWidth, kHeight);
        m_root->invalidate();
        m_tree.setSize(kWidth, kHeight);
        m_tree.setRoot(m_root->impl()->layer);
        m_tree.ensureCanvas();
        m_tree.redrawAndCompose();
        ASSERT_NE(m_tree.getCanvas(), nullptr);
        m_tree.getCanvas()->getCanvas()->flush();
        m_bitmap = &m_tree.getCanvas()->getCanvas()->deviceBitmap();
    }

    ~paintedList()
    {
        m_tree.setRoot(nullptr);
        PlatformPort::setInstance(m_port);
        ViewHooks::instance().applicationTheme = m_theme;
    }

    uint32_t pixel(int x, int y) const { return m_bitmap->getPixel(x, y); }

    // Pixels of a rectangle far from `back` in some channel, row by row.
    std::vector<int> inkRows(const RectInt& r, uint32_t back, int threshold = 40) const
    {
        std::vector<int> rows;
        for (int y = r.y; y < r.y + r.height; ++y) {
            int n = 0;
            for (int x = r.x; x < r.x + r.width; ++x)
                n += far(pixel(x, y), back, threshold) ? 1 : 0;
            rows.push_back(n);
        }
        return rows;
    }

    static bool far(uint32_t a, uint32_t b, int threshold = 40)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > threshold || d < -threshold)
                return true;
        }
        return false;
    }

    ResContext* m_context { nullptr };

private:
    PlatformPort* m_port;
    std::function<TAttrList*()> m_theme;
    tObjectRef<View> m_root;
    LayerTree m_tree;
    const gk::Bitmap* m_bitmap { nullptr };
};

int total(const std::vector<int>& rows)
{
    int n = 0;
    for (int v : rows)
        n += v;
    return n;
}

} // namespace

TEST(ListPaint, OnlyTheSortColumnShowsAnArrowPointingItsWay)
{
    const struct {
        const char* theme;
        bool ascending;
    } cases[] = { { "theme.default", true }, { "theme.default", false }, { "theme.darkgray", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + (c.ascending ? " ascending" : " descending"));
        paintedList painted(c.theme);
        ListView* list = painted.add(new ListView(painted.m_context));
        ListViewHeader* header = list->getHeader();
        for (int width : { 220, 150 })
            header->addColumn()->setWidth(width);
        header->getColumn(1)->setHasIndicator(true);
        header->getColumn(1)->setOrderAsc(c.ascending);
        header->show();
        painted.draw();
        View* cells[] = { header->getColumn(0)->getView(), header->getColumn(1)->getView() };
        const RectInt& band = header->getView()->getRect();
        ASSERT_GT(band.height, 20);
        // The arrow's place: 20 pixels left of the cell's right edge, in
        // window coordinates; the divider line at the edge stays outside.
        auto arrowRows = [&](View* cell) {
            const int right = list->getRect().x + band.x + cell->getRect().x + cell->getRect().width;
            // The header keeps its place while the rows scroll under it.
            const int top = list->getRect().y + band.y - list->impl()->scrollY;
            const uint32_t back = painted.pixel(right - 40, top + band.height / 2);
            // The arrow is drawn in the scroll bars' quiet thumb colour.
            return painted.inkRows(RectInt { right - 22, top + 2, 20, band.height - 4 }, back, 16);
        };
        EXPECT_EQ(total(arrowRows(cells[0])), 0) << "a column that is not sorted shows no arrow";
        const std::vector<int> rows = arrowRows(cells[1]);
        ASSERT_GT(total(rows), 8) << "the sort column shows its arrow";
        size_t first = 0;
        while (rows[first] == 0)
            ++first;
        size_t last = rows.size() - 1;
        while (rows[last] == 0)
            --last;
        // A triangle: its base row is wider than its tip row.
        if (c.ascending)
            EXPECT_GT(rows[last], rows[first]) << "up: the base is at the bottom";
        else
            EXPECT_GT(rows[first], rows[last]) << "down: the base is at the top";
    }
}

TEST(ListPaint, TheDefaultGroupRowShowsItsTitleAtTheLeftOverALine)
{
    for (const char* theme : { "theme.default", "theme.darkgray" }) {
        SCOPED_TRACE(theme);
        paintedList painted(theme);
        GroupListView* list = painted.add(new GroupListView(painted.m_context));
        list->addGroup(1, TWideString(u"Group 1"), TWideString(u"all the same"));
        list->rebuildIfPending();
        painted.draw();
        View* row = list->getItemView(0);
        ASSERT_NE(row, nullptr) << "the group's row comes from the default group layout";
        ASSERT_NE(row->findViewByName("title", true), nullptr);
        const RectInt r = row->getRect();
        const int left = list->getRect().x + r.x;
        const int top = list->getRect().y + r.y;
        const uint32_t back = painted.pixel(left + r.width - 2, top + r.height / 3);
        // The title's ink starts near the left edge, not in the middle.
        int firstInk = -1;
        for (int x = left; x < left + r.width && firstInk < 0; ++x) {
            for (int y = top; y < top + r.height - 2; ++y) {
                if (paintedList::far(painted.pixel(x, y), back)) {
                    firstInk = x - left;
                    break;
                }
            }
        }
        EXPECT_GE(firstInk, 0) << "the title is drawn";
        EXPECT_LT(firstInk, 30) << "the title starts at the left";
        // A line across the row's foot parts it from its file rows.
        const std::vector<int> foot
            = painted.inkRows(RectInt { left + 20, top + r.height - 1, r.width - 40, 1 }, back, 8);
        EXPECT_EQ(foot[0], r.width - 40) << "a line under the group row";
    }
}
