// Children aligned to an edge: backward order of right- and bottom-aligned
// children and the first measuring pass.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kelm/view/tviewimpl.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

namespace {

// Records the specs it is measured with.
class SpecView : public View {
public:
    // The specs are stored before the base class runs, so a later measure overwrites them and the
    // last one is what a test sees. Calling the base keeps the measured sizes real.
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override
    {
        m_width = width;
        m_height = height;
        ++m_measures;
        View::onMeasure(width, height, flags);
    }
    tMeasureSpec m_width;
    tMeasureSpec m_height;
    int m_measures { 0 };
};

// Writes the size parameters straight into the impl before the child joins the parent. Children
// keep the order of the calls.
SpecView* edgeChild(View* parent, const char* name, int align, tLayoutParam width, tLayoutParam height)
{
    auto* child = new SpecView();
    child->setName(name);
    child->setAlign(align);
    child->impl()->width = width;
    child->impl()->height = height;
    parent->addChild(child, -2);
    return child;
}

// One character per slot, as the names used here have a single letter; "-" marks an empty slot, so
// the position in the string is the child's index.
std::string names(const std::vector<View*>& slots)
{
    std::string text;
    for (View* view : slots)
        text += view ? view->getName().c_str() : "-";
    return text;
}

const tLayoutParam kNotSet { tLayoutParam::MODE_NOT_SET, 0 };

} // namespace

TEST(ViewEdges, BackwardVectorsReverseTheFilledSlotsOnly)
{
    held<> parent;
    edgeChild(parent.get(), "a", 0x404, kNotSet, kNotSet);
    edgeChild(parent.get(), "P", 0x200, kNotSet, kNotSet);
    edgeChild(parent.get(), "Q", 0x200, kNotSet, kNotSet);
    edgeChild(parent.get(), "B", 0x2, kNotSet, kNotSet);
    edgeChild(parent.get(), "R", 0x200, kNotSet, kNotSet);
    View* hidden = edgeChild(parent.get(), "H", 0x200, kNotSet, kNotSet);
    hidden->hide();
    // Starts with a stale entry to show that the vectors are rebuilt and not appended to.
    std::vector<View*> right { parent.get() };
    std::vector<View*> bottom;
    parent->impl()->prepare_backward_mapVectors(false, right, bottom);
    // P, Q and R sit at indexes 1, 2 and 4. The same three slots are filled in reverse, while the
    // centred, bottom-aligned and hidden children leave theirs empty.
    EXPECT_EQ(names(right), "-RQ-P-");
    EXPECT_EQ(names(bottom), "---B--");
    parent->impl()->prepare_backward_mapVectors(true, right, bottom);
    // None of these children qualifies when the flag is true, yet there is still one slot for each
    // of the six.
    EXPECT_EQ(names(right), "------");
}

TEST(ViewEdges, EdgeChildrenStretchedOneWayAreMeasuredFirst)
{
    held<> parent;
    parent->setPaddings(tBoxSides { 1, 1, 1, 1 });
    SpecView* left = edgeChild(parent.get(), "L", 0x100, tLayoutParam { 0, 30 }, kNotSet);
    left->setMargins(tBoxSides { 2, 0, 3, 0 });
    SpecView* top = edgeChild(parent.get(), "T", 0x1, kNotSet, tLayoutParam { 0, 20 });
    SpecView* fill = edgeChild(parent.get(), "R", 0x200, tLayoutParam { 1, 0 }, kNotSet);
    uint32_t changed = 0;
    // Called on the impl directly, so the sizes come from the arguments 200 and 100 and not from a
    // measure of the parent.
    parent->impl()->measureEdgeAlignedChildren(0, 200, 100, &changed);
    EXPECT_EQ(left->getMeasuredWidth(), 30);
    // The width less the paddings less the left child with its margins.
    EXPECT_EQ(top->m_width.size, 200 - 2 - 35);
    EXPECT_EQ(top->m_height.mode, tMeasureSpec::MODE_EXACT);
    EXPECT_EQ(top->m_height.size, 20);
    // A right-aligned child that matches its parent is stretched both ways:
    // measured in the second loop with what remains.
    EXPECT_EQ(fill->m_measures, 1);
    // The padding of 1 and the left child's 2 + 30 + 3 make 36, and the padding and the top
    // child's 20 make 21. That leaves 163 x 78.
    EXPECT_EQ(fill->m_width.size, 200 - 1 - 36);
    EXPECT_EQ(fill->m_height.size, 100 - 1 - 21);
    EXPECT_EQ(changed & 3u, 3u);
}
