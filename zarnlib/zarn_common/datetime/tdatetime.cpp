#include "zarn_common/datetime/tdatetime.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace {

constexpr int kDaysTo18991230 = 693594;  // day number 0 counted from 0001-01-01 as day 1
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMinutesPerDay = 1440;

const int kMonthDays[2][12] = {
    { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
    { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
};

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::atomic<tclocksource> g_clockSource { nullptr };

double monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall-clock ms minus monotonic ms, taken once; the smooth clock never
// re-anchors, so setting the system time cannot make it step.
double clockAnchorMs()
{
    static const double anchor = mgetSystemTimeMs() - monotonicMs();
    return anchor;
}

tm toBrokenDown(const TDateTime& value)
{
    tm fields {};
    fields.tm_year = value.year() - 1900;
    fields.tm_mon = value.month() - 1;
    fields.tm_mday = value.day();
    fields.tm_hour = value.hour();
    fields.tm_min = value.minute();
    fields.tm_sec = value.second();
    fields.tm_isdst = -1;
    return fields;
}

}  // namespace

TDateTime::TDateTime(int year, int month, int day)
{
    setDate(year, month, day);
}

TDateTime TDateTime::fromFileTime(zarn_filetime fileTime)
{
    constexpr int64_t kTicksPerMs = 10000;
    int64_t ms = floorDiv(fileTime, kTicksPerMs);
    int64_t days = floorDiv(ms, kSecondsPerDay * 1000);
    int64_t msOfDay = ms - days * kSecondsPerDay * 1000;
    TDateTime result(1601, 1, 1);
    result.shiftDays(days);
    int seconds = static_cast<int>(msOfDay / 1000);
    result.setField(22, 5, seconds / 3600);
    result.setField(16, 6, seconds / 60 % 60);
    result.setField(10, 6, seconds % 60);
    result.setMillisecond(static_cast<int>(msOfDay % 1000));
    return result;
}

void TDateTime::setField(int shift, int bits, int value)
{
    uint64_t mask = ((uint64_t(1) << bits) - 1) << shift;
    m_value = (m_value & ~mask) | ((static_cast<uint64_t>(static_cast<unsigned>(value)) << shift) & mask);
}

void TDateTime::setDate(int year, int month, int day)
{
    setField(36, 12, year);
    setField(32, 4, month);
    setField(27, 5, day);
}

uint64_t TDateTime::setDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // 4095 is the largest year the 12-bit field holds.
    if (year < 1 || year > 4095) ZASSERT_AT("TDateTime::setDateTime");
    if (month < 1 || month > 12) ZASSERT_AT("TDateTime::setDateTime");
    if (day < 1 || day > 31) ZASSERT_AT("TDateTime::setDateTime");
    if (hour < 0 || hour > 23) ZASSERT_AT("TDateTime::setDateTime");
    if (minute < 0 || minute > 59) ZASSERT_AT("TDateTime::setDateTime");
    if (second < 0 || second > 59) ZASSERT_AT("TDateTime::setDateTime");
    setDate(year, month, day);
    setField(22, 5, hour == 24 ? 0 : hour);
    setField(16, 6, minute);
    setField(10, 6, second);
    setMillisecond(0);
    return m_value;
}

TDateTime TDateTime::now()
{
    // Seconds and milliseconds from one reading, so they always agree.
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local {};
    localtime_r(&ts.tv_sec, &local);
    TDateTime result;
    result.setDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    result.setField(22, 5, local.tm_hour);
    result.setField(16, 6, local.tm_min);
    // A leap second (tm_sec 60) shows as 59.
    result.setField(10, 6, local.tm_sec > 59 ? 59 : local.tm_sec);
    result.setMillisecond(static_cast<int>(ts.tv_nsec / 1000000));
    return result;
}

void TDateTime::shiftDays(int64_t days)
{
    if (days == 0) return;
    int dayNumber = 0;
    if (!encodeDayNumber(year(), month(), day(), dayNumber)) return;
    int64_t shifted = static_cast<int64_t>(dayNumber) + days;
    // Beyond year 9999 either way there is nothing the fields could hold.
    constexpr int64_t kLimit = 3000000;
    if (shifted < -kLimit) shifted = -kLimit;
    if (shifted > kLimit) shifted = kLimit;
    int y = 0, m = 0, d = 0;
    decodeDayNumber(static_cast<int>(shifted), y, m, d);
    setDate(y, m, d);
}

