/*
 * Carries a binding from its XML text, or from a call in code, to the attribute it sets. Parsed
 * items wait in a pending list, are copied to the active list once the XML is complete, and leave
 * an entry with the source views they resolve to. A source that changes walks those entries and
 * has the dependent views evaluate the binding named there. View state and attributes are reached
 * through BindingHost; without a host nothing is stored or applied. Applying a value can run code
 * that edits these lists, hence the copies and the guard flags.
 */
#include "kelm/view/tviewbindings.h"

#include <cstring>
#include <memory>
#include "kelm/view/bindinghost.h"
#include "kelm/core/classid.h"
#include "kelm/core/object.h"
#include "kelm/view/objectpath.h"
#include "kelm/core/parseutils.h"
#include "kelm/utils/expressioncalculator.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Bits of bindingFlags. addConstrait sets them, and the apply functions clear them before they
// evaluate, so a binding added during evaluation sets its bit again.
const char* const kTag = "kl.view....";
const uint32_t kLayoutByCode = 0x1;
const uint32_t kOtherByCode = 0x2;

// With create false this is a pure lookup and yields null for a view that has no binding state;
// with create true the result can still be null when there is no host or no view, so callers test
// it either way.
tviewbindings* stateOf(Object* view, bool create)
{
    BindingHost* host = BindingHost::instance();
    return host && view ? host->bindingsOf(view, create) : nullptr;
}

bool isView(Object* object) { return object && object->isKindOf(CLASSID_VIEW); }

bool validKind(int kind) { return kind == BINDING_LAYOUT || kind == BINDING_OTHER; }

// Returns the list in which other views are recorded as readers of this source, creating state and
// list on first use. The local is a reference to the state's own pointer, so the new list is
// stored there and not just returned.
tconstraitToOtherList* dependantsOf(Object* source, int kind)
{
    tviewbindings* state = stateOf(source, true);
    if (!state)
        return nullptr;
    tconstraitToOtherList*& list = state->dependants(kind);
    if (!list)
        list = new tconstraitToOtherList();
    return list;
}

// The view's entries leave the dependant lists of the item's sources that
// still resolve.
void dropDependantEntries(Object* view, tconstraitItem& item, int kind)
{
    // The item must still hold its old expression here, because the sources are found by resolving
    // the references in it. Callers therefore run this before they replace or remove the item.
    ViewBindings::enumerate_expression_tokenItems(
        view, item,
        [view, kind](const TAnsiString& target, Object* object, const TAnsiString&, const TAnsiString&,
                     tconstraitItem&) {
            // Looked up without creating: a source that has no state cannot hold an entry for this
            // view.
            tviewbindings* source = isView(object) ? stateOf(object, false) : nullptr;
            if (source && source->dependants(kind))
                source->dependants(kind)->deleteItem(object, BindingHost::idOf(view), target);
            return TIMER_CONTINUE;
        },
        true);
}

// Applies every item in list order; an item may change the list.
void applyAll(Object* view, int kind)
{
    // The loop goes by index and reads the list pointer and its size again at each step, since
    // applying one item may append to the list, shorten it or delete it.
    tviewbindings* state = stateOf(view, false);
    for (size_t i = 0; state && state->active(kind) && i < state->active(kind)->items.size(); ++i)
        ViewBindings::applyConstraitItem(view, state->active(kind)->items[i]);
}

void resolvePending(Object* view, tviewbindings& state, int kind, bool finalPass)
{
    // Goes through the pending items and records the view with the sources that resolve now.
    // References that do not resolve are carried over to a new pending list, or logged and given
    // up in the final pass. The binding itself stays in the active list in both cases, as that was
    // filled beforehand.
    tconstraitList* pending = state.pending(kind);
    if (!pending)
        return;
    auto* kept = new tconstraitList();
    for (tconstraitItem& item : pending->items) {
        ViewBindings::enumerate_expression_tokenItems(
            view, item,
            [view, kind, kept, finalPass](const TAnsiString& target, Object* object, const TAnsiString& path,
                                          const TAnsiString&, tconstraitItem& reference) {
                // Three outcomes: a view gets a dependant entry, a missing object is kept or
                // logged, and an object that is no view (the application, for one) needs neither,
                // because it has no dependant list to be recorded in.
                if (isView(object)) {
                    if (tconstraitToOtherList* dependants = dependantsOf(object, kind))
                        dependants->add(object, BindingHost::idOf(view), target);
                } else if (!object) {
                    if (finalPass)
                        MLOG(17, kTag, "View::onDidXmlLoaded():can't resolve view:%s", path.c_str());
                    else
                        kept->addItem(view, reference);
                }
                return TIMER_CONTINUE;
            },
            false);
    }
    // The old list is freed only after the walk, since the items handed to the callback live in
    // it.
    delete pending;
    state.pending(kind) = kept;
}

} // namespace

