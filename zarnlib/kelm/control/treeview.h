#pragma once
// A tree of nodes shown as the rows of a list: the nodes of the expanded part
// of the tree are flattened, depth first, into rows; each row shows an
// expand/collapse arrow indented by the node's depth, an optional icon and
// the node's text. A click on the arrow of a node with children expands or
// collapses it; selecting a row selects its node, and the selection follows
// its node when rows come and go. Loading, recycling and scrolling are the
// list's. The tree owns its nodes. UI thread only.

#include <functional>
#include "kelm/control/listview.h"

namespace kelm {

class Drawable;
class TreeView;
struct ttreeviewimpl;
struct ttreeviewnodeimpl;

class TreeViewNode {
public:
    TreeViewNode();
    // Destroys the children, the text and the icon reference.
    virtual ~TreeViewNode();
    TreeViewNode(const TreeViewNode&) = delete;
    TreeViewNode& operator=(const TreeViewNode&) = delete;

    // For log lines: a double quote and the text, or "()" without one.
    virtual TAnsiString toString() const;

    TreeViewNode* getParent() const;
    TreeViewNode* getFirstChild() const;
    TreeViewNode* getNextSibling() const;
    bool hasChildren() const;
    bool isExpanded() const;
    // The row that shows the node, -1 while it is inside a collapsed branch.
    int getRowIndex() const;
    // 0 for the top-level nodes.
    int getDepth() const;
    // Empty without a text.
    TWideString getText() const;
    Drawable* getIcon() const;

    ttreeviewnodeimpl* nodeImpl() const { return m; }

private:
    ttreeviewnodeimpl* m { nullptr };
};

class TreeView : public ListView {
public:
    // True: the callable filled the row's content itself.
    using tOnBindNodeView = std::function<bool(TreeView* tree, View* row, View* content, TreeViewNode* node)>;
    using tOnCreateRowView = std::function<View*(TreeView* tree, TreeViewNode* node, int row)>;
    using tOnRowViewCreated = std::function<View*(TreeView* tree, TreeViewNode* node, int row, View* rowView)>;
    using tOnSelectNode = std::function<void(TreeView* tree, TreeViewNode* node, int row)>;

    explicit TreeView(ResContext* context = nullptr);
    ~TreeView() override;

    int classId() const override { return CLASSID_TREEVIEW; }
    const char* className() const override { return "TreeView"; }
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;

    // ---- Building the tree. Each change rebuilds the rows at once, unless
    // it falls between beginUpdate and endUpdate (which rebuilds once).
    TreeViewNode* getRoot() const;
    // A new last child of the parent (the root when null).
    TreeViewNode* addNode(TreeViewNode* parent, const TWideString& text, Drawable* icon = nullptr);
    // Destroys the node and its subtree; rebuilds at once even inside an
    // update, so that no row keeps a destroyed node.
    void removeNode(TreeViewNode* node);
    void setNodeText(TreeViewNode* node, const TWideString& text);
    void setNodeIcon(TreeViewNode* node, Drawable* icon);
    void setExpanded(TreeViewNode* node, bool expanded);
    void beginUpdate();
    void endUpdate();
    // Flattens the expanded part of the tree into the rows again.
    void updateNodesToListView();

    // ---- Selection: one node at most.
    TreeViewNode* getSelectNode() const;
    void setSelectNode(TreeViewNode* node);
    TreeViewNode* getNodeOfRow(int row);

    // ---- Looks.
    void setHideCollapseViews(bool hide);
    void setRowHeight(int height);
    int getRowHeight() const;

    void setOnBindNodeView(tOnBindNodeView callback);
    void setOnCreateRowView(tOnCreateRowView callback);
    void setOnRowViewCreated(tOnRowViewCreated callback);
    void setOnSelectNode(tOnSelectNode callback);

    // ---- ListView operations the tree answers.
    void onItemClick(View* view, int index, int flags) override;
    void onDidSelectChanged(int index) override;
    void onInitItemsData() override;
    View* onCreateItemView(int index) override;
    void onBindItemView(View* view, int index, tBindItemType type) override;
    bool canSelectItemOnClick(int index, View* view) override;
    // A row of the tree's own make is reused only for a node with an icon
    // when it has an icon view, and the other way round.
    bool canReuseView(View* view, int index) override;
    void onDidContentSizeChanged(int width, int height) override;

    // True: the row's content was filled here.
    virtual bool onBindNodeView(View* row, View* content, TreeViewNode* node);

    ttreeviewimpl* treeImpl() const { return m_tree; }

private:
    bool m_treePropertiesDeclared { false };
    ttreeviewimpl* m_tree { nullptr };
};

} // namespace kelm
