// View: loading from XML, the theme, the resource context and the package.

#include <cstring>
#include <strings.h>
#include "kelm/view/tviewimpl.h"
#include "kelm/view/view.h"
#include "kelm/view/viewhooks.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// The hook is optional, so the result may be null and callers have to test it; getMergedTheme()
// and getTheme() both pass that null on.
TAttrList* applicationTheme()
{
    ViewHooks& hooks = ViewHooks::instance();
    return hooks.applicationTheme ? hooks.applicationTheme() : nullptr;
}

// Takes a null context. A missing context and a context without a package of its own both fall
// back to the application's package.
Resources* packageOf(ResContext* context)
{
    return context && context->getResources() ? context->getResources() : Resources::appResources();
}

} // namespace

// ---- Theme, context and package.

Theme* View::getMergedTheme()
{
    // The merged theme is cached on the view that has the theme, not on the view that asks. A
    // grandchild without a theme climbs to that ancestor and gets its record's theme, so the views
    // below it share one object.
    for (View* view = this; view; view = view->m_parent) {
        tviewimpl* record = view->d;
        if (record->mergedTheme)
            return record->mergedTheme;
        if (!record->theme)
            continue;
        // The recursion makes the parent's result already contain the themes further up, so one
        // merge with the own list is enough at each level. The topmost view merges with the
        // application's theme instead.
        TAttrList* parentTheme = view->m_parent ? view->m_parent->getMergedTheme() : applicationTheme();
        if (parentTheme && parentTheme != record->theme) {
            TAnsiString name;
            name.format("%s+%s+%s_merged", view->getName().c_str(), record->theme->getName().c_str(),
                parentTheme->getName().c_str());
            Theme* merged = new Theme(name.c_str());
            parentTheme->mergeChainInto(*merged);
            record->theme->mergeChainInto(*merged);
            // This is the reference held by the record's mergedTheme field. getResContext() and
            // loadFromNode() give it back with releaseObject() when the theme has to be rebuilt.
            merged->addRef();
            record->mergedTheme = merged;
        } else {
            // The own list serves; held as a theme only when it is one.
            if (!record->theme->isKindOf(CLASSID_THEME))
                return nullptr;
            assignCounted(record->mergedTheme, static_cast<Theme*>(record->theme));
        }
        return record->mergedTheme;
    }
    // Reached when neither this view nor an ancestor has a theme. Nothing is cached here, and an
    // application list that is not a Theme gives null.
    TAttrList* root = applicationTheme();
    return root && root->isKindOf(CLASSID_THEME) ? static_cast<Theme*>(root) : nullptr;
}

// Returns the view's cached context while it is not marked dirty and has a theme and a package.
// Otherwise it is put together again from getMergedTheme() and getResources(), keeping whichever
// half of a clean context is still usable.
ResContext* View::getResContext()
{
    ResContext* current = d->resContext;
    const bool stale = d->resContextDirty;
    if (current && !stale && current->getTheme() && packageOf(current))
        return current;
    TAttrList* theme = nullptr;
    if (current && !stale && current->getTheme()) {
        theme = current->getTheme();
    } else {
        // The old merged theme has to go first: getMergedTheme() returns a cached one before it
        // looks at anything else, so a changed theme would not be seen.
        releaseObject(d->mergedTheme);
        d->mergedTheme = nullptr;
        theme = getMergedTheme();
    }
    Resources* package = nullptr;
    if (current && !stale)
        package = packageOf(current);
    if (!package)
        package = getResources();
    // The cache hands out a context for the pair of package and theme together with a reference,
    // which is why this method releases it below after the view has taken its own.
    ResContext* shared = ResContextCache::abtainContext(package, theme);
    if (shared != d->resContext)
        d->setResContext(shared);
    shared->release();   // the cache keeps contexts alive; the view holds its own
    d->resContextDirty = false;
    return d->resContext;
}

// The nearest package wins, the own one first. At each ancestor a package is tried before a
// context, and a context ends the search even if it has no package: packageOf() then gives the
// application's, and views further up are not asked.
Resources* View::getResources()
{
    if (d->resources)
        return d->resources;
    for (View* view = m_parent; view; view = view->m_parent) {
        if (view->d->resources)
            return view->d->resources;
        if (view->d->resContext)
            return packageOf(view->d->resContext);
    }
    return Resources::appResources();
}

// Gives the nearest own list unmerged, unlike getMergedTheme(). When no view in the chain has one,
// the application's theme is returned only for a window or a view without a parent; a nested view
// gets null.
TAttrList* View::getTheme()
{
    for (View* view = this; view; view = view->m_parent) {
        if (view->d->theme)
            return view->d->theme;
    }
    return isKindOf(CLASSID_WINDOW) || !m_parent ? applicationTheme() : nullptr;
}

void View::onThemeChanged()
{
    // Has to be set before getResContext(), which would otherwise return the context with the old
    // theme. The record is told only once the new context is in place.
    d->resContextDirty = true;
    if (getResContext())
        d->onThemeChanged();
    markNeedsMeasure(true);
    markNeedsLayout(true);
    requestLayout();
    invalidate();
}