tviewbindings::~tviewbindings()
{
    // Frees the lists only; delete ignores those never created. Entries this view left in its
    // sources' dependant lists are not touched, so removeAllItems has to run earlier, while the
    // sources can still be resolved.
    delete pendingLayoutBindings;
    delete layoutDependants;
    delete layoutBindings;
    delete pendingOtherBindings;
    delete otherDependants;
    delete otherBindings;
}

bool ViewBindings::addFromXml(Object* view, const char* attribute, int kind, const char* text, int mask)
{
    // The prefix is compared exactly, including case. False hands the text back to the caller as a
    // plain value, which also happens for a null text or an unknown kind.
    if (!text || strncmp(text, "@ct:", 4) != 0 || !validKind(kind))
        return false;
    auto expression = std::make_unique<AttrExpression>();
    AttrExpression::parseConstraintText(text, *expression, mask);
    expression->name = attribute;
    tviewbindings* state = stateOf(view, true);
    // Still true without a state: the text was a binding, so it must not end up as the property's
    // literal value.
    if (!state)
        return true;
    tconstraitList*& list = state->pending(kind);
    if (!list)
        list = new tconstraitList();
    list->addItem(view, tconstraitItem(std::move(expression)));
    return true;
}

void ViewBindings::addConstrait(Object* view, const TAnsiString& target, Object* source,
                                const TAnsiString& sourceAttribute, int op, const tAttrValue& operand)
{
    BindingHost* host = BindingHost::instance();
    if (!source || !host) {
        ZASSERT_AT("View::addConstrait");
        return;
    }
    // The host decides by the target attribute, not by the source: 1 means layout, and every other
    // answer falls under the other kind.
    int kind = host->bindingKindOf(view, target.c_str()) == 1 ? BINDING_LAYOUT : BINDING_OTHER;
    tviewbindings* state = stateOf(view, true);
    if (!state)
        return;
    tconstraitList*& list = state->active(kind);
    if (!list)
        list = new tconstraitList();
    MLOG(20, kTag, "addConstrait,%s:%s <> %s:%s", view->toString().c_str(), target.c_str(),
         source->toString().c_str(), sourceAttribute.c_str());
    // The item stores a name and not the pointer, and the source is resolved again from that name
    // at each evaluation. A view bound to one of its own attributes is stored as "self".
    TAnsiString objectName(source == view ? "self" : source->getName().c_str());
    if (tconstraitItem* existing = list->find(target)) {
        MLOG(20, kTag, "addLayoutConstrait,already exists: %s:%s <> %s:%s", view->toString().c_str(), target.c_str(),
             source->toString().c_str(), sourceAttribute.c_str());
        // First the entries of the old expression go, then the expression is overwritten. In
        // reverse order the old sources could no longer be found and would go on triggering this
        // target.
        dropDependantEntries(view, *existing, kind);
        existing->expression() = AttrExpression();
        existing->expression().initConstraint(target.c_str(), objectName.c_str(), sourceAttribute.c_str(), op,
                                              operand);
    } else {
        list->add(view, target, objectName, sourceAttribute, op, operand);
    }
    if (tconstraitToOtherList* dependants = dependantsOf(source, kind))
        dependants->add(source, BindingHost::idOf(view), target);
    // Nothing is evaluated here. For a layout binding the bit makes afterLayoutPass apply it, and
    // the layout requested below brings that pass about.
    state->bindingFlags |= kind == BINDING_LAYOUT ? kLayoutByCode : kOtherByCode;
    host->requestLayout(view);
}

