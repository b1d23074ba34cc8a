#!/usr/bin/env python3
"""Fails when an include points up the layer order.

Between libraries: each library includes only the libraries below it
(zarn_common <- CppSQLite <- zarn_db <- vexolib; zarn_common <- gk <- kelm
<- kelm's ports). vexolib reaches kelm only through its two header-only
adapters, which the program installs. The program (yarv.compare) stands on
top: it may include every library, and nothing includes it.

Inside vexolib: core <- compare <- mediafacts <- thumbs <- caches <- search
<- results <- the plain interface at the top (vexolib/*.h, *.cpp). A file
includes headers of its own folder or of folders below it.

Inside kelm: core <- utils <- platform <- graphics <- resource <- drawable
<- animation <- view <- window <- control. The few places where a lower
folder still needs a higher one are listed in KELM_ALLOWED with the reason;
an entry that is no longer needed fails the check too, so the list only
shrinks.

    check_layers.py [ROOT]      check the tree at ROOT (default: this repository)
    check_layers.py --self-test show that an upward include fails the check
"""

import os
import re
import sys
import tempfile

# Library -> the libraries it may include.
LIBRARY_DEPENDS = {
    "zarn_common": set(),
    "CppSQLite": {"zarn_common"},
    "zarn_db": {"zarn_common", "CppSQLite"},
    "gk": {"zarn_common"},
    "kelm": {"zarn_common", "gk"},
    "kelm_port": {"zarn_common", "gk", "kelm"},
    "vexolib": {"zarn_common", "zarn_db", "CppSQLite"},
    "yarv_compare": {"zarn_common", "CppSQLite", "zarn_db", "gk", "kelm", "kelm_port", "vexolib"},
}
LIBRARY_ROOTS = [  # longest first
    ("zarnlib/kelm/port/", "kelm_port"),
    ("zarnlib/zarn_common/", "zarn_common"),
    ("zarnlib/zarn_db/", "zarn_db"),
    ("zarnlib/gk/", "gk"),
    ("zarnlib/kelm/", "kelm"),
    ("CppSQLite/", "CppSQLite"),
    ("vexolib/", "vexolib"),
    ("yarv.compare/", "yarv_compare"),
]
# Include paths are written from the library's include root.
INCLUDE_ROOTS = [
    ("kelm/port/", "kelm_port"),
    ("zarn_common/", "zarn_common"),
    ("zarn_db/", "zarn_db"),
    ("gk/", "gk"),
    ("kelm/", "kelm"),
    ("CppSQLite/", "CppSQLite"),
    ("vexolib/", "vexolib"),
    ("yarv.compare/", "yarv_compare"),
]
VEXOLIB_LAYERS = ["core", "compare", "mediafacts", "thumbs", "caches", "search", "results"]
TOP = len(VEXOLIB_LAYERS)
KELM_LAYERS = ["core", "utils", "platform", "graphics", "resource", "drawable", "animation", "view",
               "window", "control"]
