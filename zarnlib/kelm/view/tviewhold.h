#pragma once
// Keeps a view alive while code that may drop its last reference runs (a
// listener releasing the view it listens to). A view nobody referenced is
// raised to 2 and brought back to 0 without being deleted; otherwise the
// hold's end deletes the view when it was the last reference.

#include <vector>
#include "kelm/view/view.h"

namespace kelm {

class tViewHold {
public:
    explicit tViewHold(View* view) : m_view(view), m_wasZero(view->getRefCount() == 0)
    {
        m_view->addRef();
        if (m_wasZero)
            m_view->addRef();
    }
    ~tViewHold()
    {
        if (m_view->getRefCount() - 1 < 1) {
            m_view->release();
            return;
        }
        m_view->releaseKeepingObject();
        if (m_wasZero)
            m_view->releaseKeepingObject();
    }
    tViewHold(const tViewHold&) = delete;
    tViewHold& operator=(const tViewHold&) = delete;

private:
    View* m_view;
    bool m_wasZero;
};

// The children of a view as they were when taken, each held, for walks that
// call code which may remove children (listeners, layout of a child). A
// child removed during the walk stays valid until the snapshot goes;
// `stillChild` tells the walk to skip it.
class tHeldChildren {
public:
    explicit tHeldChildren(const View* parent) : m_parent(parent)
    {
        for (View* child = parent->firstChild(); child; child = child->nextSibling()) {
            child->addRef();
            m_children.push_back(child);
        }
    }
    ~tHeldChildren()
    {
        for (View* child : m_children)
            child->release();
    }
    tHeldChildren(const tHeldChildren&) = delete;
    tHeldChildren& operator=(const tHeldChildren&) = delete;

    const std::vector<View*>& views() const { return m_children; }
    std::vector<View*>::const_iterator begin() const { return m_children.begin(); }
    std::vector<View*>::const_iterator end() const { return m_children.end(); }
    bool stillChild(const View* child) const { return child->getParent() == m_parent; }

private:
    const View* m_parent;
    std::vector<View*> m_children;
};

} // namespace kelm
