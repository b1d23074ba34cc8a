/*
 * Turns a screen scale into the dpi and density figures that unit conversions read. The first
 * instance() call asks the registered provider and keeps the result, so a provider set after that
 * changes nothing.
 */
#include "kelm/core/displaymetrics.h"

#include <memory>

#include "kelm/core/saturatingint.h"

namespace kelm {

namespace {
float (*s_scaleProvider)() = nullptr;
std::unique_ptr<DisplayMetrics> s_instance;   // UI thread only
} // namespace

DisplayMetrics DisplayMetrics::fromScale(float scale)
{
    DisplayMetrics metrics;
    int dpi = saturatingInt(scale * 160.0f + 0.5f);
    // Density follows the truncated dpi: scale 1.25 gives 200.5, dpi 200, density 1.25; scale 0.4
    // gives 64, replaced by 160.
    metrics.dpi = dpi < 80 ? 160 : dpi;
    metrics.density = static_cast<float>(metrics.dpi) / 160.0f;
    metrics.textDensity = metrics.density;
    metrics.horizontalDpi = metrics.dpi;
    metrics.verticalDpi = metrics.dpi;
    return metrics;
}

const DisplayMetrics& DisplayMetrics::instance()
{
    if (!s_instance)
        s_instance = std::make_unique<DisplayMetrics>(fromScale(s_scaleProvider ? s_scaleProvider() : 1.0f));
    return *s_instance;
}

void DisplayMetrics::setScaleProvider(float (*provider)()) { s_scaleProvider = provider; }

void DisplayMetrics::setScaleForTesting(float scale)
{
    s_instance = std::make_unique<DisplayMetrics>(fromScale(scale));
}

} // namespace kelm
