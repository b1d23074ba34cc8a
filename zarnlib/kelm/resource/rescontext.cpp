/*
 * Pairs a resource package with a theme, shares such pairs through a cache, and connects attribute
 * values to packages, state lists and drawables by installing hooks. Two process-wide tables are
 * involved: the cache, which holds a reference to each context in it, and the table of living
 * contexts, which holds none and only records addresses and serials under a mutex. Construction
 * enters a context in the second table, and destruction takes it out before the package and theme
 * are released.
 */
#include "kelm/resource/rescontext.h"

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>
#include "kelm/resource/colorstatelist.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/resources.h"
#include "kelm/core/tattrvaluehooks.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tattrvalue.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

using tContextKey = std::pair<const void*, const void*>;

// Allocated once and never deleted, so it can still be used while other statics are destroyed at
// exit. It has no lock of its own: callers must not use the cache from two threads at once.
std::map<tContextKey, ResContext*>& contexts()
{
    static auto* cache = new std::map<tContextKey, ResContext*>();
    return *cache;
}

// The living contexts by address, with their serial.
struct tLiveContexts {
    std::mutex lock;
    std::unordered_map<const ResContext*, uint64_t> serials;
    // Incremented before use, so the first context gets 1 and a serial of 0 matches no context.
    uint64_t next { 0 };
};

tLiveContexts& liveContexts()
{
    static auto* live = new tLiveContexts();
    return *live;
}

ResContext* mutableContext(const ResContext* context)
{
    return const_cast<ResContext*>(context);
}

// Fills the list from any value. A plain value becomes a single item with state 0, while an object
// must be a ColorStateList; anything else asserts and leaves the list empty.
void fillColorStateList(ColorStateList* list, tAttrValue& value, const ResContext* constContext)
{
    ResContext* context = mutableContext(constContext);
    list->clearItems();
    if (value.type != TYPE_OBJECT) {
        list->addItem(value, 0);
        return;
    }
    Object* object = value.objectValue();
    if (!object || !object->isKindOf(CLASSID_COLORSTATELIST)) {
        ZASSERT_AT("tAttrValue::asColorStateListResolved");
        return;
    }
    auto* source = static_cast<ColorStateList*>(object);
    TAttrList* theme = context ? context->getTheme() : nullptr;
    // Themes are compared by address. With the same theme the source itself is resolved before
    // copying, so its other users share the result.
    if (source->theme() == theme) {
        source->resolveItems(context);
        list->assign(*source);
        return;
    }
    // With another theme the order is reversed: the copy is made first and only the copy is moved
    // to the new theme, so the shared source keeps its own.
    list->assign(*source);
    list->updateTheme(context);
    list->resolveItems(context);
}

void installAttrValueHooks()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the work, so a call that comes back here during installation returns at once.
    installed = true;
    tAttrValueHooks& hooks = attrValueHooks();
    hooks.themeOf = [](const ResContext* context) -> TAttrList* { return context ? context->getTheme() : nullptr; };
    hooks.resolveReference = [](const ResContext* context, const char* reference, tAttrValue& into) {
        // Without a context, or with one that has no package, references are looked up in the
        // application's package.
        Resources* package = context && context->getResources() ? context->getResources() : Resources::appResources();
        if (!into.text)
            into.setText(reference);
        return package->resolveReference(into, reference);
    };
    hooks.ensureLoaded = [](Object* object, const ResContext* context) {
        // Only resource items are read late; other objects count as loaded.
        if (!object->isKindOf(CLASSID_RESITEMOBJECT))
            return true;
        return static_cast<ResItemObject*>(object)->ensureLoaded(mutableContext(context));
    };
    hooks.newInlineColorStateList = [](const char* text) -> Object* {
        auto* list = new ColorStateList();
        list->setXmlText(text);
        return list;
    };
    hooks.fillColorStateList = fillColorStateList;
    installDrawableHooks();
    addThemeUpdater(CLASSID_ATTRSTATELIST, [](Object* object, const ResContext* context) {
        return static_cast<AttrStateList*>(object)->updateTheme(mutableContext(context));
    });
}