uint64_t TDateTime::addSeconds(int64_t seconds)
{
    int64_t total = seconds + secondsOfDay();
    int64_t days = floorDiv(total, kSecondsPerDay);
    int rest = static_cast<int>(total - days * kSecondsPerDay);
    shiftDays(days);
    setField(22, 5, rest / 3600);
    setField(16, 6, rest / 60 % 60);
    setField(10, 6, rest % 60);
    return m_value;
}

uint64_t TDateTime::addMinutes(int64_t minutes)
{
    int64_t total = minutes + hour() * 60 + minute();
    int64_t days = floorDiv(total, kMinutesPerDay);
    int rest = static_cast<int>(total - days * kMinutesPerDay);
    shiftDays(days);
    setField(22, 5, rest / 60);
    setField(16, 6, rest % 60);
    return m_value;
}

int64_t TDateTime::diffSeconds(const TDateTime& a, const TDateTime& b)
{
    int dayA = 0, dayB = 0;
    encodeDayNumber(a.year(), a.month(), a.day(), dayA);
    encodeDayNumber(b.year(), b.month(), b.day(), dayB);
    return (static_cast<int64_t>(dayA) - dayB) * kSecondsPerDay + (a.secondsOfDay() - b.secondsOfDay());
}

TAnsiString TDateTime::toString(int style) const
{
    TAnsiString text;
    if (style == 0) {
        text.format("%d-%02d-%02d %02d:%02d:%02d", year(), month(), day(), hour(), minute(), second());
    } else if (style == 1) {
        text.format("%d%02d%02d%02d%02d%02d", year(), month(), day(), hour(), minute(), second());
    } else {
        text.format("%d%02d%02d-%02d%02d", year(), month(), day(), hour(), minute());
    }
    return text;
}

bool TDateTime::isValid(int minYear, int maxYear) const
{
    return year() >= minYear && year() <= maxYear && month() >= 1 && month() <= 12 && day() != 0
        && hour() < 24 && minute() < 60 && second() < 60 && millisecond() <= 1000;
}

int TDateTime::getTimeZoneOffset()
{
    // Not cached: the offset changes with daylight saving while the process runs.
    time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    return static_cast<int>(timegm(&local) - now);
}

int TDateTime::getTimeZoneOffset(const TDateTime& localTime)
{
    tm asLocal = toBrokenDown(localTime);
    tm asUtc = asLocal;
    time_t instant = mktime(&asLocal);
    if (instant == static_cast<time_t>(-1)) return getTimeZoneOffset();
    return static_cast<int>(timegm(&asUtc) - instant);
}

int monthLength(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    return kMonthDays[isLeapYear(year) ? 1 : 0][month - 1];
}

bool isValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= monthLength(year, month);
}

bool encodeDayNumber(int year, int month, int day, int& dayNumber)
{
    if (!isValidDate(year, month, day)) return false;
    const int* lengths = kMonthDays[isLeapYear(year) ? 1 : 0];
    int dayOfYear = day;
    for (int m = 1; m < month; ++m) dayOfYear += lengths[m - 1];
    int y = year - 1;
    dayNumber = dayOfYear + y * 365 + y / 4 - y / 100 + y / 400 - kDaysTo18991230;
    return true;
}

void decodeDayNumber(int dayNumber, int& year, int& month, int& day)
{
    constexpr int kDays400 = 146097, kDays100 = 36524, kDays4 = 1461, kDays1 = 365;
    int64_t t = static_cast<int64_t>(dayNumber) + kDaysTo18991230;  // 1 is 0001-01-01
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    --t;
    int64_t y = 1 + t / kDays400 * 400;
    t %= kDays400;
    int64_t i = t / kDays100;
    t %= kDays100;
    if (i == 4) {  // the last day of a 400-year cycle
        i = 3;
        t += kDays100;
    }
    y += i * 100;
    y += t / kDays4 * 4;
    t %= kDays4;
    i = t / kDays1;
    t %= kDays1;
    if (i == 4) {  // the last day of a leap year
        i = 3;
        t += kDays1;
    }
    y += i;
    year = static_cast<int>(y);
    const int* lengths = kMonthDays[isLeapYear(year) ? 1 : 0];
    int m = 0;
    while (t >= lengths[m]) t -= lengths[m++];
    month = m + 1;
    day = static_cast<int>(t) + 1;
}

