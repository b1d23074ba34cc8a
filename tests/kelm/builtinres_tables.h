/*
 * Holds expected values as plain constant tables, with no parsing or comparison of its own. The
 * tables refer to each other by name: a style value such as ?buttonPaddingLeft points into the
 * theme vocabulary, an @kelm:color or @kelm:drawable reference points to a selector list, a
 * drawable list or a file, and every theme or layout row names a path that is also in the file
 * list. A rename therefore has to be carried through several tables. Larger sets are vectors of
 * rows, while smaller ones are packed into single strings whose separators differ from one
 * constant to the next. The vectors are built during static initialisation, and inline gives all
 * including sources one shared copy.
 */
#pragma once
// What the built-in resource package must hold, written down independently of
// the files themselves: the theme vocabulary, the CSS colour table, the
// default styles, the themes' parents and sizes, and the framework layouts.

#include <cstdint>
#include <vector>

namespace builtinres {

// The theme attribute names in the order of theme.base.
inline const std::vector<const char*> kThemeNames = {
    "colorBackLayer0", "colorBackLayer1", "colorBackLayer2", "colorBackLayer3", "colorForeLevel0",
    "colorForeLevel1", "colorForeLevel2", "colorForeLevel3", "colorPrimary", "colorOnPrimary",
    "colorPrimaryContainer", "colorOnPrimaryContainer", "colorPrimaryHover", "colorPrimaryActive",
    "colorPrimaryDark", "colorOnPrimaryDark", "colorPrimaryDarkHover", "colorPrimaryDarkActive",
    "colorPrimarySoft", "colorOnPrimarySoft", "colorPrimarySoftHover", "colorPrimarySoftActive",
    "colorPrimaryLight", "colorOnPrimaryLight", "colorPrimaryLightHover", "colorPrimaryLightActive",
    "colorPrimaryLightest", "colorOnPrimaryLightest", "colorPrimaryLightestHover",
    "colorPrimaryLightestActive", "colorTextPrimary", "colorTextSecondary", "colorTextPlaceholder",
    "colorTextDisabled", "colorBorder", "colorBorderWeak", "colorBorderDisabled", "colorDividerWeak",
    "colorDivider", "colorDividerMedium", "colorDividerStrong", "colorSuccess", "colorOnSuccess",
    "colorSuccessContainer", "colorOnSuccessContainer", "colorWarning", "colorOnWarning",
    "colorWarningContainer", "colorOnWarningContainer", "colorError", "colorOnError", "colorErrorContainer",
    "colorOnErrorContainer", "colorInfo", "colorOnInfo", "colorInfoContainer", "colorOnInfoContainer",
    "colorHover", "colorPressed", "colorSelected", "colorFocused", "colorHoverOverlay", "colorPressedOverlay",
    "colorSelectedBackground", "colorFocusedOutline", "colorFormBack", "colorFormBackWeak",
    "colorFormBackMiddle", "colorFormBackStrong", "colorFormFore", "colorFormForeWeak", "colorFormForeWeaker",
    "colorFormForeWeakest", "colorFormForeHighLight", "colorFormFrame", "colorFormTitleBack",
    "colorFormTitleText", "colorFormTitleTextLight", "colorFormTitleTextLighter", "colorFormTitleHighLight",
    "colorFormTitleBackInactive", "colorFormTitleTextInactive", "colorToolbarBack", "colorToolbarFore",
    "colorToolbarForeSecondary", "colorToolbarForeDisabled", "colorToolbarIcon", "colorToolbarIconActive",
    "buttonNormal", "buttonHovered", "buttonPressed", "buttonDown", "buttonFocused", "buttonDisable",
    "buttonNormalBorder", "buttonHoveredBorder", "buttonPressedBorder", "buttonDownBorder",
    "buttonFocusedBorder", "buttonDisableBorder", "buttonNormalText", "buttonHoveredText",
    "buttonPressedText", "buttonDownText", "buttonFocusedText", "buttonDisableText", "buttonPrimaryBack",
    "buttonPrimaryHoverBack", "buttonPrimaryPressedBack", "buttonPrimaryDownBack", "buttonPrimaryFocusedBack",
    "buttonPrimaryDisabledBack", "buttonPrimaryBorder", "buttonPrimaryHoverBorder",
    "buttonPrimaryPressedBorder", "buttonPrimaryDownBorder", "buttonPrimaryFocusedBorder",
    "buttonPrimaryDisabledBorder", "buttonPrimaryText", "buttonPrimaryHoverText", "buttonPrimaryPressedText",
    "buttonPrimaryDownText", "buttonPrimaryFocusedText", "buttonPrimaryDisabledText", "buttonDashedBack",
    "buttonDashedHoverBack", "buttonDashedPressedBack", "buttonDashedDownBack", "buttonDashedFocusedBack",
    "buttonDashedDisabledBack", "buttonDashedBorder", "buttonDashedHoverBorder", "buttonDashedPressedBorder",
    "buttonDashedDownBorder", "buttonDashedFocusedBorder", "buttonDashedDisabledBorder", "buttonDashedText",
    "buttonDashedHoverText", "buttonDashedPressedText", "buttonDashedDownText", "buttonDashedFocusedText",
    "buttonDashedDisabledText", "buttonTextBack", "buttonTextHoverBack", "buttonTextPressedBack",
    "buttonTextDownBack", "buttonTextFocusedBack", "buttonTextDisabledBack", "buttonTextBorder",
    "buttonTextHoverBorder", "buttonTextPressedBorder", "buttonTextDownBorder", "buttonTextFocusedBorder",
    "buttonTextDisabledBorder", "buttonTextText", "buttonTextHoverText", "buttonTextPressedText",
    "buttonTextDownText", "buttonTextFocusedText", "buttonTextDisabledText", "buttonSuccessBack",
    "buttonSuccessText", "buttonWarningBack", "buttonWarningText", "buttonErrorBack", "buttonErrorText",
    "buttonFloatingBack", "buttonFloatingHoverBack", "buttonFloatingPressedBack", "buttonFloatingDownBack",
    "buttonFloatingFocusedBack", "buttonFloatingDisabledBack", "buttonFloatingBorder",
    "buttonFloatingHoverBorder", "buttonFloatingPressedBorder", "buttonFloatingDownBorder",
    "buttonFloatingFocusedBorder", "buttonFloatingDisabledBorder", "buttonFloatingFore",
    "buttonFloatingHoverFore", "buttonFloatingPressedFore", "buttonFloatingDownFore",
    "buttonFloatingFocusedFore", "buttonFloatingDisabledFore", "colorListItemColor1", "colorListItemColor2",
    "colorListItemHovered", "colorListItemPressed", "colorListItemSelected", "listViewBorder",
    "colorSelectLayer", "colorSelectLayerAlpha", "colorSelectLayerFrame", "colorProgressBar",
    "colorProgressBack", "colorProgressSecondBar", "colorScrollbarBack", "colorScrollbarThumb",
    "colorScrollbarThumbHovered", "colorScrollbarThumbPressed", "colorPushButtonDownNormal",
    "colorPushButtonDownPressed", "colorPushButtonDownHovered", "colorPushButtonHovered",
    "colorPushButtonNormal", "colorPushButtonDownText", "colorPushButtonText", "colorPopupMenuFrame",
    "colorPopupMenuBack", "colorPopupMenuFore", "colorMenuSeperator", "colorSplitterNormal",
    "colorSplitterHovered", "colorSplitterPressed", "colorSplitterIndicator", "colorButtonDropIndicatorOver",
    "colorButtonDropIndicatorForeOver", "colorEditBack", "colorEditFore", "colorEditBackDisabled",
    "colorEditForeDisabled", "colorEditSelectionBack", "colorEditSelectionFore", "colorEditCursor",
    "colorEditFrame", "colorEditFrameHovered", "colorEditFramePress", "colorEditFrameDisabled",
    "colorCheckboxChecked", "colorCheckboxCheckedHovered", "colorCheckboxCheckedPress",
    "colorCheckboxUnchecked", "colorCheckboxUncheckedHovered", "colorCheckboxUncheckedPress",
    "buttonPaddingLeft", "buttonPaddingRight", "buttonPaddingTop", "buttonPaddingBottom",
    "buttonPrimaryPaddingLeft", "buttonPrimaryPaddingRight", "buttonPrimaryPaddingTop",
    "buttonPrimaryPaddingBottom", "listViewBorderSize", "comboboxIndicatorWidth", "checkboxWidth",
    "formFrameWidth", "editCursorWidth", "editFrameWidth", "scrollbarSize", "buttonBorderSize",
    "buttonRadius", "buttonPrimaryRadius", "dialogRadius", "popupMenuFrameWidth",
    "popupMenuDefaultItemHeight", "popupMenuItemPaddingLeft", "popupMenuItemPaddingRight",
    "popupMenuLeftTopBottomDrawableMargin", "kelm:viewStyle", "kelm:windowStyle", "kelm:buttonStyle",
    "kelm:buttonGroupStyle", "kelm:checkboxStyle", "kelm:radioButtonStyle", "kelm:comboboxStyle",
    "kelm:listViewStyle", "kelm:iconListViewStyle", "kelm:groupListViewStyle", "kelm:richListViewStyle",
    "kelm:splitterStyle", "kelm:tabBarStyle", "kelm:pageGroupStyle", "kelm:pushButtonStyle", "kelm:editStyle",
    "kelm:popupMenuStyle", "kelm:popupMenuViewStyle", "kelm:progressbarStyle", "dropListIndicator",
    "dropListIndicatorOver",
};

// Rows are filled by position, so the member order is part of the table's format. Names are unique
// but values are not: aqua and cyan share 0x00ffff, and the gray and grey spellings repeat each
// other, so a lookup from value back to name has no single answer.
struct tcsscolour {
    // Keyword in lower case without separators, for example lightgoldenrodyellow. Comparing it
    // with other text needs a string comparison, since == on two const char* compares addresses.
    const char* name;
    // Packed as 0xRRGGBB with the top byte zero, so no alpha is stored. For tomato, 0xff6347
    // splits into red 0xff = 255, green 0x63 = 99 and blue 0x47 = 71. Code comparing this with a
    // 32-bit colour that carries alpha must mask or add that byte first. The table has 148 rows,
    // which leaves 146 once the two keywords absent from the package are taken off.
    uint32_t rgb;
};

// The CSS named colours (CSS Color Module, extended colour keywords), all of
// them; the package leaves out rebeccapurple and yellowgreen.
inline const std::vector<tcsscolour> kCssColours = {
    { "aliceblue", 0xf0f8ff }, { "antiquewhite", 0xfaebd7 }, { "aqua", 0x00ffff }, { "aquamarine", 0x7fffd4 },
    { "azure", 0xf0ffff }, { "beige", 0xf5f5dc }, { "bisque", 0xffe4c4 }, { "black", 0x000000 },
    { "blanchedalmond", 0xffebcd }, { "blue", 0x0000ff }, { "blueviolet", 0x8a2be2 }, { "brown", 0xa52a2a },
    { "burlywood", 0xdeb887 }, { "cadetblue", 0x5f9ea0 }, { "chartreuse", 0x7fff00 },
    { "chocolate", 0xd2691e }, { "coral", 0xff7f50 }, { "cornflowerblue", 0x6495ed },
    { "cornsilk", 0xfff8dc }, { "crimson", 0xdc143c }, { "cyan", 0x00ffff }, { "darkblue", 0x00008b },
    { "darkcyan", 0x008b8b }, { "darkgoldenrod", 0xb8860b }, { "darkgray", 0xa9a9a9 },
    { "darkgreen", 0x006400 }, { "darkgrey", 0xa9a9a9 }, { "darkkhaki", 0xbdb76b },
    { "darkmagenta", 0x8b008b }, { "darkolivegreen", 0x556b2f }, { "darkorange", 0xff8c00 },
    { "darkorchid", 0x9932cc }, { "darkred", 0x8b0000 }, { "darksalmon", 0xe9967a },
    { "darkseagreen", 0x8fbc8f }, { "darkslateblue", 0x483d8b }, { "darkslategray", 0x2f4f4f },
    { "darkslategrey", 0x2f4f4f }, { "darkturquoise", 0x00ced1 }, { "darkviolet", 0x9400d3 },
    { "deeppink", 0xff1493 }, { "deepskyblue", 0x00bfff }, { "dimgray", 0x696969 }, { "dimgrey", 0x696969 },
    { "dodgerblue", 0x1e90ff }, { "firebrick", 0xb22222 }, { "floralwhite", 0xfffaf0 },
    { "forestgreen", 0x228b22 }, { "fuchsia", 0xff00ff }, { "gainsboro", 0xdcdcdc },
    { "ghostwhite", 0xf8f8ff }, { "gold", 0xffd700 }, { "goldenrod", 0xdaa520 }, { "gray", 0x808080 },
    { "green", 0x008000 }, { "greenyellow", 0xadff2f }, { "grey", 0x808080 }, { "honeydew", 0xf0fff0 },
    { "hotpink", 0xff69b4 }, { "indianred", 0xcd5c5c }, { "indigo", 0x4b0082 }, { "ivory", 0xfffff0 },
    { "khaki", 0xf0e68c }, { "lavender", 0xe6e6fa }, { "lavenderblush", 0xfff0f5 }, { "lawngreen", 0x7cfc00 },
    { "lemonchiffon", 0xfffacd }, { "lightblue", 0xadd8e6 }, { "lightcoral", 0xf08080 },
    { "lightcyan", 0xe0ffff }, { "lightgoldenrodyellow", 0xfafad2 }, { "lightgray", 0xd3d3d3 },
    { "lightgreen", 0x90ee90 }, { "lightgrey", 0xd3d3d3 }, { "lightpink", 0xffb6c1 },
    { "lightsalmon", 0xffa07a }, { "lightseagreen", 0x20b2aa }, { "lightskyblue", 0x87cefa },
    { "lightslategray", 0x778899 }, { "lightslategrey", 0x778899 }, { "lightsteelblue", 0xb0c4de },
    { "lightyellow", 0xffffe0 }, { "lime", 0x00ff00 }, { "limegreen", 0x32cd32 }, { "linen", 0xfaf0e6 },
    { "magenta", 0xff00ff }, { "maroon", 0x800000 }, { "mediumaquamarine", 0x66cdaa },
    { "mediumblue", 0x0000cd }, { "mediumorchid", 0xba55d3 }, { "mediumpurple", 0x9370db },
    { "mediumseagreen", 0x3cb371 }, { "mediumslateblue", 0x7b68ee }, { "mediumspringgreen", 0x00fa9a },
    { "mediumturquoise", 0x48d1cc }, { "mediumvioletred", 0xc71585 }, { "midnightblue", 0x191970 },
    { "mintcream", 0xf5fffa }, { "mistyrose", 0xffe4e1 }, { "moccasin", 0xffe4b5 },
    { "navajowhite", 0xffdead }, { "navy", 0x000080 }, { "oldlace", 0xfdf5e6 }, { "olive", 0x808000 },
    { "olivedrab", 0x6b8e23 }, { "orange", 0xffa500 }, { "orangered", 0xff4500 }, { "orchid", 0xda70d6 },
    { "palegoldenrod", 0xeee8aa }, { "palegreen", 0x98fb98 }, { "paleturquoise", 0xafeeee },
    { "palevioletred", 0xdb7093 }, { "papayawhip", 0xffefd5 }, { "peachpuff", 0xffdab9 },
    { "peru", 0xcd853f }, { "pink", 0xffc0cb }, { "plum", 0xdda0dd }, { "powderblue", 0xb0e0e6 },
    { "purple", 0x800080 }, { "rebeccapurple", 0x663399 }, { "red", 0xff0000 }, { "rosybrown", 0xbc8f8f },
    { "royalblue", 0x4169e1 }, { "saddlebrown", 0x8b4513 }, { "salmon", 0xfa8072 },
    { "sandybrown", 0xf4a460 }, { "seagreen", 0x2e8b57 }, { "seashell", 0xfff5ee }, { "sienna", 0xa0522d },
    { "silver", 0xc0c0c0 }, { "skyblue", 0x87ceeb }, { "slateblue", 0x6a5acd }, { "slategray", 0x708090 },
    { "slategrey", 0x708090 }, { "snow", 0xfffafa }, { "springgreen", 0x00ff7f }, { "steelblue", 0x4682b4 },
    { "tan", 0xd2b48c }, { "teal", 0x008080 }, { "thistle", 0xd8bfd8 }, { "tomato", 0xff6347 },
    { "turquoise", 0x40e0d0 }, { "violet", 0xee82ee }, { "wheat", 0xf5deb3 }, { "white", 0xffffff },
    { "whitesmoke", 0xf5f5f5 }, { "yellow", 0xffff00 }, { "yellowgreen", 0x9acd32 },
};

// All three members are const char* and the rows are filled by position, so swapping two members
// or two values still compiles and only shows up as wrong data. Each row describes what the style
// itself declares; nothing from a parent is folded in.
struct tstylerow {
    // Bare style name without the kelm: prefix. The theme vocabulary lists 19 of these styles with
    // the prefix, as in kelm:editStyle for editStyle. The other four, buttonPrimaryStyle,
    // page.button.style, pageButtonOnFormTitleStyle and floatButtonStyle, have no such theme
    // attribute.
    const char* name;
    // Absence is an empty string and not a null pointer, so the field can be turned into a
    // std::string without a check. Only floatButtonStyle sets it, to buttonStyle, whose row comes
    // earlier in the table.
    const char* parent;  // empty: none
    // Split on ';' first and then on '=', trimming the spaces. Commas and '|' belong to the
    // values, as in shadow_padding = 23,13,23,33 and textAlign = left|center_vertical, so neither
    // can serve as a separator. An empty string means a style that exists but declares nothing,
    // which must yield zero entries and not one blank entry. Order counts: checkboxStyle has
    // paddingRight before paddingLeft.
    const char* entries; // "name = value; ..." in document order
};

// Values are written as unresolved source text. A leading '?' refers to a theme attribute and
// every such name here occurs in kThemeNames; viewStyle spells it ?attr/colorFormFore while the
// other rows leave out attr/. A name after @kelm:drawable/ is found in one of three places:
// kDrawableSelectors (kelm.checkbox), kDrawables (editback) or a file under drawable/
// (right_arrow, stored as right_arrow.xml). The floatButtonStyle row shows what inheritance leaves
// out: it has three entries, and the background and four paddings of buttonStyle are not repeated.
inline const std::vector<tstylerow> kStyles = {
    { "viewStyle", "", "textColor = ?attr/colorFormFore; hscrollbar = @kelm:control/hscrollbar.xml; vscrollbar = @kelm:control/vscrollbar.xml" },
    { "buttonStyle", "", "background = @kelm:drawable/kelm.button.selector; textColor = @kelm:color/kelm.button.text.color.selector; paddingRight = ?buttonPaddingRight; paddingLeft = ?buttonPaddingLeft; paddingTop = ?buttonPaddingTop; paddingBottom = ?buttonPaddingBottom" },
    { "buttonPrimaryStyle", "", "background = @kelm:drawable/buttonPrimaryBackSelector; textColor = @kelm:color/buttonPrimaryTextColors; paddingRight = ?buttonPrimaryPaddingRight; paddingLeft = ?buttonPrimaryPaddingLeft; paddingTop = ?buttonPrimaryPaddingTop; paddingBottom = ?buttonPrimaryPaddingBottom" },
    { "comboboxStyle", "", "background = @kelm:drawable/kelm.combobox; height = wrapcontent; textAlign = left|center_vertical" },
    { "checkboxStyle", "", "background = #00000000; drawableLeft = @kelm:drawable/kelm.checkbox; height = wrapcontent; textAlign = left|center_vertical; paddingRight = 5dp; paddingLeft = 0dp; paddingTop = 5dp; paddingBottom = 5dp; drawableMargin = 5dp" },
    { "radioButtonStyle", "", "textColor = @kelm:color/kelm.button.text.color.selector; background = #00000000; drawableLeft = @kelm:drawable/kelm.radioButton; height = wrapcontent; textAlign = left|center_vertical; paddingRight = 5dp; paddingLeft = 0dp; paddingTop = 5dp; paddingBottom = 5dp; drawableMargin = 5dp" },
    { "buttonGroupStyle", "", "" },
    { "popupMenuStyle", "", "paddingLeft = 0dp; paddingTop = 0dp; paddingRight = 0dp; paddingBottom = 0dp; borderWidth = 0dp; visible = false; transparent = false; align = none; shadow = @null; shadow_padding = @null; titleHeight = 0" },
    { "listViewStyle", "", "borderWidth = ?buttonBorderSize; borderColor = ?listViewBorder; paddingLeft = 1dp; paddingRight = 1dp; paddingTop = 1dp; paddingBottom = 1dp; headerback = @kelm:drawable/kelm.listview.header.back; headerItemBack = @kelm:drawable/kelm.listview.header.itemback" },
    { "iconListViewStyle", "", "borderWidth = ?buttonBorderSize; borderColor = ?listViewBorder; paddingLeft = 1dp; paddingRight = 1dp; paddingTop = 1dp; paddingBottom = 1dp" },
    { "groupListViewStyle", "", "groupDefaultView = @kelm:control/kelm.grouplistview.defaultgroupview.xml" },
    { "popupMenuViewStyle", "", "paddingLeft = ?popupMenuFrameWidth; paddingRight = ?popupMenuFrameWidth; paddingTop = ?popupMenuFrameWidth; paddingBottom = ?popupMenuFrameWidth; borderWidth = ?popupMenuFrameWidth; borderColor = ?colorPopupMenuFrame; color = ?colorPopupMenuBack; textColor = ?colorPopupMenuFore; defaultItemHeight = ?popupMenuDefaultItemHeight; itemPaddingLeft = ?popupMenuItemPaddingLeft; itemPaddingRight = ?popupMenuItemPaddingRight; leftTopBottomDrawableMargin = ?popupMenuLeftTopBottomDrawableMargin; checkedImage = @kelm:drawable/checkbox_checked; subIndicatorImage = @kelm:drawable/right_arrow; seperatorView = @kelm:control/menuSeperator.xml" },
    { "splitterStyle", "", "background = @kelm:drawable/kelm.splitter.back.color.list; indicatorHorizontal = @kelm:drawable/splitterDragIndicatorHor; indicatorVertical = @kelm:drawable/splitterDragIndicatorVer" },
    { "richListViewStyle", "", "" },
    { "tabBarStyle", "", "" },
    { "pageGroupStyle", "", "" },
    { "pushButtonStyle", "", "textColor = @kelm:color/pushbutton.text.color; background = @kelm:drawable/kelm.pushbutton" },
    { "editStyle", "", "textColor = @kelm:color/colorEditFore.list; background = @kelm:drawable/editback; paddingLeft = 5dp; paddingTop = 5dp; paddingRight = 5dp; paddingBottom = 5dp" },
    { "progressbarStyle", "", "background = @kelm:drawable/kelm.progressbar" },
    { "page.button.style", "", "textColor = @kelm:color/page.button.text.color; background = @kelm:drawable/page.button.selector; width = wrapcontent" },
    { "pageButtonOnFormTitleStyle", "", "textColor = @kelm:color/pageButtonOnFormTitleTextColors; background = @kelm:drawable/page.button.selector; width = wrapcontent" },
    { "floatButtonStyle", "buttonStyle", "textColor = @kelm:color/floatButtonTextColors; color = @kelm:color/floatButtonBackColors; borderColor = @kelm:color/floatButtonFrameColors" },
    { "windowStyle", "", "color = ?colorFormBack; borderWidth = ?formFrameWidth; borderColor = ?colorFormFrame; paddingLeft = ?formFrameWidth; paddingRight = ?formFrameWidth; paddingTop = ?formFrameWidth; paddingBottom = ?formFrameWidth; shadow = @kelm:drawable/shadow.png; shadow_padding = 23,13,23,33; titleHeight = 30dp; transparent = true; corner = 0,0; align = center" },
};

// Describes one theme by its place in the parent chain and by how much it declares itself. The
// attribute values are not kept here; kBaseDimensions and kDefaultColours spell out a selection of
// them for two of the themes.
struct tthemerow {
    // Full name with the theme. prefix, the same form the parent member uses, so the two can be
    // compared directly. It can't always be derived from the path: theme.default is stored in
    // values/kelm.theme.xml, with no "default" in the file name.
    const char* name;
    // Must equal the name of another row when it isn't empty. Chains go at most two steps up:
    // theme.darkgreen leads to theme.whitegreen, which leads to theme.base. Only theme.base and
    // theme.base2 have no parent.
    const char* parent; // empty: none
    // Number of attributes the theme declares itself, without inherited ones. This is why
    // theme.darkgreen has 70 although its ancestors hold 72 and 279. Zero is a valid count:
    // theme.modern adds nothing to theme.base. Adding or removing an attribute in a theme file
    // means changing this number too.
    int entries;
    // Path relative to the package root, with forward slashes and the extension. Each of these
    // paths also stands in kFiles in exactly the same spelling, so moving a theme file means
    // editing both tables.
    const char* file;
};

// The 279 of theme.base equals the number of names in kThemeNames, so a new base attribute changes
// that list and this count together; theme.base2 has the same count with no parent. Rows aren't in
// dependency order: theme.darkgreen and theme.graygreen come before their parent theme.whitegreen,
// so code walking the table once can't assume that a parent has already been seen.
inline const std::vector<tthemerow> kThemes = {
    { "theme.base", "", 279, "values/kelm.theme.base.xml" },
    { "theme.base2", "", 279, "values/kelm.theme.base2.xml" },
    { "theme.black", "theme.base", 66, "values/kelm.theme.black.xml" },
    { "theme.darkgold", "theme.base", 91, "values/kelm.theme.darkgold.xml" },
    { "theme.darkgray", "theme.base", 94, "values/kelm.theme.darkgray.xml" },
    { "theme.darkgreen", "theme.whitegreen", 70, "values/kelm.theme.darkgreen.xml" },
    { "theme.darkorange", "theme.base", 59, "values/kelm.theme.darkorange.xml" },
    { "theme.darkpink", "theme.base", 90, "values/kelm.theme.darkpink.xml" },
    { "theme.darktea", "theme.base", 90, "values/kelm.theme.darktea.xml" },
    { "theme.graygreen", "theme.whitegreen", 56, "values/kelm.theme.graygreen.xml" },
    { "theme.grayorange", "theme.base", 39, "values/kelm.theme.grayorange.xml" },
    { "theme.graypurple", "theme.base", 39, "values/kelm.theme.graypurple.xml" },
    { "theme.lightpurple", "theme.base", 55, "values/kelm.theme.lightpurple.xml" },
    { "theme.modern", "theme.base", 0, "values/kelm.theme.modern.xml" },
    { "theme.whitegreen", "theme.base", 72, "values/kelm.theme.whitegreen.xml" },
    { "theme.whiteorange", "theme.base", 81, "values/kelm.theme.whiteorange.xml" },
    { "theme.whitepurple", "theme.base", 81, "values/kelm.theme.whitepurple.xml" },
    { "theme.default", "theme.base", 68, "values/kelm.theme.xml" },
};

// Sizes and numbers of theme.base, and the values theme.default is known by.
inline const char* const kBaseDimensions =
    "colorSelectLayerAlpha 0.5; buttonPaddingLeft 8dp; buttonPaddingRight 8dp; buttonPaddingTop 5dp; "
    "buttonPaddingBottom 5dp; buttonPrimaryPaddingLeft 8dp; buttonPrimaryPaddingRight 8dp; "
    "buttonPrimaryPaddingTop 5dp; buttonPrimaryPaddingBottom 5dp; listViewBorderSize 1dp; "
    "comboboxIndicatorWidth 22dp; checkboxWidth 36dp; formFrameWidth 1dp; editCursorWidth 1dp; "
    "editFrameWidth 1dp; scrollbarSize 16dp; buttonBorderSize 1dp; buttonRadius 2dp; buttonPrimaryRadius 8dp; "
    "dialogRadius 8dp; popupMenuFrameWidth 1dp; popupMenuDefaultItemHeight 32dp; popupMenuItemPaddingLeft 10dp; "
    "popupMenuItemPaddingRight 10dp; popupMenuLeftTopBottomDrawableMargin 10dp";
// Pairs are separated by "; " and name and value by a single space, unlike the " = " used in
// kStyles. The 19 pairs are a selection, as theme.default declares 68 attributes. One value is a
// reference kept unresolved: colorListItemColor1 is ?colorBackLayer0, which this same string gives
// as #ffffff. Letter case is mixed, with #F8F8F8 beside lower-case values, which matters to a
// comparison done on the text. The adjacent literals join into one string, so the space that ends
// each piece must stay.
inline const char* const kDefaultColours =
    "colorBackLayer0 #ffffff; colorBackLayer1 #eef0f6; colorBackLayer2 #cccccc; colorBackLayer3 #505257; "
    "colorForeLevel0 #000000; colorForeLevel1 #212122; colorForeLevel2 #999999; colorForeLevel3 #b0b0b0; "
    "colorPrimary #06a8ff; colorListItemColor1 ?colorBackLayer0; colorListItemColor2 #F8F8F8; "
    "colorListItemHovered #e5f3ff; colorListItemPressed #cedaed; colorListItemSelected #cde8ff; "
    "colorScrollbarBack #f0f0f0; colorScrollbarThumb #cdcdcd; colorScrollbarThumbPressed #848484; "
    "colorScrollbarThumbHovered #a6a6a6; colorEditSelectionBack #0078d7";

// Names are separated by single spaces, and the space at the end of each literal keeps the last
// name of one piece apart from the first name of the next. Without it, fore.button.color.list and
// titleButtonForeColors would fuse into one unknown name. There are 26 names, and they include
// every @kelm:color/ target used in kStyles, from kelm.button.text.color.selector to
// floatButtonFrameColors.
inline const char* const kColourSelectors =
    "kelm.lightbutton.color.list kelm.clear.button.color.list kelm.close.button.color.list fore.button.color.list "
    "titleButtonForeColors kelm.pushbutton.back.color.selector pushbutton.text.color pushbutton.border.color.list "
    "frame.selector.color.list edit.frame.color.list colorEditBack.list colorEditFore.list "
    "kelm.scrollbar.button.color.list kelm.scrollbar.thumb.color.list kelm.button.element.color.list "
    "kelm.button.back.color.selector buttonPrimaryBackColors buttonPrimaryTextColors "
    "kelm.button.dropInd.color.selector kelm.button.border.color.selector kelm.button.text.color.selector "
    "page.button.text.color pageButtonOnFormTitleTextColors floatButtonBackColors floatButtonTextColors "
    "floatButtonFrameColors";
inline const char* const kDrawableSelectors =
    "kelm.checkbox kelm.radioButton kelm.button.selector buttonPrimaryBackSelector kelm.button.clear.selector "
    "page.button.selector kelm.splitter.back.color.list restoreMaxButton kelm.listview.header.itemback "
    "kelm.listview.header.itemSortIndicator";
// name:root tag
inline const char* const kDrawables =
    "kelm.button:shape buttonPrimaryBackDrawable:shape buttonFocusedDeprecated:layer-list editback:shape "
    "kelm.pushbutton:shape kelm.combobox:layer-list dropListIndicator:layer-list dropListIndicatorOver:layer-list "
    "buttonDropIndicatorBackOver:shape kelm.button.clear:shape kelm.listitem:shape kelm.listview.header.back:shape "
    "kelm.listview.header.sortUp:vector kelm.listview.header.sortDown:vector "
    "kelm.listview.header.itemback.leftmiddle:layer-list kelm.listview.header.itemback.default:layer-list "
    "restoreVector:vector maxVector:vector minbutton:vector closebutton:vector "
    "kelm.scrollbar.trackpanel.back:shape kelm.progressbar:layer-list kelm.messagebox.back:shape "
    "page.button.back:vector page.button.back.focused:vector";

// Pairs a string key with the exact text expected for it. Both members have the same type, so a
// swapped pair compiles without complaint.
struct tstringrow {
    // Dotted key in lower case. The dots are part of the name and separate nothing in this table;
    // each row holds the complete key.
    const char* name;
    // Narrow literal with non-ASCII characters, so its bytes depend on the source and execution
    // character sets of the compiler. For a byte comparison with UTF-8 data both have to be UTF-8;
    // each of these two-character texts then takes 6 bytes, and strlen returns 6 and not 2.
    const char* text;
};

// The six keys share the prefix edit.menu. and their texts are Chinese. Saving this header in
// another encoding changes the expected bytes although the code stays the same.
inline const std::vector<tstringrow> kStrings = {
    { "edit.menu.cancel", "撤消" }, { "edit.menu.cut", "剪切" },   { "edit.menu.copy", "复制" },
    { "edit.menu.paste", "粘贴" },  { "edit.menu.selectall", "全选" }, { "edit.menu.delete", "删除" },
};

// Sums up one layout file by its root element and the names below it, not by its full tree. The
// tags and nesting of the descendants aren't recorded, so a change there that keeps names and
// order leaves the row valid. All four members are const char* filled by position, which means the
// compiler won't notice exchanged columns.
struct tlayoutrow {
    // Package-relative path in the same form as tthemerow::file, and it has to match an entry of
    // kFiles. The seven files under control/ all have a row here; of the two under forms/, only
    // messagebox.xml does.
    const char* file;
    // Split on spaces: the first word is the element tag and each further word is one
    // attribute=value pair, so a value can't contain a space. "hstack name=titlePanel" gives the
    // tag hstack and one attribute. A lone word such as View or vstack demands a tag and no
    // attributes.
    const char* root;       // tag, then attributes the root must carry: "tag name=x orientation=y"
    // Either dimension may be left out, as in titlePanel.xml, which gives height=40dp and no
    // width. Values stay as written in the source, so ?attr/scrollbarSize is a reference and not
    // the 16dp that kBaseDimensions lists for scrollbarSize in theme.base.
    const char* sizes;      // "width=... height=..." (may be empty)
    // Space-separated names from any depth below the root, flattened into one sequence, so
    // elements without a name don't show up here. Empty means that no named descendant is
    // expected. Case matters: messagebox.xml has titlelabel where titlePanel.xml has titleLabel.
    const char* children;   // named descendants in document order
};

// The two scrollbars mirror each other: same tag and same six names, with orientation and the
// width and height values exchanged, so a change to one usually concerns both. The title panels
// differ in more than size: the large one has the tag StackLayout with orientation=horizontal in
// place of hstack, and five tab names where the small one has btn1 and btn2. Its child list spans
// two adjacent literals, and the space after btnMin keeps that name apart from btnMax.
inline const std::vector<tlayoutrow> kLayouts = {
    { "control/hscrollbar.xml", "Scrollbar orientation=horizontal", "width=matchparent height=?attr/scrollbarSize",
      "up trackPanel thumb floatThumb down corner" },
    { "control/vscrollbar.xml", "Scrollbar orientation=vertical", "width=?attr/scrollbarSize height=matchparent",
      "up trackPanel thumb floatThumb down corner" },
    { "control/titlePanel.xml", "hstack name=titlePanel", "height=40dp",
      "winicon titleLabel captionLabel titleEmptyView btn1 btn2 btnMenu btnMin btnMax btnClose" },
    { "control/titlePanelLarge.xml", "StackLayout name=titlePanelLarge orientation=horizontal", "height=64dp",
      "winicon titleLabel captionLabel titleEmptyView titleTabbar tabBtn1 tabBtn2 tabBtn3 tabBtn4 btnMenu btnMin "
      "btnMax btnClose" },
    { "control/editPopupMenu.xml", "PopupMenu name=editPopupMenu", "", "" },
    { "control/menuSeperator.xml", "View", "width=matchparent height=3dp", "" },
    { "control/kelm.grouplistview.defaultgroupview.xml", "vstack", "height=44dp", "title caption" },
    { "forms/messagebox.xml", "Dialog name=dialogView orientation=vertical", "width=wrapcontent height=wrapcontent",
      "contentPanelRoot contentPanelToMiddle titlelabel captionLabel hsep0 btnPanel btn1 vsep1 btn2 vsep2 btn3" },
};

// Every file of the package, as stored.
inline const std::vector<const char*> kFiles = {
    "control/editPopupMenu.xml",
    "control/hscrollbar.xml",
    "control/kelm.grouplistview.defaultgroupview.xml",
    "control/menuSeperator.xml",
    "control/titlePanel.xml",
    "control/titlePanelLarge.xml",
    "control/vscrollbar.xml",
    "drawable/checkbox_checked.xml",
    "drawable/checkbox_uncheck.xml",
    "drawable/clear.xml",
    "drawable/down_arrow.xml",
    "drawable/down_icon.xml",
    "drawable/icdelete.xml",
    "drawable/icfind.xml",
    "drawable/icfindfolder.xml",
    "drawable/icfolder.xml",
    "drawable/ichelp.xml",
    "drawable/icsettings.xml",
    "drawable/ictrash.xml",
    "drawable/kelm.png",
    "drawable/kelm.xml",
    "drawable/kelm_ai.png",
    "drawable/menuButton.xml",
    "drawable/radio_button_checked.xml",
    "drawable/radio_button_unchecked.xml",
    "drawable/refresh.xml",
    "drawable/right_arrow.xml",
    "drawable/scrollbar_down.xml",
    "drawable/scrollbar_left.xml",
    "drawable/scrollbar_right.xml",
    "drawable/scrollbar_up.xml",
    "drawable/search.xml",
    "drawable/shadow.9.png",
    "drawable/shadow.png",
    "drawable/splitterDragIndicatorHor.xml",
    "drawable/splitterDragIndicatorVer.xml",
    "forms/demothemeWin.xml",
    "forms/messagebox.xml",
    "rescfg.xml",
    "values/kelm.attrs.def.xml",
    "values/kelm.color.selectors.xml",
    "values/kelm.colors.xml",
    "values/kelm.dimen.xml",
    "values/kelm.drawable.selectors.xml",
    "values/kelm.drawable.xml",
    "values/kelm.strings.xml",
    "values/kelm.styles.xml",
    "values/kelm.theme.base.xml",
    "values/kelm.theme.base2.xml",
    "values/kelm.theme.black.xml",
    "values/kelm.theme.darkgold.xml",
    "values/kelm.theme.darkgray.xml",
    "values/kelm.theme.darkgreen.xml",
    "values/kelm.theme.darkorange.xml",
    "values/kelm.theme.darkpink.xml",
    "values/kelm.theme.darktea.xml",
    "values/kelm.theme.graygreen.xml",
    "values/kelm.theme.grayorange.xml",
    "values/kelm.theme.graypurple.xml",
    "values/kelm.theme.lightpurple.xml",
    "values/kelm.theme.modern.xml",
    "values/kelm.theme.whitegreen.xml",
    "values/kelm.theme.whiteorange.xml",
    "values/kelm.theme.whitepurple.xml",
    "values/kelm.theme.xml",
};

} // namespace builtinres
