#pragma once
// A decoded picture drawn into the bounds: placed by gravity inside the
// bounds less a padding, at its natural size or stretched, or filling the
// area as a tiled pattern. From the "bitmap" or "image" element, and for
// every picture file of a resource package. The picture is decoded once and
// shared by every clone, mutated copies included.

#include "kelm/drawable/drawable.h"

namespace kelm {

class ImageDrawableShareData;
class tImage;
struct timagedrawableimpl;

class ImageDrawable : public Drawable {
public:
    // Holds a reference on the image; without one, a new empty image.
    explicit ImageDrawable(tImage* image = nullptr);
    ~ImageDrawable() override;

    int classId() const override { return CLASSID_IMAGEDRAWABLE; }
    const char* className() const override { return "ImageDrawable"; }

    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    void onDidXmlLoaded(tparseResult childrenResult) override;
    int getIntrinsicWidth() override;
    int getIntrinsicHeight() override;
    Drawable* clone() override;
    void onMutate() override;
    void onDraw(Canvas& canvas) override;
    void onBoundsChange() override;
    bool onResContextChanged() override;

    // A picture file read on first use: "package:stored name" of a
    // resource package, a name inside the drawable's package, or a path.
    void setFileName(const char* utf8Name);
    const char* getFileName() const;
    tImage* getImage() const;
    ImageDrawableShareData* shareData() const;
    // The area the picture is drawn in for the current bounds.
    RectInt pictureRect();

protected:
    explicit ImageDrawable(const ImageDrawable* source);

private:
    timagedrawableimpl* m_impl { nullptr };
};

} // namespace kelm
