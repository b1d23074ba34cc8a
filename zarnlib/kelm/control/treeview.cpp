// TreeView: the node records, flattening the expanded part of the tree into
// list rows, the rows (arrow, icon, content), the arrow click, the selection
// that follows its node, and keeping rows as wide as the widest.

#include "kelm/control/treeview.h"

#include <algorithm>
#include <cstring>
#include "kelm/control/listview_impl.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/drawable/drawable.h"
#include "kelm/view/stacklayout.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTreeTag = "kl.treeview";
// Binding finds the parts of a row by these names. A row made by an application callback needs an
// arrow and a content view with the same names, or binding asserts.
const char* const kArrowName = "nclv";
const char* const kIconName = "niv";
const char* const kContentName = "ncv";
const char* const kCollapsedImage = "@kelm:drawable/right_arrow";
const char* const kExpandedImage = "@kelm:drawable/down_arrow";

constexpr uint32_t kExpanded = 0x1;

// The cast drops the fraction: at a density of 1.25, 30 becomes 37.5 and then 37.
int scaled(float dp)
{
    return static_cast<int>(dp * DisplayMetrics::instance().density);
}

// Tries the row itself first, then the views below it. The lookup is quiet because a missing part
// is an ordinary answer here: a row may well have no icon view.
View* findNamed(View* row, const char* name)
{
    if (!row)
        return nullptr;
    if (std::strcmp(row->getName().c_str(), name) == 0)
        return row;
    // The quiet setting is shared by all views, so the value found is put back afterwards rather
    // than plain false; a caller that was already quiet stays so.
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* view = row->findViewByName(name, true);
    View::setQuietLookup(quiet);
    return view;
}

} // namespace

// The links of one node. The children form a singly linked chain that starts at m_firstChild and
// goes on through m_nextSibling; a parent owns its chain, while m_parent is only a way back up.
struct ttreeviewnodeimpl {
    uint32_t m_flags { 0 };
    TreeViewNode* m_parent { nullptr };
    TreeViewNode* m_nextSibling { nullptr };
    TreeViewNode* m_firstChild { nullptr };
    TWideString* m_text { nullptr };   // owned
    Drawable* m_icon { nullptr };   // counted
    // The row that shows the node, or -1 when an ancestor is collapsed or the rows were not yet
    // built. Code that updates a single row tests this first.
    int m_rowIndex { -1 };
};

// The tree's own record beside that of the list. The root in it is never shown: counting and
// flattening start at its children, so it has no text and no row.
struct ttreeviewimpl {
    explicit ttreeviewimpl(TreeView* tree) : m_owner(tree), m_root(new TreeViewNode())
    {
        m_rowHeight = tLayoutParam { tLayoutParam::MODE_FIXED, scaled(30) };
    }
    ~ttreeviewimpl()
    {
        delete m_root;
        releaseObject(m_collapsedImage);
        releaseObject(m_expandedImage);
    }
    ttreeviewimpl(const ttreeviewimpl&) = delete;
    ttreeviewimpl& operator=(const ttreeviewimpl&) = delete;

    // Must follow the same rule as flatten, because its result becomes the item count that flatten
    // then fills. With A expanded over B and C, followed by D, it gives 4; with A collapsed it
    // gives 2.
    static int countVisible(const TreeViewNode* parent)
    {
        int count = 0;
        for (TreeViewNode* node = parent->getFirstChild(); node; node = node->getNextSibling()) {
            ++count;
            if (node->isExpanded() && node->hasChildren())
                count += countVisible(node);
        }
        return count;
    }

    // Every node below the parent loses its row: only the flattening gives
    // rows back, to the nodes it shows.
    static void clearRows(TreeViewNode* parent)
    {
        // Goes down into collapsed nodes as well, since those are the ones that may still carry a
        // row index from when they were shown.
        for (TreeViewNode* node = parent->getFirstChild(); node; node = node->getNextSibling()) {
            node->nodeImpl()->m_rowIndex = -1;
            clearRows(node);
        }
    }

