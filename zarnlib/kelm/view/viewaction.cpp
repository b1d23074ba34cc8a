/*
 * Turns an action text into a bundle of strings and, when the view's notification fires, carries
 * it out as a command or an attribute assignment. updateActionText decides when to bind,
 * bindAction parses the text and registers a listener holding the result, and run hands a copy of
 * the bundle to the matching handler. Parsing and running share one contract, the item order:
 * object path at 0, command or attribute at 1, arguments or value from 2. Views, windows and the
 * application are reached through BindingHost, which may be absent.
 */
#include "kelm/view/viewaction.h"

#include <cstring>
#include <memory>
#include "kelm/view/bindinghost.h"
#include "kelm/core/classid.h"
#include "kelm/core/object.h"
#include "kelm/view/objectpath.h"
#include "kelm/core/tattrvalue.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";
const char* const kBrackets = "()";
// Must match the four-element args array that the host's viewCommand reads in full.
const int kMaxArguments = 4;

// Checks valueAt first, so a missing item comes back as null, distinct from an item that is
// present but empty. The pointer from getAt is passed on without a copy.
const char* itemText(tsdatabundle* bundle, int index)
{
    const tdatavalue* value = bundle->valueAt(index);
    return value ? static_cast<const char*>(bundle->getAt(index)) : nullptr;
}

// The target's object part and the rest after it; dots inside round
// brackets do not separate, so "app.showModal(settings.xml)" keeps the file
// name whole.
void splitTarget(const TAnsiString& target, TAnsiString& object, TAnsiString& rest)
{
    int next = -1;
    object.extractField(target.c_str(), ".", 0, 0, &next, kBrackets);
    object.trim();
    // "@window.close" and "window.close" both give the object "window".
    if (object.length() > 0 && object.c_str()[0] == '@')
        object.removeFirstChar();
    if (object.length() == 0)
        rest = target;
    else
        rest.extractField(target.c_str(), ".", 1, 0, nullptr, kBrackets);
    rest.trim();
}

// For "theme=(@kelm:style/theme.modern)" adds "theme" and then the value without its outer
// brackets. An empty rest adds nothing, so the attribute item stays missing and runAssignAction
// stops there. When the attribute is present, so is the value.
void parseAssignment(const TAnsiString& rest, tsdatabundle& bundle)
{
    if (rest.length() == 0)
        return;
    TAnsiString attribute;
    attribute.extractField(rest.c_str(), "=", 0);
    TAnsiString value;
    value.extractField(rest.c_str(), "=", 1);
    value.trimParentheses();
    bundle.addString(attribute.c_str());
    bundle.addString(value.c_str());
}

// "showModal(settings.xml,false)" adds "showModal", "settings.xml" and "false". Without a bracket
// the whole rest is the command and no argument items follow, so the handler later sees null
// arguments.
void parseCall(const TAnsiString& rest, tsdatabundle& bundle)
{
    if (rest.length() == 0)
        return;
    const char* open = strchr(rest.c_str(), '(');
    if (!open) {
        bundle.addString(rest.c_str());
        return;
    }
    TAnsiString command;
    command.assign(rest.c_str(), static_cast<int>(open - rest.c_str()));
    bundle.addString(command.c_str());
    TAnsiString arguments;
    arguments.assignParenthesized(rest.c_str());
    // Split at every ",", empty parts kept and nothing trimmed.
    const char* part = arguments.c_str();
    // The piece is added before the test for a comma, so the last one is kept too: "a,,b" gives
    // "a", "" and "b", and an empty argument text still gives one empty item. A length of -1 takes
    // the text up to its end.
    for (;;) {
        const char* comma = strchr(part, ',');
        TAnsiString piece;
        piece.assign(part, comma ? static_cast<int>(comma - part) : -1);
        bundle.addString(piece.c_str());
        if (!comma)
            break;
        part = comma + 1;
    }
}

// Fills all four slots from items 2 to 5. Slots without an item become null, and items past the
// fourth argument are not passed on.
void collectArguments(tsdatabundle* bundle, const char* args[kMaxArguments])
{
    for (int i = 0; i < kMaxArguments; ++i)
        args[i] = itemText(bundle, 2 + i);
}

} // namespace

bool ViewAction::parse(const char* action, tViewAction& out)
{
    if (!action || !*action)
        return false;
    // Only the first colon separates the event, so "click:app.theme=(@kelm:style/theme.modern)"
    // keeps the later colon in its target.
    const char* colon = strchr(action, ':');
    if (!colon || colon == action) {
        MLOG(2, kTag, "invalid action defined:%s", action);
        return false;
    }
    TAnsiString event;
    event.assign(action, static_cast<int>(colon - action));
    TAnsiString target(colon + 1);
    TAnsiString object;
    TAnsiString rest;
    splitTarget(target, object, rest);
    // Starts from an empty bundle, since the handlers read by position and items left from an
    // earlier parse would shift the new ones.
    out.bundle = tsdatabundle();
    out.bundle.addString(object.c_str());
    // An "=" in the target selects assignment, and its absence selects a command. The test reads
    // the whole target, not just the rest.
    if (strchr(target.c_str(), '=')) {
        out.handler = tViewAction::HANDLER_ASSIGN;
        parseAssignment(rest, out.bundle);
    } else {
        out.handler = tViewAction::HANDLER_COMMAND;
        parseCall(rest, out.bundle);
    }
    event.trim();
    if (event.compare("click", true) == 0)
        out.notifyName = "vc";
    else if (event.compare("dbclick", true) == 0)
        out.notifyName = "vdc";
    else
        out.notifyName = "";
    return true;
}

