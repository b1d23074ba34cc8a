/*
 * Builds an archive in two stages. Adding a file writes its local header and payload to the body
 * at once and keeps a record of them; an alias keeps only a further record that points at the same
 * bytes. The final step copies the body and appends the central directory and the end record, so
 * it changes nothing and can be repeated after more files are added.
 */
#pragma once
// Zip archives made in memory for the package tests: stored or deflated
// entries, and extra central records that name an entry already written
// (archives whose records share one stream).

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace ziptest {

// Raw deflate (no zlib header), as zip entries hold it.
inline std::string deflateRaw(const std::string& data)
{
    // Zeroed fields leave the allocator pointers null, which makes zlib use its own.
    z_stream stream {};
    // Negative window bits ask for raw deflate; 15 stands for a 32 KB window.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // An upper bound for the result, so a single call with Z_FINISH has room to complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class zipBuilder {
public:
    // Adds a file; returns its number for `alias`.
    int add(const std::string& name, const std::string& data, bool deflated = true)
    {
        record r;
        r.name = name;
        r.method = deflated ? 8 : 0;
        // The checksum covers the uncompressed data, whichever method is used.
        r.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        r.size = static_cast<uint32_t>(data.size());
        const std::string payload = deflated ? deflateRaw(data) : data;
        r.compressed = static_cast<uint32_t>(payload.size());
        // Taken before the header is appended, so it points at the header. After a stored 5-byte
        // file named a.txt, the next offset is 30 + 5 + 5 = 40.
        r.offset = static_cast<uint32_t>(m_body.size());
        m_body += localHeader(r);
        m_body += payload;
        m_records.push_back(r);
        // Aliases take numbers too: add, alias, add returns 0 and then 2.
        return static_cast<int>(m_records.size()) - 1;
    }
    // A central record under another name for the stream of entry `number`.
    void alias(const std::string& name, int number)
    {
        // A bad number makes at() throw. The local header keeps the first name, as only the
        // central record is new.
        record r = m_records.at(static_cast<size_t>(number));
        r.name = name;
        m_records.push_back(r);
    }
    std::string build() const
    {
        std::string out = m_body;
        const uint32_t centralStart = static_cast<uint32_t>(out.size());
        for (const record& r : m_records) {
            // Written low byte first, this becomes the signature PK 01 02.
            put32(out, 0x02014b50);
            put16(out, 20);
            put16(out, 20);
            put16(out, 0);
            put16(out, r.method);
            put32(out, 0);
            put32(out, r.crc);
            put32(out, r.compressed);
            put32(out, r.size);
            put16(out, static_cast<uint16_t>(r.name.size()));
            put16(out, 0);
            put16(out, 0);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            // Aliases repeat the offset of the entry they were copied from.
            put32(out, r.offset);
            out += r.name;
        }
        // Measured before the end record is appended, which is not part of the directory.
        const uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        // Entries on this disk and in total; they are equal because there is only one disk.
        put16(out, static_cast<uint16_t>(m_records.size()));
        put16(out, static_cast<uint16_t>(m_records.size()));
        put32(out, centralSize);
        put32(out, centralStart);
        put16(out, 0);
        return out;
    }

private:
    struct record {
        std::string name;
        uint16_t method { 0 };
        uint32_t crc { 0 };
        uint32_t compressed { 0 };
        uint32_t size { 0 };
        uint32_t offset { 0 };
    };
    static void put16(std::string& out, uint16_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void put32(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // Thirty fixed bytes and the name; the payload must follow directly.
    static std::string localHeader(const record& r)
    {
        std::string out;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, r.method);
        put32(out, 0);
        put32(out, r.crc);
        put32(out, r.compressed);
        put32(out, r.size);
        put16(out, static_cast<uint16_t>(r.name.size()));
        put16(out, 0);
        out += r.name;
        return out;
    }

    // Local headers and payloads back to back; record offsets are positions in this string.
    std::string m_body;
    // In order of adding, so an entry's number is its index here.
    std::vector<record> m_records;
};

} // namespace ziptest