double mgetSystemTimeMs()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec / 1000000);
}

double mgetTimeSeconds()
{
    tclocksource source = g_clockSource.load(std::memory_order_acquire);
    if (source) return source();
    return (clockAnchorMs() + monotonicMs()) / 1000.0;
}

void mtimeSetClockSource(tclocksource source)
{
    g_clockSource.store(source, std::memory_order_release);
}

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Letters are the ASCII ones; no locale is consulted.
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isInRange(char16_t c, char16_t low, char16_t high) { return c >= low && c <= high; }
// Space to '/', ':' to '@', '[' to '`'.
bool isPunctuation(char16_t c)
{
    return isInRange(c, 0x20, 0x2F) || isInRange(c, 0x3A, 0x40) || isInRange(c, 0x5B, 0x60);
}

bool startsWithUtc(const char16_t* text, size_t length)
{
    if (length < 4 || isDigit(text[0])) return false;
    const char16_t* word = u"utc";
    for (int i = 0; i < 3; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != word[i]) return false;
    }
    return true;
}

// More than 80 % hexadecimal digits with at least one of a-f: a hash-like
// name whose digit runs are not dates.
bool isHexName(const char16_t* text, size_t length)
{
    size_t hexDigits = 0;
    bool hasLetter = false;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        bool letter = isInRange(c, u'a', u'f') || isInRange(c, u'A', u'F');
        if (letter || isDigit(c)) ++hexDigits;
        hasLetter = hasLetter || letter;
    }
    return hasLetter && hexDigits * 5 > length * 4;
}

struct tparsedfields {
    int year { 0 }, month { 0 }, day { 0 }, hour { 0 }, minute { 0 }, second { 0 };
    bool hasZone { false };
    int zoneSeconds { 0 };
};

// The search of TDateTime::parseDateTime over one text.
class tdateparser {
public:
    tdateparser(const char16_t* text, size_t length, int minYear, int maxYear)
        : m_text(text), m_length(length), m_minYear(minYear), m_maxYear(maxYear),
          m_utc(startsWithUtc(text, length)), m_hexName(isHexName(text, length)) {}

    bool find(TDateTime& out);

private:
    char16_t at(size_t i) const { return i < m_length ? m_text[i] : u'\0'; }
    bool digitAt(size_t i) const { return i < m_length && isDigit(m_text[i]); }
    bool letterAt(size_t i) const { return i < m_length && isLetter(m_text[i]); }
    int digitValue(size_t i) const { return m_text[i] - u'0'; }
    int readOneOrTwo(size_t& i) const;
    size_t firstFourDigits(size_t pos) const;
    bool readYear(size_t pos, size_t& i, tparsedfields& f) const;
    bool readSixDigitYear(size_t pos, tparsedfields& f) const;
    bool readDateSeparator(size_t& i, char16_t& separator) const;
    bool readDate(size_t pos, size_t& i, tparsedfields& f, char16_t& sep1, char16_t& sep2) const;
    int readTime(size_t pos, size_t dayEnd, tparsedfields& f) const;
    bool takeDateOnly(size_t pos, size_t dayEnd, char16_t sep1, char16_t sep2) const;
    void readZone(size_t i, tparsedfields& f) const;
    bool tryCandidate(size_t pos, TDateTime& out) const;
    bool tryUnixTime(size_t pos, TDateTime& out) const;
    TDateTime toUtc(const tparsedfields& f) const;

    const char16_t* m_text { nullptr };
    size_t m_length { 0 };
    int m_minYear { 0 };
    int m_maxYear { 0 };
    bool m_utc { false };
    bool m_hexName { false };
};

enum { TIME_FAILED = 0, TIME_NONE = 1, TIME_TAKEN = 2 };

int tdateparser::readOneOrTwo(size_t& i) const
{
    int value = digitValue(i++);
    if (digitAt(i)) value = value * 10 + digitValue(i++);
    return value;
}

size_t tdateparser::firstFourDigits(size_t pos) const
{
    if (m_length - pos < 7) return pos;
    for (size_t p = pos; p + 4 <= m_length; ++p) {
        if (digitAt(p) && digitAt(p + 1) && digitAt(p + 2) && digitAt(p + 3)) return p;
    }
    return pos;
}