tparseResult View::setAttr(const char* name, const char* text, ResContext* context)
{
    return initAttrWithTextValue(name, text, context ? context : getResContext());
}

void View::dumpResourceTree()
{
    // The resource-tree visitor comes with the tools that walk it; a view's
    // own package is what it would be handed.
}

// The order of the names counts: initWithResContext() applies only the last one, while
// loadFromNode() hands over the complete list.
std::vector<TAnsiString> View::getDefaultStyleNames()
{
    return { TAnsiString("kelm:viewStyle") };
}

// Takes the context as given and marks it clean, so that getResContext() does not rebuild it from
// the parents. With a null context no style is applied.
void View::initWithResContext(ResContext* context)
{
    assignCounted(d->resContext, context);
    d->resContextDirty = false;
    const std::vector<TAnsiString> all = getDefaultStyleNames();
    if (all.empty() || !context)
        return;
    const std::vector<TAnsiString> last { all.back() };
    TAttrList* merged = nullptr;
    d->retriveMergedStyleWithStyleNames(&merged, context, &last);
    applyStyleAndRelease(merged, context);
}

// Uses up the caller's reference to the style, so the caller must not touch the style afterwards.
// A null style is accepted and does nothing.
void View::applyStyleAndRelease(TAttrList* style, ResContext* context)
{
    if (!style)
        return;
    // Applied from a copy: an attribute's setter may change the style.
    std::vector<std::pair<TAnsiString, tAttrValue>> entries;
    style->mergedList()->forEachAttr(
        [&](const TAnsiString& name, const tAttrValue& value) { entries.emplace_back(name, value); });
    for (auto& entry : entries)
        initAttr(entry.first.c_str(), entry.second, context);
    style->release();
}

// ---- Loading.

tparseResult View::onWillLoadXMLNode(XmlNode* element, ResContext* context)
{
    if (context)
        d->setResContext(context);
    else
        context = getResContext();
    loadFromNode(element, context);
    return PARSE_HANDLED;
}

// The order of the steps matters. The theme comes first because it can replace the context in
// which the default styles, the attributes and the children are resolved; the children come last,
// when the view has its own attributes.
tparseResult View::loadFromNode(XmlNode* element, ResContext* context)
{
    if (!element)
        return PARSE_HANDLED;
    if (XmlAttribute* styleAttribute = element->attribute("style", false)) {
        Style* found = packageOf(context)->getStyle(styleAttribute->value());
        if (found)
            assignCounted(d->style, static_cast<TAttrList*>(found));
        else
            MLOG(MLOG_ERROR, kTag, "can not resolve style:%s", styleAttribute->value());
    }
    if (XmlAttribute* themeAttribute = element->attribute("theme", false)) {
        Style* found = packageOf(context)->getStyle(themeAttribute->value());
        if (found) {
            assignCounted(d->theme, static_cast<TAttrList*>(found));
            releaseObject(d->mergedTheme);
            d->mergedTheme = nullptr;
            // With the merged theme dropped and the mark set, the next getResContext() builds a
            // context from the new theme instead of returning the present one.
            d->resContextDirty = true;
            ResContext* started = context;
            ResContext* obtained = getResContext();
            Resources* startedPackage = packageOf(started);
            // The rebuilt context takes its package from the view and its ancestors, so a view
            // with no parent and no package of its own ends up with the application's. If loading
            // began in another package, the new theme is paired with that one again, and later
            // names still resolve where the element came from.
            if (obtained && packageOf(obtained) == Resources::appResources()
                && startedPackage != Resources::appResources()) {
                ResContext* shared = ResContextCache::abtainContext(startedPackage, obtained->getTheme());
                d->setResContext(shared);
                shared->release();
                obtained = d->resContext;
            }
            context = obtained;
        } else {
            MLOG(MLOG_ERROR, kTag, "can not resolve theme:%s", themeAttribute->value());
        }
    }
    const std::vector<TAnsiString> names = getDefaultStyleNames();
    TAttrList* merged = nullptr;
    d->retriveMergedStyleWithStyleNames(&merged, context, &names);

    // The element's attributes replace the style's entries of the same name
    // (in a private copy) or are set aside in document order.
    std::vector<std::pair<TAnsiString, TAnsiString>> setAside;
    bool copied = false;
    for (XmlAttribute* attribute = element->attribute(nullptr, true); attribute; attribute = attribute->next()) {
        const char* name = attribute->name();
        if (merged && merged->mergedList()->findAttr(name)) {
            // The copy is made once, at the first replaced entry, so the style that was retrieved
            // stays unchanged for its other users. The copy's reference takes the place of the
            // released one, and applyStyleAndRelease() gives back whichever is current.
            if (!copied) {
                TAnsiString copyName(merged->getName());
                copyName += ".dup";
                Style* copy = new Style(copyName.c_str());
                copy->addRef();
                merged->mergeChainInto(*copy);
                merged->release();
                merged = copy;
                copied = true;
            }
            tAttrValue value(attribute->value());
            value.isDefault = 0;
            merged->setAttr(name, value);
        } else {
            setAside.emplace_back(TAnsiString(name), TAnsiString(attribute->value()));
        }
    }
    // The style goes first, so the setters of the remaining attributes run with the style's values
    // already in place.
    applyStyleAndRelease(merged, context);
    for (auto& attribute : setAside)
        initAttrWithTextValue(attribute.first.c_str(), attribute.second.c_str(), context);
    if (XmlNode* child = element->firstChild())
        initWithSubNodeList(child, context);
    return PARSE_HANDLED;
}

