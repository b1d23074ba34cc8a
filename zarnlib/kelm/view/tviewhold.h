#pragma once
// Keeps a view alive while code that may drop its last reference runs (a
// listener releasing the view it listens to). A view nobody referenced is
// raised to 2 and brought back to 0 without being deleted; otherwise the
// hold's end deletes the view when it was the last reference.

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

} // namespace kelm
