/*
 * Turns attribute text into typed values, alongside smaller parsers for layout sizes, int pairs,
 * alignment words and property paths. parse_attr tries its rules in a fixed order, from null and
 * references through colours, booleans and numbers to plain strings, and the first match wins; the
 * accept mask decides which of the later rules may run. Numbers are scanned once, and the scan
 * result then picks between unit, percentage, ratio and bare number. The functions keep no state
 * between calls.
 */
#include "kelm/core/parseutils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelm/core/saturatingint.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tattrvaluehooks.h"
#include "kelm/core/tlayoutparam.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.parseutl";
const int kLevelWarning = 17;

bool isNumeric(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Backslash-n and backslash-r become a line feed and a carriage return.
void setEscapedString(tAttrValue& value, const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && (p[1] == 'n' || p[1] == 'r')) {
            out += p[1] == 'n' ? '\n' : '\r';
            ++p;
        } else {
            out += *p;
        }
    }
    value.setString(TYPE_STRING, out.c_str());
}

// "#AARRGGBB", "#RRGGBB", "#RGB", "#ARGB"; other lengths keep the number
// read as an RGB colour. Digits are read from the end, at most 16.
void parseColor(tAttrValue& value, const char* text)
{
    size_t length = strlen(text);
    uint64_t number = 0;
    int digits = 0;
    // Stopping before index 0 leaves out the '#', and 16 digits keep the largest shift at 60 bits.
    // A character that is no hex digit ends the reading, so what stands left of it counts as zero:
    // "#12G456" gives 0xFF000456.
    for (size_t at = length; at > 1 && digits < 16; --at) {
        char c = text[at - 1];
        int digit = hexDigit(c);
        if (c == 'x' || c == 'X' || digit < 0)
            break;
        number |= static_cast<uint64_t>(digit) << (4 * digits++);
    }
    auto doubled = [](uint64_t n, int count) {
        uint64_t out = 0;
        for (int i = count - 1; i >= 0; --i) {
            uint64_t d = (n >> (4 * i)) & 0xF;
            out = out << 8 | d << 4 | d;
        }
        return out;
    };
    // The length includes the '#', so 9 means eight digits. "#F80" has length 4: its digits double
    // to 0xFF8800, and the added opaque alpha makes 0xFFFF8800.
    switch (length) {
    case 9: value.setInt(TYPE_INT_COLOR_ARGB8, static_cast<uint32_t>(number)); break;
    case 7: value.setInt(TYPE_INT_COLOR_ARGB8, static_cast<uint32_t>(number) | 0xFF000000u); break;
    case 4: value.setInt(TYPE_INT_COLOR_ARGB8, static_cast<uint32_t>(doubled(number, 3)) | 0xFF000000u); break;
    case 5: value.setInt(TYPE_INT_COLOR_ARGB8, static_cast<uint32_t>(doubled(number, 4))); break;
    default:
        value.setInt(TYPE_INT_COLOR_RGB8, static_cast<int64_t>(number));
        MLOG(kLevelWarning, kTag, "unknow color format:%s", text);
        break;
    }
}

// The list is made through a hook, which may be unset. On false the value is untouched and
// parse_attr goes on to its later rules, so the text can still end as a string.
bool parseInlineColorStateList(tAttrValue& value, const char* text)
{
    tAttrValueHooks& hooks = attrValueHooks();
    Object* list = hooks.newInlineColorStateList ? hooks.newInlineColorStateList(text) : nullptr;
    if (!list)
        return false;
    value.setObject(list);
    return true;
}

// One pass over the text: what the number rules need to know.
struct tnumberscan {
    size_t length { 0 };
    size_t leadingRun { 0 };   // numeric characters at the start
    bool hasNonNumeric { false };
    bool hasPercent { false };
    bool hasP { false };
    bool hasDot { false };
    size_t lastSlash { 0 };    // 0: none after the first character
};

