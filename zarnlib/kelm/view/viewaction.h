#pragma once
// The "action" attribute: a click or double-click of a view wired to a
// command of a view, window or the application, or to an attribute
// assignment, e.g. "click:window.close", "click:app.showModal(settings.xml,false)",
// "click:app.theme=(@kelm:style/theme.modern)". Parsed once the view's
// window has loaded its XML; each firing resolves the receiver anew.
// Through BindingHost; log tag "kl.view....". UI thread only.

#include "zarn_common/tansistring.h"
#include "zarn_common/tsdatabundle.h"

namespace kelm {

class Object;

struct tViewAction {
    enum tHandler { HANDLER_NONE, HANDLER_COMMAND, HANDLER_ASSIGN };

    tHandler handler { HANDLER_NONE };
    // "vc" for click, "vdc" for dbclick, empty for another event word
    // (nothing fires it).
    TAnsiString notifyName;
    // Command: object path, command, arguments. Assignment: object path,
    // attribute, value text.
    tsdatabundle bundle;
};

class ViewAction {
public:
    // False (logged) for a text without ":" or starting with it; an empty
    // text is false without a log line.
    static bool parse(const char* action, tViewAction& out);
    // Binds now, or once the first window of the view's chain that is still
    // loading its XML has loaded it ("wxl").
    static void updateActionText(Object* view, const char* action);
    // Parses and registers the handler under the notification.
    static void bindAction(Object* view, const char* action);
    static void run(Object* view, const tViewAction& action);
};

void runCommandAction(Object* view, tsdatabundle* bundle);
void runAssignAction(Object* view, tsdatabundle* bundle);

} // namespace kelm
