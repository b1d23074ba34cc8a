// Number, size and duration texts of TAnsiString, and the decimal parsers.

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zarn_common/tansistring.h"
#include "zarn_common/tbasicstring_impl.h"

using tshared = tbasicstring<TAnsiString, char>;

namespace {

// Reads with wrapping arithmetic, as the Windows program's parsers did: texts
// its files hold read back to the same values.
template <typename U>
U parseWrapping(const char* text, int maxDigits)
{
    if (!text)
        return 0;
    const char* p = text;
    while (tshared::isParseSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    U value = 0;
    for (int n = 0; (maxDigits < 0 || n < maxDigits) && *p >= '0' && *p <= '9'; ++n, ++p)
        value = value * 10 + static_cast<U>(*p - '0');
    return negative ? static_cast<U>(0) - value : value;
}

// The duration texts are UTF-8 in the sources and shown in the ANSI code page.
const char* const kSeconds = "秒";
const char* const kMinutes = "分";
const char* const kHours = "时";
const char* const kMilliseconds = "毫秒";

}  // namespace

int TAnsiString::toInt() const
{
    return tshared::parseSaturating<int>(c_str(), INT_MIN, INT_MAX);
}

int64_t TAnsiString::toInt64() const
{
    return tshared::parseSaturating<int64_t>(c_str(), INT64_MIN, INT64_MAX);
}

int strToIntN(const char* text, int n)
{
    return static_cast<int>(parseWrapping<uint32_t>(text, n));
}

int64_t strToInt64(const char* text)
{
    return static_cast<int64_t>(parseWrapping<uint64_t>(text, -1));
}

TAnsiString& TAnsiString::setInt(int value)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return *this = TAnsiString(text);
}

TAnsiString& TAnsiString::setInt64(int64_t value)
{
    char text[24];
    snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    return *this = TAnsiString(text);
}

TAnsiString& TAnsiString::setUInt64(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    return *this = TAnsiString(text);
}

TAnsiString& TAnsiString::setHex64(uint64_t value, int width)
{
    static const char digits[] = "0123456789ABCDEF";
    clear();
    if (width <= 0)
        return *this;
    reserve(width, false);
    char* out = buffer();
    for (int i = width - 1; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
    setLength(width);
    return *this;
}

TAnsiString& TAnsiString::setHex128(const void* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    if (!bytes)
        return *this;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    char text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[p[i] >> 4];
        text[2 * i + 1] = digits[p[i] & 0xF];
    }
    text[32] = 0;
    return assign(text, 32);
}