    // Writes the link between row and node in both directions, parents before their children. The
    // counter is passed by reference so that it runs on through the recursion: A expanded over B
    // and C, then D, get rows 0, 1, 2 and 3.
    void flatten(TreeViewNode* parent, int& n)
    {
        for (TreeViewNode* node = parent->getFirstChild(); node; node = node->getNextSibling()) {
            m_owner->setItemData(n, node);
            node->nodeImpl()->m_rowIndex = n;
            ++n;
            if (node->isExpanded() && node->hasChildren())
                flatten(node, n);
        }
    }

    // Each image is looked up once and then shared by all rows; one that could not be resolved is
    // tried again at the next call.
    void loadArrowImages()
    {
        ResContext* context = m_owner->getResContext();
        if (!m_collapsedImage)
            m_collapsedImage = tviewimpl::resolveDrawableByName(kCollapsedImage, context);
        if (!m_expandedImage)
            m_expandedImage = tviewimpl::resolveDrawableByName(kExpandedImage, context);
    }

    // A change to the tree: rows now, or at the end of the update.
    void changed()
    {
        if (m_updateDepth > 0) {
            m_updatePending = true;
            return;
        }
        m_owner->updateNodesToListView();
    }

    // Changes only the tree's record: neither the list's selected row nor the application's
    // callable hears of it. Null leaves nothing selected.
    void selectQuietly(TreeViewNode* node)
    {
        m_selectedNodes.clear();
        if (node)
            m_selectedNodes.push_back(node);
    }

    void arrowClicked(View* arrow, int rememberedRow);

    TreeView* m_owner { nullptr };
    // Holds one node at most and does not own it, so a node must be taken out of here before it is
    // deleted.
    std::vector<TreeViewNode*> m_selectedNodes;
    bool m_hideCollapseViews { false };
    // Starts true and turns false for the whole tree once a binding reports that it filled a row
    // itself.
    bool m_stretchRows { true };
    TreeViewNode* m_root { nullptr };
    Drawable* m_collapsedImage { nullptr };   // counted
    Drawable* m_expandedImage { nullptr };   // counted
    TreeView::tOnBindNodeView m_onBindNodeView;
    TreeView::tOnCreateRowView m_onCreateRowView;
    TreeView::tOnRowViewCreated m_onRowViewCreated;
    TreeView::tOnSelectNode m_onSelectNode;
    // Its value is also the side of the square arrow and icon, and the indent of one level.
    tLayoutParam m_rowHeight;
    // Counts nested beginUpdate calls; above zero, changes only set m_updatePending.
    int m_updateDepth { 0 };
    bool m_updatePending { false };
};

// ---- Nodes.

TreeViewNode::TreeViewNode() : m(new ttreeviewnodeimpl()) {}

// Deletes the whole subtree by recursion. The parent's chain is not touched, so a node has to be
// unlinked before it is deleted by itself.
TreeViewNode::~TreeViewNode()
{
    TreeViewNode* child = m->m_firstChild;
    while (child) {
        // Read before the delete, as the link lives in the child's own record.
        TreeViewNode* next = child->m->m_nextSibling;
        delete child;
        child = next;
    }
    delete m->m_text;
    releaseObject(m->m_icon);
    delete m;
}

TAnsiString TreeViewNode::toString() const
{
    TAnsiString text("\"");
    if (m->m_text)
        text += m->m_text->toUtf8();
    else
        text += "()";
    return text;
}

TreeViewNode* TreeViewNode::getParent() const { return m->m_parent; }
TreeViewNode* TreeViewNode::getFirstChild() const { return m->m_firstChild; }
TreeViewNode* TreeViewNode::getNextSibling() const { return m->m_nextSibling; }
bool TreeViewNode::hasChildren() const { return m->m_firstChild != nullptr; }
bool TreeViewNode::isExpanded() const { return (m->m_flags & kExpanded) != 0; }
int TreeViewNode::getRowIndex() const { return m->m_rowIndex; }
Drawable* TreeViewNode::getIcon() const { return m->m_icon; }

int TreeViewNode::getDepth() const
{
    // Starts at -1 to leave out the hidden root: a node directly below the root climbs one step
    // and gets 0, its child gets 1. The root has no parent and stays at -1, which is raised to 0.
    int depth = -1;
    for (const TreeViewNode* node = m->m_parent; node; node = node->m->m_parent)
        ++depth;
    return std::max(depth, 0);
}

TWideString TreeViewNode::getText() const
{
    return m->m_text ? *m->m_text : TWideString();
}

// ---- Construction.

