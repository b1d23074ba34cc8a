#pragma once
// A resource package paired with a theme: every attribute value is resolved
// through one. Contexts are shared through ResContextCache and live until the
// process ends, except those of a view's local package, which go with it.

#include <cstdint>
#include "kelm/core/object.h"

namespace kelm {

class Resources;
class TAttrList;
class ResItemObject;
class Drawable;

class ResContext : public Object {
public:
    ResContext(Resources* resources, TAttrList* theme);
    ~ResContext() override;

    TAnsiString toString() const override;

    Resources* getResources() const { return m_resources; }
    TAttrList* getTheme() const { return m_theme; }

    // The theme's colour of that name as ARGB (RGB colours made opaque); 0
    // without a theme or entry.
    uint32_t getThemeColor(const char* name);
    // "@drawable/ic_video" as a drawable of this context (a new reference), or null.
    Drawable* videoIconDrawable();

    // Tells this context from a later one made at the same address.
    uint64_t serial() const { return m_serial; }
    // Whether the context made with that serial still lives at that
    // address: holders without a reference (a package's drawables, loaded
    // through a view's local context that goes with its view) check first.
    static bool isAlive(const ResContext* context, uint64_t serial);

private:
    uint64_t m_serial { 0 };
    Resources* m_resources { nullptr };
    TAttrList* m_theme { nullptr };
};

// Puts the packages and state lists behind the attribute values' hooks; done
// by the first context or package made.
void installResourceHooks();

class ResContextCache {
public:
    // The context of that pair with one reference for the caller; the same
    // pair always gives the same object while it is cached.
    static ResContext* abtainContext(Resources* resources, TAttrList* theme);
    // Lets go of the cached contexts of a package that goes (a view's own
    // local package); their other holders keep them.
    static void dropContextsOf(Resources* resources);
    static int size();
};

} // namespace kelm
