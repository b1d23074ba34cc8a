/*
 * Builds the kit's colour-and-mode filter once, checking the blend number before it is cast.
 */
#include "kelm/drawable/colorfilter.h"

namespace kelm {

ModeColorFilter::ModeColorFilter(uint32_t argb, int blendMode)
{
    const gk::BlendMode mode = gk::isValidBlendMode(blendMode) ? gk::BlendMode(blendMode) : gk::BlendMode::SrcIn;
    m_filter = gk::ModeColorFilter::make(argb, mode);
}

} // namespace kelm