TreeView::TreeView(ResContext* context) : ListView(nullptr)
{
    // Made before the context is applied, so that overrides reached from there find the record in
    // place.
    m_tree = new ttreeviewimpl(this);
    // One node is selected at most.
    setMultiSelect(false);
    if (context) {
        initWithResContext(context);
        listImpl()->buildItemColors(context);
    }
}

TreeView::~TreeView()
{
    // The rows go first: none is bound or asked about a node after.
    clearItems(false);
    listImpl()->releaseWorkingViews();
    listImpl()->deleteCache();
    m_tree->m_onBindNodeView = nullptr;
    m_tree->m_onCreateRowView = nullptr;
    m_tree->m_onRowViewCreated = nullptr;
    m_tree->m_onSelectNode = nullptr;
    // Takes the root and with it every node. The row data are bare pointers to nodes, which is why
    // the items had to be cleared first.
    delete m_tree;
    m_tree = nullptr;
}

void TreeView::onPropertiesDeclared()
{
    ListView::onPropertiesDeclared();
    m_treePropertiesDeclared = true;
}

bool TreeView::arePropertiesDeclared()
{
    return m_treePropertiesDeclared && ListView::arePropertiesDeclared();
}

// ---- Building the tree.

TreeViewNode* TreeView::getRoot() const
{
    return m_tree->m_root;
}

// Appends after the last child; a null parent means the root. The tree owns the node it returns
// and takes its own reference on the icon. Finding the end walks all siblings, and outside an
// update each call rebuilds the rows, so many additions belong between beginUpdate and endUpdate.
TreeViewNode* TreeView::addNode(TreeViewNode* parent, const TWideString& text, Drawable* icon)
{
    if (!parent)
        parent = m_tree->m_root;
    auto* node = new TreeViewNode();
    ttreeviewnodeimpl* n = node->nodeImpl();
    n->m_parent = parent;
    n->m_text = new TWideString(text);
    if (icon) {
        icon->addRef();
        n->m_icon = icon;
    }
    // Points at the link to fill rather than at a node, so an empty chain and the end of a long
    // one need no separate cases.
    TreeViewNode** slot = &parent->nodeImpl()->m_firstChild;
    while (*slot)
        slot = &(*slot)->nodeImpl()->m_nextSibling;
    *slot = node;
    m_tree->changed();
    return node;
}

// Deletes the node with its subtree; null, the root and a node without a parent are ignored. The
// order matters: move the selection, unlink, rebuild the rows, and only then delete.
void TreeView::removeNode(TreeViewNode* node)
{
    if (!node || node == m_tree->m_root)
        return;
    TreeViewNode* parent = node->getParent();
    if (!parent)
        return;
    // The selection, when inside the subtree, goes to the parent.
    for (TreeViewNode* selected : m_tree->m_selectedNodes) {
        // Climbs from the selected node towards the root. Meeting the node on the way, or at the
        // very start, means the selection would be deleted with it.
        for (TreeViewNode* at = selected; at; at = at->getParent()) {
            if (at == node) {
                m_tree->selectQuietly(parent == m_tree->m_root ? nullptr : parent);
                break;
            }
        }
        // selectQuietly has refilled the vector this loop runs over, so the loop must not go on to
        // another element.
        break;
    }
    TreeViewNode** slot = &parent->nodeImpl()->m_firstChild;
    while (*slot && *slot != node)
        slot = &(*slot)->nodeImpl()->m_nextSibling;
    if (*slot)
        *slot = node->nodeImpl()->m_nextSibling;
    node->nodeImpl()->m_nextSibling = nullptr;
    node->nodeImpl()->m_parent = nullptr;
    // No row may keep the node: the rows are rebuilt before it goes.
    m_tree->m_updatePending = false;
    // Called directly and not through changed(), which would put it off inside an update and leave
    // rows pointing at the deleted node.
    updateNodesToListView();
    delete node;
}

// Text never decides which nodes have rows, so only the node's own row is updated. A node without
// a row shows the new text when it is next bound.
void TreeView::setNodeText(TreeViewNode* node, const TWideString& text)
{
    if (!node)
        return;
    ttreeviewnodeimpl* n = node->nodeImpl();
    if (n->m_text && *n->m_text == text)
        return;
    delete n->m_text;
    n->m_text = new TWideString(text);
    if (n->m_rowIndex >= 0)
        updateItem(n->m_rowIndex);
}