# (including file, included file) -> why the arrow points up.
KELM_ALLOWED = {
    # A package owns the drawables defined in it: it builds them from its XML,
    # keeps them by their base class and re-themes them. The drawables read
    # their attributes through packages, so they sit one folder up.
    ("zarnlib/kelm/resource/resources.cpp", "kelm/drawable/drawable.h"): "packages own their drawables",
    ("zarnlib/kelm/resource/resources.cpp", "kelm/drawable/imagedrawable.h"): "packages wrap their pictures",
    ("zarnlib/kelm/resource/resourcevalues.cpp", "kelm/drawable/drawablefactory.h"): "values files define drawables",
    ("zarnlib/kelm/resource/attrstatelist.cpp", "kelm/drawable/drawable.h"): "selector items hold drawables",
    ("zarnlib/kelm/resource/attrstatelist.cpp", "kelm/drawable/drawablefactory.h"): "selector items define drawables",
    ("zarnlib/kelm/resource/rescontext.cpp", "kelm/drawable/drawable.h"): "a context resolves drawables",
    ("zarnlib/kelm/resource/rescontext.cpp", "kelm/drawable/drawablefactory.h"): "a context installs the drawable hooks",
    ("zarnlib/kelm/resource/property.cpp", "kelm/drawable/drawable.h"): "drawable-typed properties",
    # An attribute written as "@ct:..." becomes a binding of the component.
    ("zarnlib/kelm/resource/property.cpp", "kelm/view/tviewbindings.h"): "binding-typed properties",
    # The drawables' view-side hooks are part of the view hooks.
    ("zarnlib/kelm/drawable/drawablefactory.cpp", "kelm/view/viewhooks.h"): "drawable hooks live in the view hooks",
    # Views post through the application and find their window.
    ("zarnlib/kelm/view/view_input.cpp", "kelm/window/application.h"): "views post messages through the application",
    ("zarnlib/kelm/view/view_input.cpp", "kelm/window/window.h"): "input reaches the view's window",
    ("zarnlib/kelm/view/tviewimpl_scrollbars.cpp", "kelm/window/window.h"): "scroll-bar updates wait for the window",
    ("zarnlib/kelm/view/viewbindinghost.cpp", "kelm/window/application.h"): "bindings reach \"app\"",
    ("zarnlib/kelm/view/viewbindinghost.cpp", "kelm/window/window.h"): "bindings reach \"window\"",
}

# The header-only adapters that may include kelm; only the program, the
# benchmarks and the tests include them.
KELM_ADAPTERS = {"vexolib/vexokelmadapter.h", "vexolib/vexokelmthumb.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def library_of(path, roots):
    for prefix, name in roots:
        if path.startswith(prefix):
            return name
    return None


def vexolib_layer(path):
    """The layer index of a path under vexolib/ (TOP for the top folder)."""
    parts = path.split("/")
    if len(parts) > 2 and parts[1] in VEXOLIB_LAYERS:
        return VEXOLIB_LAYERS.index(parts[1])
    return TOP


def layer_name(index):
    return VEXOLIB_LAYERS[index] if index < TOP else "the top"


def kelm_layer(path):
    """The layer index of a kelm path ("zarnlib/kelm/x/..." or "kelm/x/..."), or None outside the layers."""
    parts = path.split("/")
    if parts[0] == "zarnlib":
        parts = parts[1:]
    if len(parts) > 2 and parts[1] in KELM_LAYERS:
        return KELM_LAYERS.index(parts[1])
    return None


def problems_in(root, allowed=None):
    allowed = KELM_ALLOWED if allowed is None else allowed
    used = set()
    found = []
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".hpp", ".c")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            source = library_of(path, LIBRARY_ROOTS)
            if source is None:
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    where = "%s:%d: includes %s" % (path, number, target)
                    library = library_of(target, INCLUDE_ROOTS)
                    if library is None or library == source:
                        if source == "vexolib" and library == "vexolib":
                            own, theirs = vexolib_layer(path), vexolib_layer(target)
                            if theirs > own:
                                found.append("%s (%s above %s)" % (where, layer_name(theirs), layer_name(own)))
                        if source == "kelm" and library == "kelm":
                            own, theirs = kelm_layer(path), kelm_layer(target)
                            if own is None and path.count("/") > 2:
                                found.append("%s (%s is not a kelm layer)" % (where, path.split("/")[2]))
                            elif theirs is None and target.count("/") > 1:
                                found.append("%s (%s is not a kelm layer)" % (where, target.split("/")[1]))
                            elif own is not None and theirs is not None and theirs > own:
                                if (path, target) in allowed:
                                    used.add((path, target))
                                else:
                                    found.append("%s (%s above %s)" % (where, KELM_LAYERS[theirs], KELM_LAYERS[own]))
                        continue
                    if library == "kelm" and path in KELM_ADAPTERS:
                        continue
                    if library not in LIBRARY_DEPENDS[source]:
                        found.append("%s (%s may not include %s)" % (where, source, library))
    if allowed is KELM_ALLOWED:
        for path, target in sorted(set(allowed) - used):
            found.append("%s no longer includes %s: take it out of KELM_ALLOWED" % (path, target))
    return found