tnumberscan scanNumber(const char* text)
{
    tnumberscan scan;
    scan.length = strlen(text);
    for (size_t i = 0; i < scan.length; ++i) {
        char c = text[i];
        if (!isNumeric(c) && !scan.hasNonNumeric) {
            scan.hasNonNumeric = true;
            scan.leadingRun = i;
        }
        scan.hasPercent |= c == '%';
        scan.hasP |= c == 'p' || c == 'P';
        scan.hasDot |= c == '.';
        if (c == '/' && i > 0)
            scan.lastSlash = i;
    }
    if (!scan.hasNonNumeric)
        scan.leadingRun = scan.length;
    return scan;
}

// A suffix counts only when it starts exactly where the leading numeric run ends: "10dp" has run 2
// and length 4, while "10 dp" has run 2 but length 5 and is no dimension.
int unitOfSuffix(const char* text, const tnumberscan& scan)
{
    if (scan.length <= 2 || !scan.hasNonNumeric)
        return UNIT_NONE;
    if (scan.length >= 3 && strcasecmp(text + scan.length - 3, "dip") == 0 && scan.leadingRun == scan.length - 3)
        return UNIT_DP;
    static const struct {
        const char* suffix;
        int unit;
    } kUnits[] = { { "px", UNIT_PX }, { "dp", UNIT_DP }, { "pt", UNIT_PT }, { "sp", UNIT_SP }, { "in", UNIT_IN },
        { "mm", UNIT_MM } };
    if (scan.leadingRun != scan.length - 2)
        return UNIT_NONE;
    for (const auto& u : kUnits) {
        if (strcasecmp(text + scan.length - 2, u.suffix) == 0)
            return u.unit;
    }
    return UNIT_NONE;
}

// Rules run from the most specific to the plainest. Unit, percentage and ratio give their own type
// whatever the mask holds; the mask only picks the type of a bare number. Returns false, with the
// value untouched, for text that fits no rule.
bool parseNumber(tAttrValue& value, const char* text, int mask)
{
    tnumberscan scan = scanNumber(text);
    int fractionUnit = scan.hasP ? UNIT_FRACTION_PARENT : UNIT_FRACTION;
    int unit = unitOfSuffix(text, scan);
    if (unit != UNIT_NONE) {
        value.setDimension(strtof(text, nullptr), unit);
        return true;
    }
    // A 'p' in the text selects the parent unit: "50%p" gives 0.5 with UNIT_FRACTION_PARENT.
    if (scan.hasPercent) {
        value.setFloat(TYPE_FRACTION, static_cast<float>(strtol(text, nullptr, 10)) / 100.0f);
        value.unit = fractionUnit;
        return true;
    }
    // The denominator starts after the last slash: "3/4" gives 0.75.
    if (scan.lastSlash > 0) {
        // A zero denominator gives an infinite (or NaN) float, kept as such;
        // readers that need an int saturate it.
        float numerator = static_cast<float>(strtol(text, nullptr, 10));
        float denominator = static_cast<float>(strtol(text + scan.lastSlash + 1, nullptr, 10));
        value.setFloat(TYPE_FRACTION, numerator / denominator);
        value.unit = fractionUnit;
        return true;
    }
    if (scan.hasNonNumeric)
        return false;
    // With a dot, fraction wins over dimension; without one, integer wins, then dimension, then
    // fraction. Under a mask with dimension and fraction but no integer, "2.0" is therefore a
    // fraction and "2" a dimension.
    if (scan.hasDot) {
        float number = strtof(text, nullptr);
        if (mask & ACCEPT_FRACTION)
            value.setFloat(TYPE_FRACTION, number);
        else if (mask & ACCEPT_DIMENSION)
            value.setFloat(TYPE_DIMENSION, number);
        else
            value.setFloat(TYPE_FLOAT, number);
    } else if (mask & ACCEPT_INTEGER) {
        value.setInt(TYPE_INT_DEC, strtoll(text, nullptr, 10));
    } else {
        float number = static_cast<float>(strtoll(text, nullptr, 10));
        value.setFloat(mask & ACCEPT_DIMENSION ? TYPE_DIMENSION : TYPE_FRACTION, number);
    }
    return true;
}

} // namespace