void TreeView::setNodeIcon(TreeViewNode* node, Drawable* icon)
{
    if (!node || node->nodeImpl()->m_icon == icon)
        return;
    // The new reference is taken before the old one is released. Null simply removes the icon.
    if (icon)
        icon->addRef();
    releaseObject(node->nodeImpl()->m_icon);
    node->nodeImpl()->m_icon = icon;
    // A row made without an icon view has no place for one: rows are made again.
    m_tree->changed();
}

void TreeView::setExpanded(TreeViewNode* node, bool expanded)
{
    if (!node || node->isExpanded() == expanded)
        return;
    ttreeviewnodeimpl* n = node->nodeImpl();
    n->m_flags = expanded ? (n->m_flags | kExpanded) : (n->m_flags & ~kExpanded);
    // The flag is kept even without children, so children added later show at once. Only a node
    // with children changes the set of rows; for others updating the one row is enough.
    if (node->hasChildren())
        m_tree->changed();
    else if (n->m_rowIndex >= 0)
        updateItem(n->m_rowIndex);
}

void TreeView::beginUpdate()
{
    ++m_tree->m_updateDepth;
}

void TreeView::endUpdate()
{
    // An end without a begin is reported and ignored, so the depth cannot go below zero and upset
    // later pairs.
    if (m_tree->m_updateDepth <= 0) {
        ZASSERT_AT("kelm::TreeView::endUpdate");
        return;
    }
    // Only the outermost end rebuilds, and only if something changed: three additions inside two
    // nested updates cost one rebuild.
    if (--m_tree->m_updateDepth == 0 && m_tree->m_updatePending)
        updateNodesToListView();
}

// Brings the list in line with the tree: counts the visible nodes, gives the list that count, then
// puts the selection back. The row indexes read after setItemsCount are those written by
// onInitItemsData, so that must have run by then.
void TreeView::updateNodesToListView()
{
    MLOG_SCOPE(19, kTreeTag, "updateNodesToListView");
    ttreeviewimpl* t = m_tree;
    t->m_updatePending = false;
    tViewHold hold(this);
    const int count = ttreeviewimpl::countVisible(t->m_root);
    // Taken before the count changes, so that whatever the list does to its own selection
    // meanwhile does not decide which node is put back.
    TreeViewNode* selected = t->m_selectedNodes.empty() ? nullptr : t->m_selectedNodes.front();
    // The rows keep their scroll position; the selection is set again below
    // by node, not by the row index it had.
    setItemsCount(count, ITEMS_KEEP_FIRST_VISIBLE);
    if (!selected)
        return;
    // The selected node, or its nearest ancestor that still has a row.
    TreeViewNode* shown = selected;
    // With C selected below B below A, collapsing A leaves B and C at -1, so the climb stops at A.
    // Reaching the root means no ancestor has a row, and the selection is cleared.
    while (shown && shown != t->m_root && shown->getRowIndex() < 0)
        shown = shown->getParent();
    if (shown == t->m_root)
        shown = nullptr;
    t->selectQuietly(shown);
    ListView::setSelectIndex(shown ? shown->getRowIndex() : -1, true);
    // The application is told only when the selection moved to another node, not when the same
    // node merely got a new row index.
    if (shown != selected && t->m_onSelectNode)
        t->m_onSelectNode(this, shown, shown ? shown->getRowIndex() : -1);
}

// ---- Selection.

TreeViewNode* TreeView::getSelectNode() const
{
    return m_tree->m_selectedNodes.empty() ? nullptr : m_tree->m_selectedNodes.front();
}

// Does not expand ancestors: a node in a collapsed branch is recorded but gives the list -1. It
// stays selected until the next rebuild, which moves the selection to its nearest shown ancestor.
void TreeView::setSelectNode(TreeViewNode* node)
{
    MLOG_SCOPE_F(19, kTreeTag, "TreeView::setSelectNode", "node:%s", node ? node->toString().c_str() : "null");
    m_tree->selectQuietly(node);
    if (node)
        ListView::setSelectIndex(node->getRowIndex(), true);
}

