/*
 * Keeps typed values under named sections in one text file and goes back to that file on each
 * call, with no cache in between. A read parses the whole file and searches the result. A change
 * goes through updateFile, which locks the folder, loads, lets a callback edit the parsed content
 * and saves it. The escaping and value functions work in pairs: what one side writes, the other
 * must read back to the same units or bytes. Locks are taken in one order, g_storeLock first and
 * the folder lock second.
 */
#include "zarn_common/utils/tsettingsstore.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarn_common/mlog.h"
#include "zarn_common/tatomicfile.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/ttextunits_impl.h"
#include "zarn_common/tprocesslifetime.h"

namespace {

constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeDword = 4;

// Held by the methods that load the file, so threads of one process take turns. The mutex is not
// recursive: a method that holds it must not call another one that takes it.
std::mutex& g_storeLock = zarn::processLifetime<std::mutex>();

// data holds raw bytes whatever the type is. Parsed text is stored as UTF-16 units, low byte
// first, with the closing NUL; a parsed dword is four bytes, low byte first.
struct tvalue {
    std::u16string name;
    uint32_t type { 0 };
    std::vector<uint8_t> data;
};

struct tsection {
    std::u16string key;
    std::vector<tvalue> values;
};

struct tcontent {
    std::vector<tsection> sections;
    // Set when at least one line could not be read. Such lines are not part of the content, so a
    // save would lose them; the flag makes save keep the old file under a second name.
    bool damaged { false };
    // While loading: the section the last header named (a header repeated,
    // in any letter case, names the section it opened first).
    size_t current { SIZE_MAX };
};

// Both names need the same number of units, so a case mapping that changes the length never
// matches.
bool sameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!ttextunits::equalNoCase(a[i], b[i])) return false;
    return true;
}

// Null when no section matches. The pointer goes into the vector, so a later push_back on sections
// may leave it dangling.
tsection* findSection(tcontent& content, const std::u16string& key)
{
    for (tsection& s : content.sections)
        if (sameName(s.key, key)) return &s;
    return nullptr;
}

