#pragma once
// A stand-in for a resource context: a theme and a table of references, put
// behind the attribute-value hooks the resource packages fill in.

#include <map>
#include <string>

#include "kelm/core/parseutils.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tattrvaluehooks.h"
#include "kelm/core/style.h"

namespace kelmtest {

struct fakeContext {
    kelm::TAttrList* theme { nullptr };
    std::map<std::string, std::string> references;   // reference text -> the resource's text
    int referenceLookups { 0 };

    const kelm::ResContext* context() const { return reinterpret_cast<const kelm::ResContext*>(this); }
    static fakeContext* of(const kelm::ResContext* context)
    {
        return const_cast<fakeContext*>(reinterpret_cast<const fakeContext*>(context));
    }
};

// Installs the hooks for the test's lifetime.
class fakeHooks {
public:
    fakeHooks()
    {
        kelm::tAttrValueHooks& hooks = kelm::attrValueHooks();
        m_saved = hooks;
        hooks.themeOf = [](const kelm::ResContext* context) -> kelm::TAttrList* {
            return context ? fakeContext::of(context)->theme : nullptr;
        };
        hooks.resolveReference = [](const kelm::ResContext* context, const char* reference, kelm::tAttrValue& into) {
            if (!context)
                return false;
            fakeContext* fake = fakeContext::of(context);
            ++fake->referenceLookups;
            auto found = fake->references.find(reference);
            if (found == fake->references.end())
                return false;
            kelm::parse_attr(into, found->second.c_str(), kelm::ACCEPT_ALL);
            return true;
        };
    }
    ~fakeHooks() { kelm::attrValueHooks() = m_saved; }
    fakeHooks(const fakeHooks&) = delete;
    fakeHooks& operator=(const fakeHooks&) = delete;

private:
    kelm::tAttrValueHooks m_saved;
};

} // namespace kelmtest
