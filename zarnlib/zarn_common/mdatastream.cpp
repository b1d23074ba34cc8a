/*
 * Moves raw bytes between callers and either a file or a block of memory. Each read lands in one
 * output buffer owned by the reader, so it overwrites what the last one returned; file reads go
 * through a block buffer or, when large, straight from the stream. In file mode the stream stands
 * at m_position + m_blockValid while the caller stands at m_position + m_blockOffset, and reads
 * and seeks keep the two in step. The writer hands file data to a tatomicfile, remembers a failure
 * and lets close() choose between commit and abort.
 */
#include "zarn_common/mdatastream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tatomicfile.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

tdatastreamReader::tdatastreamReader(const char16_t* path) : m_isFile(true)
{
    openFile(tfileutils::pathBytes(path));
}

// With a size of 0 or below, a null pointer or a failed allocation, m_memorySize stays 0: the
// reader still counts as open but delivers nothing.
tdatastreamReader::tdatastreamReader(const void* bytes, int64_t size)
{
    if (size > 0 && bytes) {
        m_memory = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
        if (m_memory) {
            memcpy(m_memory, bytes, static_cast<size_t>(size));
            m_memorySize = size;
        }
    }
}

tdatastreamReader::~tdatastreamReader()
{
    if (m_file) fclose(m_file);
    // m_memory came from malloc, the two buffers below from new[], so they are released
    // differently.
    free(m_memory);
    delete[] m_output;
    delete[] m_block;
}

std::unique_ptr<tdatastreamReader> tdatastreamReader::createFromFile(const char* utf8Path)
{
    // A UTF-8 path is the file name's own bytes here.
    auto reader = std::unique_ptr<tdatastreamReader>(new tdatastreamReader(static_cast<const char16_t*>(nullptr)));
    reader->openFile(utf8Path ? utf8Path : "");
    return reader;
}

std::unique_ptr<tdatastreamReader> tdatastreamReader::createFromFile(const char16_t* path)
{
    return std::unique_ptr<tdatastreamReader>(new tdatastreamReader(path));
}

std::unique_ptr<tdatastreamReader> tdatastreamReader::createFromMemory(const void* bytes, int64_t size)
{
    return std::unique_ptr<tdatastreamReader>(new tdatastreamReader(bytes, size));
}

void tdatastreamReader::openFile(const std::string& path)
{
    if (m_file) fclose(m_file);
    m_file = nullptr;
    if (path.empty()) return;
    const int fd = tfileutils::openRegularFile(path.c_str());
    if (fd < 0) return;
    m_file = fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds; otherwise it still has to be closed
    // here.
    if (!m_file) close(fd);
}

// With a limit of 100 and 70 bytes already handed out, a request for 64 is cut to 30; once the
// limit is spent the answer is 0.
int64_t tdatastreamReader::limitRemainder(int64_t wanted) const
{
    if (m_limit <= 0) return wanted;
    const int64_t left = m_limit - m_total;
    return left < wanted ? (left > 0 ? left : 0) : wanted;
}

void tdatastreamReader::ensureOutput(int64_t n)
{
    if (n <= 0 || m_view.capacity >= n) return;
    delete[] m_output;
    m_output = nullptr;
    // Zeroed before the allocation, so a throwing new leaves no capacity that claims a buffer.
    m_view.capacity = 0;
    m_output = new uint8_t[static_cast<size_t>(n)];
    m_view.capacity = n;
}

const tdatastreamView& tdatastreamReader::read(int64_t n)
{
    m_view.length = 0;
    ensureOutput(n);
    // Set on each read because ensureOutput may have replaced the buffer.
    m_view.data = m_output;
    if (n <= 0) return m_view;
    const int64_t delivered = m_isFile ? readFile(n) : readMemory(n);
    if (delivered > 0) m_view.length = delivered;
    return m_view;
}

int64_t tdatastreamReader::readMemory(int64_t n)
{
    int64_t count = m_memorySize - m_position;
    if (count > n) count = n;
    count = limitRemainder(count);
    if (count <= 0) return 0;
    memcpy(m_output, m_memory + m_position, static_cast<size_t>(count));
    m_position += count;
    m_total += count;
    return count;
}

int64_t tdatastreamReader::readFromFile(uint8_t* into, int64_t n)
{
    if (n <= 0) return 0;
    return static_cast<int64_t>(fread(into, 1, static_cast<size_t>(n), m_file));
}

