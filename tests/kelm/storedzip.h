/*
 * Collects named contents and lays them out as a zip archive in memory. For each entry, bytes
 * writes a local header, the name and the raw content to the output while building the central
 * directory on the side, then appends that directory and the end record. Sizes, offsets and the
 * entry count must fit the 32-bit and 16-bit fields they are cast to.
 */
#pragma once
// A zip archive of stored (uncompressed) entries built in memory, for tests
// that need a package with files of their own.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

class storedZip {
public:
    // Returns the object so calls can be chained. Entries keep their order, and equal names are
    // not merged.
    storedZip& add(const std::string& name, const std::string& content)
    {
        m_entries.emplace_back(name, content);
        return *this;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> central;
        for (const auto& [name, content] : m_entries) {
            // Taken before anything of the entry is written, so it points to the local header; the
            // central record stores it for readers.
            const uint32_t offset = static_cast<uint32_t>(out.size());
            const uint32_t crc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
            const uint32_t size = static_cast<uint32_t>(content.size());
            put32(out, 0x04034b50);
            put16(out, 10);
            put16(out, 0);
            put16(out, 0);
            put16(out, 0);
            put16(out, 0x21);
            put32(out, crc);
            // Stored data has the same compressed and full size, so the value is written twice.
            put32(out, size);
            put32(out, size);
            put16(out, static_cast<uint16_t>(name.size()));
            put16(out, 0);
            out.insert(out.end(), name.begin(), name.end());
            out.insert(out.end(), content.begin(), content.end());

            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 10);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, size);
            put32(central, size);
            put16(central, static_cast<uint16_t>(name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, offset);
            central.insert(central.end(), name.begin(), name.end());
        }
        // Read before the directory is appended, or the end record would point past it.
        const uint32_t centralOffset = static_cast<uint32_t>(out.size());
        out.insert(out.end(), central.begin(), central.end());
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<uint16_t>(m_entries.size()));
        put16(out, static_cast<uint16_t>(m_entries.size()));
        put32(out, static_cast<uint32_t>(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

private:
    // Low byte first, whatever the machine. put32 writes its low half first through this, so
    // 0x04034b50 becomes 50 4b 03 04.
    static void put16(std::vector<uint8_t>& out, uint16_t value)
    {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    static void put32(std::vector<uint8_t>& out, uint32_t value)
    {
        put16(out, static_cast<uint16_t>(value));
        put16(out, static_cast<uint16_t>(value >> 16));
    }

    std::vector<std::pair<std::string, std::string>> m_entries;
};

} // namespace ziptest
