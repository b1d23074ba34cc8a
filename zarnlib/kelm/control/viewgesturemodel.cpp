/*
 * Joins tmouse_model to the views in both directions: install registers the factory and a poster
 * that turns the model's events into messages for a view, and handleEvent feeds a view's messages
 * in. New models start with drag, double click and long press off.
 */
#include "kelm/control/viewgesturemodel.h"

#include <cstring>
#include "kelm/message.h"

namespace kelm {

void ViewGestureModel::install()
{
    ViewHooks::instance().createMouseModel = [](View*) -> ViewMouseModel* { return new ViewGestureModel(); };
    tmouse_model::setPoster([](const tMouseModelEvent& event, int windowId, int viewId) {
        // The hook is looked up at each post, so it may be set after install.
        const auto& post = ViewHooks::instance().postMessage;
        if (!post)
            return 2;
        Message message(event.id);
        message.flags = event.flags;
        std::memcpy(message.params, event.params, sizeof(message.params));
        message.winId = static_cast<uint32_t>(windowId);
        message.viewId = static_cast<uint32_t>(viewId);
        return post(message, nullptr);
    });
}

ViewGestureModel::ViewGestureModel()
{
    m_model.setDragEnabled(false);
    m_model.setDoubleClickEnabled(false);
    m_model.setLongPressEnabled(false);
}

bool ViewGestureModel::handleEvent(Message& message)
{
    tMouseModelEvent event;
    event.id = message.id;
    event.flags = message.flags;
    std::memcpy(event.params, message.params, sizeof(event.params));
    bool consumed = m_model.HandleEvent(event);
    // Only the id is copied back; changes to flags or params stay in the local event.
    message.id = event.id;
    return consumed;
}

} // namespace kelm
