#pragma once
// A style of a resource package. Themes are styles: it adds nothing and
// answers Theme's class id and name.

#include "kelm/core/theme.h"

namespace kelm {

class Style : public Theme {
public:
    using Theme::Theme;
};

} // namespace kelm