// The item data are the node pointers stored by flatten. A row out of range, such as -1 for a view
// that is in no row, gives null, and callers rely on that.
TreeViewNode* TreeView::getNodeOfRow(int row)
{
    if (row < 0 || row >= getItemsCount())
        return nullptr;
    return static_cast<TreeViewNode*>(getItemData(row));
}

// ---- Looks and callables.

void TreeView::setHideCollapseViews(bool hide)
{
    if (m_tree->m_hideCollapseViews == hide)
        return;
    m_tree->m_hideCollapseViews = hide;
    updateItems(true);
}

// Takes the height as it is, without the density scaling of the default. Values below 1 are
// ignored. Arrow size, icon size and indents follow when the rows are bound again.
void TreeView::setRowHeight(int height)
{
    if (height < 1 || m_tree->m_rowHeight.value == height)
        return;
    m_tree->m_rowHeight = tLayoutParam { tLayoutParam::MODE_FIXED, height };
    updateItems(true);
}

int TreeView::getRowHeight() const
{
    return m_tree->m_rowHeight.value;
}

// Only stored: rows already bound keep their content until they are bound again. The same holds
// for the other callables, so they are best set before nodes are added.
void TreeView::setOnBindNodeView(tOnBindNodeView callback)
{
    m_tree->m_onBindNodeView = std::move(callback);
}

void TreeView::setOnCreateRowView(tOnCreateRowView callback)
{
    m_tree->m_onCreateRowView = std::move(callback);
}

void TreeView::setOnRowViewCreated(tOnRowViewCreated callback)
{
    m_tree->m_onRowViewCreated = std::move(callback);
}

void TreeView::setOnSelectNode(tOnSelectNode callback)
{
    m_tree->m_onSelectNode = std::move(callback);
}

// ---- ListView operations.

void TreeView::onItemClick(View* view, int index, int flags)
{
    // A row click only changes the selection.
    (void)view;
    (void)index;
    (void)flags;
}

// The way from the list to the tree: the new row is turned into its node, recorded, and then
// reported. An index of -1 reports a null node.
void TreeView::onDidSelectChanged(int index)
{
    tViewHold hold(this);
    ListView::onDidSelectChanged(index);
    TreeViewNode* node = index >= 0 ? getNodeOfRow(index) : nullptr;
    setSelectNode(node);
    if (m_tree->m_onSelectNode)
        m_tree->m_onSelectNode(this, node, index);
}

// Clearing comes first, because flatten only reaches shown nodes and would leave old indexes on
// those that have just been hidden.
void TreeView::onInitItemsData()
{
    MLOG_SCOPE(19, kTreeTag, "TreeView::onInitItemsData");
    ttreeviewimpl::clearRows(m_tree->m_root);
    int n = 0;
    m_tree->flatten(m_tree->m_root, n);
}

// Builds the views of a row but fills in nothing that depends on the node, apart from whether
// there is an icon view; text, images and indent come with onBindItemView. The application may
// supply the whole row, or change or replace the finished one.
View* TreeView::onCreateItemView(int index)
{
    ttreeviewimpl* t = m_tree;
    TreeViewNode* node = getNodeOfRow(index);
    if (!node) {
        ZASSERT_AT("kelm::TreeView::onCreateItemView");
        return nullptr;
    }
    // A callable that returns null gets the standard row for this node.
    View* row = t->m_onCreateRowView ? t->m_onCreateRowView(this, node, index) : nullptr;
    if (!row) {
        ResContext* context = getResContext();
        auto* stack = new StackLayout(StackLayout::ORIENTATION_HORIZONTAL);
        if (context)
            stack->initWithResContext(context);
        row = stack;
        auto* arrow = new View(context);
        arrow->setName(kArrowName);
        arrow->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
        row->addChild(arrow);
        t->loadArrowImages();
        // A node without an icon gets no icon view, so the row suits only nodes that are alike in
        // this; canReuseView keeps them apart.
        if (node->getIcon()) {
            auto* icon = new View(context);
            icon->setName(kIconName);
            icon->impl()->backgroundAlign = 0x80404;
            icon->setHeightParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
            row->addChild(icon);
        }
        auto* content = new View(context);
        content->setName(kContentName);
        content->setSizeMode(tLayoutParam::MODE_MATCH_PARENT, tLayoutParam::MODE_MATCH_PARENT);
        content->impl()->textAlign = 0x104;
        content->impl()->singleline = true;
        content->setMargins(tBoxSides { scaled(4), 0, scaled(4), 0 });
        row->addChild(content);
    }
    if (t->m_onRowViewCreated) {
        if (View* replaced = t->m_onRowViewCreated(this, node, index, row))
            row = replaced;
    }
    return row;
}

