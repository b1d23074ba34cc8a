/*
 * Implements the binding host on top of View and Application, so that action and binding code can
 * work with plain Object pointers. Incoming view objects pass through asView, and one that is null
 * or no view yields an empty result or no effect. Two write paths differ in cost: assignViewAttr
 * requests layout and redraw unconditionally, while applyBindingValue compares layout snapshots
 * and requests layout only after a change.
 */
#include "kelm/view/viewbindinghost.h"

#include "kelm/window/application.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/resource/property.h"
#include "kelm/resource/propertylist.h"
#include "kelm/view/tviewbindings.h"
#include "kelm/window/window.h"

namespace kelm {

namespace {

// The kind check must come before the static_cast, which checks nothing itself. Null passes
// through as null, so callers need a single test.
View* asView(Object* object) { return object && object->isKindOf(CLASSID_VIEW) ? static_cast<View*>(object) : nullptr; }

// What a binding may move: the margins, the four layout parameters and the
// weight.
struct tlayoutsnapshot {
    tBoxSides margins;
    tLayoutParam left, top, width, height;
    int weight;

    explicit tlayoutsnapshot(View* view)
        : margins(view->getMargins())
        , left(view->getLeftParam())
        , top(view->getTopParam())
        , width(view->getWidthParam())
        , height(view->getHeightParam())
        , weight(view->getLayoutWeight())
    {
    }
};

// Match-parent and wrap-content parameters keep no value worth comparing.
bool sameParam(const tLayoutParam& a, const tLayoutParam& b)
{
    return a.mode == b.mode
        && (a.mode == tLayoutParam::MODE_MATCH_PARENT || a.mode == tLayoutParam::MODE_WRAP_CONTENT
            || a.value == b.value);
}

bool sameLayout(const tlayoutsnapshot& a, const tlayoutsnapshot& b)
{
    return a.margins == b.margins && sameParam(a.left, b.left) && sameParam(a.top, b.top)
        && sameParam(a.width, b.width) && sameParam(a.height, b.height) && a.weight == b.weight;
}

// Sets both flags before the request, so they are already in place when requestLayout runs.
void markForLayout(View* view)
{
    view->markNeedsMeasure(true);
    view->markNeedsLayout(true);
    view->requestLayout();
}

} // namespace

ViewBindingHost& ViewBindingHost::shared()
{
    static ViewBindingHost* host = new ViewBindingHost(); // used until process exit
    return *host;
}

Object* ViewBindingHost::parentOf(Object* view) { return asView(view) ? asView(view)->getParent() : nullptr; }

Object* ViewBindingHost::windowOf(Object* view) { return asView(view) ? asView(view)->getWindow() : nullptr; }

Object* ViewBindingHost::application()
{
    return Application::instance();
}

// The quiet flag is shared by all lookups, so its former value is put back rather than set to
// false; a caller that had already turned it on keeps it on.
Object* ViewBindingHost::findViewByName(Object* within, const char* name)
{
    View* view = asView(within);
    if (!view)
        return nullptr;
    // Bindings look names up before every part of the window exists.
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* found = view->findViewByName(name, true);
    View::setQuietLookup(quiet);
    return found;
}

// Collects direct children only, in sibling order. The caller gets its own list and can go through
// it without following the sibling links, but the views in it are not kept alive by it.
std::vector<Object*> ViewBindingHost::childrenOf(Object* view)
{
    std::vector<Object*> children;
    if (View* parent = asView(view)) {
        for (View* child = parent->firstChild(); child; child = child->nextSibling())
            children.push_back(child);
    }
    return children;
}

// Tests the starting view before searching below it, so a window can be found by its own id.
Object* ViewBindingHost::findViewById(Object* within, int id)
{
    View* view = asView(within);
    if (!view)
        return nullptr;
    return view->getId() == id ? view : view->findViewById(id, true);
}

int ViewBindingHost::viewId(Object* view) { return asView(view) ? asView(view)->getId() : 0; }

// Load states other than 1 count as not loading, as does an object that is no view;
// updateActionText then moves on up the chain.
bool ViewBindingHost::isLoadingXml(Object* window) { return asView(window) && asView(window)->loadState() == 1; }

// The inner lambda owns a copy of the listener and adapts the View argument to Object. The key
// moves to the last place in the view's own call.
void ViewBindingHost::registerNotify(Object* view, const char* name, const char* key, tListener listener)
{
    if (View* target = asView(view))
        target->registerNotify(name, [listener](View* v, int64_t value) { listener(v, value); }, key);
}

void ViewBindingHost::unregisterNotify(Object* view, const char* name, const char* key)
{
    View* target = asView(view);
    if (!target)
        return;
    // With a key, the registration is picked by name and key. A null or empty key takes the other
    // branch, where the name is not used at all.
    if (key && *key)
        target->unregisterNotifyById(name, key);
    else
        target->unregisterNotifyInCalling();
}

bool ViewBindingHost::viewCommand(Object* view, const char* command, const char* const args[4])
{
    View* target = asView(view);
    return target && target->doCommand(command, args[0], args[1], args[2], args[3]);
}

// The application command takes three arguments, so args[3] is not forwarded. The resource context
// comes from the sending view, or is null without one.
bool ViewBindingHost::applicationCommand(Object* view, const char* command, const char* const args[4])
{
    Application* application = Application::instance();
    View* sender = asView(view);
    return application
        && application->doCommand(sender, sender ? sender->getResContext() : nullptr, command, args[0], args[1], args[2]);
}

void ViewBindingHost::assignViewAttr(Object* view, const char* attribute, const tAttrValue& value)
{
    View* target = asView(view);
    if (!target)
        return;
    // initAttr works on a local copy, which leaves the caller's const value as it was.
    tAttrValue copy(value);
    target->initAttr(attribute, copy, target->getResContext());
    markForLayout(target);
    target->invalidate();
}

void ViewBindingHost::assignApplicationAttr(const char* attribute, const tAttrValue& value)
{
    Application* application = Application::instance();
    if (!application)
        return;
    // Prepares the resource context before it is fetched and handed to setProperty on the next
    // line.
    application->prepareResContext();
    application->setProperty(attribute, value, application->getResContext());
}

bool ViewBindingHost::readViewAttr(Object* view, const char* attribute, tAttrValue& out)
{
    View* target = asView(view);
    return target && target->getAttrValue(attribute, out);
}

tAttrValue ViewBindingHost::applicationValue(const char* name)
{
    Application* application = Application::instance();
    return application ? application->getResourceValue(name) : tAttrValue();
}

// With create false this is a plain query that may return null. With create true the first call
// stores a new object in the view's impl, and later calls return that same one.
tviewbindings* ViewBindingHost::bindingsOf(Object* view, bool create)
{
    View* target = asView(view);
    if (!target)
        return nullptr;
    tviewimpl* d = target->impl();
    if (!d->bindings && create)
        d->bindings = new tviewbindings();
    return d->bindings;
}

// Returns 1 for a layout constraint, 2 for a property constraint and 0 for neither or an unknown
// attribute. The layout flag is tested first, so a property with both flags gives 1.
int ViewBindingHost::bindingKindOf(Object* view, const char* attribute)
{
    View* target = asView(view);
    PropertyList* list = target ? target->getPropertyList() : nullptr;
    Property* property = list ? list->findProperty(attribute) : nullptr;
    if (!property)
        return 0;
    if (property->flags() & PROPFLAG_LAYOUT_CONSTRAINT)
        return 1;
    return property->flags() & PROPFLAG_PROPERTY_CONSTRAINT ? 2 : 0;
}

void ViewBindingHost::applyBindingValue(Object* view, const char* attribute, const tAttrValue& value)
{
    View* target = asView(view);
    if (!target)
        return;
    // Must be taken before the value is applied, or there would be nothing to compare. Writing a
    // width of 100 over 100 then returns early without a layout request; going from 100 to 120
    // marks the parent and the view.
    const tlayoutsnapshot before(target);
    tAttrValue copy(value);
    target->onInitWithAttrObject(attribute, copy, target->getResContext());
    if (sameLayout(before, tlayoutsnapshot(target)))
        return;
    // The parent is marked as well, since a changed margin, size or weight can affect how it
    // places its children. A view without a parent marks only itself.
    if (View* parent = target->getParent())
        markForLayout(parent);
    markForLayout(target);
}

void ViewBindingHost::requestLayout(Object* view)
{
    if (View* target = asView(view))
        markForLayout(target);
}

// Searches the windows in index order and returns the first match. The loop condition also covers
// a missing application, which ends in null.
Object* ViewBindingHost::findViewInWindows(int id)
{
    Application* application = Application::instance();
    for (int i = 0; application && i < application->windowCount(); ++i) {
        if (Object* found = findViewById(application->windowAt(i), id))
            return found;
    }
    return nullptr;
}

} // namespace kelm
