/*
 * Holds the hook table and the theme updaters as function-local statics, built on first use, so
 * other files can register during program start in whatever order they are initialised.
 */
#include "kelm/core/tattrvaluehooks.h"

#include <utility>
#include <vector>

#include "kelm/core/object.h"

namespace kelm {

namespace {
// Filled while the program starts, read on the UI thread afterwards.
std::vector<std::pair<int, tThemeUpdater>>& themeUpdaters()
{
    static std::vector<std::pair<int, tThemeUpdater>> updaters;
    return updaters;
}
} // namespace

tAttrValueHooks& attrValueHooks()
{
    static tAttrValueHooks hooks;
    return hooks;
}

void addThemeUpdater(int classId, tThemeUpdater updater) { themeUpdaters().emplace_back(classId, updater); }

bool runThemeUpdater(Object* object, const ResContext* context, bool* changed)
{
    // Registration order decides: a derived class must be added before its base.
    for (const auto& [classId, updater] : themeUpdaters()) {
        if (object->isKindOf(classId)) {
            *changed = updater(object, context);
            return true;
        }
    }
    return false;
}

} // namespace kelm