bool tdateparser::readSixDigitYear(size_t pos, tparsedfields& f) const
{
    for (size_t k = 0; k < 6; ++k) {
        if (!digitAt(pos + k)) return false;
    }
    int twoDigits = digitValue(pos) * 10 + digitValue(pos + 1);
    int month = digitValue(pos + 2) * 10 + digitValue(pos + 3);
    int day = digitValue(pos + 4) * 10 + digitValue(pos + 5);
    if (2000 + twoDigits >= m_minYear && 2000 + twoDigits <= m_maxYear) f.year = 2000 + twoDigits;
    else if (1900 + twoDigits >= m_minYear && 1900 + twoDigits <= m_maxYear) f.year = 1900 + twoDigits;
    else return false;
    return month <= 12 && day <= 31 && isValidDate(f.year, month, day);
}

bool tdateparser::readYear(size_t pos, size_t& i, tparsedfields& f) const
{
    i = pos;
    int year = 0;
    while (i - pos < 4 && digitAt(i)) year = year * 10 + digitValue(i++);
    if (year >= m_minYear && year <= m_maxYear) {
        f.year = year;
        return true;
    }
    if (!readSixDigitYear(pos, f)) return false;
    i = pos + 2;
    return true;
}

// One optional separator that is not a letter; a letter fails the candidate.
bool tdateparser::readDateSeparator(size_t& i, char16_t& separator) const
{
    separator = 0;
    if (i >= m_length || isDigit(m_text[i])) return true;
    if (isLetter(m_text[i])) return false;
    separator = m_text[i++];
    return true;
}

bool tdateparser::readDate(size_t pos, size_t& i, tparsedfields& f, char16_t& sep1, char16_t& sep2) const
{
    if (!readYear(pos, i, f)) return false;
    if (!readDateSeparator(i, sep1) || !digitAt(i)) return false;
    if (digitAt(i + 1)) {
        f.month = digitValue(i) * 10 + digitValue(i + 1);
        i += 2;
    } else {
        f.month = digitValue(i++);
    }
    if (f.month < 1 || f.month > 12) return false;
    if (!readDateSeparator(i, sep2) || !digitAt(i)) return false;
    if (digitAt(i + 1) && digitValue(i) * 10 + digitValue(i + 1) < 32) {
        f.day = digitValue(i) * 10 + digitValue(i + 1);
        i += 2;
    } else {
        f.day = digitValue(i++);
    }
    // Every month is held to its own length, February to the leap-year rule.
    return f.day >= 1 && f.day <= monthLength(f.year, f.month);
}

// The time after the day: TIME_TAKEN with the fields set, TIME_NONE for a
// date without time, TIME_FAILED when the candidate fails.
int tdateparser::readTime(size_t pos, size_t dayEnd, tparsedfields& f) const
{
    size_t i = dayEnd;
    if (i < m_length && !isDigit(m_text[i])) {
        char16_t c = m_text[i];
        if (!isLetter(c) || c == u'T' || i + 1 >= m_length || isLetter(m_text[i + 1])) ++i;
    }
    if (!digitAt(i)) return TIME_NONE;
    int hour = readOneOrTwo(i);
    if (hour > 23) return TIME_FAILED;
    bool minuteSeparator = false;
    if (i < m_length && !isDigit(m_text[i]) && !isLetter(m_text[i])) {
        ++i;
        minuteSeparator = true;
    }
    if (!digitAt(i)) return TIME_NONE;
    size_t minuteStart = i;
    int minute = readOneOrTwo(i);
    if (i - minuteStart < 2 && !minuteSeparator) return TIME_NONE;
    if (minute > 59) return TIME_FAILED;
    f.hour = hour;
    f.minute = minute;
    size_t minuteEnd = i;

    if (i < m_length && !isDigit(m_text[i])) {
        if (isLetter(m_text[i]) && i + 1 < m_length && !isLetter(m_text[i + 1])) return TIME_FAILED;
        ++i;
    }
    bool delimitedBefore = pos == 0 || !isDigit(m_text[pos - 1]);
    if (!digitAt(i)) {
        bool taken = minuteEnd - pos > 11 || (delimitedBefore && !digitAt(minuteEnd) && !m_hexName);
        return taken ? TIME_TAKEN : TIME_FAILED;
    }
    f.second = readOneOrTwo(i);
    if (f.second > 59) return TIME_FAILED;
    if (!(i - pos > 13 || (delimitedBefore && !digitAt(i)))) return TIME_FAILED;
    readZone(i, f);
    return TIME_TAKEN;
}

