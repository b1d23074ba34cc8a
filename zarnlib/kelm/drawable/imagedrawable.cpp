/*
 * Paints a picture into a rectangle worked out from bounds, padding and gravity, either scaled
 * into it or as a tiled pattern. The parsed description is shared by a drawable and its clones,
 * while the rectangle and the paint belong to one drawable. Parsing fills the description and
 * marks the rectangle stale. Drawing decodes the picture if needed and only then places it, since
 * placing needs the natural size. Mutating splits the description off, but the copy goes on using
 * the same picture object.
 */
#include "kelm/drawable/imagedrawable.h"

#include <string>
#include <strings.h>
#include "kelm/core/saturatingint.h"
#include "gk/canvas.h"
#include "gk/shader.h"
#include "kelm/graphics/canvas.h"
#include "kelm/core/parseutils.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/graphics/timage.h"
#include "kelm/graphics/timagedata.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.imdrable";
// Compared as a whole value in place(): a gravity with these bits and others goes through the
// single flags instead.
constexpr int kFillKeepRatio = 0x80404;

// An untiled axis (-1) clamps just as 0 does; onDraw builds a pattern only when at least one axis
// differs from -1.
gk::TileMode tileModeOf(int mode)
{
    return mode == 1 ? gk::TileMode::Repeat : mode == 2 ? gk::TileMode::Mirror : gk::TileMode::Clamp;
}

// Reads "package:stored name" (or a name inside the context's package) from
// the packages; false when no package holds it.
bool loadFromPackages(tImage& image, const std::string& name, ResContext* context)
{
    std::string package;
    std::string stored = name;
    const size_t colon = name.find(':');
    // A colon at index 0 or 1 does not split the name: "ab:pic.png" gives package "ab" and stored
    // name "pic.png", while "c:/pic.png" stays whole and is looked up in all candidates.
    if (colon != std::string::npos && colon > 1) {
        package = name.substr(0, colon);
        stored = name.substr(colon + 1);
    }
    Resources* candidates[3] = { context ? context->getResources() : nullptr, Resources::appResources(),
                                 Resources::builtinResources() };
    // The order is the precedence: the context's package, then the application's, then the
    // built-in one. A package name in the text narrows this to candidates of that name.
    for (Resources* resources : candidates) {
        if (!resources || (!package.empty() && resources->getName().compare(package.c_str(), true) != 0))
            continue;
        const tdatabuffer bytes = resources->getResourceData(stored.c_str());
        if (bytes.length <= 0)
            continue;
        image.setFileNameUtf8(stored.c_str());
        // The first package that has bytes decides. If they fail to decode, the later candidates
        // are not tried.
        return image.loadFromData(bytes.data, bytes.length);
    }
    return false;
}

} // namespace

// The parsed description of an image drawable, shared by its clones.
class ImageDrawableShareData : public Object {
public:
    // The image reference is never null, here or after a later switch of picture, so the code
    // below uses it without a check.
    explicit ImageDrawableShareData(tImage* picture) : image(picture ? picture : new tImage()) {}
    // Copies the reference to the picture, not the pixels, so a decode through one copy serves the
    // others. A new field has to be added to this list, or a mutated copy falls back to its
    // default.
    ImageDrawableShareData(const ImageDrawableShareData& other)
        : src(other.src), tileModeX(other.tileModeX), tileModeY(other.tileModeY), antialias(other.antialias),
          filter(other.filter), dither(other.dither), paddingBottom(other.paddingBottom),
          paddingLeft(other.paddingLeft), paddingRight(other.paddingRight), paddingTop(other.paddingTop),
          gravity(other.gravity), image(other.image), loaded(other.loaded), file(other.file)
    {
    }

    const char* className() const override { return "ImageDrawableShareData"; }

