/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target. A
 * caller runs open, any number of writes, then commit; small writes collect in m_pending and reach
 * the descriptor when the next one would not fit, or at commit. A failed write sets m_failed,
 * which blocks further writes until the next open. While m_temporary is not empty it names a file
 * this object created and must still rename or remove.
 */
#include "zarn_common/tatomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kPendingLimit = 65536;

std::string randomSuffix()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[8] = {};
    // Without waiting for entropy; the fallback need not be unpredictable, since O_EXCL in open
    // catches a name already taken.
    if (getrandom(bytes, sizeof(bytes), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bytes))) {
        const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761UL
            ^ reinterpret_cast<uintptr_t>(&bytes) ^ static_cast<unsigned long>(clock());
        for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(mix >> (i * 7));
    }
    std::string out;
    for (unsigned char b : bytes) out += digits[b % 36];
    return out;
}

std::string resolveTarget(const std::string& path)
{
    struct stat st {};
    // A rename onto a symbolic link would replace the link itself, so the real path is used. A
    // link that cannot be resolved keeps its own path and is replaced.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    free(real);
    return out;
}

} // namespace

tatomicfile::~tatomicfile() { abort(); }

bool tatomicfile::open(const std::string& path)
{
    abort();
    if (path.empty() || path.back() == '/') return false;
    m_target = resolveTarget(path);
    m_failed = false;
    const size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    // Room for the dot, the suffix and ".tmp" within NAME_MAX.
    if (name.size() > 200) name.resize(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = folder + "." + name + "." + randomSuffix() + ".tmp";
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) return true;
        // Only a name collision is worth another suffix; other errors would repeat.
        if (errno != EEXIST) break;
    }
    // Cleared so that a later abort cannot unlink a file that belongs to someone else.
    m_temporary.clear();
    return false;
}

bool tatomicfile::write(const void* data, int64_t size)
{
    if (m_fd < 0 || m_failed) return false;
    if (size <= 0) return true;
    const char* bytes = static_cast<const char*>(data);
    if (static_cast<int64_t>(m_pending.size()) + size <= kPendingLimit) {
        m_pending.insert(m_pending.end(), bytes, bytes + size);
        return true;
    }
    // Pending bytes go first to keep the order: with 65000 pending, 1000 more exceed 65536, so
    // both blocks are written now.
    return flushPending() && writeAll(bytes, size);
}

bool tatomicfile::flushPending()
{
    const bool ok = writeAll(m_pending.data(), static_cast<int64_t>(m_pending.size()));
    m_pending.clear();
    return ok;
}

bool tatomicfile::writeAll(const char* data, int64_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size < SSIZE_MAX ? size : SSIZE_MAX));
        // An interrupted call is repeated, and a short write continues with the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool tatomicfile::commit(bool durable)
{
    if (m_fd < 0) return false;
    if (m_failed || !flushPending()) {
        abort();
        return false;
    }
    struct stat st {};
    if (stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(m_fd, st.st_mode & 07777);
    bool ok = !durable || fsync(m_fd) == 0;
    // The close stands first so that it also runs after a failed fsync.
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    if (ok) ok = rename(m_temporary.c_str(), m_target.c_str()) == 0;
    if (!ok) unlink(m_temporary.c_str());
    m_temporary.clear();
    return ok;
}

void tatomicfile::abort()
{
    m_pending.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}
