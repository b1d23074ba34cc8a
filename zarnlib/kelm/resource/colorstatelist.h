#pragma once
// A state list of colours: text colours, tints, shape colours. Also the
// inline form "#cs{pressed:#f00;default:#000}".

#include "kelm/resource/attrstatelist.h"

namespace kelm {

class ColorStateList : public AttrStateList {
public:
    ColorStateList() = default;

    int classId() const override { return CLASSID_COLORSTATELIST; }
    const char* className() const override { return "ColorStateList"; }

    tparseResult onWillLoadXMLNode(XmlNode* element, ResContext* context) override;
    bool initWithXmlText(const char* text, ResContext* context) override;

    int parseInlineColors(const char* text);
};

} // namespace kelm