def check(root):
    found = problems_in(root)
    for problem in found:
        print(problem)
    if found:
        print("%d include(s) against the layer order" % len(found))
    return 1 if found else 0


SELF_TEST_ALLOWED = {("zarnlib/kelm/resource/r.cpp", "kelm/drawable/drawable.h"): "a test allowance"}


def self_test():
    cases = [
        ("a clean tree", {"vexolib/search/a.cpp": "vexolib/core/b.h", "vexolib/vexolib.cpp": "vexolib/search/a.h",
                          "zarnlib/kelm/graphics/c.cpp": "gk/canvas.h", "vexolib/vexokelmthumb.h": "kelm/graphics/timage.h",
                          "zarnlib/kelm/view/v.cpp": "kelm/graphics/canvas.h", "zarnlib/kelm/control/b.cpp": "kelm/window/window.h",
                          "zarnlib/kelm/resource/r.cpp": "kelm/drawable/drawable.h"}, 0),
        ("core includes search", {"vexolib/core/b.cpp": "vexolib/search/a.h"}, 1),
        ("caches include the top", {"vexolib/caches/d.cpp": "vexolib/vexolib.h"}, 1),
        ("the base library includes kelm", {"zarnlib/zarn_common/e.cpp": "kelm/view/view.h"}, 1),
        ("vexolib includes kelm outside the adapters", {"vexolib/thumbs/f.cpp": "kelm/graphics/timage.h"}, 1),
        ("kelm's graphics include the view core", {"zarnlib/kelm/graphics/h.cpp": "kelm/view/view.h"}, 1),
        ("kelm's view core includes a control", {"zarnlib/kelm/view/i.cpp": "kelm/control/button.h"}, 1),
        ("an allowed pair in another file", {"zarnlib/kelm/resource/j.cpp": "kelm/drawable/drawable.h"}, 1),
        ("a kelm folder outside the layers", {"zarnlib/kelm/misc/k.cpp": "kelm/core/object.h"}, 1),
        ("kelm includes a port", {"zarnlib/kelm/g.cpp": "kelm/port/x11/window.h"}, 1),
        ("the program includes every library",
         {"yarv.compare/a.cpp": "zarn_common/mlog.h", "yarv.compare/b.cpp": "CppSQLite/CppSQLite3.h",
          "yarv.compare/c.cpp": "zarn_db/ttable.h", "yarv.compare/d.cpp": "gk/canvas.h",
          "yarv.compare/e.cpp": "kelm/view/view.h", "yarv.compare/f.cpp": "kelm/port/x11/window.h",
          "yarv.compare/g.cpp": "vexolib/vexolib.h", "yarv.compare/h.cpp": "yarv.compare/tappsettings.h"}, 0),
        ("kelm includes the program", {"zarnlib/kelm/h.cpp": "yarv.compare/tappsettings.h"}, 1),
        ("vexolib includes the program", {"vexolib/vexolib.cpp": "yarv.compare/appentry.h"}, 1),
        ("the base library includes the program", {"zarnlib/zarn_common/i.cpp": "yarv.compare/crashreport.h"}, 1),
    ]
    failures = 0
    for what, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, include in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as out:
                    out.write('#include <vector>\n#include "%s"\n' % include)
            got = 1 if problems_in(root, SELF_TEST_ALLOWED) else 0
        if got != expected:
            failures += 1
            print("self-test: %s: expected %s, got %s" % (what, "a failure" if expected else "a pass",
                                                          "a failure" if got else "a pass"))
    print("self-test: %d of %d cases as expected" % (len(cases) - failures, len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    default_root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else default_root))
