/*
 * Creates the process-wide factory table on first use and never deletes it.
 */
#include "kelm/resource/resfactories.h"

namespace kelm {

ResFactories& ResFactories::instance()
{
    static auto* factories = new ResFactories();
    return *factories;
}

} // namespace kelm
