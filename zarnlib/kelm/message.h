#pragma once
// The UI message record: every input event, request between parts of the UI
// and deferred job reaches a view as one. Routing and posting live with the
// window and the application; this is only the record. UI thread only.

#include <cstdint>
#include "zarn_common/tnotifytmp.h"

namespace kelm {

// The runnable of message 514.
using tMessageRunner = zarn::tNotifyTmp<void>;

enum tMessageFlags : uint32_t {
    MSGFLAG_NO_CHILDREN = 0x1,   // not offered to child views or scroll bars
    MSGFLAG_PATH = 0x2,          // viewId names the view the message travels to
    MSGFLAG_PENDING = 0x4,       // the application keeps the posted copy pending
};

// Message ids the view core itself sends.
enum tMessageId : uint32_t {
    MSG_SET_PARENT = 2,
    MSG_FOCUS_CHANGED = 3,
    MSG_MOUSE_IN = 4,
    MSG_MOUSE_OUT = 5,
    MSG_VIEW_DETACHED = 6,
    MSG_VIEW_ATTACHED = 7,
    MSG_DOUBLE_CLICK = 8,
    MSG_SET_CURSOR = 10,
    MSG_KEY = 11,
    MSG_CAPTURE_SET = 12,
    MSG_CAPTURE_RELEASED = 13,
    MSG_CANCEL_PRESS = 14,
    MSG_PRE_BEGIN_DRAG = 15,
    MSG_RUNNABLE = 514,
    MSG_SCROLL_TO = 531,
    MSG_CLICK = 533,
    MSG_SCROLL_PAGE = 534,
    MSG_VISIBLE_CHANGED = 536,
};

class Message {
public:
    Message() = default;
    Message(uint32_t messageId, int64_t p0 = 0, int64_t p1 = 0);
    // The runnable form: id 514, the runner stored, the tag copied.
    Message(tMessageRunner* runner, const char* tag);
    // Shares the runner (it belongs to the posted copy) and duplicates the text.
    Message(const Message& other);
    Message& operator=(const Message& other);
    // Frees the text only.
    virtual ~Message();

    void setText(const char* text);

    uint32_t id { 0 };
    uint32_t winId { 0 };
    uint32_t viewId { 0 };
    uint32_t flags { 0 };
    int64_t params[6] {};
    tMessageRunner* runner { nullptr };
    char* text { nullptr };
};

} // namespace kelm
