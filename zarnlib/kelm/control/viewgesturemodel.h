#pragma once
// The gesture model of a scrollable or double-clickable view: a
// tmouse_model behind the view core's ViewMouseModel, fed with the view's
// messages; what it posts goes through the application to the view.
// Drag recognition follows "scrollable", double clicks "doubleClickable",
// long press stays off. UI thread only.

#include "kelm/control/viewhooks.h"
#include "kelm/tmouse_model.h"

namespace kelm {

class Message;

class ViewGestureModel : public ViewMouseModel {
public:
    // Installs the view hook that makes these models and the model's poster.
    static void install();

    ViewGestureModel();

    int windowId() const override { return m_model.windowId(); }
    void setIds(int windowId, int viewId) override { m_model.setIds(windowId, viewId); }
    void setScrollable(bool on) override { m_model.setDragEnabled(on); }
    void setDoubleClickable(bool on) override { m_model.setDoubleClickEnabled(on); }
    void reset() override { m_model.reset(); }
    // True when the model consumed the message; a replayed press or release
    // comes back with its mouse id.
    bool handleEvent(Message& message);

    tmouse_model& model() { return m_model; }

private:
    tmouse_model m_model;
};

} // namespace kelm