bool ViewBindings::findConstrait(Object* view, const TAnsiString& target, Object** source)
{
    tviewbindings* state = stateOf(view, false);
    if (source)
        *source = nullptr;
    // Layout bindings are searched first, and the first match ends the search.
    for (int kind : { BINDING_LAYOUT, BINDING_OTHER }) {
        tconstraitItem* item = state && state->active(kind) ? state->active(kind)->find(target) : nullptr;
        if (!item)
            continue;
        // Only the first reference is reported. For an expression over two objects the caller
        // learns of the one named first; for an expression without references the source stays
        // null although the result is true.
        std::vector<tExpressionReference> references = item->expression().collectReferences();
        if (source && !references.empty())
            *source = resolveObjectPath(view, references.front().object);
        return true;
    }
    return false;
}

void ViewBindings::removeConstrait(Object* view, const TAnsiString& target)
{
    tviewbindings* state = stateOf(view, false);
    for (int kind : { BINDING_LAYOUT, BINDING_OTHER }) {
        tconstraitList* list = state ? state->active(kind) : nullptr;
        tconstraitItem* item = list ? list->find(target) : nullptr;
        if (!item)
            continue;
        // Must come before list->remove, which destroys the item whose expression names the
        // sources.
        dropDependantEntries(view, *item, kind);
        MLOG(20, kTag, "tconstraitList::deleteItem:%s(%d):%s", view->getName().c_str(), BindingHost::idOf(view),
             item->expression().toString().c_str());
        list->remove(target);
        return;
    }
}

void ViewBindings::removeAllItems(Object* view, int kind)
{
    if (!validKind(kind)) {
        ZASSERT_AT("tviewimpl::remove_constraits_allItems");
        return;
    }
    tviewbindings* state = stateOf(view, false);
    if (!state || !state->active(kind))
        return;
    int id = BindingHost::idOf(view);
    // Works per source and not per target: removeAllOf drops all entries of this view's id at
    // once, so a source that several items refer to is simply asked again. The pending list of
    // that kind is left alone.
    for (tconstraitItem& item : state->active(kind)->items) {
        for (const tExpressionReference& reference : item.expression().collectReferences()) {
            Object* object = resolveObjectPath(view, reference.object);
            if (!object) {
                MLOG(19, kTag, "removeAllItems,(%s) can't resolve:%s", view->toString().c_str(),
                     reference.object.c_str());
                continue;
            }
            tviewbindings* source = isView(object) ? stateOf(object, false) : nullptr;
            if (source && source->dependants(kind))
                source->dependants(kind)->removeAllOf(id);
        }
    }
    // The pointer is set back to null so that a later addConstrait creates a fresh list.
    delete state->active(kind);
    state->active(kind) = nullptr;
}

void ViewBindings::onDidXmlLoaded(Object* view, bool isWindow)
{
    if (tviewbindings* state = stateOf(view, false)) {
        for (int kind : { BINDING_LAYOUT, BINDING_OTHER }) {
            if (!state->pending(kind))
                continue;
            // The active list takes over the pending items, replacing what it held. The pending
            // list stays in place because resolvePendingBindings still needs it to record the view
            // with its sources.
            if (!state->active(kind))
                state->active(kind) = new tconstraitList();
            state->active(kind)->items = state->pending(kind)->items;
        }
    }
    if (!isWindow) {
        // A view that is not a window may refer to siblings or parents that do not exist yet. What
        // fails now stays pending until the window's final pass walks the whole tree.
        resolvePendingBindings(view, false);
        return;
    }
    // The order matters: the final pass records dependants throughout the tree first, so that
    // values changed by the apply steps can already reach their readers. Layout bindings come
    // before the others, and the window's own dependants are evaluated last.
    resolvePendingBindings(view, true);
    applyLayoutBindings(view, true);
    applyOtherBindings(view);
    updateLayoutDependants(view);
    updateOtherDependants(view);
}

void ViewBindings::resolvePendingBindings(Object* view, bool finalPass)
{
    if (tviewbindings* state = stateOf(view, false)) {
        resolvePending(view, *state, BINDING_LAYOUT, finalPass);
        resolvePending(view, *state, BINDING_OTHER, finalPass);
    }
    BindingHost* host = BindingHost::instance();
    if (!finalPass || !host)
        return;
    // Only the final pass descends, as each child already made its own first attempt when its XML
    // was complete.
    for (Object* child : host->childrenOf(view))
        resolvePendingBindings(child, true);
}

