#pragma once
// Raw byte streams: tdatastreamReader reads a file or a block of memory
// through a 64 KB block, with absolute seeks and an optional limit on the
// bytes it hands out; tdatastreamWriter writes a file or appends to a growing
// memory buffer. Both belong to one thread at a time.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include "zarn_common/tdatabuffer.h"

class tatomicfile;

// What the last read delivered; valid until the next read.
struct tdatastreamView {
    const uint8_t* data { nullptr };
    int64_t capacity { 0 };
    int64_t length { 0 };
};

class tdatastreamReader {
public:
    static constexpr int64_t kBlockSize = 65536;

    // File mode; a file that does not open delivers nothing.
    explicit tdatastreamReader(const char16_t* path);
    // Memory mode over a private copy of the bytes.
    tdatastreamReader(const void* bytes, int64_t size);
    ~tdatastreamReader();
    tdatastreamReader(const tdatastreamReader&) = delete;
    tdatastreamReader& operator=(const tdatastreamReader&) = delete;

    static std::unique_ptr<tdatastreamReader> createFromFile(const char* utf8Path);
    static std::unique_ptr<tdatastreamReader> createFromFile(const char16_t* path);
    static std::unique_ptr<tdatastreamReader> createFromMemory(const void* bytes, int64_t size);

    bool isOpen() const { return m_isFile ? m_file != nullptr : true; }
    // Up to n bytes into the reader's own buffer.
    const tdatastreamView& read(int64_t n);
    bool seek(int64_t position);
    // Everything from the position to the end (or the limit).
    tdatabuffer readAll();
    // The file ended during the last read.
    bool isEnd() const { return m_end; }
    int64_t position() const { return m_isFile ? m_position + m_blockOffset : m_position; }
    // At most `limit` more bytes are handed out in all (0: no limit).
    void setReadLimit(int64_t limit) { m_limit = limit; m_total = 0; }

private:
    void openFile(const std::string& path);
    int64_t limitRemainder(int64_t wanted) const;
    void ensureOutput(int64_t n);
    int64_t readMemory(int64_t n);
    int64_t readFile(int64_t n);
    int64_t readDirect(int64_t delivered, int64_t wanted);
    int64_t readFromFile(uint8_t* into, int64_t n);

    FILE* m_file { nullptr };
    uint8_t* m_memory { nullptr };
    int64_t m_memorySize { 0 };
    // Memory mode: the read offset. File mode: where the current block starts.
    int64_t m_position { 0 };
    int64_t m_blockOffset { 0 };
    bool m_isFile { false };
    tdatastreamView m_view;
    uint8_t* m_output { nullptr };
    bool m_end { false };
    uint8_t* m_block { nullptr };
    int64_t m_blockCapacity { 0 };
    int64_t m_blockValid { 0 };
    int64_t m_limit { 0 };
    int64_t m_total { 0 };
};

class tdatastreamWriter {
public:
    // File mode. The file is written beside its final name and takes its
    // place on close(), so a failed write never leaves a half file; missing
    // folders are created.
    explicit tdatastreamWriter(const char16_t* path);
    // Memory mode, appending to an owned buffer.
    tdatastreamWriter();
    ~tdatastreamWriter();
    tdatastreamWriter(const tdatastreamWriter&) = delete;
    tdatastreamWriter& operator=(const tdatastreamWriter&) = delete;

    bool isOpen() const { return m_fileOpen; }
    // Bytes written: length, or 0 on failure and for a length of 0 or below.
    int64_t writeData(const void* data, int64_t length);
    // File mode: puts the file in place; false when any write failed or the
    // file could not be put in place (the old file is then untouched).
    bool close();
    const tdatabuffer& buffer() const { return m_buffer; }

private:
    bool m_isFile { false };
    tdatabuffer m_buffer;
    std::unique_ptr<tatomicfile> m_file;
    bool m_fileOpen { false };
    bool m_failed { false };
};
