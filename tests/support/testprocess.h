#pragma once
// Helpers for tests that run command-line oracles and keep fixture files.
// Programs are started with an argument vector, never through a shell.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// How a child's standard streams are set up by runChild.
struct tchildio {
    const std::string* input { nullptr }; // written to stdin, then closed; stdin inherited when null
    std::string* output { nullptr };      // collects stdout; stdout read and dropped when null
    bool showErrors { false };            // stderr to the test's own (oracle tracebacks); else /dev/null
    bool errorsToOutput { false };        // stderr joins stdout, into *output
    const char* workingDir { nullptr };
};

// Runs args[0] (looked up in PATH). Answers the exit status, or -1 when it
// could not start or did not exit normally; *io.output is set only when it started.
inline int runChild(const std::vector<std::string>& args, const tchildio& io)
{
    // Close-on-exec, so that children started at the same time by other
    // threads do not hold these pipes open.
    int toChild[2] = { -1, -1 };
    int fromChild[2];
    if (pipe2(fromChild, O_CLOEXEC) != 0)
        return -1;
    if (io.input && pipe2(toChild, O_CLOEXEC) != 0) {
        close(fromChild[0]);
        close(fromChild[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io.input)
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (io.errorsToOutput)
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);
    else if (!io.showErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (io.workingDir)
        posix_spawn_file_actions_addchdir_np(&actions, io.workingDir);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fromChild[1]);
    if (io.input) {
        close(toChild[0]);
        // The whole input goes in before the output is read: inputs here are
        // small enough for the pipe or read before the child writes much.
        for (size_t done = 0; rc == 0 && done < io.input->size();) {
            ssize_t n = write(toChild[1], io.input->data() + done, io.input->size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(toChild[1]);
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fromChild[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(fromChild[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (io.output)
        *io.output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs args[0] (looked up in PATH); stdout goes to *output, stderr to
// /dev/null. Answers the exit status, or -1 when it could not start.
inline int runProcess(const std::vector<std::string>& args, std::string* output = nullptr,
                      const char* workingDir = nullptr)
{
    tchildio io;
    io.output = output;
    io.workingDir = workingDir;
    return runChild(args, io);
}

// Starts args[0] (looked up in PATH) with the test's environment plus
// `extraEnv` ("NAME=value" entries, which win) and its own standard streams,
// and returns at once: the child's pid, or -1 when it could not start.
inline pid_t startChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {})
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : extraEnv)
        envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Waits for a child of startChild: its wait status (WIFEXITED, WTERMSIG...),
// or -1 when there is no such child.
inline int waitChildStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

// This test program's own path, to run one of its tests in a child process.
inline std::string selfExecutable()
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return std::string();
    return self;
}

inline bool haveProgram(const std::string& name)
{
    return runProcess({ "sh", "-c", "command -v \"$0\"", name }) == 0;
}

// A folder under the build tree for this test's files (made when missing).
inline std::string testDir(const std::string& name)
{
    std::string dir = std::string(ZARN_TEST_BINARY_DIR) + "/testdata";
    mkdir(dir.c_str(), 0755);
    dir += "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
}

inline bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes as lower-case hexadecimal and back: how byte strings pass to and
// from oracle programs.
inline std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace testsupport