void ViewAction::updateActionText(Object* view, const char* action)
{
    if (!action || !*action) {
        MLOG(17, kTag, "action is empty:%s", view->toString().c_str());
        return;
    }
    BindingHost* host = BindingHost::instance();
    Object* window = host ? host->windowOf(view) : nullptr;
    if (!window) {
        MLOG(20, kTag, "ignore updateActionText:this:%s : %s", view->toString().c_str(), action);
        return;
    }
    // The view's window, that window's own window, and so on.
    for (int depth = 0; window && depth < 64; ++depth) {
        if (host->isLoadingXml(window)) {
            TAnsiString key;
            // The key is built from the view's id, for example "view.action.init_7" for id 7, so
            // the listener can later remove exactly its own registration.
            key.format("view.action.init_%d", host->viewId(view));
            TAnsiString text(action);
            int id = host->viewId(view);
            // Found again by id: the view may be gone by the time the window
            // has loaded.
            host->registerNotify(window, "wxl", key.c_str(), [id, text, key](Object* loaded, int64_t) {
                BindingHost* current = BindingHost::instance();
                if (!current)
                    return;
                if (Object* target = current->findViewById(loaded, id))
                    ViewAction::bindAction(target, text.c_str());
                // Runs even when the view was not found, so the one-time listener does not stay on
                // the window.
                current->unregisterNotify(loaded, "wxl", key.c_str());
            });
            return;
        }
        Object* next = host->windowOf(window);
        window = next == window ? nullptr : next;
    }
    bindAction(view, action);
}

void ViewAction::bindAction(Object* view, const char* action)
{
    // Shared because the listener outlives this call and may be copied; the copies then refer to
    // one parsed action.
    auto parsed = std::make_shared<tViewAction>();
    if (!parse(action, *parsed))
        return;
    BindingHost* host = BindingHost::instance();
    if (!host)
        return;
    const char* objectPath = itemText(&parsed->bundle, 0);
    // A path that does not resolve yet is only logged. Registration goes ahead because the
    // handlers resolve the path again when the notification fires.
    if (!resolveObjectPath(view, TAnsiString(objectPath ? objectPath : "")))
        MLOG(17, kTag, "can't resovle view in action : %s", action);
    if (parsed->notifyName.length() == 0)
        MLOG(17, kTag, "unknow action:%s,%s", action, view->toString().c_str());
    host->registerNotify(view, parsed->notifyName.c_str(), nullptr,
                         [view, parsed](Object*, int64_t) { ViewAction::run(view, *parsed); });
}

void ViewAction::run(Object* view, const tViewAction& action)
{
    // The handlers read the bundle with its cursor; each run reads a copy.
    tsdatabundle bundle(action.bundle);
    if (action.handler == tViewAction::HANDLER_COMMAND)
        runCommandAction(view, &bundle);
    else if (action.handler == tViewAction::HANDLER_ASSIGN)
        runAssignAction(view, &bundle);
}

// Resolves the receiver from the view that fired. The application gets that view as the sender,
// while a view receiver gets the command itself and the firing view is not passed on.
void runCommandAction(Object* view, tsdatabundle* bundle)
{
    BindingHost* host = BindingHost::instance();
    const char* path = itemText(bundle, 0);
    TAnsiString objectPath(path ? path : "");
    Object* receiver = resolveObjectPath(view, objectPath);
    if (!receiver || !host) {
        MLOG(18, kTag, "missing receiver:%s", objectPath.c_str());
        return;
    }
    const char* command = itemText(bundle, 1);
    MLOG_SCOPE_F(19, kTag, "oncommand:", "%s:%s", objectPath.c_str(), command ? command : "");
    const char* args[kMaxArguments];
    collectArguments(bundle, args);
    if (receiver == host->application())
        host->applicationCommand(view, command, args);
    else if (receiver->isKindOf(CLASSID_VIEW))
        host->viewCommand(receiver, command, args);
    else
        MLOG(2, kTag, "unknow receiver:%s", objectPath.c_str());
}

// Applies item 2 as text to the attribute named by item 1. A missing receiver, host or attribute
// ends the call without a log line, unlike the command handler.
void runAssignAction(Object* view, tsdatabundle* bundle)
{
    BindingHost* host = BindingHost::instance();
    const char* path = itemText(bundle, 0);
    Object* receiver = resolveObjectPath(view, TAnsiString(path ? path : ""));
    if (!receiver || !host)
        return;
    const char* attribute = itemText(bundle, 1);
    if (!attribute)
        return;
    tAttrValue value(itemText(bundle, 2));
    if (receiver == host->application())
        host->assignApplicationAttr(attribute, value);
    else if (receiver->isKindOf(CLASSID_VIEW))
        host->assignViewAttr(receiver, attribute, value);
}

} // namespace kelm