int parse_attr(tAttrValue& value, const char* text, int mask)
{
    value.releasePayload();
    value.setText(text);
    if (!text || !*text)
        return 1;
    if (strcasecmp(text, "@null") == 0) {
        value.clear();
        return 1;
    }
    if (text[0] == '"' && (mask & ACCEPT_STRING)) {
        setEscapedString(value, text);
        return 1;
    }
    // The mask is not asked here: a reference is stored as text under its own type, even where
    // only strings are accepted.
    if (text[0] == '@' || text[0] == '?') {
        value.setString(text[0] == '@' ? TYPE_REFERENCE : TYPE_ATTRIBUTE, text);
        return 1;
    }
    // Equality, not a bit test: with strings alone accepted, "10dp" or "true" stays text. With
    // other bits set, the string rule waits until the end.
    if (mask == ACCEPT_STRING) {
        setEscapedString(value, text);
        return 1;
    }
    if ((mask & ACCEPT_COLOR) && text[0] == '#') {
        if (text[1] == 'c' && text[2] == 's') {
            if (parseInlineColorStateList(value, text))
                return 1;
        } else {
            parseColor(value, text);
            return 1;
        }
    }
    if ((mask & ACCEPT_BOOLEAN) && (strcasecmp(text, "true") == 0 || strcasecmp(text, "false") == 0)) {
        value.setInt(TYPE_INT_BOOLEAN, strcasecmp(text, "true") == 0 ? 1 : 0);
        return 1;
    }
    // parseNumber may refuse the text, and the string rule below still gets it: "wrap_content"
    // under dimension and string becomes a string.
    if ((mask & (ACCEPT_INTEGER | ACCEPT_DIMENSION | ACCEPT_FRACTION)) && parseNumber(value, text, mask))
        return 1;
    if (mask & ACCEPT_STRING) {
        setEscapedString(value, text);
        return 1;
    }
    MLOG(MLOG_ERROR, kTag, "parse_attr():unknow attrvalue format.");
    value.releasePayload();
    return 0;
}

// Sizes and keywords are both accepted, and the resolved type tells them apart. For the two
// keywords out.value keeps what it held; an unknown or null word becomes a fixed size of 0.
int parseLayoutSize(tLayoutParam& out, tAttrValue& value, const ResContext* context)
{
    value.resolve(context, ACCEPT_STRING | ACCEPT_DIMENSION);
    if (!value.isStringClass()) {
        out.mode = tLayoutParam::MODE_FIXED;
        out.value = value.intValueSaturated();
        return 1;
    }
    const char* word = value.stringValue() ? value.stringValue() : "";
    if (strcasecmp(word, "match_parent") == 0 || strcasecmp(word, "matchparent") == 0) {
        out.mode = tLayoutParam::MODE_MATCH_PARENT;
    } else if (strcasecmp(word, "wrap_content") == 0 || strcasecmp(word, "wrapcontent") == 0) {
        out.mode = tLayoutParam::MODE_WRAP_CONTENT;
    } else {
        MLOG(kLevelWarning, kTag, "unknow layoutsize type:%s", word);
        out.mode = tLayoutParam::MODE_FIXED;
        out.value = 0;
    }
    return 1;
}