// The value with `digits` significant digits: fixed notation when the number of
// integer digits lies in 0..digits, else exponent notation; trailing zeros of
// the fraction go, and so does a point left at the very end. Ties round away
// from zero (12345 with 4 digits is 1.235e+04), as the Windows program's C run
// time did, so that texts match those of files it wrote; glibc's printf would
// round them to even.
TAnsiString& TAnsiString::setFloat(double value, int digits)
{
    clear();
    if (digits < 1 || digits > 340)
        return *this;
    reserve(digits + 64, false);
    if (!std::isfinite(value)) {
        return assign(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
    }
    // glibc prints the exact binary value, so 30 further digits decide the
    // rounding at the wanted digit.
    std::string exact(static_cast<size_t>(digits) + 64, '\0');
    snprintf(&exact[0], exact.size(), "%.*e", digits + 29, std::fabs(value));
    std::string mantissa;
    int exponent = 0;
    for (size_t i = 0; i < exact.size() && exact[i]; ++i) {
        if (exact[i] >= '0' && exact[i] <= '9') {
            mantissa += exact[i];
        } else if (exact[i] == 'e') {
            exponent = atoi(&exact[i + 1]);
            break;
        }
    }
    bool roundUp = mantissa[static_cast<size_t>(digits)] >= '5';
    mantissa.resize(static_cast<size_t>(digits));
    for (int i = digits - 1; roundUp && i >= 0; --i) {
        roundUp = mantissa[static_cast<size_t>(i)] == '9';
        mantissa[static_cast<size_t>(i)] = roundUp ? '0' : static_cast<char>(mantissa[static_cast<size_t>(i)] + 1);
    }
    if (roundUp) {
        mantissa.insert(mantissa.begin(), '1');
        mantissa.pop_back();
        ++exponent;
    }
    if (value == 0)
        exponent = 0;
    const int integerDigits = exponent + 1;
    std::string text = value < 0 ? "-" : "";
    std::string suffix;
    if (integerDigits < 0 || integerDigits > digits) {
        text += mantissa[0];
        text += '.';
        text.append(mantissa, 1, std::string::npos);
        char power[16];
        snprintf(power, sizeof(power), "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        suffix = power;
    } else if (integerDigits == 0) {
        text += "0.";
        text += mantissa;
    } else {
        text.append(mantissa, 0, static_cast<size_t>(integerDigits));
        text += '.';
        text.append(mantissa, static_cast<size_t>(integerDigits), std::string::npos);
    }
    while (text.back() == '0')
        text.pop_back();
    if (suffix.empty() && text.back() == '.')
        text.pop_back();
    text += suffix;
    return assign(text.c_str(), static_cast<int>(text.size()));
}

TAnsiString& TAnsiString::setFileSize(int64_t bytes)
{
    const int64_t kib = 1024;
    const int64_t mib = kib * 1024;
    const int64_t gib = mib * 1024;
    const int64_t tib = gib * 1024;
    char text[48];
    if (bytes < kib) {
        snprintf(text, sizeof(text), "%lldB", static_cast<long long>(bytes));
    } else if (bytes < mib) {
        snprintf(text, sizeof(text), "%lldKB", static_cast<long long>(bytes / kib));
    } else if (bytes < gib) {
        int64_t rest = bytes % mib;
        if (rest > 104857)
            snprintf(text, sizeof(text), "%lld.%dMB", static_cast<long long>(bytes / mib),
                     static_cast<int>(rest * 10 / mib));
        else
            snprintf(text, sizeof(text), "%lldMB", static_cast<long long>(bytes / mib));
    } else if (bytes < tib) {
        int tenth = static_cast<int>((bytes % gib) * 10 / gib);
        if (tenth != 0)
            snprintf(text, sizeof(text), "%lld.%dGB", static_cast<long long>(bytes / gib), tenth);
        else
            snprintf(text, sizeof(text), "%lldGB", static_cast<long long>(bytes / gib));
    } else {
        // (bytes mod 1 TiB) x 100 stays below 2^47: no overflow.
        int hundredth = static_cast<int>((bytes % tib) * 100 / tib);
        if (hundredth != 0)
            snprintf(text, sizeof(text), "%lld.%02dTB", static_cast<long long>(bytes / tib), hundredth);
        else
            snprintf(text, sizeof(text), "%lldTB", static_cast<long long>(bytes / tib));
    }
    return assign(text);
}

TAnsiString& TAnsiString::setDuration(unsigned int seconds)
{
    // Taken as a signed value, so values from 2^31 on count as negative seconds.
    const int value = static_cast<int>(seconds);
    TAnsiString text;
    char number[16];
    auto part = [&](int amount, const char* unit) {
        snprintf(number, sizeof(number), "%d", amount);
        text += number;
        text += unit;
    };
    if (value < 60) {
        part(value, kSeconds);
    } else if (value < 3600) {
        part(value / 60, kMinutes);
        if (value % 60) part(value % 60, kSeconds);
    } else {
        part(value / 3600, kHours);
        if (value % 3600 / 60) part(value % 3600 / 60, kMinutes);
        if (value % 60) part(value % 60, kSeconds);
    }
    text.utf8ToAnsi();
    return *this = std::move(text);
}

TAnsiString& TAnsiString::setDurationMs(double milliseconds)
{
    if (std::isnan(milliseconds))
        milliseconds = 0;
    if (milliseconds < 1000) {
        double whole = std::trunc(milliseconds);
        int value = whole < INT_MIN ? INT_MIN : static_cast<int>(whole);
        char number[16];
        snprintf(number, sizeof(number), "%d", value);
        TAnsiString text(number);
        text += kMilliseconds;
        text.utf8ToAnsi();
        return *this = std::move(text);
    }
    double seconds = milliseconds / 1000;
    return setDuration(seconds >= 4294967295.0 ? UINT_MAX : static_cast<unsigned int>(seconds));
}
