#pragma once
// The column header every list owns: an optional row of column cells at the
// top of the list, declared by a `Header` element or built from code. It
// keeps the per-column settings, lets the user resize columns by a 5-pixel
// edge, reports column clicks (with the sort direction already toggled) and
// width changes, and keeps the matching cell of every loaded row at its
// column's width. The header view is made on first use. UI thread only.

#include <cstdint>
#include <functional>
#include "kelm/core/tlayoutparam.h"
#include "zarn_common/twidestring.h"

namespace kelm {

class Drawable;
class View;

class ListViewHeaderItem {
public:
    virtual ~ListViewHeaderItem() = default;
    virtual void setCaption(const TWideString& caption) = 0;
    virtual TWideString getCaption() = 0;
    virtual void setResizable(bool on) = 0;
    virtual bool isResizable() = 0;
    virtual void setAutoSpring(bool on) = 0;
    virtual bool isAutoSpring() = 0;
    virtual void setAutoResize(bool on) = 0;
    virtual bool isAutoResize() = 0;
    // Governs the row cells and the weights; the header cell stays shown.
    virtual void setVisible(bool on) = 0;
    virtual bool isVisible() = 0;
    virtual void setAllowClick(bool on) = 0;
    virtual bool isAllowClick() = 0;
    virtual void setAssignViewIndex(int index) = 0;
    virtual int getAssignViewIndex() = 0;
    virtual void setHasIndicator(bool on) = 0;
    virtual bool hasIndicator() = 0;
    virtual void setOrderAsc(bool on) = 0;
    virtual bool isOrderAsc() = 0;
    virtual void setWidth(int width) = 0;
    virtual int getWidth() = 0;
    virtual View* getView() = 0;
};

class ListViewHeader {
public:
    // (list, column, width) and (list, column, orderAsc 0 or 1).
    using tOnColumnWidthChanged = std::function<void(View* list, int64_t column, int64_t width)>;
    using tOnColumnClick = std::function<void(View* list, int64_t column, int64_t orderAsc)>;

    virtual ~ListViewHeader() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() = 0;
    virtual void setHeight(const tLayoutParam& height) = 0;
    // The nominal height, 30 whatever the header view's real one.
    virtual int getHeight() = 0;
    virtual View* getView() = 0;
    virtual ListViewHeaderItem* addColumn() = 0;
    virtual void setColumnCount(int count) = 0;
    virtual int getColumnCount() = 0;
    virtual ListViewHeaderItem* getColumn(int index) = 0;
    virtual void setBackground(Drawable* drawable) = 0;
    virtual Drawable* getBackground() = 0;
    virtual void setItemBackground(Drawable* drawable) = 0;
    virtual Drawable* getItemBackground() = 0;
    virtual void setOnColumnWidthChanged(tOnColumnWidthChanged callback) = 0;
    virtual void setOnColumnClick(tOnColumnClick callback) = 0;
};

} // namespace kelm
