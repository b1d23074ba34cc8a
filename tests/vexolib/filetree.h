#pragma once
// A temporary folder tree for file-operation tests, with its own
// freedesktop.org trash ($XDG_DATA_HOME/Trash under the tree), and the
// no-file-lost check: every file holds a unique text, so a listing of the
// tree and of the trash tells where each original file went.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "support/testprocess.h"

namespace filetree {

// Where each file is: content -> place ("files/a/x.jpg" relative to the
// tree, or "trash:NAME" for the trash's files folder). Every file counts, so
// a copy left behind shows as a second entry of the same content.
typedef std::multimap<std::string, std::string> tplaces;

struct ttrashentry {
    std::string name;         // in Trash/files
    std::string originalPath; // Path= of its .trashinfo, decoded
    std::string deletionDate;
    bool wellFormed { false };
};

inline std::string percentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

class ttree {
public:
    ttree()
    {
        std::string base = testsupport::testDir("fileops");
        std::string pattern = base + "/treeXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        char* made = mkdtemp(buffer.data());
        char* real = made ? realpath(made, nullptr) : nullptr;
        m_root = real ? real : "";
        free(real);
        mkdir(files().c_str(), 0755);
        const char* old = getenv("XDG_DATA_HOME");
        m_hadDataHome = old != nullptr;
        m_oldDataHome = old ? old : "";
        setenv("XDG_DATA_HOME", (m_root + "/xdg").c_str(), 1);
    }
    ~ttree()
    {
        for (const std::string& folder : m_immutable)
            testsupport::runProcess({ "chattr", "-i", folder });
        if (m_hadDataHome)
            setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (!m_root.empty())
            testsupport::runProcess({ "rm", "-rf", m_root });
    }
    ttree(const ttree&) = delete;
    ttree& operator=(const ttree&) = delete;

    const std::string& root() const { return m_root; }
    std::string files() const { return m_root + "/files"; }
    std::string trash() const { return m_root + "/xdg/Trash"; }
    std::string path(const std::string& relative) const { return files() + "/" + relative; }

    // A file whose text is its relative path (unique), folders made as needed.
    std::string make(const std::string& relative)
    {
        std::string full = path(relative);
        for (size_t slash = full.find('/', files().size() + 1); slash != std::string::npos;
             slash = full.find('/', slash + 1))
            mkdir(full.substr(0, slash).c_str(), 0755);
        testsupport::writeFile(full, "content of " + relative);
        return full;
    }
    static std::string contentOf(const std::string& relative) { return "content of " + relative; }

    // Blocks the trash: a regular file where its folder should be.
    void blockTrash()
    {
        mkdir((m_root + "/xdg").c_str(), 0755);
        testsupport::writeFile(trash(), "not a folder");
    }

    // Nothing can be renamed out of the folder (root ignores permissions).
    bool makeImmutable(const std::string& relativeFolder)
    {
        std::string folder = path(relativeFolder);
        if (testsupport::runProcess({ "chattr", "+i", folder }) != 0)
            return false;
        m_immutable.push_back(folder);
        return true;
    }

    tplaces places() const
    {
        tplaces found;
        list(files(), "files", found);
        std::string trashFiles = trash() + "/files";
        if (DIR* dir = opendir(trashFiles.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..")
                    found.emplace(testsupport::readFile(trashFiles + "/" + name), "trash:" + name);
            }
            closedir(dir);
        }
        return found;
    }

    // Where the file first made as `relative` is now ("" when nowhere).
    std::string placeOf(const std::string& relative) const
    {
        tplaces now = places();
        auto at = now.find(contentOf(relative));
        return at == now.end() ? "" : at->second;
    }

    std::vector<ttrashentry> trashEntries() const
    {
        std::vector<ttrashentry> entries;
        std::string info = trash() + "/info";
        DIR* dir = opendir(info.c_str());
        if (!dir)
            return entries;
        while (dirent* e = readdir(dir)) {
            std::string file = e->d_name;
            const std::string suffix = ".trashinfo";
            if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            ttrashentry entry;
            entry.name = file.substr(0, file.size() - suffix.size());
            std::string text = testsupport::readFile(info + "/" + file);
            size_t path = text.find("\nPath=");
            size_t date = text.find("\nDeletionDate=");
            if (text.rfind("[Trash Info]\n", 0) == 0 && path != std::string::npos && date != std::string::npos) {
                size_t pathEnd = text.find('\n', path + 1);
                size_t dateEnd = text.find('\n', date + 1);
                entry.originalPath = percentDecode(text.substr(path + 6, pathEnd - path - 6));
                entry.deletionDate = text.substr(date + 14, dateEnd - date - 14);
                struct stat facts;
                entry.wellFormed = entry.deletionDate.size() == 19 && entry.deletionDate[10] == 'T' &&
                                   lstat((trash() + "/files/" + entry.name).c_str(), &facts) == 0;
            }
            entries.push_back(entry);
        }
        closedir(dir);
        return entries;
    }

private:
    static void list(const std::string& folder, const std::string& relative, tplaces& found)
    {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string full = folder + "/" + name;
            struct stat facts;
            if (lstat(full.c_str(), &facts) != 0)
                continue;
            if (S_ISDIR(facts.st_mode))
                list(full, relative + "/" + name, found);
            else
                found.emplace(testsupport::readFile(full), relative + "/" + name);
        }
        closedir(dir);
    }

    std::string m_root;
    bool m_hadDataHome { false };
    std::string m_oldDataHome;
    std::vector<std::string> m_immutable;
};

// Every file present before is still somewhere (in place, moved, or in the
// trash), and no file appeared or was copied.
inline ::testing::AssertionResult nothingLost(const tplaces& before, const tplaces& after)
{
    for (const auto& entry : before)
        if (after.count(entry.first) < before.count(entry.first))
            return ::testing::AssertionFailure() << "lost: " << entry.second;
    for (const auto& entry : after)
        if (after.count(entry.first) > before.count(entry.first))
            return ::testing::AssertionFailure() << "copied: " << entry.second;
    if (after.size() != before.size())
        return ::testing::AssertionFailure() << before.size() << " files before, " << after.size() << " after";
    return ::testing::AssertionSuccess();
}

} // namespace filetree
