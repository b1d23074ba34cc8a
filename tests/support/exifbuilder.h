#pragma once
// Builds EXIF blocks and JPEG streams for tests, in either byte order, with
// hooks for damaged fields.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class tiffBuilder {
public:
    enum { IFD0 = 0, IFD_EXIF = 1, IFD_GPS = 2 };

    explicit tiffBuilder(bool bigEndian) : m_big(bigEndian) {}

    // Integer types take one value each; rationals a numerator and a denominator each.
    void add(int ifd, uint16_t tag, uint16_t type, std::vector<uint32_t> values)
    {
        entry e { tag, type, 0, std::move(values), {}, false, 0 };
        e.count = uint32_t(type == 5 || type == 10 ? e.numbers.size() / 2 : e.numbers.size());
        m_ifds[ifd].push_back(e);
    }
    // ASCII (2) or UNDEFINED (7); ASCII texts get their NUL.
    void addText(int ifd, uint16_t tag, std::string text, uint16_t type = 2)
    {
        if (type == 2)
            text.push_back('\0');
        m_ifds[ifd].push_back(entry { tag, type, uint32_t(text.size()), {}, text, false, 0 });
    }
    // An entry written as given: count and the 4-byte value field.
    void addRaw(int ifd, uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField)
    {
        m_ifds[ifd].push_back(entry { tag, type, count, {}, {}, true, valueField });
    }
    // Pointer of an IFD written as given instead of its real offset.
    void overridePointer(int ifd, uint32_t offset) { m_pointerOverride[ifd] = offset; }
    void setNextIfd(uint32_t offset) { m_nextIfd = offset; }

    std::string build() const
    {
        // Layout: header, 0th IFD, Exif IFD, GPS IFD, then the out-of-line data.
        std::vector<std::vector<entry>> ifds(m_ifds, m_ifds + 3);
        if (!ifds[IFD_EXIF].empty())
            ifds[IFD0].push_back(pointerEntry(0x8769));
        if (!ifds[IFD_GPS].empty())
            ifds[IFD0].push_back(pointerEntry(0x8825));
        uint32_t offsets[3] = {}, at = 8;
        for (int i = 0; i < 3; ++i)
            if (i == IFD0 || !ifds[i].empty()) {
                offsets[i] = at;
                at += uint32_t(2 + 12 * ifds[i].size() + 4);
            }
        std::string out = m_big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
        put32(out, 8);
        std::string data;
        for (int i = 0; i < 3; ++i) {
            if (i != IFD0 && ifds[i].empty())
                continue;
            put16(out, uint16_t(ifds[i].size()));
            for (entry e : ifds[i]) {
                if (e.tag == 0x8769 || e.tag == 0x8825) {
                    int target = e.tag == 0x8769 ? IFD_EXIF : IFD_GPS;
                    e.raw = m_pointerOverride[target] ? m_pointerOverride[target] : offsets[target];
                }
                writeEntry(out, data, e, at);
            }
            put32(out, i == IFD0 ? m_nextIfd : 0);
        }
        return out + data;
    }

    // Value bytes in this builder's order.
    void put16(std::string& out, uint16_t v) const
    {
        if (m_big)
            out += { char(v >> 8), char(v) };
        else
            out += { char(v), char(v >> 8) };
    }
    void put32(std::string& out, uint32_t v) const
    {
        if (m_big)
            out += { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        else
            out += { char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
    }

private:
    struct entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint32_t> numbers;
        std::string bytes;
        bool isRaw;
        uint32_t raw;
    };

    static entry pointerEntry(uint16_t tag) { return entry { tag, 4, 1, {}, {}, true, 0 }; }

    std::string valueBytes(const entry& e) const
    {
        std::string v;
        if (e.type == 2 || e.type == 7)
            return e.bytes;
        for (uint32_t n : e.numbers) {
            if (e.type == 1 || e.type == 6)
                v += char(n);
            else if (e.type == 3 || e.type == 8)
                put16(v, uint16_t(n));
            else
                put32(v, n);
        }
        return v;
    }

    void writeEntry(std::string& out, std::string& data, const entry& e, uint32_t dataStart) const
    {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.isRaw) {
            put32(out, e.raw);
            return;
        }
        std::string v = valueBytes(e);
        if (v.size() <= 4) {
            v.resize(4, '\0');
            out += v;
        } else {
            put32(out, uint32_t(dataStart + data.size()));
            data += v;
            if (data.size() & 1)
                data += '\0';
        }
    }

    bool m_big;
    std::vector<entry> m_ifds[3];
    uint32_t m_pointerOverride[3] = {};
    uint32_t m_nextIfd { 0 };
};

// FF D8, optional segments, the APP1 "Exif" segment, then a minimal rest.
// `lengthField` replaces the APP1 length when not negative.
inline std::string jpegWithExif(const std::string& tiff, const std::string& before = "", int lengthField = -1)
{
    std::string exif = std::string("Exif\0\0", 6) + tiff;
    size_t length = lengthField >= 0 ? size_t(lengthField) : exif.size() + 2;
    std::string out("\xFF\xD8", 2);
    out += before;
    out += { char(0xFF), char(0xE1), char(length >> 8), char(length & 0xFF) };
    out += exif;
    out += std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
    return out;
}

// An APP1 segment of XMP, as cameras write it before or after the EXIF.
inline std::string xmpSegment()
{
    std::string body = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>";
    size_t length = body.size() + 2;
    return std::string { char(0xFF), char(0xE1), char(length >> 8), char(length & 0xFF) } + body;
}

} // namespace testsupport
