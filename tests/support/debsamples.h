#pragma once
// Real media from Debian packages, fetched at test time with apt-get download
// and unpacked with dpkg -x into a cache folder of the build tree (never into
// the sources). A test whose package cannot be had fails, naming the package.

#include <dirent.h>
#include <sys/file.h>
#include <cstdio>
#include <string>
#include <vector>
#include "support/testprocess.h"

namespace testsupport {

inline bool pathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    return names;
}

// The folder the package was unpacked into, or "" when it could not be had.
// Several test processes may ask at once: a lock file orders them.
inline std::string debianPackageFolder(const std::string& package)
{
    std::string cache = testDir("debs");
    std::string target = cache + "/" + package;
    std::string done = target + "/.unpacked";
    if (pathExists(done))
        return target;
    int lock = open((cache + "/" + package + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0)
        return "";
    flock(lock, LOCK_EX);
    std::string result;
    if (pathExists(done)) {
        result = target;
    } else {
        std::string work = cache + "/" + package + ".download";
        runProcess({ "rm", "-rf", work, target });
        mkdir(work.c_str(), 0755);
        runProcess({ "apt-get", "download", "-q", package }, nullptr, work.c_str());
        std::vector<std::string> debs = filesIn(work, ".deb");
        if (debs.size() == 1 && runProcess({ "dpkg", "-x", debs[0], target }) == 0
            && writeFile(done, "")) {
            result = target;
        }
        runProcess({ "rm", "-rf", work });
    }
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

} // namespace testsupport