// "+hh", "+hhmm" or "+hh:mm" right after the seconds.
void tdateparser::readZone(size_t i, tparsedfields& f) const
{
    if (at(i) != u'+' || !digitAt(i + 1)) return;
    ++i;
    int hours = readOneOrTwo(i);
    if (hours > 23) return;
    int minutes = 0;
    size_t j = i;
    if (j < m_length && !isDigit(m_text[j]) && !isLetter(m_text[j])) ++j;
    if (digitAt(j)) {
        minutes = readOneOrTwo(j);
        if (minutes > 59) return;
    }
    f.hasZone = true;
    f.zoneSeconds = hours * 3600 + minutes * 60;
}

bool tdateparser::takeDateOnly(size_t pos, size_t dayEnd, char16_t sep1, char16_t sep2) const
{
    if (sep1 != 0 && sep1 == sep2 && isPunctuation(sep1)) return true;
    bool freeBefore = pos == 0 || !isLetter(m_text[pos - 1]);
    return freeBefore && !letterAt(dayEnd);
}

TDateTime tdateparser::toUtc(const tparsedfields& f) const
{
    TDateTime result;
    result.setDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (f.hasZone) result.addSeconds(-f.zoneSeconds);
    else if (!m_utc) result.addSeconds(-TDateTime::getTimeZoneOffset(result));
    return result;
}

bool tdateparser::tryCandidate(size_t pos, TDateTime& out) const
{
    tparsedfields f;
    size_t i = pos;
    char16_t sep1 = 0, sep2 = 0;
    if (!readDate(pos, i, f, sep1, sep2)) return false;
    int time = readTime(pos, i, f);
    if (time == TIME_FAILED) return false;
    if (time == TIME_NONE) {
        f.hour = f.minute = f.second = 0;
        if (!takeDateOnly(pos, i, sep1, sep2)) return false;
    }
    out = toUtc(f);
    return true;
}

// A run of exactly 10 or 13 digits: Unix time in seconds or milliseconds, UTC.
bool tdateparser::tryUnixTime(size_t pos, TDateTime& out) const
{
    size_t run = 0;
    while (run < 14 && digitAt(pos + run)) ++run;
    if (run != 10 && run != 13) return false;
    size_t end = pos + run;
    bool atEnd = end >= m_length;
    char16_t after = at(end);
    if (!atEnd && (after == u'?' || after == u'@')) return false;
    bool freeBefore = pos == 0 || isPunctuation(m_text[pos - 1]);
    bool freeAfter = atEnd || isInRange(after, 0x24, 0x2F) || isInRange(after, 0x3A, 0x3E) || isInRange(after, 0x5B, 0x60);
    if (!(freeBefore && freeAfter) && m_hexName) return false;
    int64_t value = 0;
    for (size_t k = 0; k < run; ++k) value = value * 10 + digitValue(pos + k);
    if (run == 13) value /= 1000;
    TDateTime result(1970, 1, 1);
    result.addSeconds(value);
    if (!result.isValid(m_minYear, m_maxYear)) return false;
    out = result;
    return true;
}

bool tdateparser::find(TDateTime& out)
{
    size_t pos = 0;
    while (true) {
        while (pos < m_length && !isDigit(m_text[pos])) ++pos;
        if (pos >= m_length || m_length - pos < 6) return false;
        pos = firstFourDigits(pos);
        if (tryCandidate(pos, out) || tryUnixTime(pos, out)) return true;
        while (digitAt(pos)) ++pos;
    }
}

}  // namespace

bool TDateTime::parseDateTime(TDateTime& out, const char16_t* text, int minYear, int maxYear)
{
    out = TDateTime();
    if (!text) return false;
    size_t length = 0;
    while (text[length]) ++length;
    TDateTime found;
    if (!tdateparser(text, length, minYear, maxYear).find(found)) return false;
    out = found;
    return true;
}