bool ViewBindings::applyConstraitItem(Object* view, tconstraitItem& item)
{
    BindingHost* host = BindingHost::instance();
    if (!host)
        return false;
    MLOG(20, kTag, "doconstrait:(%s).%s", view->toString().c_str(), item.expression().toString().c_str());
    tAttrValue value;
    // An item without tokens is not a failure: it skips the calculation and applies a
    // default-constructed value.
    if (!item.expression().tokens.empty()) {
        ExpressionCalculator calculator;
        // The calculator gets a copy, so the item keeps its tokens for the next evaluation.
        std::vector<ExpressionToken> tokens = item.expression().tokens;
        bool calculated = calculator.calculate(tokens, value, [view](const ExpressionToken& reference) {
            return calculateSrcAttrValue(view, reference);
        });
        if (!calculated)
            return false;
    }
    // The name is copied before the host call, because applying the value may change or delete the
    // list that holds the item.
    TAnsiString target = item.target();
    host->applyBindingValue(view, target.c_str(), value);
    return true;
}

void ViewBindings::doConstraitByName(Object* view, const TAnsiString& target, int kind)
{
    if (!validKind(kind)) {
        ZASSERT_AT("tviewimpl::doConstraitByName");
        return;
    }
    tviewbindings* state = stateOf(view, false);
    tconstraitList* list = state ? state->active(kind) : nullptr;
    // No list of this kind is accepted silently, whereas a list that lacks the target asserts:
    // whoever asks by name expects the binding to exist.
    if (!list)
        return;
    tconstraitItem* item = list->find(target);
    if (!item) {
        ZASSERT_AT("tviewimpl::doConstraitByName");
        return;
    }
    applyConstraitItem(view, *item);
}

void ViewBindings::applyLayoutBindings(Object* view, bool recursive)
{
    tviewbindings* state = stateOf(view, false);
    if (state) {
        // A call that comes back to this view while its items are being applied ends here,
        // children included, which stops a binding from triggering itself without end.
        if (state->applyingLayoutBindings)
            return;
        state->applyingLayoutBindings = true;
        state->bindingFlags &= ~kLayoutByCode;
        applyAll(view, BINDING_LAYOUT);
        // The state is looked up again after the items ran, and the flag is cleared only if the
        // view still has one.
        if ((state = stateOf(view, false)))
            state->applyingLayoutBindings = false;
    }
    BindingHost* host = BindingHost::instance();
    if (!recursive || !host)
        return;
    // Children are visited even when the view itself has no binding state, since that says nothing
    // about its descendants.
    for (Object* child : host->childrenOf(view))
        applyLayoutBindings(child, true);
}

void ViewBindings::applyOtherBindings(Object* view)
{
    tviewbindings* state = stateOf(view, false);
    if (state) {
        // Same guard as for layout bindings, but with its own flag, so a layout binding being
        // applied does not block the other kind.
        if (state->applyingOtherBindings)
            return;
        state->applyingOtherBindings = true;
        state->bindingFlags &= ~kOtherByCode;
        applyAll(view, BINDING_OTHER);
        if ((state = stateOf(view, false)))
            state->applyingOtherBindings = false;
    }
    BindingHost* host = BindingHost::instance();
    if (!host)
        return;
    for (Object* child : host->childrenOf(view))
        applyOtherBindings(child);
}

void ViewBindings::afterLayoutPass(Object* view)
{
    tviewbindings* state = stateOf(view, false);
    // Does nothing unless code added a layout binding since the last application, so ordinary
    // layout passes cost one test. When the bit is set, all layout items are applied again, not
    // only the new one.
    if (!state || !(state->bindingFlags & kLayoutByCode) || state->applyingLayoutBindings)
        return;
    state->bindingFlags &= ~kLayoutByCode;
    applyAll(view, BINDING_LAYOUT);
}

