#pragma once
// Drawables written as inline XML, drawn onto real canvases and read back
// pixel by pixel.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/drawable/drawable.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/tattrlist.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmldocument.h"
#include "kelm/resource/xmlnode.h"
#include "resfixtures.h"

namespace drawtest {

// Premultiplied 0xAARRGGBB, as the pixels hold it.
struct Probe {
    int x;
    int y;
    uint32_t expected;
    int tolerance { 0 };
};

inline std::string hex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%08X", v);
    return text;
}

inline bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A transparent w x h device with a kelm::Canvas on it.
struct Device {
    gk::Bitmap bitmap;
    gk::Ref<gk::Canvas> kit;
    std::unique_ptr<kelm::Canvas> canvas;

    Device(int w, int h, uint32_t fill = 0) : bitmap(w, h)
    {
        EXPECT_TRUE(bitmap.allocPixels());
        bitmap.eraseColor(fill);
        kit = gk::makeRef<gk::Canvas>(bitmap);
        canvas = std::make_unique<kelm::Canvas>(kit.get());
    }
    uint32_t at(int x, int y)
    {
        kit->flush();
        return bitmap.getPixel(x, y);
    }
    void expect(const std::vector<Probe>& probes, const std::string& what)
    {
        kit->flush();
        for (const Probe& p : probes) {
            const uint32_t actual = bitmap.getPixel(p.x, p.y);
            EXPECT_TRUE(near(actual, p.expected, p.tolerance))
                << what << " at (" << p.x << "," << p.y << "): " << hex(actual) << " expected " << hex(p.expected)
                << " +-" << p.tolerance;
        }
    }
    // Pixels that are not fully transparent.
    int inkCount()
    {
        kit->flush();
        int n = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                n += bitmap.getPixel(x, y) != 0;
        return n;
    }
};

// A theme of "name=value" pairs (values parsed as written in values files).
inline kelm::tObjectRef<kelm::TAttrList> makeTheme(const char* name,
                                                   const std::vector<std::pair<const char*, const char*>>& attrs)
{
    kelm::tObjectRef<kelm::TAttrList> theme(new kelm::TAttrList(name, nullptr));
    for (const auto& attr : attrs)
        theme->addAttrText(attr.first, attr.second, kelm::ACCEPT_ALL, "values/test.xml");
    return theme;
}

// The application test package with a theme (the cache keeps the context).
inline kelm::ResContext* contextWith(kelm::TAttrList* theme)
{
    kelm::ResContext* context = kelm::ResContextCache::abtainContext(restest::testPackages(), theme);
    context->release();
    return context;
}

// Parses the XML and makes the drawable of its root element, loaded in the
// context; the document lives as long as the drawable holds its element.
inline kelm::tObjectRef<kelm::Drawable> fromXml(const char* xml, kelm::ResContext* context)
{
    auto* document = new kelm::XmlDocument();
    document->addRef();
    EXPECT_TRUE(document->parseText(xml, strlen(xml))) << document->errorWhat();
    kelm::XmlNode root(document->first_node());
    kelm::tObjectRef<kelm::Drawable> drawable(kelm::createDrawableFromXmlNode(&root));
    document->release();
    if (drawable && context)
        drawable->ensureLoaded(context);
    return drawable;
}

} // namespace drawtest
