/*
 * Turns a record's facts into one compact JSON line and reads such a line back into the record.
 * Writing hands each fact that is set to a small writer, which supplies the braces, the commas and
 * the closing version member. Reading clears fields, parses the whole text, then matches each
 * member by name and converts it through checks that refuse an unfit value instead of throwing. A
 * bad member therefore costs only itself, while text that does not parse marks the record not
 * valid. The short keys must stay the same in toJson and readMember.
 */
#include "vexolib/mediafacts/tmediainfoitem.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <json/json.h>
#include <memory>
#include "zarn_common/mlog.h"

namespace {

const char* const TAG = "vexoapi";

void appendInt(TAnsiString& out, int64_t value)
{
    char digits[24];
    snprintf(digits, sizeof digits, "%" PRId64, value);
    out += digits;
}

// Strips trailing zeros after a decimal point, then a bare point.
void trimFraction(std::string& text)
{
    // Without this test the zeros of a whole number would go too: "120" would become "12".
    if (text.find('.') == std::string::npos)
        return;
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
}

// 10 significant digits; plain notation for 0 and 0.1 <= |x| < 10^10,
// exponent notation otherwise (both read back by any JSON parser).
std::string coordinateText(double x)
{
    // Also catches negative zero, which would otherwise print with a minus sign.
    if (x == 0)
        return "0";
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%.9e", x);
    std::string scientific(buffer);
    size_t e = scientific.find('e');
    // The exponent is read from the rounded text, so a carry is already counted: 9.99999999996
    // prints as 1.000000000e+01 and gives 1, not 0.
    int exponent = atoi(scientific.c_str() + e + 1);
    if (exponent >= -1 && exponent <= 9) {
        // 9 - exponent decimals keep ten significant digits: 48.8583701 has exponent 1, prints as
        // 48.85837010 and is trimmed to 48.8583701.
        snprintf(buffer, sizeof buffer, "%.*f", 9 - exponent, x);
        std::string plain(buffer);
        trimFraction(plain);
        return plain;
    }
    // Small values end here: 0.05 is 5.000000000e-02, its mantissa trims to "5" and the result is
    // "5e-2".
    std::string mantissa = scientific.substr(0, e);
    trimFraction(mantissa);
    return mantissa + "e" + std::to_string(exponent);
}

// JSON string of ANSI-code-page bytes: bytes of 128 and above pass as they are.
void appendQuoted(TAnsiString& out, const TAnsiString& text)
{
    out += '"';
    for (int i = 0; i < text.length(); ++i) {
        // Unsigned, because as a negative char a byte of 128 or above would pass the c < 32 test
        // and be escaped.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 8: out += "\\b"; break;
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 12: out += "\\f"; break;
        case 13: out += "\\r"; break;
        default:
            if (c < 32) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04X", c);
                out += escape;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// Builds one JSON object member by member. Names are written unescaped, so they must be plain
// literals; finish comes last and only once, as it closes the object in place.
class memberWriter {
public:
    void key(const char* name)
    {
        // The count before the increment picks the separator: 0 opens the object, anything else
        // puts a comma before the key.
        m_text += m_count++ ? ",\"" : "{\"";
        m_text += name;
        m_text += "\":";
    }
    void integer(const char* name, int64_t value)
    {
        key(name);
        appendInt(m_text, value);
    }
    void text(const char* name, const TAnsiString& value)
    {
        key(name);
        appendQuoted(m_text, value);
    }
    void raw(const char* name, const std::string& value)
    {
        key(name);
        m_text += value.c_str();
    }
    int count() const { return m_count; }
    TAnsiString finish()
    {
        // Tested before the version is added, so a record without facts gives empty text rather
        // than a lone version.
        if (!m_count)
            return TAnsiString();
        integer("v", 1);
        m_text += "}";
        return m_text;
    }

private:
    TAnsiString m_text;
    int m_count { 0 };
};

bool known(double coordinate) { return std::isfinite(coordinate); }

} // namespace

TAnsiString tmediainfoitem::toJson() const
{
    if (!m_valid)
        return TAnsiString();
    memberWriter out;
    if (m_interlaced != 0)
        out.integer("st", m_interlaced);
    if (m_duration > 0)
        out.integer("du", m_duration);
    // Stored in thousandths with the rest cut off: 16/9 is written as 1777 and comes back as
    // 1.777.
    if (m_aspectRatio > 0)
        out.integer("ar", int64_t(std::min(m_aspectRatio * 1000.0f, 2147483647.0f)));
    if (m_bitRate > 0)
        out.integer("bt", m_bitRate);
    if (m_frameRate > 0)
        out.integer("fs", m_frameRate);
    if (!m_format.isEmpty())
        out.text("fm", m_format);
    // Written as raw digits because the packed value is an unsigned 64-bit number, while integer()
    // takes a signed one.
    if (m_dateTime.value() != 0) {
        char digits[24];
        snprintf(digits, sizeof digits, "%" PRIu64, m_dateTime.value());
        out.raw("et", digits);
    }
    // Zero is a real coordinate, so NaN rather than 0 stands for unknown here.
    if (known(m_latitude))
        out.raw("lat", coordinateText(m_latitude));
    if (known(m_longitude))
        out.raw("lng", coordinateText(m_longitude));
    if (!m_firmware.isEmpty())
        out.text("fv", m_firmware);
    if (m_sizeCorrected) {
        out.integer("w", m_width);
        out.integer("h", m_height);
    }
    if (m_mirrored)
        out.integer("f", 1);
    // Compared with 0 rather than tested for above 0, so that -90 is written too.
    if (m_rotation != 0)
        out.integer("r", m_rotation);
    return out.finish();
}

namespace {

// Conversions that cannot throw: jsoncpp's as...() throw on values of a type
// they do not convert, and a corrupt cache row must not stop a worker.
bool toInt32(const Json::Value& value, int32_t& out)
{
    // Null and booleans count as convertible and give 0 or 1; strings are refused. On refusal the
    // output keeps its old value, as in the other converters.
    if (!value.isConvertibleTo(Json::intValue))
        return false;
    out = value.asInt();
    return true;
}

bool toUInt64(const Json::Value& value, uint64_t& out)
{
    // Spelled out by hand because jsoncpp's uintValue test covers only the 32-bit range. The upper
    // bound is 2^64 and is excluded, since that value no longer fits.
    bool inRange = value.isUInt64() || value.isBool() || value.isNull()
        || (value.isDouble() && value.asDouble() >= 0 && value.asDouble() < 18446744073709551616.0);
    if (!inRange)
        return false;
    out = value.asUInt64();
    return true;
}

bool toDouble(const Json::Value& value, double& out)
{
    if (!value.isConvertibleTo(Json::realValue))
        return false;
    out = value.asDouble();
    return true;
}

bool toText(const Json::Value& value, TAnsiString& out)
{
    if (!value.isConvertibleTo(Json::stringValue))
        return false;
    std::string text = value.asString();
    out.assign(text.c_str(), int(text.size()));
    return true;
}

// The value as the unknown-member log line shows it: texts and numbers as
// such, objects and arrays as compact JSON.
std::string valueText(const Json::Value& value)
{
    if (value.isConvertibleTo(Json::stringValue))
        return value.asString();
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool parseJson(const char* text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    // Makes text after the first complete value an error, so "{} x" fails as a whole.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    size_t length = strlen(text);
    try {
        return reader->parse(text, text + length, &root, &errors);
    } catch (const std::exception&) {
        // Nesting beyond the reader's stack limit.
        return false;
    }
}

// A date-time outside 1970..2050 (or with a field out of range) is dropped;
// one in 1970 is suspicious but kept.
uint64_t checkedDateTime(uint64_t value, const char* wholeText)
{
    TDateTime dateTime(value);
    // The 0 returned here is the unknown date; the member still counts as read, so it is not
    // logged as unknown.
    if (!dateTime.isValid(1970, 2050))
        return 0;
    if (dateTime.year() == 1970) {
        char date[48];
        snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d:%02d", dateTime.year(), dateTime.month(), dateTime.day(),
                 dateTime.hour(), dateTime.minute(), dateTime.second());
        MLOG_I(TAG, "parsejson:datetime invalid:%s,%s", date, wholeText);
    }
    return value;
}

// False when the name is unknown or the value does not convert.
bool readMember(tmediainfoitem& item, const std::string& name, const Json::Value& value, const char* wholeText)
{
    struct intField {
        const char* name;
        int32_t tmediainfoitem::*field;
    };
    // Members that are plain 32-bit integers share this table; a new one needs only a row here and
    // its line in toJson. The other names need scaling or another type and are handled below.
    static const intField intFields[] = {
        { "v", &tmediainfoitem::m_version }, { "w", &tmediainfoitem::m_width },
        { "h", &tmediainfoitem::m_height }, { "st", &tmediainfoitem::m_interlaced },
        { "du", &tmediainfoitem::m_duration }, { "fs", &tmediainfoitem::m_frameRate },
        { "r", &tmediainfoitem::m_rotation }, { "bt", &tmediainfoitem::m_bitRate },
    };
    for (const intField& f : intFields)
        if (name == f.name)
            return toInt32(value, item.*f.field);
    int32_t number = 0;
    uint64_t packed = 0;
    if (name == "ar") {
        if (!toInt32(value, number))
            return false;
        item.m_aspectRatio = float(number) / 1000.0f;
        return true;
    }
    if (name == "f") {
        if (!toInt32(value, number))
            return false;
        item.m_mirrored = number != 0;
        return true;
    }
    if (name == "fm")
        return toText(value, item.m_format);
    if (name == "fv")
        return toText(value, item.m_firmware);
    if (name == "lat")
        return toDouble(value, item.m_latitude);
    if (name == "lng")
        return toDouble(value, item.m_longitude);
    if (name == "et") {
        if (!toUInt64(value, packed))
            return false;
        item.m_dateTime = TDateTime(checkedDateTime(packed, wholeText));
        return true;
    }
    return false;
}

} // namespace

bool tmediainfoitem::fromJson(const char* text)
{
    // Cleared before parsing, so these facts are gone even when the text turns out to be
    // unreadable.
    m_interlaced = 0;
    m_duration = 0;
    m_aspectRatio = 0;
    m_dateTime = TDateTime();
    m_firmware.clear();
    m_mirrored = 0;
    m_rotation = 0;

    Json::Value root;
    if (!text || !parseJson(text, root)) {
        // This function only ever lowers the flag: a successful parse leaves it as it was, and
        // toJson gives empty text while it is 0.
        m_valid = 0;
        MLOG_I(TAG, "parse json failed:%s", text ? text : "");
        return false;
    }
    // A bare value such as 5 is valid JSON without members, so it succeeds and sets no facts.
    if (!root.isObject() && !root.isArray())
        return true;
    for (auto it = root.begin(); it != root.end(); ++it) {
        // Array elements have no name; the empty one matches no key, so each element is logged and
        // skipped.
        std::string name = root.isObject() ? it.name() : std::string();
        if (!readMember(*this, name, *it, text)) {
            MLOG_I(TAG, "unknow mediainfo name:%s,value:%s", name.c_str(), valueText(*it).c_str());
        }
    }
    return true;
}