    TAnsiString src;
    int32_t tileModeX { -1 };   // -1 no tiling, 0 clamp, 1 repeat, 2 mirror
    int32_t tileModeY { -1 };
    // Stored and copied; drawing does not consult them.
    bool antialias { true };
    bool filter { false };
    bool dither { true };
    int32_t paddingBottom { 0 };
    int32_t paddingLeft { 0 };
    int32_t paddingRight { 0 };
    int32_t paddingTop { 0 };
    // The default has both stretch flags, 0x800 for the width and 0x8 for the height, so the
    // picture covers the whole padded area.
    int32_t gravity { 0x808 };
    tObjectRef<tImage> image;
    bool loaded { false };
    // The picture file read on first use, empty when the image came decoded.
    std::string file;
};

// State of a single drawable. It stays out of the share because clones have bounds of their own,
// and so their own rectangle.
struct timagedrawableimpl {
    timagedrawableimpl(ImageDrawable* drawable, ImageDrawableShareData* data) : owner(drawable), share(data) {}

    // False when the picture cannot be had.
    bool ensureImage();
    void place();

    ImageDrawable* owner;
    tObjectRef<ImageDrawableShareData> share;
    RectInt rect;
    bool rectDirty { true };
    gk::Paint paint;
    // The pixels the paint's shader draws, compared only.
    const uint8_t* shaderPixels { nullptr };
    int filterQuality { 3 };
};

// Does nothing to a picture already marked loaded, by this drawable or by another holding the same
// picture object. Otherwise the packages are asked first, if a file name is set, and image.load()
// is the fallback.
bool timagedrawableimpl::ensureImage()
{
    tImage& image = *share->image;
    if (!image.getImageData()->loaded) {
        if (share->file.empty() || !loadFromPackages(image, share->file, owner->getResContext()))
            image.load();
    }
    return !image.isEmpty();
}

// Needs the decoded picture: the result is kept until rectDirty is set again, so callers run
// ensureImage first. Example: bounds 100x50 at 0,0 with 10 of padding left and right leave aw = 80
// and ah = 50; a 20x10 picture with gravity 0x404 gets x = 10 + (80 - 20) / 2 = 40 and y = (50 -
// 10) / 2 = 20.
void timagedrawableimpl::place()
{
    if (!rectDirty)
        return;
    const ImageDrawableShareData& s = *share;
    const RectInt& b = owner->getBounds();
    const int x0 = b.x + s.paddingLeft;
    const int y0 = b.y + s.paddingTop;
    const int aw = b.width - s.paddingRight - s.paddingLeft;
    const int ah = b.height - s.paddingBottom - s.paddingTop;
    int iw = s.image->getWidth();
    int ih = s.image->getHeight();
    RectInt placed;
    if (s.gravity == kFillKeepRatio) {
        Drawable::scaleSizeToFit(&iw, &ih, aw, ah);
        placed = { x0 + (aw - iw) / 2, y0 + (ah - ih) / 2, iw, ih };
    } else {
        // The size is settled before the position, as the right, bottom and centre cases subtract
        // it. The centre flags are tested last and so win over right and bottom.
        placed.width = (s.gravity & 0x800) ? aw : iw;
        placed.height = (s.gravity & 0x8) ? ah : ih;
        placed.x = (s.gravity & 0x200) ? x0 + aw - placed.width : x0;
        placed.y = (s.gravity & 0x2) ? y0 + ah - placed.height : y0;
        if (s.gravity & 0x4)
            placed.y = y0 + (ah - placed.height) / 2;
        if (s.gravity & 0x400)
            placed.x = x0 + (aw - placed.width) / 2;
    }
    rect = placed;
    rectDirty = false;
}

ImageDrawable::ImageDrawable(tImage* image) : m_impl(new timagedrawableimpl(this, new ImageDrawableShareData(image)))
{
}

ImageDrawable::ImageDrawable(const ImageDrawable* source)
    : Drawable(source), m_impl(new timagedrawableimpl(this, source->m_impl->share.get()))
{
}

ImageDrawable::~ImageDrawable()
{
    delete m_impl;
}

