// Application: the start from the package's app.xml (start layout, theme and
// icon), the nested pump and the theme by name.

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>
#include "kelm/drawable/drawable.h"
#include "gk/canvas.h"
#include "kelm/graphics/canvas.h"
#include "kelm/graphics/timage.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/platform/platformport.h"
#include "kelm/resource/convertandroidxmltext.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/xmldocument.h"
#include "kelm/core/style.h"
#include "kelm/window/application.h"
#include "kelm/window/application_impl.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.app.....";
const char* const kStartFile = "app.xml";
const int kAppIconSize = 64;

// The drawable drawn into a new 64 x 64 image, or null.
tImage* drawIcon(Drawable* drawable)
{
    // Zeroed bytes give a fully transparent start, so whatever the drawable leaves unpainted stays
    // see-through. The buffer holds 64 * 64 * 4 = 16384 bytes.
    std::vector<uint8_t> clear(static_cast<size_t>(kAppIconSize) * kAppIconSize * 4, 0);
    auto* image = new tImage();
    // This reference passes to the caller on success; the failure path below gives it back.
    image->addRef();
    Canvas* canvas = image->createPixelsFrom(clear.data(), static_cast<int64_t>(clear.size()), kAppIconSize,
                         kAppIconSize, kAppIconSize * 4, 32, false)
        ? image->getCanvas()
        : nullptr;
    if (!canvas) {
        image->release();
        return nullptr;
    }
    const RectInt bounds { 0, 0, kAppIconSize, kAppIconSize };
    if (!(drawable->getBounds() == bounds))
        drawable->setBounds(bounds);
    drawable->draw(*canvas);
    // Drawing still queued in the canvas must reach the pixels before the image is handed on,
    // because giveIconToPort reads them directly.
    canvas->getCanvas()->flush();
    return image;
}

// Hands the icon's pixels to the port for the windows' icons.
void giveIconToPort(tImage* image)
{
    PlatformPort* port = PlatformPort::instance();
    int64_t size = 0;
    const uint8_t* pixels = image ? image->getPixels(&size) : nullptr;
    // The loop below reads 16384 bytes without further checks, so a shorter buffer is turned away
    // here. No port or no pixels just means no icon is handed over.
    if (!port || !pixels || size < static_cast<int64_t>(kAppIconSize) * kAppIconSize * 4)
        return;
    std::vector<uint32_t> argb(static_cast<size_t>(kAppIconSize) * kAppIconSize);
    for (size_t i = 0; i < argb.size(); ++i) {
        // The canvas keeps premultiplied native-endian 0xAARRGGBB words.
        uint32_t word = 0;
        // Copying the word avoids an unaligned or wrongly typed read of the byte buffer.
        memcpy(&word, pixels + i * 4, 4);
        const uint32_t alpha = word >> 24;
        uint32_t channels[3] = { (word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff };
        // Undoes the premultiplication, rounding to nearest by adding half of alpha. With alpha
        // 128 a stored channel of 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 yields 0 instead
        // of a division by zero, and the cap stops a channel larger than its alpha from spilling
        // into the neighbouring bits.
        for (uint32_t& channel : channels)
            channel = alpha ? std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha) : 0;
        argb[i] = (alpha << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2];
    }
    // The pointer is good for the length of this call, as the vector goes away on return.
    port->setApplicationIcon(argb.data(), kAppIconSize, kAppIconSize);
}

} // namespace

// The package of the resource context is preferred; before a context exists the shared application
// package is opened. The start window may already be shown when this returns, since loadxml shows
// it.
bool Application::initWithResourceData(const void* data, int size)
{
    Resources* package = a->resContext && a->resContext->getResources() ? a->resContext->getResources()
                                                                         : Resources::appResources();
    const bool opened = package && package->initWithData(data, size);
    if (opened) {
        prepareResContext();
        loadxml();
    }
    return opened;
}