namespace {

// One part of a pair: with a letter it is a dimension in pixels (a failing
// parse leaves the int alone), else a signed decimal int.
void parsePairPart(const std::string& part, int* into)
{
    bool hasLetter = false;
    for (char c : part)
        hasLetter |= isalpha(static_cast<unsigned char>(c)) != 0;
    // An empty part has no letter and reads as 0, so "5," gives 5 and 0. The detour through double
    // clamps values beyond the int range.
    if (!hasLetter) {
        *into = saturatingInt(static_cast<double>(strtoll(part.c_str(), nullptr, 10)));
        return;
    }
    tAttrValue value;
    // The type test matters for "@null", which parses with 1 but holds nothing.
    if (parse_attr(value, part.c_str(), ACCEPT_DIMENSION) == 1 && value.type != TYPE_NULL)
        *into = value.intValueSaturated();
}

} // namespace

// The return value lets a caller chain calls: "1,2,3,4" stores 1 and 2 and returns the position of
// "3,4". Null, for a text that is empty or has no comma, leaves both ints unchanged.
const char* parseIntPair(const char* text, int* first, int* second)
{
    if (!text || !*text)
        return nullptr;
    const char* comma = strchr(text, ',');
    if (!comma)
        return nullptr;
    const char* secondStart = comma + 1;
    const char* secondEnd = strchr(secondStart, ',');
    const char* after = secondEnd ? secondEnd + 1 : secondStart + strlen(secondStart);
    if (!secondEnd)
        secondEnd = after;
    parsePairPart(std::string(text, comma), first);
    parsePairPart(std::string(secondStart, secondEnd), second);
    return after;
}

int parseAlignment(int& flags, const char* text)
{
    // Gravity flags: 0x100 left, 0x200 right, 0x001 top, 0x002 bottom, 0x004
    // centred vertically, 0x400 centred horizontally, 0x800 and 0x008 fill
    // horizontally and vertically, 0x80000 keep the ratio.
    static const struct {
        const char* word;
        int flags;
    } kWords[] = { { "left", 0x100 }, { "right", 0x200 }, { "top", 0x001 }, { "bottom", 0x002 },
        { "center", 0x404 }, { "cv", 0x004 }, { "center_vertical", 0x004 }, { "ch", 0x400 },
        { "center_horizontal", 0x400 }, { "fh", 0x800 }, { "fill_horizontal", 0x800 }, { "fv", 0x008 },
        { "fill_vertical", 0x008 }, { "client", 0x808 }, { "fill", 0x808 }, { "fillkeepratio", 0x80404 },
        { "none", 0 } };
    flags = 0;
    std::string all = text ? text : "";
    size_t start = 0;
    // Pieces are compared whole, without trimming blanks: "right|cv" gives 0x200 | 0x004 = 0x204.
    // An unknown piece is logged and adds nothing; an empty text or a trailing bar yields an empty
    // piece that takes the same path.
    while (start <= all.size()) {
        size_t bar = all.find('|', start);
        std::string piece = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        bool known = false;
        for (const auto& w : kWords) {
            if (strcasecmp(piece.c_str(), w.word) == 0) {
                flags |= w.flags;
                known = true;
                break;
            }
        }
        if (!known)
            MLOG(kLevelWarning, kTag, "unknow value \"%s\" for alignment", piece.c_str());
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return 1;
}

int splitObjectProperty(const TAnsiString& path, TAnsiString& object, TAnsiString& property)
{
    if (path.isEmpty())
        return 2;
    const char* text = path.c_str();
    int cut = -1;
    bool quoted = false;
    // Only the first dot outside quotes cuts: "'a.b'.text" is cut at index 5, into a.b and text.
    for (int i = 0; text[i]; ++i) {
        if (text[i] == '\'')
            quoted = !quoted;
        else if (text[i] == '.' && !quoted) {
            cut = i;
            break;
        }
    }
    // Without such a dot the whole path becomes the property, quotes and blanks included.
    if (cut < 0) {
        object.clear();
        property = path;
        return 1;
    }
    object.assign(text, cut);
    object.trim("'");
    property.assign(text + cut + 1);
    property.trim(" ");
    return 1;
}

} // namespace kelm