tparseResult ImageDrawable::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    ImageDrawableShareData& s = *m_impl->share;
    // The share of a finished load may serve several clones. A further load must not write its
    // attributes over it, or swap the picture they draw.
    if (isLoading() && s.loaded) {
        MLOG(19, kTag, "ImageDrawable,ignore attr for postLoading:%s,this:%s", name, toString().c_str());
        return PARSE_HANDLED;
    }
    if (strcasecmp(name, "src") == 0) {
        // A reference to a package picture shares that picture; any other
        // text names a file.
        tAttrValue resolved(value);
        // Resolves a copy, because the value itself is still read below, as raw text and through
        // readText.
        resolved.resolve(context, ACCEPT_ALL);
        Object* object = resolved.objectValue();
        s.src = value.text ? value.text : "";
        if (object && object->isKindOf(CLASSID_IMAGEDRAWABLE)) {
            auto* other = static_cast<ImageDrawable*>(object);
            s.image.reset(other->getImage());
            s.file = other->getFileName();
        } else {
            // A picture of its own: the one held may be a package picture
            // that other drawables draw from.
            const TAnsiString text = value.readText(context);
            s.file = text.c_str();
            s.image.reset(new tImage());
            s.image->setFileNameUtf8(text.c_str());
        }
        // The shader was made over the old picture's pixels; onDraw builds another if tiling is
        // on.
        m_impl->paint.setShader(nullptr);
        m_impl->rectDirty = true;
    } else if (strcasecmp(name, "dither") == 0) {
        s.dither = value.readBool(context);
    } else if (strcasecmp(name, "antialias") == 0) {
        s.antialias = value.readBool(context);
    } else if (strcasecmp(name, "filter") == 0) {
        s.filter = value.readBool(context);
    } else if (strcasecmp(name, "tileMode") == 0) {
        const TAnsiString mode = value.readText(context);
        // Text other than the three names below means clamp. Both axes get the same mode, and
        // "disabled" puts both at -1, the one combination onDraw treats as untiled.
        int tile = 0;
        if (mode.compare("disabled", true) == 0)
            tile = -1;
        else if (mode.compare("mirror", true) == 0)
            tile = 2;
        else if (mode.compare("repeat", true) == 0)
            tile = 1;
        s.tileModeX = s.tileModeY = tile;
    } else if (strcasecmp(name, "gravity") == 0) {
        parseAlignment(s.gravity, value.readText(context).c_str());
    } else if (strcasecmp(name, "paddingLeft") == 0 || strcasecmp(name, "paddingTop") == 0
               || strcasecmp(name, "paddingRight") == 0 || strcasecmp(name, "paddingBottom") == 0) {
        // Goes through saturatingInt because casting a float outside the int range is undefined in
        // C++.
        const int pixels = saturatingInt(value.readFloat(context, ACCEPT_DIMENSION));
        if (strcasecmp(name, "paddingLeft") == 0)
            s.paddingLeft = pixels;
        else if (strcasecmp(name, "paddingTop") == 0)
            s.paddingTop = pixels;
        else if (strcasecmp(name, "paddingRight") == 0)
            s.paddingRight = pixels;
        else
            s.paddingBottom = pixels;
    } else {
        return Drawable::onInitWithAttrObject(name, value, context);
    }
    m_impl->rectDirty = true;
    return PARSE_HANDLED;
}

// A null element or another tag is refused. PARSE_UNHANDLED is the answer for an element that is
// accepted.
tparseResult ImageDrawable::onWillLoadXMLNode(XmlNode* element, ResContext*)
{
    if (!element || (strcasecmp(element->name(), "bitmap") != 0 && strcasecmp(element->name(), "image") != 0))
        return PARSE_REFUSED;
    m_impl->rectDirty = true;
    return PARSE_UNHANDLED;
}

void ImageDrawable::onDidXmlLoaded(tparseResult)
{
    // Set only once the attributes are in; set earlier, it would make the first load skip its own
    // attributes.
    m_impl->share->loaded = true;
}

