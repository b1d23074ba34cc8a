#pragma once
// The search driver's JSON result (one pair or group a line) in a form that
// does not depend on thread timing: pairs that score the same, groups, and
// the members a group gathered, arrive in whatever order the workers found
// them, so pairs, groups and the members of each group are sorted.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string normalizedSearchResult(const std::string& json)
{
    std::vector<std::string> pairs, groups;
    bool inGroups = false;
    std::istringstream lines(json);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\"groups\"") != std::string::npos)
            inGroups = true;
        if (line.compare(0, 3, "  [") != 0)
            continue;
        while (!line.empty() && (line.back() == ',' || line.back() == ' '))
            line.pop_back();
        if (!inGroups) {
            pairs.push_back(line);
            continue;
        }
        // Members are quoted paths separated by ", ".
        std::vector<std::string> members;
        std::string body = line.substr(3, line.size() - 4);
        size_t start = 0;
        for (size_t at; (at = body.find("\", \"", start)) != std::string::npos; start = at + 3)
            members.push_back(body.substr(start, at + 1 - start));
        members.push_back(body.substr(start));
        std::sort(members.begin(), members.end());
        std::string group;
        for (const std::string& member : members)
            group += member + "\n";
        groups.push_back(group);
    }
    std::sort(pairs.begin(), pairs.end());
    std::sort(groups.begin(), groups.end());
    std::string out = "pairs:\n";
    for (const std::string& pair : pairs)
        out += pair + "\n";
    out += "groups:\n";
    for (const std::string& group : groups)
        out += group + "--\n";
    return out;
}

} // namespace testsupport
