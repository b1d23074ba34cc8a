#pragma once
// Whole-file rewrite: the bytes go to a temporary file in the target's folder,
// which is renamed over the target on commit, so a reader never sees a half
// written file and a failed write leaves the old file as it was.

#include <cstdint>
#include <string>
#include <vector>

class tatomicfile {
public:
    tatomicfile() = default;
    ~tatomicfile();
    tatomicfile(const tatomicfile&) = delete;
    tatomicfile& operator=(const tatomicfile&) = delete;

    // Creates the temporary file beside `path` (the file-name bytes). A path
    // that is a symbolic link to a file rewrites the file it points to.
    bool open(const std::string& path);
    bool isOpen() const { return m_fd >= 0; }
    // False once any write failed; the commit then refuses.
    bool write(const void* data, int64_t size);
    // Renames the temporary file over the target; with `durable` its bytes are
    // on the disk first (fsync). An existing target keeps its permission bits.
    bool commit(bool durable);
    // Drops the temporary file; the target stays untouched.
    void abort();

private:
    bool flushPending();
    bool writeAll(const char* data, int64_t size);

    std::string m_target;
    std::string m_temporary;
    int m_fd { -1 };
    bool m_failed { false };
    // Small writes are gathered into blocks of 64 KB.
    std::vector<char> m_pending;
};