int ImageDrawable::getIntrinsicWidth()
{
    // Asking for the size may decode the picture. One that cannot be had reports 0, not a negative
    // "no size".
    return m_impl->ensureImage() ? m_impl->share->image->getWidth() : 0;
}

int ImageDrawable::getIntrinsicHeight()
{
    return m_impl->ensureImage() ? m_impl->share->image->getHeight() : 0;
}

Drawable* ImageDrawable::clone()
{
    return new ImageDrawable(this);
}

void ImageDrawable::onMutate()
{
    // A count of 1 means no clone looks on, so no copy is needed. The cached rectangle and shader
    // stay valid, since the copy holds the same values and picture.
    if (m_impl->share->getRefCount() >= 2)
        m_impl->share.reset(new ImageDrawableShareData(*m_impl->share));
}

void ImageDrawable::onDraw(Canvas& canvas)
{
    timagedrawableimpl& p = *m_impl;
    gk::Canvas* kit = canvas.getCanvas();
    if (!kit || !p.ensureImage())
        return;
    p.place();
    // Also catches a negative size: paddings of 20 and 20 in a width of 30 leave -10 for a
    // stretched picture.
    if (p.rect.width < 1 || p.rect.height < 1)
        return;
    const ImageDrawableShareData& s = *p.share;
    tImage& image = *s.image;
    if (s.tileModeX == -1 && s.tileModeY == -1) {
        p.paint.setShader(nullptr);
    } else if ((!p.paint.getShader() || p.shaderPixels != image.getPixels()) && image.getBitmap()) {
        // The pattern is anchored at the canvas origin, not at the rect. The
        // shader holds the pixels it was made over; a picture loaded since
        // (by a clone sharing it) gets a new one.
        p.paint.setShader(gk::Shader::makeBitmap(*image.getBitmap(), tileModeOf(s.tileModeX), tileModeOf(s.tileModeY)));
        p.shaderPixels = image.getPixels();
    }
    p.paint.setFilterQuality(p.filterQuality);
    // Without a shader the picture is scaled into the rectangle. With one the rectangle only
    // bounds the pattern: a 20x20 picture repeated over 100x40 at the origin shows 5 by 2 tiles.
    if (!p.paint.getShader()) {
        image.draw(canvas, p.rect, p.filterQuality);
        return;
    }
    kit->drawRect(gk::Rect::makeXYWH(float(p.rect.x), float(p.rect.y), float(p.rect.width), float(p.rect.height)),
                  p.paint);
}

void ImageDrawable::onBoundsChange()
{
    // Only marks the rectangle; working it out here could force a decode before the picture is
    // needed.
    m_impl->rectDirty = true;
}

bool ImageDrawable::onResContextChanged()
{
    // A later load looks for the file in the new context's package.
    return false;
}

void ImageDrawable::setFileName(const char* utf8Name)
{
    // Only this drawable switches picture: clones and drawables sharing the
    // decoded picture keep theirs.
    if (m_impl->share->getRefCount() >= 2)
        m_impl->share.reset(new ImageDrawableShareData(*m_impl->share));
    // Taken after the split above, which may have replaced the share. A null name is stored as
    // empty text, and ensureImage then skips the packages.
    ImageDrawableShareData& s = *m_impl->share;
    s.file = utf8Name ? utf8Name : "";
    s.image.reset(new tImage());
    s.image->setFileNameUtf8(s.file.c_str());
    m_impl->paint.setShader(nullptr);
    m_impl->rectDirty = true;
}

const char* ImageDrawable::getFileName() const
{
    // Points into the share: copy the text if it must outlast a change of file or the drawable.
    return m_impl->share->file.c_str();
}

tImage* ImageDrawable::getImage() const
{
    return m_impl->share->image.get();
}

ImageDrawableShareData* ImageDrawable::shareData() const
{
    return m_impl->share.get();
}

RectInt ImageDrawable::pictureRect()
{
    if (!m_impl->ensureImage())
        return {};
    m_impl->place();
    return m_impl->rect;
}

} // namespace kelm