tvalue* findValue(tsection& section, const std::u16string& name)
{
    for (tvalue& v : section.values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A string value is kept as text when its bytes are exactly UTF-16 units
// ending with the one NUL; anything else keeps its raw bytes.
bool isPlainString(const std::vector<uint8_t>& data)
{
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const size_t units = data.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        const bool isNul = data[2 * i] == 0 && data[2 * i + 1] == 0;
        // The NUL must stand in the last unit and nowhere else. Two zero bytes are therefore a
        // plain empty string, while no bytes at all are not.
        if (isNul != (i + 1 == units)) return false;
    }
    return true;
}

// Picks the readable form only when parseValue can rebuild the same bytes from it. The bytes 10 02
// 00 00 of type 4 become dword:528, and the bytes 0a ff of type 3 become hex(3):0aff. A type 4
// value that is not four bytes long also takes the hex form, so neither its type nor its length is
// lost.
std::string formatValue(const tvalue& v)
{
    if (v.type == kTypeSz && isPlainString(v.data)) {
        std::u16string text;
        // Stops before the last two bytes, the NUL, which parseValue adds again.
        for (size_t i = 0; i + 2 < v.data.size(); i += 2)
            text += static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
        return "sz:" + tsettingsstore::escapeText(text);
    }
    if (v.type == kTypeDword && v.data.size() == 4) {
        const uint32_t value = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
        return "dword:" + std::to_string(value);
    }
    static const char hex[] = "0123456789abcdef";
    std::string out = "hex(" + std::to_string(v.type) + "):";
    for (uint8_t b : v.data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool parseDecimal(const std::string& text, uint64_t limit, uint64_t& out)
{
    if (text.empty() || text.size() > 20) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so with a 32-bit limit the 64-bit product cannot overflow:
        // 4294967296 is refused at its last digit.
        if (out > limit) return false;
    }
    return true;
}

// Rebuilds type and bytes from the prefix. The caller passes a scratch value, because v may be
// partly filled when the answer is false.
bool parseValue(const std::string& text, tvalue& v)
{
    if (text.compare(0, 3, "sz:") == 0) {
        std::u16string value;
        if (!tsettingsstore::unescapeText(text.substr(3), value)) return false;
        v.type = kTypeSz;
        v.data.clear();
        for (char16_t c : value) {
            v.data.push_back(static_cast<uint8_t>(c & 0xFF));
            v.data.push_back(static_cast<uint8_t>(c >> 8));
        }
        v.data.push_back(0);
        v.data.push_back(0);
        return true;
    }
    if (text.compare(0, 6, "dword:") == 0) {
        uint64_t value = 0;
        if (!parseDecimal(text.substr(6), 0xFFFFFFFFULL, value)) return false;
        v.type = kTypeDword;
        v.data = { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                   static_cast<uint8_t>(value >> 24) };
        return true;
    }
    if (text.compare(0, 4, "hex(") == 0) {
        const size_t close = text.find("):", 4);
        uint64_t type = 0;
        if (close == std::string::npos || !parseDecimal(text.substr(4, close - 4), 0xFFFFFFFFULL, type)) return false;
        const std::string digits = text.substr(close + 2);
        // Two digits make one byte, so an odd count is malformed. No digits at all is valid and
        // gives a value without bytes.
        if (digits.size() % 2 != 0) return false;
        v.type = static_cast<uint32_t>(type);
        v.data.clear();
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int hi = hexDigit(digits[i]), lo = hexDigit(digits[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    return false;
}

// Takes one line without its line end. Blank lines and comments count as read but leave no trace
// in the content, so the next save drops them. False marks the line as unreadable.
bool parseLine(const std::string& line, tcontent& content)
{
    if (line.empty() || line[0] == ';' || line[0] == '#') return true;
    if (line[0] == '[') {
        if (line.size() < 2 || line.back() != ']') return false;
        tsection section;
        if (!tsettingsstore::unescapeText(line.substr(1, line.size() - 2), section.key)) return false;
        const tsection* found = findSection(content, section.key);
        if (!found) {
            content.sections.push_back(section);
            found = &content.sections.back();
        }
        // Kept as an index because sections may move in memory when the vector grows.
        content.current = size_t(found - content.sections.data());
        return true;
    }
    const size_t equals = line.find('=');
    // The first equals sign is the separator, since escapeText writes one inside a name as %3D.
    // Before the first header current is SIZE_MAX, so a value line there is refused.
    if (equals == std::string::npos || content.current >= content.sections.size()) return false;
    tvalue v;
    if (!tsettingsstore::unescapeText(line.substr(0, equals), v.name) || !parseValue(line.substr(equals + 1), v))
        return false;
    // Values belong to the last section header read.
    tsection& section = content.sections[content.current];
    // A name that appears twice in a section keeps its first position and takes the later value.
    if (tvalue* old = findValue(section, v.name)) {
        *old = v;
    } else {
        section.values.push_back(v);
    }
    return true;
}

tcontent load(const std::string& path)
{
    tcontent content;
    FILE* file = fopen(path.c_str(), "rbe");
    if (!file) {
        if (errno == ENOENT) {
            MLOG(MLOG_DEBUG, "zarn.file", "settings file not found, defaults apply:%s", path.c_str());
        } else {
            MLOG(MLOG_ERROR, "zarn.file", "settings file unreadable, defaults apply:%s,%s", path.c_str(),
                 strerror(errno));
        }
        return content;
    }
    std::string text;
    char block[8192];
    size_t n = 0;
    while ((n = fread(block, 1, sizeof(block), file)) > 0) text.append(block, n);
    fclose(file);
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; start then moves past the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line with a NUL byte is refused before parsing. Reading goes on after a bad line, so
        // the remaining values still load.
        if (line.find('\0') != std::string::npos || !parseLine(line, content)) {
            content.damaged = true;
            MLOG(MLOG_ERROR, "zarn.file", "settings file %s: line %d unreadable, ignored", path.c_str(), number);
        }
    }
    return content;
}

// The slash stays in the result: /x/y.ini gives /x/. Without a slash, npos + 1 wraps to 0 and the
// result is empty.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Writes the whole content anew, not just the changed value. Escaping the keys and names is what
// keeps a bracket, an equals sign or a newline inside them from being taken for syntax at the next
// load.
bool save(const std::string& path, const tcontent& content)
{
    std::string text = "; settings of yarv.cmp\n";
    for (const tsection& section : content.sections) {
        text += "[" + tsettingsstore::escapeText(section.key) + "]\n";
        for (const tvalue& v : section.values) text += tsettingsstore::escapeText(v.name) + "=" + formatValue(v) + "\n";
    }
    if (content.damaged) {
        // The unreadable file is kept beside the new one for whoever wants it back.
        const std::string kept = path + ".bad";
        // link fails when the target name exists, so an earlier kept file has to go first; only
        // the latest one remains. The hard link must be made before the commit below, while path
        // still names the old file.
        unlink(kept.c_str());
        if (link(path.c_str(), kept.c_str()) == 0)
            MLOG(MLOG_WARNING, "zarn.file", "unreadable settings kept as %s", kept.c_str());
    }
    tatomicfile file;
    if (!file.open(path) || !file.write(text.data(), static_cast<int64_t>(text.size())) || !file.commit(true)) {
        MLOG(MLOG_ERROR, "zarn.file", "cannot write settings file %s:%s", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

// Two running copies of the program share the file. A write reads the file
// afresh, changes one value and replaces the file while it holds an
// exclusive flock on the settings folder, so neither copy undoes the other's
// values. The folder is locked rather than the file, which every write
// replaces, or a lock file, which would stay behind. A holder that never lets
// go (a copy stopped in a debugger) costs a failed write, not a hang.
class tfolderlock {
public:
    explicit tfolderlock(const std::string& folder)
    {
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        const int64_t deadline = zarn::monotonicMilliseconds() + kWaitMs;
        // Polls without blocking, because a blocking flock has no timeout. Only a lock held
        // elsewhere or an interrupted call is worth another try; other errors end the wait at
        // once.
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || zarn::monotonicMilliseconds() >= deadline) {
                MLOG(MLOG_ERROR, "zarn.file", "cannot lock settings folder %s:%s", folder.c_str(), strerror(errno));
                close(m_fd);
                m_fd = -1;
                return;
            }
            zarn::sleepMilliseconds(2);
        }
    }
    ~tfolderlock()
    {
        if (m_fd >= 0) close(m_fd); // closing drops the lock
    }
    // A copy would close the same descriptor a second time and drop the lock early.
    tfolderlock(const tfolderlock&) = delete;
    tfolderlock& operator=(const tfolderlock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    static constexpr int64_t kWaitMs = 5000;
    int m_fd { -1 };
};

// Reads the file under the folder lock, lets `change` edit it and writes it
// back when `change` answers true. Answers `change`'s answer, false when the
// file cannot be written.
bool updateFile(const std::function<bool(tcontent&, bool& write)>& change)
{
    const std::string path = tsettingsstore::filePath();
    const std::string folder = folderOf(path);
    struct stat st {};
    // The folder must exist before the lock, which opens it.
    if (stat(folder.c_str(), &st) != 0) tfileutils::forceCreateDir(folder.c_str());
    tfolderlock lock(folder);
    if (!lock.held()) return false;
    // Loading has to come after the lock is held: content read earlier could miss a value that
    // another process has just written, and saving would then erase it.
    tcontent content = load(path);
    bool write = false;
    const bool answer = change(content, write);
    // When the callback leaves write false, the file is not touched and the callback's answer
    // still goes back to the caller.
    if (write && !save(path, content)) return false;
    return answer;
}

// Expects a code point up to 0x10FFFF and does not check for surrogates; escapeText filters those
// out beforehand. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One UTF-8 character at text[i]; false for malformed bytes.
bool decodeUtf8(const std::string& text, size_t& i, uint32_t& c)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    // The smallest code point that needs this many bytes, used below to refuse overlong forms.
    uint32_t minimum = 0;
    if (lead < 0x80) {
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
        return false;
    }
    // The last byte of the sequence must lie inside the text: a three-byte lead at index 4 needs
    // at least 7 bytes. For a single byte the bound is one larger, and an i inside the text never
    // reaches it.
    if (i + static_cast<size_t>(extra) >= text.size() + (extra ? 0 : 1)) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum of 0x80, and is refused. Encoded surrogates are
    // refused too; lone ones have the %u form instead. i moves only on success.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
    return true;
}

} // namespace

// Produces UTF-8 in which a newline or a syntax character can no longer appear as itself. Spaces
// and letters outside ASCII stay readable.
std::string tsettingsstore::escapeText(const std::u16string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so its four hex digits are
            // written, as in %uD800.
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 15];
        } else if (c < 0x20 || c == 0x7F || c == u'%' || c == u'=' || c == u'[' || c == u']' || c == u';'
                   || c == u'#') {
            // Every character in this branch is below 0x80, so two digits are enough.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

// On false, out holds the part decoded so far, and callers must not use it.
bool tsettingsstore::unescapeText(const std::string& text, std::u16string& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%') {
            if (i + 1 < text.size() && text[i + 1] == 'u') {
                // The form is six characters long. It cannot be confused with the two-digit one,
                // since u is no hex digit.
                if (i + 6 > text.size()) return false;
                uint32_t unit = 0;
                for (size_t k = i + 2; k < i + 6; ++k) {
                    const int d = hexDigit(text[k]);
                    if (d < 0) return false;
                    unit = unit * 16 + static_cast<uint32_t>(d);
                }
                out += static_cast<char16_t>(unit);
                i += 6;
                continue;
            }
            if (i + 3 > text.size()) return false;
            const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            // Two digits stand for ASCII only, so a first digit above 7 is malformed.
            if (hi < 0 || lo < 0 || hi > 7) return false;
            out += static_cast<char16_t>(hi * 16 + lo);
            i += 3;
            continue;
        }
        uint32_t c = 0;
        if (!decodeUtf8(text, i, c)) return false;
        // The reverse of the joining in escapeText: 0x1F600 less 0x10000 is 0xF600, whose upper
        // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return true;
}

std::string tsettingsstore::filePath() { return tfileutils::configHomeFolder() + "/dulkavon/yarv.cmp.ini"; }

// A section without values counts as present. Reading takes the mutex but not the folder lock.
bool tsettingsstore::hasKey(const std::u16string& key)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    tcontent content = load(filePath());
    return findSection(content, key) != nullptr;
}

// Answers true for a key that already exists, and then leaves an undamaged file as it is.
bool tsettingsstore::createKey(const std::u16string& key)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    return updateFile([&](tcontent& content, bool& write) {
        if (!findSection(content, key)) {
            content.sections.push_back(tsection { key, {} });
            write = true;
        }
        // A damaged file is rewritten, so that the key really stands in it.
        write = write || content.damaged;
        return true;
    });
}

bool tsettingsstore::readValue(const std::u16string& key, const std::u16string& name, uint32_t& type,
                               std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    tcontent content = load(filePath());
    tsection* section = findSection(content, key);
    const tvalue* value = section ? findValue(*section, name) : nullptr;
    // type and data keep the caller's contents when the section or the value is missing.
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
}

// Creates the section and the value as needed. The file is rewritten even when the new value
// equals the old one.
bool tsettingsstore::writeValue(const std::u16string& key, const std::u16string& name, uint32_t type,
                                const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    return updateFile([&](tcontent& content, bool& write) {
        tsection* section = findSection(content, key);
        if (!section) {
            content.sections.push_back(tsection { key, {} });
            section = &content.sections.back();
        }
        tvalue* value = findValue(*section, name);
        if (!value) {
            section->values.push_back(tvalue { name, type, data });
        } else {
            // Only type and bytes change, so the name keeps the letter case it was first stored
            // with.
            value->type = type;
            value->data = data;
        }
        write = true;
        return true;
    });
}

// False when there was nothing to delete, and the file is then not rewritten. Deleting the last
// value leaves the empty section behind, so hasKey still finds it.
bool tsettingsstore::deleteValue(const std::u16string& key, const std::u16string& name)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    return updateFile([&](tcontent& content, bool& write) {
        tsection* section = findSection(content, key);
        if (!section) return false;
        for (auto it = section->values.begin(); it != section->values.end(); ++it) {
            if (sameName(it->name, name)) {
                section->values.erase(it);
                write = true;
                // Leaves the loop at once, because erase has invalidated the iterator.
                return true;
            }
        }
        return false;
    });
}
