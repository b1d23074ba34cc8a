#pragma once
// The test packages (built from resfixture/ and builtinfixture/ by the same
// pipeline as the program's own), stand-in drawables and the real animation
// factory installed through the resource factories.

#include <cstddef>
#include <cstring>
#include <strings.h>
#include "kelm/animation/animation.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/resfactories.h"
#include "kelm/resource/resitemobject.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/xmlnode.h"

extern const unsigned char kelm_test_app_package[];
extern const std::size_t kelm_test_app_package_size;
extern const unsigned char kelm_test_builtin_package[];
extern const std::size_t kelm_test_builtin_package_size;

namespace restest {

// A drawable read from XML: records its tag and the context it was read with.
class TestDrawable : public kelm::Drawable {
public:
    int classId() const override { return kelm::CLASSID_SHAPEDRAWABLE; }
    const char* className() const override { return "TestDrawable"; }
    kelm::tparseResult onInitWithAttrObject(const char*, kelm::tAttrValue&, kelm::ResContext* context) override
    {
        return kelm::PARSE_HANDLED;
    }
    bool initWithXmlNode(kelm::XmlNode* element, kelm::ResContext* context) override
    {
        ++m_reads;
        m_readContext = context;
        return ResItemObject::initWithXmlNode(element, context);
    }
    int getIntrinsicWidth() override { return 0; }
    int getIntrinsicHeight() override { return 0; }
    kelm::Drawable* clone() override { return new TestDrawable(this); }
    void onMutate() override {}
    TestDrawable() = default;
    explicit TestDrawable(const TestDrawable* source) : kelm::Drawable(source) {}
    int m_reads { 0 };
    kelm::ResContext* m_readContext { nullptr };
};

inline void installTestFactories()
{
    kelm::ResFactories& factories = kelm::ResFactories::instance();
    // Kinds not built yet stand in for the tags the test packages use.
    for (const char* tag : { "shape", "vector", "selector" }) {
        if (!kelm::hasDrawableKind(tag))
            kelm::registerDrawableKind(tag, []() -> kelm::Drawable* { return new TestDrawable(); });
    }
    factories.createAnimation = kelm::createAnimationFromXmlNode;
}

// The built-in and application packages over the test archives, once per process.
inline kelm::Resources* testPackages()
{
    static bool ready = false;
    if (!ready) {
        ready = true;
        installTestFactories();
        kelm::Resources::setBuiltinArchive(kelm_test_builtin_package, static_cast<int>(kelm_test_builtin_package_size));
        kelm::Resources::appResources()->initWithData(kelm_test_app_package, static_cast<int>(kelm_test_app_package_size));
    }
    return kelm::Resources::appResources();
}

} // namespace restest