void ViewBindings::updateLayoutDependants(Object* view)
{
    BindingHost* host = BindingHost::instance();
    tviewbindings* state = stateOf(view, false);
    // The guard ends cycles. If A's width reads B and B's width reads A, a change of A updates B,
    // B's change updates A, and A's next call returns here because its flag is still set.
    if (!host || !state || !state->layoutDependants || state->updatingLayoutDependants)
        return;
    state->updatingLayoutDependants = true;
    // A copy: re-evaluating may add or drop entries.
    std::vector<tconstraitToOtherList::tentry> entries = state->layoutDependants->entries;
    Object* window = host->windowOf(view);
    for (const tconstraitToOtherList::tentry& entry : entries) {
        // The view's own window is searched first, or the view's subtree if it has no window; only
        // then are the other windows tried.
        Object* dependent = host->findViewById(window ? window : view, entry.viewId);
        if (!dependent)
            dependent = host->findViewInWindows(entry.viewId);
        if (!dependent)
            MLOG(17, kTag, "View::onDidXmlLoaded():can't resolve view:%d", entry.viewId);
        else if (!isView(dependent))
            MLOG(17, kTag, "View:unsupport object:%d", entry.viewId);
        else
            doConstraitByName(dependent, entry.attribute, BINDING_LAYOUT);
    }
    if ((state = stateOf(view, false)))
        state->updatingLayoutDependants = false;
}

void ViewBindings::updateOtherDependants(Object* view)
{
    BindingHost* host = BindingHost::instance();
    tviewbindings* state = stateOf(view, false);
    if (!host || !state || !state->otherDependants || state->updatingOtherDependants)
        return;
    state->updatingOtherDependants = true;
    std::vector<tconstraitToOtherList::tentry> entries = state->otherDependants->entries;
    // A control window (a popup) belongs to another window's tree.
    bool ownWindow = view->isKindOf(CLASSID_WINDOW) && !view->isKindOf(CLASSID_CONTROLWINDOW);
    Object* window = host->windowOf(view);
    // A real window searches its own tree; a control window or plain view searches the window it
    // belongs to, falling back to itself. Unlike the layout variant, there is no search through
    // other windows.
    Object* within = ownWindow ? view : window ? window : view;
    for (const tconstraitToOtherList::tentry& entry : entries) {
        Object* dependent = host->findViewById(within, entry.viewId);
        if (!dependent)
            MLOG(17, kTag, "View::onDidXmlLoaded():can't resolve view:id:%d,dstAttr:%s", entry.viewId,
                 entry.attribute.c_str());
        else if (!isView(dependent))
            MLOG(17, kTag, "View:unsupport object:%d", entry.viewId);
        else
            doConstraitByName(dependent, entry.attribute, BINDING_OTHER);
    }
    if ((state = stateOf(view, false)))
        state->updatingOtherDependants = false;
}

bool ViewBindings::enumerate_expression_tokenItems(Object* view, tconstraitItem& item,
                                                   const tReferenceCallback& callback, bool requireResolved)
{
    // References and target are copied out before the first callback, so the walk does not depend
    // on the expression staying unchanged.
    std::vector<tExpressionReference> references = item.expression().collectReferences();
    TAnsiString target = item.target();
    for (size_t i = 0; i < references.size(); ++i) {
        Object* object = resolveObjectPath(view, references[i].object);
        // With requireResolved an unresolved reference is logged and skipped; without it the
        // callback receives a null object and decides, as resolvePending does.
        if (!object && requireResolved) {
            MLOG(19, kTag, "enumerate_expression_tokenItems,(%s) can't resolve:%d", view->toString().c_str(),
                 static_cast<int>(i));
            continue;
        }
        if (callback(target, object, references[i].object, references[i].property, item) == TIMER_END)
            return false;
    }
    return true;
}

tAttrValue ViewBindings::calculateSrcAttrValue(Object* view, const ExpressionToken& reference)
{
    BindingHost* host = BindingHost::instance();
    const char* text = reference.value.stringValue();
    TAnsiString path;
    TAnsiString attribute;
    // For the token text "parent.rectWidth" the path is "parent" and the attribute "rectWidth". A
    // failure further down yields an empty value rather than an error, so the calculation goes on
    // with that.
    splitObjectProperty(TAnsiString(text ? text : ""), path, attribute);
    Object* object = resolveObjectPath(view, path);
    if (!object || !host)
        return tAttrValue();
    // Tested before the view check, because the application is a valid source whose values come
    // from a separate host call.
    if (object == host->application())
        return host->applicationValue(attribute.c_str());
    if (!isView(object)) {
        MLOG(2, kTag, "calculateSrcAttrValue(),unsupport object:%s", view->toString().c_str());
        return tAttrValue();
    }
    tAttrValue value;
    if (!host->readViewAttr(object, attribute.c_str(), value))
        MLOG(17, kTag, "can not resolve attr:%s.%s", path.c_str(), attribute.c_str());
    return value;
}

} // namespace kelm