// Reads the file in one pass: theme and icon are applied as their attributes are met, while the
// start layout is only noted and shown after the loop. The window therefore comes up with the
// theme in place, whatever the attribute order. Both early failures leave startWindowShown unset,
// so a later successful call can still show the window.
bool Application::loadxml()
{
    MLOG_SCOPE_F(19, kTag, "application::loadxml", "%s", kStartFile);
    prepareResContext();
    Resources* package = a->resContext && a->resContext->getResources() ? a->resContext->getResources()
                                                                         : Resources::appResources();
    // A null package gives an empty buffer and leaves through the next check, which is why the
    // attribute loop can use package without testing it.
    tdatabuffer bytes = package ? package->getResourceData(kStartFile) : tdatabuffer();
    if (bytes.readableLength() <= 0) {
        MLOG(2, kTag, "read file failed:%s", kStartFile);
        return false;
    }
    const TAnsiString text = convertAndroidXmlText(reinterpret_cast<const char*>(bytes.data),
        static_cast<int>(bytes.readableLength()));
    auto* document = new XmlDocument();
    document->addRef();
    if (!document->parseText(text.c_str(), static_cast<size_t>(text.length()))) {
        MLOG(2, kTag, "ParseXML Error :%s,%s", document->errorWhat(), document->errorWhere());
        document->release();
        return false;
    }
    // Walks the top-level nodes; names are compared ignoring case, and an unknown node or
    // attribute is logged and skipped rather than failing the file.
    for (tXmlNodePtr node = document->first_node(); node; node = node->next_sibling()) {
        if (strcasecmp(node->name(), "application") != 0) {
            MLOG(3, kTag, "unknow node : %s", node->name());
            continue;
        }
        for (tXmlAttributePtr attribute = node->first_attribute(); attribute;
             attribute = attribute->next_attribute()) {
            const char* name = attribute->name();
            const char* value = attribute->value();
            if (strcasecmp(name, "start") == 0) {
                a->startLayout = value;
            } else if (strcasecmp(name, "theme") == 0) {
                if (Style* style = package->getStyle(value))
                    setTheme(style);
            } else if (strcasecmp(name, "appicon") == 0) {
                tAttrValue icon(value);
                Drawable* drawable = icon.asDrawableResolved(a->resContext);
                if (!drawable)
                    continue;
                // The reference made by drawIcon moves into appIcon, after the icon held before is
                // released. If drawing fails, the earlier icon stays.
                if (tImage* image = drawIcon(drawable)) {
                    releaseObject(a->appIcon);
                    a->appIcon = image;
                    giveIconToPort(image);
                }
                drawable->release();
            } else {
                MLOG(3, kTag, "unknow attr : %s", name);
            }
        }
    }
    document->release();
    if (!a->startLayout.isEmpty() && !a->startWindowShown)
        showWindow(a->startLayout.c_str(), nullptr, false, true);
    // Set even when no start layout was named. Later calls still apply theme and icon but open no
    // window.
    a->startWindowShown = true;
    return true;
}

const TAnsiString& Application::getStartLayout() const { return a->startLayout; }
bool Application::isStartWindowShown() const { return a->startWindowShown; }
tImage* Application::getAppIcon() const { return a->appIcon; }
void Application::setIconResourceId(uint32_t id) { a->iconResourceId = id; }
uint32_t Application::getIconResourceId() const { return a->iconResourceId; }
const TAnsiString& Application::getThemeName() const { return a->themeName; }

// Null is remembered as an empty name but looked up as the default theme. While themeName is still
// empty, null therefore counts as the current name and returns early.
void Application::setThemeByName(const char* name)
{
    const char* wanted = name ? name : "";
    if (a->themeName == wanted)
        return;
    // Stored before the lookup, so a name without a style is remembered too and asking for it
    // again does nothing.
    a->themeName = wanted;
    prepareResContext();
    Resources* package = a->resContext && a->resContext->getResources() ? a->resContext->getResources()
                                                                         : Resources::appResources();
    Style* style = package ? package->getStyle(name ? name : kDefaultThemeName) : nullptr;
    if (style)
        setTheme(style);
}

// Remembers the post counter, handles one message, then goes on while the counter is unchanged.
// With three messages queued and a second whose handler posts, the first two run and the third
// waits for a later turn. Without this limit a handler that posts itself again could hold the
// caller here forever.
bool Application::processMessage()
{
    if (a->inProcessMessage) {
        MLOG(20, kTag, "Application::processMessage(),re-enter.");
        return true;
    }
    MLOG_SCOPE(19, kTag, "Application::processMessage()");
    // Must be set before pumping, because a handler may call processMessage again; cleared once
    // the pump is done.
    a->inProcessMessage = true;
    const uint32_t posts = a->postCounter;
    PlatformApplication* loop = a->platformApplication;
    const bool handled = loop && loop->pumpOneMessage(this);
    if (handled) {
        while (a->postCounter == posts && loop->pumpOneMessage(this)) {
        }
    }
    a->inProcessMessage = false;
    return handled;
}

} // namespace kelm
