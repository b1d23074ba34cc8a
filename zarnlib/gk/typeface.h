#pragma once
// A typeface: a family and a style resolved through fontconfig into a chain
// of faces with a per-code-point fallback. Typefaces are shared and cached by
// (family, style), so asking again is a map lookup. UI thread only.

#include <string>

#include "gk/refcnt.h"

namespace gk {

class FontChain;

class Typeface : public RefCnt {
public:
    enum Style { kNormal = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

    // The typeface for a UTF-8 family name ("微软雅黑", "DejaVu Sans Mono")
    // and a style; an empty or unknown family gets fontconfig's closest face.
    // A face without the bold or italic asked for is emboldened or slanted.
    static Ref<Typeface> make(const char* utf8Family, int style);
    // The face of a paint that has none: sans-serif, normal.
    static Ref<Typeface> makeDefault();

    const std::string& familyName() const { return m_family; }
    int style() const { return m_style; }
    bool isBold() const { return (m_style & kBold) != 0; }
    bool isItalic() const { return (m_style & kItalic) != 0; }
    // The family of the face that serves it, as fontconfig names it.
    const std::string& matchedFamilyName() const;
    // True when the first face of the chain is emboldened by the renderer.
    bool isSyntheticBold() const;
    bool isSyntheticItalic() const;

    FontChain& chain() const { return *m_chain; }

private:
    Typeface(const std::string& family, int style, FontChain* chain);

    std::string m_family;
    int m_style { 0 };
    FontChain* m_chain { nullptr };
};

} // namespace gk
