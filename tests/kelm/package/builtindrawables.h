#pragma once
// Every drawable of the built-in package: the files under drawable/ and the
// drawables its values files define, as references with the package prefix.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <strings.h>
#include "kelm/resource/resources.h"
#include "kelm/resource/resources_impl.h"

namespace packagetest {

inline std::vector<std::string> builtinDrawableReferences()
{
    kelm::Resources* builtin = kelm::Resources::builtinResources();
    // A lookup loads the values files, which define most drawables.
    builtin->getStyle("theme.default");
    kelm::resourceimpl* package = builtin->impl();
    std::vector<std::string> names;
    // The package is packed from this folder; its files are read through the package.
    for (const auto& entry : std::filesystem::directory_iterator(ZARN_TEST_SOURCE_DIR "/zarnlib/kelm/res/drawable")) {
        std::string name = entry.path().filename().string();
        // "shadow.9.png" is a nine-patch; the package names it with its extensions
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".9.png") == 0)
            names.push_back(name);
        else
            names.push_back(name.substr(0, name.find('.')));
    }
    for (const auto& entry : package->drawables)
        names.push_back(entry.first);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    names.erase(std::unique(names.begin(), names.end(),
                    [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }),
        names.end());
    std::vector<std::string> references;
    for (const std::string& name : names)
        references.push_back("@kelm:drawable/" + name);
    return references;
}

} // namespace packagetest