// A "resources" child, in any letter case, becomes the view's own package; other children go to
// Component. Since the context is chosen child by child, siblings before that element still
// resolve in the context handed in.
tparseResult View::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    // Children after a local "resources" element resolve in the view's new context.
    if (strcasecmp(element->name(), "resources") != 0)
        return Component::onInitWithSubNode(element, d->ownsResources ? getResContext() : context);
    TAnsiString name;
    name.format("%s%d.%s.res", className(), getId(), getName().c_str());
    auto* package = new Resources(name.c_str(), packageOf(context));
    package->addRef();
    // The view is changed only after the package has loaded, so a refused element leaves the
    // earlier package and context in place.
    if (!package->loadFromXmlResourcesNode(element, true, nullptr)) {
        package->release();
        return PARSE_REFUSED;
    }
    // A second "resources" element replaces the first. The cache's contexts for the old package
    // are dropped before the package is released, and only when the view owns it, since other
    // views may use a package that was not made here.
    if (d->ownsResources && d->resources)
        ResContextCache::dropContextsOf(d->resources);
    releaseObject(d->resources);
    d->resources = package;
    d->ownsResources = true;
    // Only the package changes; the theme of the surrounding context is carried over.
    TAttrList* theme = context ? context->getTheme() : nullptr;
    ResContext* shared = ResContextCache::abtainContext(package, theme);
    d->setResContext(shared);
    shared->release();
    return PARSE_HANDLED;
}

void View::onDidCreateComponent(XmlNode* element, Component* parent, Component* child)
{
    if (!child || !child->isKindOf(CLASSID_VIEW) || !parent || !parent->isKindOf(CLASSID_VIEW)) {
        ZASSERT_AT("View::onDidCreateComponent");
        return;
    }
    auto* childView = static_cast<View*>(child);
    // Set before the child is added, so that the flag is already there when the parent gets it.
    // The text is resolved in this view's context, and without an element the flag is left as it
    // is.
    if (XmlAttribute* floatAttribute = element ? element->attribute("float", true) : nullptr)
        childView->d->isFloat = parseBoolAttrText(floatAttribute->value(), getResContext());
    static_cast<View*>(parent)->addChild(childView, -1);
}

// Loads the included nodes as children and then forwards the include element's attributes to the
// first child added. With no child or no attributes there is nothing to forward.
tparseResult View::onInitWithIncludeNode(XmlAttribute* firstAttribute, XmlNode* includedRoot, ResContext* context)
{
    View* firstAdded = nullptr;
    d->childAddedListeners.add(new zarn::tNotifyFunction<void, View*, int64_t>([this, &firstAdded](View*, int64_t child) {
        firstAdded = reinterpret_cast<View*>(child);
        d->childAddedListeners.removeCurrent();
    }),
        "v.child.add");
    initWithSubNodeList(includedRoot, context);
    // The listener removes itself at the first child. If none was added it is still registered,
    // and it refers to a local variable of this call, so it must be gone before the return.
    d->childAddedListeners.removeById("v.child.add");
    if (!firstAdded || !firstAttribute)
        return PARSE_HANDLED;
    const bool quiet = quietLookup();
    forwardIncludeAttributes(firstAttribute, firstAdded, getResContext(), [](Component* from, const char* name) {
        return from->isKindOf(CLASSID_VIEW) ? static_cast<View*>(from)->findViewByName(name, true) : nullptr;
    });
    setQuietLookup(quiet);
    return PARSE_HANDLED;
}

void View::onDidXmlLoaded(tparseResult)
{
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.bindingsLoaded)
        hooks.bindingsLoaded(this);
    // Both bits together make measure() set its force flag, so the children are measured again
    // too. The ancestors get only bit 2, which says that something below them changed.
    m_measureDirty |= 0x11;
    for (View* view = m_parent; view; view = view->m_parent)
        view->m_measureDirty |= 2;
    markNeedsLayout(true);
    requestLayout();
}

void View::onAfterLoad()
{
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.afterLoad)
        hooks.afterLoad(this);
    applyBackgroundTint(false);
    // The background gets the current control states last, after the hook and the tint have run.
    if (d->background && hooks.drawableSetState)
        hooks.drawableSetState(d->background, d->controlStates);
}

} // namespace kelm
