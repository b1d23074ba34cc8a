#!/usr/bin/env python3
"""Writes the derived theme files of the built-in package from a few seed
colours per theme.

kelm.theme.base.xml is written by hand and is the source of the 279 entry
names and of the "?" wiring between them. This script derives:
  - kelm.theme.base2.xml: the dark counterpart, all 279 names;
  - one short file per variant theme, overriding the leading part of PRIORITY
    (as many entries as the theme's count), everything else falling back on
    the parent theme;
  - kelm.theme.xml (theme.default) with its fixed values.

Run from anywhere:  python3 zarnlib/kelm/resgen/gen_themes.py
The output is committed; the build does not run this script.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
VALUES = os.path.join(HERE, "..", "res", "values")

WHITE = "#ffffff"
BLACK = "#000000"


def rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def hexof(c):
    return "#%02x%02x%02x" % c


def mix(a, b, t):
    """a blended towards b by t (0 = a, 1 = b), in sRGB."""
    ca, cb = rgb(a), rgb(b)
    return hexof(tuple(int(round(x * (1 - t) + y * t)) for x, y in zip(ca, cb)))


def luminance(c):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in rgb(c))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


class Seeds:
    def __init__(self, bg, fg, primary, on_primary=WHITE, dark=False, tint=0.0,
                 radius="2dp", primary_radius="8dp"):
        self.bg, self.fg = bg, fg
        self.primary, self.on_primary = primary, on_primary
        self.dark, self.tint = dark, tint
        self.radius, self.primary_radius = radius, primary_radius
        if dark:
            self.success, self.warning, self.error = "#41b874", "#eda13a", "#ef6464"
        else:
            self.success, self.warning, self.error = "#2e9e5b", "#d98200", "#d63b3b"

    # Tints of the primary colour towards the page colour: "light" variants
    # are pale on light themes and deep on dark ones.
    def towards_page(self, t):
        return mix(self.primary, self.bg[0], t)

    def on_tint(self, t=0.6):
        return mix(self.primary, self.fg[0], t)

    def grey(self, t):
        return mix(self.bg[0], self.fg[0], t)

    def container(self, colour):
        return mix(colour, self.bg[0], 0.75 if self.dark else 0.86)


def p(s):
    """Entry values computed from the seeds, in PRIORITY order."""
    hover, press = (("#1affffff", "#33ffffff") if s.dark else ("#14000000", "#29000000"))
    dark_primary = mix(s.primary, BLACK, 0.25)
    return [
        ("colorBackLayer0", s.bg[0]), ("colorBackLayer1", s.bg[1]),
        ("colorBackLayer2", s.bg[2]), ("colorBackLayer3", s.bg[3]),
        ("colorForeLevel0", s.fg[0]), ("colorForeLevel1", s.fg[1]),
        ("colorForeLevel2", s.fg[2]), ("colorForeLevel3", s.fg[3]),
        ("colorPrimary", s.primary), ("colorOnPrimary", s.on_primary),
        ("colorPrimaryContainer", s.towards_page(0.82)), ("colorOnPrimaryContainer", s.on_tint(0.55)),
        ("colorPrimaryHover", mix(s.primary, WHITE, 0.15)), ("colorPrimaryActive", mix(s.primary, BLACK, 0.12)),
        ("colorPrimaryDark", dark_primary), ("colorOnPrimaryDark", WHITE),
        ("colorPrimaryDarkHover", mix(dark_primary, WHITE, 0.1)),
        ("colorPrimaryDarkActive", mix(dark_primary, BLACK, 0.15)),
        ("colorPrimarySoft", s.towards_page(0.45)), ("colorOnPrimarySoft", s.on_tint(0.7)),
        ("colorPrimarySoftHover", s.towards_page(0.55)), ("colorPrimarySoftActive", s.towards_page(0.35)),
        ("colorPrimaryLight", s.towards_page(0.75)), ("colorOnPrimaryLight", s.on_tint(0.55)),
        ("colorPrimaryLightHover", s.towards_page(0.82)), ("colorPrimaryLightActive", s.towards_page(0.68)),
        ("colorPrimaryLightest", s.towards_page(0.92)), ("colorOnPrimaryLightest", s.on_tint(0.4)),
        ("colorPrimaryLightestHover", s.towards_page(0.88)),
        ("colorPrimaryLightestActive", s.towards_page(0.84)),
        ("colorDividerWeak", s.grey(0.06)), ("colorDivider", s.grey(0.11)),
        ("colorDividerMedium", s.grey(0.2)), ("colorDividerStrong", s.grey(0.38)),
        ("colorHoverOverlay", hover), ("colorPressedOverlay", press),
        ("colorFormTitleBack", mix(s.bg[1], s.primary, s.tint)),
        ("colorFormTitleBackInactive", s.bg[1]),
        ("colorToolbarBack", mix(s.bg[1], s.primary, s.tint / 2)),
        ("colorFormFrame", s.grey(0.25)), ("colorFormTitleText", s.fg[0]),
        ("colorFormTitleHighLight", s.primary), ("colorToolbarIcon", s.fg[1]),
        ("colorToolbarIconActive", s.primary),
        ("colorListItemColor2", s.grey(0.025)), ("colorListItemHovered", s.towards_page(0.9)),
        ("colorListItemPressed", s.towards_page(0.72)), ("colorListItemSelected", s.towards_page(0.8)),
        ("colorScrollbarBack", s.grey(0.04)), ("colorScrollbarThumb", s.grey(0.2)),
        ("colorScrollbarThumbHovered", s.grey(0.35)), ("colorScrollbarThumbPressed", s.grey(0.5)),
        ("colorSuccessContainer", s.container(s.success)), ("colorOnSuccessContainer", mix(s.success, s.fg[0], 0.6)),
        ("colorWarningContainer", s.container(s.warning)), ("colorOnWarningContainer", mix(s.warning, s.fg[0], 0.6)),
        ("colorErrorContainer", s.container(s.error)), ("colorOnErrorContainer", mix(s.error, s.fg[0], 0.6)),
        ("colorEditSelectionBack", s.towards_page(0.55 if s.dark else 0.65)),
        ("colorEditSelectionFore", s.fg[0]), ("colorEditCursor", s.fg[0]),
        ("colorPopupMenuBack", s.bg[1] if s.dark else s.bg[0]), ("colorPopupMenuFrame", s.grey(0.22)),
        ("colorMenuSeperator", s.grey(0.11)),
        ("colorBorder", s.grey(0.22)), ("colorBorderWeak", s.grey(0.12)), ("colorBorderDisabled", s.grey(0.1)),
        ("colorSuccess", s.success), ("colorWarning", s.warning), ("colorError", s.error),
        ("buttonRadius", s.radius), ("buttonPrimaryRadius", s.primary_radius),
        ("colorSplitterNormal", s.grey(0.06)), ("colorSplitterHovered", s.grey(0.14)),
        ("colorSplitterPressed", s.towards_page(0.5)), ("colorSplitterIndicator", s.fg[2]),
        ("colorProgressBack", s.grey(0.1)), ("colorProgressSecondBar", s.towards_page(0.55)),
        ("colorSelectLayer", s.towards_page(0.6)), ("colorSelectLayerFrame", s.primary),
        ("colorButtonDropIndicatorOver", s.towards_page(0.88)),
        ("colorEditBack", s.bg[0]), ("colorEditFrame", s.grey(0.22)),
        ("colorEditFrameHovered", s.towards_page(0.45)), ("colorEditBackDisabled", s.bg[1]),
        ("buttonNormal", s.grey(0.08) if s.dark else s.bg[0]), ("buttonHovered", s.towards_page(0.88)),
        ("buttonPressed", s.towards_page(0.78)), ("buttonDown", s.towards_page(0.72)),
        ("buttonDisable", s.bg[1]),
        ("buttonNormalBorder", s.grey(0.22)), ("buttonHoveredBorder", s.towards_page(0.45)),
        ("colorCheckboxUnchecked", s.fg[2]), ("colorPushButtonHovered", hover),
    ]


# name, parent, entry count, seeds. Counts are how many entries of the
# priority list each file defines.
THEMES = [
    ("black", "theme.base", 66, Seeds(
        ["#0d0d0e", "#18181a", "#242427", "#3a3a3e"], ["#f2f2f2", "#cfcfd1", "#8e8e93", "#5c5c61"],
        "#3d8bfd", dark=True)),
    ("darkgold", "theme.base", 91, Seeds(
        ["#1d1b17", "#27241e", "#343027", "#4d473a"], ["#f0e9da", "#d4cbb7", "#9c9380", "#6b6456"],
        "#d4a72c", on_primary="#1d1b17", dark=True, tint=0.06, radius="3dp")),
    ("darkgray", "theme.base", 94, Seeds(
        ["#2b2d30", "#35373b", "#414449", "#5a5e64"], ["#e4e6e9", "#c2c6cb", "#8c9198", "#62666c"],
        "#4f8fe8", dark=True)),
    ("darkgreen", "theme.whitegreen", 70, Seeds(
        ["#17201b", "#1e2a23", "#28372e", "#3b4f42"], ["#e3efe7", "#c0d3c6", "#85a08e", "#5a7261"],
        "#3dbb74", on_primary="#0f1a13", dark=True, tint=0.06)),
    ("darkorange", "theme.base", 59, Seeds(
        ["#211b17", "#2b231d", "#382d25", "#524236"], ["#f3e8df", "#d8c7b9", "#a08c7c", "#6f5f53"],
        "#f28a2e", on_primary="#1f140b", dark=True, tint=0.05)),
    ("darkpink", "theme.base", 90, Seeds(
        ["#211a1e", "#2b2127", "#382b33", "#52404b"], ["#f4e6ee", "#dac4d0", "#a58a99", "#735f6a"],
        "#d9467f", dark=True, tint=0.06, radius="4dp")),
    ("darktea", "theme.base", 90, Seeds(
        ["#1b2120", "#222a29", "#2d3735", "#42514e"], ["#e4eeec", "#c3d2cf", "#88a19c", "#5e736f"],
        "#2bb3a3", on_primary="#0d1a18", dark=True, tint=0.06, radius="4dp")),
    ("graygreen", "theme.whitegreen", 56, Seeds(
        ["#eef1ef", "#e2e7e4", "#d3dad6", "#b7c2bc"], ["#1c2420", "#38433d", "#5f6d65", "#98a39c"],
        "#2b8f57", tint=0.05)),
    ("grayorange", "theme.base", 39, Seeds(
        ["#f0efed", "#e4e2df", "#d6d3cf", "#bcb8b2"], ["#25211d", "#433d37", "#6e665f", "#a39c95"],
        "#d4661a", tint=0.04)),
    ("graypurple", "theme.base", 39, Seeds(
        ["#efeef2", "#e3e1e8", "#d5d2dc", "#bab5c4"], ["#221f29", "#3f3a49", "#68627a", "#a19bac"],
        "#7450cf", tint=0.04)),
    ("lightpurple", "theme.base", 55, Seeds(
        ["#fbf9ff", "#f3eefc", "#e6dff5", "#cfc3e8"], ["#231c33", "#41385a", "#6d6388", "#a89fbe"],
        "#8354e8", tint=0.06, radius="4dp")),
    ("modern", "theme.base", 0, None),
    ("whitegreen", "theme.base", 72, Seeds(
        ["#ffffff", "#f2f7f4", "#e2ece6", "#c5d6cc"], ["#18241d", "#34433a", "#617269", "#a3b1a9"],
        "#1f9652", tint=0.06, radius="4dp")),
    ("whiteorange", "theme.base", 81, Seeds(
        ["#ffffff", "#fbf5f0", "#f1e6dc", "#dcc9b9"], ["#2a1f16", "#4a3a2d", "#7a6855", "#b3a391"],
        "#e06c12", tint=0.06, radius="4dp")),
    ("whitepurple", "theme.base", 81, Seeds(
        ["#ffffff", "#f7f3fd", "#ebe3f8", "#d3c6ec"], ["#231a33", "#42365a", "#6f6389", "#aaa1c2"],
        "#7446d6", tint=0.06, radius="4dp")),
]

BASE2 = Seeds(["#1e1f22", "#27292d", "#33363b", "#4a4e55"], ["#e6e8eb", "#c5c9cf", "#8f959e", "#5f646c"],
              "#4c8dff", dark=True)

# theme.default: the light default with the values the framework is known by;
# the rest of its entries follow from its seeds like any other theme.
DEFAULT = Seeds(["#ffffff", "#eef0f6", "#cccccc", "#505257"], ["#000000", "#212122", "#999999", "#b0b0b0"],
                "#06a8ff")
DEFAULT_COUNT = 68
DEFAULT_FIXED = [
    ("colorListItemColor1", "?colorBackLayer0"), ("colorListItemColor2", "#F8F8F8"),
    ("colorListItemHovered", "#e5f3ff"), ("colorListItemPressed", "#cedaed"),
    ("colorListItemSelected", "#cde8ff"), ("colorScrollbarBack", "#f0f0f0"),
    ("colorScrollbarThumb", "#cdcdcd"), ("colorScrollbarThumbPressed", "#848484"),
    ("colorScrollbarThumbHovered", "#a6a6a6"), ("colorEditSelectionBack", "#0078d7"),
    # white on the deep selection blue above
    ("colorEditSelectionFore", "#ffffff"),
]

PRIORITY = [name for name, _ in p(BASE2)]


def base_entries():
    text = open(os.path.join(VALUES, "kelm.theme.base.xml"), encoding="utf-8").read()
    return re.findall(r'<item name="([^"]+)">([^<]*)</item>', text)


def write_theme(file_name, style, parent, entries, comment):
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated by zarnlib/kelm/resgen/gen_themes.py: %s -->" % comment,
             "<resources>"]
    parent_attr = ' parent="%s"' % parent if parent else ""
    if entries:
        lines.append('    <style name="%s"%s>' % (style, parent_attr))
        lines += ['        <item name="%s">%s</item>' % e for e in entries]
        lines.append("    </style>")
    else:
        lines.append('    <style name="%s"%s/>' % (style, parent_attr))
    lines += ["</resources>", ""]
    with open(os.path.join(VALUES, file_name), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def in_base_order(values, order):
    return [(n, values[n]) for n in order if n in values]


def main():
    base = base_entries()
    order = [n for n, _ in base]
    assert len(order) == 279 and len(set(order)) == 279
    assert all(n in order for n in PRIORITY) and len(set(PRIORITY)) == len(PRIORITY)

    dark = dict(base)
    dark.update(dict(p(BASE2)))
    write_theme("kelm.theme.base2.xml", "theme.base2", None, in_base_order(dark, order),
                "the dark base palette over every name of theme.base")

    for name, parent, count, seeds in THEMES:
        values = dict(p(seeds)[:count]) if seeds else {}
        assert len(values) == count
        write_theme("kelm.theme.%s.xml" % name, "theme." + name, parent, in_base_order(values, order),
                    "%d entries over %s" % (count, parent))

    values = dict(DEFAULT_FIXED)
    for n, v in p(DEFAULT):
        if len(values) == DEFAULT_COUNT:
            break
        values.setdefault(n, v)
    assert len(values) == DEFAULT_COUNT
    write_theme("kelm.theme.xml", "theme.default", "theme.base", in_base_order(values, order),
                "the default theme, %d entries over theme.base" % DEFAULT_COUNT)


if __name__ == "__main__":
    main()