// Works on the row the arrow stands in now, not on the one remembered at binding; the remembered
// index serves only for the log and the check. The node is toggled even when they differ, and the
// rows are rebuilt at once, also inside an update.
void ttreeviewimpl::arrowClicked(View* arrow, int rememberedRow)
{
    TreeView* tree = m_owner;
    tViewHold hold(tree);
    const int index = tree->getItemIndexOfView(arrow);
    TreeViewNode* node = tree->getNodeOfRow(index);
    MLOG(20, kTreeTag, "TreeView::onCreateItemView::collapseviewClick,index:%d,clapview:%p(%s), node:%s,%p",
        rememberedRow, static_cast<void*>(arrow), arrow->toString().c_str(),
        node ? node->toString().c_str() : "null", static_cast<void*>(node));
    MLOG(20, kTreeTag, "TreeView::onCreateItemView::collapseviewClick,node2:%s,%p",
        node ? node->toString().c_str() : "null", static_cast<void*>(node));
    if (!node || !node->hasChildren())
        return;
    if (node->getRowIndex() != rememberedRow)
        ZASSERT_AT("kelm::TreeView::onCreateItemView::collapseviewClick");
    ttreeviewnodeimpl* n = node->nodeImpl();
    n->m_flags ^= kExpanded;
    tree->updateNodesToListView();
}

// Runs for new and for reused rows alike, so whatever an earlier node may have set, such as
// visibility, indent or arrow image, has to be set again or undone here.
void TreeView::onBindItemView(View* row, int index, tBindItemType type)
{
    (void)type;
    ttreeviewimpl* t = m_tree;
    TreeViewNode* node = getNodeOfRow(index);
    if (!node || !row)
        return;
    row->setHeightParam(t->m_rowHeight);
    const int side = t->m_rowHeight.value;

    if (View* arrow = findNamed(row, kArrowName)) {
        if (t->m_hideCollapseViews) {
            arrow->setVisibility(VISIBILITY_HIDDEN);
        } else {
            arrow->setVisibility(VISIBILITY_SHOWN);
            TAnsiString id;
            id.format("tv.clape.cl%d", getId());
            // The arrow's listener runs while the rows are rebuilt under it:
            // it keeps nothing but the tree's record and the row.
            ttreeviewimpl* record = t;
            arrow->setOnClickListener(
                [record, index](View* view, tClickNotifyParams*) { record->arrowClicked(view, index); }, id.c_str());
            // The arrow is square; each level indents by one arrow.
            if (arrow->getWidthParam() != tLayoutParam { tLayoutParam::MODE_FIXED, side })
                arrow->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, side });
            tBoxSides margins = arrow->getMargins();
            // With a side of 45, a node at depth 2 is indented by 90 and one at depth 0 by
            // nothing. The other three margins stay as they were.
            const int indent = side * node->getDepth();
            if (margins.left != indent) {
                margins.left = indent;
                arrow->setMargins(margins);
                arrow->markNeedsMeasure(true);
            }
            if (node->hasChildren()) {
                t->loadArrowImages();
                arrow->setClickable(true);
                arrow->setBackground(node->isExpanded() ? t->m_expandedImage : t->m_collapsedImage);
            } else {
                // A node without children keeps the arrow's width and indent but not its image, so
                // its content lines up with that of its siblings.
                arrow->setClickable(false);
                arrow->setBackground(nullptr);
            }
        }
    } else {
        ZASSERT_AT("kelm::TreeView::onBindItemView");
    }

    View* icon = findNamed(row, kIconName);
    if (node->getIcon()) {
        if (icon) {
            icon->setVisibility(VISIBILITY_SHOWN);
            if (icon->getWidthParam() != tLayoutParam { tLayoutParam::MODE_FIXED, side })
                icon->setWidthParam(tLayoutParam { tLayoutParam::MODE_FIXED, side });
            icon->setBackground(node->getIcon());
        } else {
            // Reached when a supplied row has no view of the icon's name; the node is then shown
            // without its icon.
            ZASSERT_AT("kelm::TreeView::onBindItemView");
        }
    } else if (icon) {
        icon->setVisibility(VISIBILITY_HIDDEN);
    }

    View* content = findNamed(row, kContentName);
    if (!content) {
        ZASSERT_AT("kelm::TreeView::onBindItemView");
        return;
    }
    if (row->getWidthParam().mode != tLayoutParam::MODE_WRAP_CONTENT)
        row->setWidthParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });
    tlistviewimpl* l = listImpl();
    const RectInt text = getTextMarginRect();
    // As wide as the widest row, and while rows are stretched at least as
    // wide as the list, so that a row's colours span the list.
    const RectInt client = getClientRect();
    // With the widest item at 500, text.x at 10 and a client width of 400, the minimum is 490. If
    // the widest is 300, stretched rows get 400 and others 290. In list mode 1 the same is done
    // for the height.
    if (l->m_listMode != 1)
        row->impl()->minwidth = std::max({ 0, l->m_itemMaxSize.x - text.x, t->m_stretchRows ? client.width : 0 });
    else
        row->impl()->minheight = std::max({ 0, l->m_itemMaxSize.y - text.y, t->m_stretchRows ? client.height : 0 });
    content->impl()->textEllipsis = true;
    // The content grows with its text only up to this width, so one very long text cannot widen
    // all rows without limit.
    content->impl()->maxwidth = scaled(1280);
    if (content->getWidthParam().mode != tLayoutParam::MODE_WRAP_CONTENT)
        content->setWidthParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });

    // A callable that is set takes the place of the virtual method altogether: when it returns
    // false the node's own text is used, and the method is not asked.
    const bool handled
        = t->m_onBindNodeView ? t->m_onBindNodeView(this, row, content, node) : onBindNodeView(row, content, node);
    if (handled) {
        // This row already got its minimum above, so the change shows from the next binding on.
        t->m_stretchRows = false;
        return;
    }
    content->setText(node->getText());
}

