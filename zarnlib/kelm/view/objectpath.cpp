/*
 * Resolves a path by walking its segments from left to right, each one starting at the object the
 * previous one found. Keywords are answered by the binding host directly and other segments go
 * through findNamed().
 */
#include "kelm/view/objectpath.h"

#include <cstring>
#include <vector>
#include "kelm/view/bindinghost.h"
#include "kelm/core/object.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

std::vector<TAnsiString> splitSegments(const TAnsiString& path)
{
    std::vector<TAnsiString> segments;
    const char* text = path.c_str();
    for (;;) {
        const char* separator = strstr(text, "::");
        if (!separator) {
            segments.emplace_back(text);
            return segments;
        }
        TAnsiString segment;
        segment.assign(text, static_cast<int>(separator - text));
        segments.push_back(segment);
        // Skips the separator: "parent::ok" gives "parent", then "ok". The text after the last
        // separator is always added, so there is at least one segment.
        text = separator + 2;
    }
}

bool isKeyword(const TAnsiString& segment, const char* keyword) { return segment.compare(keyword, true) == 0; }

Object* findNamed(BindingHost& host, Object* current, const TAnsiString& name, bool single,
                  const TAnsiString& path)
{
    Object* window = host.windowOf(current);
    if (!window) {
        // Without a window only a one-name path can still be searched, below the start view; a
        // longer one is logged and fails.
        if (single)
            return host.findViewByName(current, name.c_str());
        MLOG(18, kTag, "unable resolve object:%s", path.c_str());
        return nullptr;
    }
    if (single && window->getName() == name)
        return window;
    return host.findViewByName(window, name.c_str());
}

} // namespace

Object* resolveObjectPath(Object* start, const TAnsiString& path)
{
    if (path.length() == 0)
        return start;
    BindingHost* host = BindingHost::instance();
    if (!host)
        return nullptr;
    std::vector<TAnsiString> segments = splitSegments(path);
    Object* current = start;
    for (const TAnsiString& segment : segments) {
        // Checked before each segment, so a failed step ends the walk, and a null start fails even
        // for "app".
        if (!current)
            return nullptr;
        if (isKeyword(segment, "self"))
            continue;
        if (isKeyword(segment, "parent"))
            current = host->parentOf(current);
        else if (isKeyword(segment, "window") || isKeyword(segment, "parentWindow"))
            current = host->windowOf(current);
        else if (isKeyword(segment, "app"))
            current = host->application();
        else
            current = findNamed(*host, current, segment, segments.size() == 1, path);
    }
    return current;
}

} // namespace kelm
