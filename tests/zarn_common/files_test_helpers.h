#pragma once
// Helpers of the file, stream, list, CSV, trash and settings tests: a private
// temporary folder and running an oracle program with an argument vector.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

extern char** environ;

namespace filestest {

struct tprogramresult {
    int exitCode { -1 };
    std::string output;
};

// Runs argv[0] from PATH with no shell, feeding `input` and collecting stdout.
inline tprogramresult runProgram(const std::vector<std::string>& args, const std::string& input = std::string())
{
    tprogramresult result;
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return result;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (rc == 0) {
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(toChild[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    close(toChild[1]);
    char block[4096];
    ssize_t n = 0;
    while ((n = read(fromChild[0], block, sizeof(block))) > 0) result.output.append(block, static_cast<size_t>(n));
    close(fromChild[0]);
    if (rc != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool programExists(const char* name)
{
    return runProgram({ "sh", "-c", std::string("command -v ") + name + " >/dev/null" }).exitCode == 0;
}

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end.
class ttempfolder {
public:
    ttempfolder()
    {
        char pattern[] = "/tmp/zarnfiles.XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~ttempfolder()
    {
        if (!m_path.empty()) runProgram({ "rm", "-rf", "--", m_path });
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline TWideString wide(const std::string& bytes) { return fileNameToWide(bytes.c_str(), static_cast<int>(bytes.size())); }

inline std::string bytesOf(const char16_t* text)
{
    const TAnsiString b = fileNameToBytes(text, -1);
    return std::string(b.c_str(), static_cast<size_t>(b.length()));
}

inline std::string bytesOf(const TWideString& text) { return bytesOf(text.c_str()); }

} // namespace filestest