// Drains the block, then refills it or goes direct. With 10000 bytes left in the block, a read of
// 70000 copies those, refills the block for the other 60000 and keeps 5536; a read of 100000 still
// lacks 90000 after the copy, more than a block, and takes them through readDirect.
int64_t tdatastreamReader::readFile(int64_t n)
{
    if (!m_file) return 0;
    int64_t delivered = 0;
    int64_t wanted = n;
    while (wanted > 0) {
        if (m_blockOffset >= m_blockValid) {
            // Large reads bypass the block.
            if (wanted > kBlockSize) return delivered + readDirect(delivered, wanted);
            // The next block starts where the old one ended, which is where the stream already
            // stands.
            m_position += m_blockValid;
            m_blockValid = 0;
            m_blockOffset = 0;
            m_end = false;
            if (m_blockCapacity < kBlockSize) {
                delete[] m_block;
                m_block = new uint8_t[kBlockSize];
                m_blockCapacity = kBlockSize;
            }
            // A spent limit asks for 0 bytes, so it ends the loop below with m_end set, just as
            // the end of the file does.
            const int64_t asked = limitRemainder(kBlockSize);
            const int64_t got = readFromFile(m_block, asked);
            if (got <= 0) {
                m_end = true;
                break;
            }
            if (got < asked) m_end = true;
            m_blockValid = got;
        }
        int64_t copy = m_blockValid - m_blockOffset;
        if (copy > wanted) copy = wanted;
        // Limited again because the block may have been filled before the limit was set; m_total
        // counts bytes handed out, not bytes buffered.
        copy = limitRemainder(copy);
        if (copy <= 0) break;
        memcpy(m_output + delivered, m_block + m_blockOffset, static_cast<size_t>(copy));
        m_blockOffset += copy;
        m_total += copy;
        delivered += copy;
        wanted -= copy;
        if (wanted > kBlockSize) return delivered + readDirect(delivered, wanted);
    }
    return delivered;
}

// Reads straight into the output after what was delivered from the block; the
// block is dropped and starts again after the bytes read.
int64_t tdatastreamReader::readDirect(int64_t delivered, int64_t wanted)
{
    const int64_t asked = limitRemainder(wanted);
    const int64_t got = readFromFile(m_output + delivered, asked);
    // Skips the dropped block as well as the bytes just read, so m_position matches the stream
    // again.
    m_position += m_blockValid + (got > 0 ? got : 0);
    m_blockValid = 0;
    m_blockOffset = 0;
    m_end = got < asked || asked == 0;
    if (got <= 0) return 0;
    m_total += got;
    return got;
}

// Memory mode refuses the end position itself, so an empty reader cannot seek even to 0. A target
// inside the current block only moves the offset, without touching the stream. The count towards
// the read limit is not reset.
bool tdatastreamReader::seek(int64_t position)
{
    if (position < 0) return false;
    if (!m_isFile) {
        if (position >= m_memorySize) return false;
        m_position = position;
        return true;
    }
    if (!m_file) return false;
    if (position >= m_position && position < m_position + m_blockValid) {
        m_blockOffset = position - m_position;
        return true;
    }
    // Done before fseeko so that a failed seek still leaves m_position at the stream's real place.
    m_position += m_blockValid;
    m_blockValid = 0;
    m_blockOffset = 0;
    m_end = false;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    m_position = position;
    return true;
}

tdatabuffer tdatastreamReader::readAll()
{
    tdatabuffer out;
    // The view is the reader's own and changes with each read, so its bytes are copied out before
    // the next one.
    const tdatastreamView* view = &read(kBlockSize);
    if (view->length <= 0) return out;
    out.assign(view->data, view->length);
    for (;;) {
        view = &read(kBlockSize);
        if (view->length <= 0) break;
        if (!out.reserve(out.length + view->length, true, true)) break;
        memcpy(out.data + out.length, view->data, static_cast<size_t>(view->length));
        out.length += view->length;
    }
    return out;
}

tdatastreamWriter::tdatastreamWriter(const char16_t* path) : m_isFile(true)
{
    const std::string bytes = tfileutils::collapseSeparators(tfileutils::pathBytes(path));
    if (bytes.empty()) return;
    m_file.reset(new tatomicfile);
    if (!m_file->open(bytes)) {
        // The folder is created only after a first open fails, then the open is tried once more.
        tfileutils::forceCreateDir(tfileutils::getFileDir(bytes.c_str()).c_str());
        if (!m_file->open(bytes)) return;
    }
    m_fileOpen = true;
}

tdatastreamWriter::tdatastreamWriter() = default;

tdatastreamWriter::~tdatastreamWriter() { close(); }

int64_t tdatastreamWriter::writeData(const void* data, int64_t length)
{
    if (length <= 0 || !data) {
        ZASSERT_AT("tdatastreamWriter::writeData");
        return 0;
    }
    if (m_isFile) {
        if (!m_fileOpen || !m_file->write(data, length)) {
            // Sticky: one failed write makes close() drop the whole file, even if later writes
            // succeed.
            m_failed = true;
            return 0;
        }
        return length;
    }
    const int64_t needed = m_buffer.length + length;
    if (m_buffer.capacity < needed && !m_buffer.reserve(needed, true, true)) return 0;
    memcpy(m_buffer.data + m_buffer.length, data, static_cast<size_t>(length));
    m_buffer.length = needed;
    return length;
}

bool tdatastreamWriter::close()
{
    if (!m_isFile) return true;
    if (!m_fileOpen) return false;
    // Cleared first, so the destructor's close() after an explicit one neither commits nor aborts
    // again; a second call returns false.
    m_fileOpen = false;
    if (m_failed) {
        m_file->abort();
        return false;
    }
    return m_file->commit(true);
}
