#pragma once
// A view's font: its description turned into a kit typeface and the text
// paint the text layout draws with. UI thread only.

#include "kelm/graphics/fontinfo.h"

namespace gk {
class Paint;
class Typeface;
} // namespace gk

namespace kelm {

class tfontimpl;

class Font {
public:
    explicit Font(const FontInfo& info);
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Copies the description and rebuilds the paint; answers true.
    bool setFontInfo(const FontInfo& info);
    const FontInfo& fontInfo() const;
    const gk::Paint& paint() const;
    gk::Typeface* typeface() const;
    // The private part, for views that change single fields of the
    // description and then call updatePaint.
    tfontimpl* impl() const { return m_impl; }

private:
    tfontimpl* m_impl { nullptr };
};

} // namespace kelm