// Installed before main: whoever copies the hooks to put them back later (a
// test's stand-in hooks) then copies them installed, and cannot take them
// away for the rest of the process by restoring a copy made too early.
const bool s_resourceHooksInstalled = (installAttrValueHooks(), true);

} // namespace

void installResourceHooks()
{
    installAttrValueHooks();
}

ResContext::ResContext(Resources* resources, TAttrList* theme) : m_resources(resources), m_theme(theme)
{
    {
        tLiveContexts& live = liveContexts();
        std::lock_guard<std::mutex> guard(live.lock);
        // The serial is drawn and stored under one lock, so two contexts made on different threads
        // cannot get the same number.
        m_serial = ++live.next;
        live.serials[this] = m_serial;
    }
    installAttrValueHooks();
    // The context owns a reference to each part it has; either may be null.
    if (m_resources)
        m_resources->addRef();
    if (m_theme)
        m_theme->addRef();
}

ResContext::~ResContext()
{
    {
        // Taken out first, so isAlive already answers false while the package and theme are being
        // released.
        tLiveContexts& live = liveContexts();
        std::lock_guard<std::mutex> guard(live.lock);
        live.serials.erase(this);
    }
    releaseObject(m_resources);
    releaseObject(m_theme);
}

// The pointer is only compared, never followed, so it may belong to a destroyed context. If the
// one with serial 3 is gone and a new one at its address got 7, asking for 3 gives false. The
// answer holds only as long as nobody releases the context afterwards.
bool ResContext::isAlive(const ResContext* context, uint64_t serial)
{
    if (!context)
        return false;
    tLiveContexts& live = liveContexts();
    std::lock_guard<std::mutex> guard(live.lock);
    const auto found = live.serials.find(context);
    return found != live.serials.end() && found->second == serial;
}

TAnsiString ResContext::toString() const
{
    TAnsiString text = Object::toString();
    TAnsiString pair;
    // Addresses are cut to 32 bits, so a 64-bit process prints just their lower half.
    pair.format(",res:0x%x,theme:0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_resources)),
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_theme)));
    text += pair;
    return text;
}

uint32_t ResContext::getThemeColor(const char* name)
{
    if (!m_theme)
        return 0;
    const tAttrValue* entry = m_theme->findAttr(name);
    if (!entry)
        return 0;
    // Read through a copy, because the theme's entry is const and shared by everyone using the
    // theme.
    tAttrValue value(*entry);
    return value.readColor(this);
}

Drawable* ResContext::videoIconDrawable()
{
    Resources* package = m_resources ? m_resources : Resources::appResources();
    tAttrValue value("@drawable/ic_video");
    if (!package->resolveReference(value, "@drawable/ic_video"))
        return nullptr;
    return value.asDrawableResolved(this);
}

// The key is the two addresses, not their contents. They cannot be reused for other objects while
// the entry exists, since the cached context holds references to both.
ResContext* ResContextCache::abtainContext(Resources* resources, TAttrList* theme)
{
    auto& cache = contexts();
    const tContextKey key(resources, theme);
    auto found = cache.find(key);
    if (found != cache.end()) {
        found->second->addRef();
        return found->second;
    }
    auto* context = new ResContext(resources, theme);
    // This reference belongs to the cache; the one added before returning belongs to the caller.
    context->addRef();
    cache.emplace(key, context);
    MLOG(20, "kl.rescntxt", "ResContext Cache New Size:%d,res:(%s),theme:(%s)", static_cast<int>(cache.size()),
        resources ? resources->toString().c_str() : "", theme ? theme->toString().c_str() : "");
    context->addRef();
    return context;
}

// Needed because a cached context keeps its package referenced, so the package could not go while
// the entry stays. A later request for the same pair makes a new context.
void ResContextCache::dropContextsOf(Resources* resources)
{
    if (!resources)
        return;
    auto& cache = contexts();
    std::vector<ResContext*> dropped;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.first == resources) {
            dropped.push_back(it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    // Released after the walk: a context's release may release the package.
    for (ResContext* context : dropped)
        context->release();
}

int ResContextCache::size()
{
    return static_cast<int>(contexts().size());
}

} // namespace kelm