bool TreeView::onBindNodeView(View* row, View* content, TreeViewNode* node)
{
    (void)row;
    (void)content;
    (void)node;
    return false;
}

bool TreeView::canSelectItemOnClick(int index, View* view)
{
    (void)index;
    // A click on the arrow expands or collapses and must not move the selection as well.
    return !(view && std::strcmp(view->getName().c_str(), kArrowName) == 0);
}

// Only the presence of an icon view is compared, in both directions: a row with one is refused for
// a node without an icon too. Rows without an arrow view may be reused for any node.
bool TreeView::canReuseView(View* view, int index)
{
    TreeViewNode* node = getNodeOfRow(index);
    if (!node || !findNamed(view, kArrowName))
        return true;
    return (findNamed(view, kIconName) != nullptr) == (node->getIcon() != nullptr);
}

// When the content grows, rows bound earlier still have the old minimum and their colours would
// end short of the widest row. This raises or lowers them all to one value.
void TreeView::onDidContentSizeChanged(int width, int height)
{
    if (!m_tree->m_stretchRows)
        return;
    tlistviewimpl* l = listImpl();
    const RectInt client = getClientRect();
    const RectInt visible = l->getVisibleRect(true);
    const bool vertical = l->m_listMode != 1;
    // With a client width of 400, content of 500 gives 500 and content of 300 gives 400.
    const int value = vertical ? std::max(width, client.width) : std::max(height, client.height);
    for (tItemHolder* holder : l->m_workingViews) {
        View* row = holder->view;
        if (!row)
            continue;
        int& bound = vertical ? row->impl()->minwidth : row->impl()->minheight;
        // Spares rows that already fit, so a repeated call with the same size measures nothing.
        if (bound == value)
            continue;
        bound = value;
        row->doLayoutParamsChanged(true);
        // The list measures a row when it takes it: a row it keeps is
        // measured and placed again here, where it stands.
        const RectInt at = row->getRect();
        row->measure(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, visible.width },
            tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, visible.height }, 0);
        // Keeps the row's position and takes only the newly measured size.
        row->layout(RectInt { at.x, at.y, row->getMeasuredWidth(), row->getMeasuredHeight() }, 0);
    }
}

} // namespace kelm
