/*
 * Hands out shared typefaces, one per pair of family name and style, and answers questions about
 * the matched font through the font chain fetched when the typeface is made.
 */
#include "gk/typeface.h"

#include <map>

#include "gk/fontchain.h"
#include "gk/fontface.h"

namespace gk {

Typeface::Typeface(const std::string& family, int style, FontChain* chain)
    : m_family(family)
    , m_style(style)
    , m_chain(chain)
{
}

Ref<Typeface> Typeface::make(const char* utf8Family, int style)
{
    // One reference stays with the cache until the process ends.
    static auto* cache = new std::map<std::pair<std::string, int>, Ref<Typeface>>();
    const std::string family = utf8Family ? utf8Family : "";
    // Dropping other bits before the lookup lets styles that differ only in those bits share one
    // cache entry.
    style &= kBoldItalic;
    auto key = std::make_pair(family, style);
    auto found = cache->find(key);
    if (found != cache->end())
        return found->second;
    Ref<Typeface> typeface(new Typeface(family, style, FontChain::get(family, style)));
    cache->emplace(key, typeface);
    return typeface;
}

Ref<Typeface> Typeface::makeDefault()
{
    static Ref<Typeface>* fallback = new Ref<Typeface>(make("sans-serif", kNormal));
    return *fallback;
}

const std::string& Typeface::matchedFamilyName() const
{
    return m_chain->matchedFamily();
}

bool Typeface::isSyntheticBold() const
{
    // The chain may have no primary face; the answer is then false, not a failure.
    FontFace* face = m_chain->primaryFace();
    return face && (face->synthesis() & FontFace::kSynthBold);
}

bool Typeface::isSyntheticItalic() const
{
    FontFace* face = m_chain->primaryFace();
    return face && (face->synthesis() & FontFace::kSynthOblique);
}

} // namespace gk
