/*
 * Checks a date-time packed into one 64-bit word, the day numbers of its calendar, the parser that
 * finds dates in free text, and the clock functions. Many expected values come from the C
 * library's UTC calendar through utcSeconds and fromUtcSeconds, which gives a second opinion on
 * the date arithmetic. Tests that depend on local time hold a tzscope, which changes the zone of
 * the whole process until it ends, so they must not run beside other threads that use local time.
 * The parse table runs once in a zone with a fixed offset and once in one with summer time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/tansistring.h"

namespace {

// Switches the process time zone for one scope.
class tzscope {
public:
    // The old TZ is copied into a string before setenv, because the pointer from getenv may no
    // longer be valid after the variable changes.
    explicit tzscope(const char* zone)
    {
        const char* old = getenv("TZ");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take over the changed TZ; the destructor needs the same call after
        // restoring it.
        tzset();
    }
    ~tzscope()
    {
        // A variable that was unset is removed again: an empty TZ is not the same as none, which
        // selects the system's default zone.
        if (m_hadOld) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from one set to an empty text, which m_old alone could not.
    bool m_hadOld { false };
    std::string m_old;
};

// POSIX zone texts count hours west of Greenwich, so -8 means eight hours ahead of UTC, 28800
// seconds.
const char* const kChina = "CST-8";
// Central European rules (as Europe/Berlin since 1996), written out so the
// test needs no zone database.
const char* const kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Milliseconds are 0 in the result, because setDateTime clears them.
TDateTime makeDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    TDateTime value;
    value.setDateTime(y, mo, d, h, mi, s);
    return value;
}

// Seconds since 1970 of the fields taken as UTC, by the C library.
int64_t utcSeconds(int y, int mo, int d, int h, int mi, int s)
{
    tm fields {};
    // The C library counts years from 1900 and months from 0.
    fields.tm_year = y - 1900;
    fields.tm_mon = mo - 1;
    fields.tm_mday = d;
    fields.tm_hour = h;
    fields.tm_min = mi;
    fields.tm_sec = s;
    // timegm reads the fields as UTC whatever TZ says, while mktime would apply the local zone.
    return static_cast<int64_t>(timegm(&fields));
}

// Milliseconds are dropped, so compare them separately where they matter.
int64_t utcSeconds(const TDateTime& v)
{
    return utcSeconds(v.year(), v.month(), v.day(), v.hour(), v.minute(), v.second());
}

// The inverse of the functions above, again by the C library and independent of TZ.
TDateTime fromUtcSeconds(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    tm fields {};
    gmtime_r(&t, &fields);
    return makeDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
        fields.tm_sec);
}

}  // namespace

TEST(TDateTime, PackedBitLayout)
{
    TDateTime value = makeDate(2019, 5, 23, 12, 34, 56);
    value.setMillisecond(789);
    // From the lowest bit up: 10 bits of milliseconds, 6 of seconds, 6 of minutes, 5 of hours, 5
    // of days, 4 of months and 12 of years, 48 in all.
    uint64_t expected = 789ull | (56ull << 10) | (34ull << 16) | (12ull << 22) | (23ull << 27) | (5ull << 32)
        | (2019ull << 36);
    EXPECT_EQ(value.value(), expected);

    // With all 48 bits set, each getter must return the full range of its field, even values no
    // clock shows, such as second 63.
    TDateTime allOnes(0x0000FFFFFFFFFFFFull);
    EXPECT_EQ(allOnes.millisecond(), 1023);
    EXPECT_EQ(allOnes.second(), 63);
    EXPECT_EQ(allOnes.minute(), 63);
    EXPECT_EQ(allOnes.hour(), 31);
    EXPECT_EQ(allOnes.day(), 31);
    EXPECT_EQ(allOnes.month(), 15);
    EXPECT_EQ(allOnes.year(), 4095);
}

TEST(TDateTime, OperationsLeaveTheUnusedHighBits)
{
    // The 16 bits above the packed fields; arithmetic and setters must carry them along unchanged.
    const uint64_t high = 0xABCD000000000000ull;
    TDateTime value(high | makeDate(2019, 12, 31, 23, 59, 59).value());
    value.addSeconds(1);
    value.addMinutes(-3000);
    value.setDateTime(2020, 1, 2, 3, 4, 5);
    EXPECT_EQ(value.value() & high, high);
    EXPECT_EQ(value.value() & ~high, makeDate(2020, 1, 2, 3, 4, 5).value());
}

TEST(TDateTime, SetDateTimeCutsAndClearsMilliseconds)
{
    TDateTime value(0);
    value.setMillisecond(500);
    // Hour 24 would fit the 5-bit field, but it becomes 0, and nothing is carried into the day,
    // which stays 23.
    value.setDateTime(2019, 5, 23, 24, 0, 0);
    EXPECT_EQ(value.hour(), 0);
    EXPECT_EQ(value.day(), 23);
    EXPECT_EQ(value.millisecond(), 0);

    value.setDateTime(4096, 5, 23, 1, 2, 3);  // does not fit the 12-bit year
    EXPECT_EQ(value.year(), 0);
    EXPECT_EQ(value.month(), 5);
}

TEST(TDateTime, AddSecondsAndMinutesCarryIntoTheDate)
{
    TDateTime a = makeDate(2019, 1, 1);
    a.addSeconds(-1);
    EXPECT_EQ(a, makeDate(2018, 12, 31, 23, 59, 59));
    a.addSeconds(1);
    EXPECT_EQ(a, makeDate(2019, 1, 1));

    TDateTime b = makeDate(2020, 3, 1, 0, 0, 30);
    b.setMillisecond(250);
    // One minute back from 1 March 2020 crosses into the leap day, while seconds and milliseconds
    // stay.
    b.addMinutes(-1);
    EXPECT_EQ(b.year(), 2020);
    EXPECT_EQ(b.month(), 2);
    EXPECT_EQ(b.day(), 29);
    EXPECT_EQ(b.hour(), 23);
    EXPECT_EQ(b.minute(), 59);
    EXPECT_EQ(b.second(), 30);
    EXPECT_EQ(b.millisecond(), 250);

    // Against the C library's UTC calendar over leap days, centuries and years.
    struct {
        TDateTime start;
        // Needs 64 bits: 4102444800, the way from 1970 to 2100, is more than a 32-bit int holds.
        int64_t seconds;
    } cases[] = {
        { makeDate(2000, 2, 28, 12, 0, 0), 86400 },
        { makeDate(1900, 2, 28, 23, 0, 0), 7200 },
        { makeDate(2019, 5, 23, 12, 34, 56), -1000000000 },
        { makeDate(1970, 1, 1), 4102444800 },
        { makeDate(2024, 12, 31, 23, 59, 59), 31622400 + 1 },
        { makeDate(1999, 12, 31, 0, 0, 0), -86400LL * 365 * 70 },
    };
    for (const auto& c : cases) {
        TDateTime moved = c.start;
        moved.addSeconds(c.seconds);
        // 1900 is no leap year, so 28 February 23:00 plus 7200 seconds gives 1 March 01:00; 2000
        // is one, so a day after 28 February is the 29th.
        EXPECT_EQ(moved, fromUtcSeconds(utcSeconds(c.start) + c.seconds)) << c.seconds;
        TDateTime byMinutes = c.start;
        byMinutes.addMinutes(c.seconds / 60);
        // Division drops the rest towards zero, so the expected value repeats it: -1000000000
        // seconds become -16666666 minutes, which is -999999960 seconds.
        EXPECT_EQ(byMinutes, fromUtcSeconds(utcSeconds(c.start) + c.seconds / 60 * 60)) << c.seconds;
    }
}

TEST(TDateTime, DiffSeconds)
{
    EXPECT_EQ(TDateTime::diffSeconds(makeDate(2019, 1, 1), makeDate(2018, 12, 31, 23, 59, 59)), 1);
    // These two times lie 2^31 seconds after and before the start of 1970. Their difference of
    // 2^32 would turn into 0 in 32-bit arithmetic.
    TDateTime a = makeDate(2038, 1, 19, 3, 14, 8);
    TDateTime b = makeDate(1901, 12, 13, 20, 45, 52);
    EXPECT_EQ(TDateTime::diffSeconds(a, b), utcSeconds(a) - utcSeconds(b));
    EXPECT_EQ(TDateTime::diffSeconds(b, a), utcSeconds(b) - utcSeconds(a));
}

TEST(TDateTime, ToStringStyles)
{
    TDateTime value = makeDate(2019, 5, 23, 12, 34, 56);
    EXPECT_STREQ(value.toString(0).c_str(), "2019-05-23 12:34:56");
    EXPECT_STREQ(value.toString(1).c_str(), "20190523123456");
    // Style 2 leaves the seconds out.
    EXPECT_STREQ(value.toString(2).c_str(), "20190523-1234");
    // The year is not padded to four digits.
    EXPECT_STREQ(makeDate(987, 1, 2, 3, 4, 5).toString(0).c_str(), "987-01-02 03:04:05");
}

TEST(TDateTime, IsValid)
{
    EXPECT_TRUE(makeDate(2019, 5, 23, 12, 0, 0).isValid(1900, 2027));
    EXPECT_FALSE(makeDate(2019, 5, 23).isValid(2020, 2027));
    EXPECT_FALSE(makeDate(2019, 5, 23).isValid(1900, 2018));
    // Year 0 is inside the limits given here, but month and day are 0 too, and no calendar has
    // those.
    EXPECT_FALSE(TDateTime(0).isValid(0, 4095));
    TDateTime thousand = makeDate(2019, 5, 23);
    // 1000 milliseconds still pass; 1001 is the first value refused.
    thousand.setMillisecond(1000);
    EXPECT_TRUE(thousand.isValid(1900, 2027));
    thousand.setMillisecond(1001);
    EXPECT_FALSE(thousand.isValid(1900, 2027));
}

TEST(TDateTime, FromFileTimeKeepsTheCalendarFields)
{
    const int64_t unixSeconds = utcSeconds(2019, 5, 23, 12, 34, 56);
    // File times count steps of 100 nanoseconds from 1601, hence the 11644473600 seconds up to
    // 1970. The last 7890000 steps are 789 milliseconds.
    const zarn_filetime ticks = (unixSeconds + 11644473600LL) * 10000000LL + 7890000;
    TDateTime value = TDateTime::fromFileTime(ticks);
    // The milliseconds can be joined with a plain OR, since they sit in the lowest bits, which
    // makeDate leaves 0.
    EXPECT_EQ(value.value(), makeDate(2019, 5, 23, 12, 34, 56).value() | 789);
    EXPECT_EQ(TDateTime::fromFileTime(0), makeDate(1601, 1, 1));
}

TEST(DayNumber, KnownDaysAndRoundTrip)
{
    int n = -1;
    // Day 0 is 30 December 1899, which puts 1 January 1900 at 2 and the start of Unix time at
    // 25569.
    ASSERT_TRUE(encodeDayNumber(1899, 12, 30, n));
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(encodeDayNumber(1900, 1, 1, n));
    EXPECT_EQ(n, 2);
    ASSERT_TRUE(encodeDayNumber(1970, 1, 1, n));
    EXPECT_EQ(n, 25569);

    int y = -1, m = -1, d = -1;
    decodeDayNumber(0, y, m, d);
    // Packs the date into one number to compare it in a single check: 1899, 12, 30 gives 18991230.
    EXPECT_EQ((y * 100 + m) * 100 + d, 18991230);
    decodeDayNumber(2, y, m, d);
    EXPECT_EQ((y * 100 + m) * 100 + d, 19000101);
    // One day before 1 January of year 1, the first day of the calendar; all fields are expected
    // as 0.
    decodeDayNumber(-693594, y, m, d);
    EXPECT_EQ(y + m + d, 0);
    decodeDayNumber(-693593, y, m, d);
    EXPECT_EQ((y * 100 + m) * 100 + d, 10101);

    int first = 0, last = 0;
    ASSERT_TRUE(encodeDayNumber(1, 1, 1, first));
    ASSERT_TRUE(encodeDayNumber(9999, 12, 31, last));
    // Walks through each day of the years 1 to 9999. The ASSERTs end the test at the first
    // mismatch, where EXPECT could print millions of messages.
    for (int day = first; day <= last; ++day) {
        decodeDayNumber(day, y, m, d);
        int back = 0;
        ASSERT_TRUE(encodeDayNumber(y, m, d, back)) << day;
        ASSERT_EQ(back, day);
    }
}

TEST(DayNumber, AgreesWithTheCLibrary)
{
    for (int year : { 1970, 1999, 2000, 2016, 2019, 2100, 2400 }) {
        for (int month = 1; month <= 12; ++month) {
            int n = 0;
            ASSERT_TRUE(encodeDayNumber(year, month, 1, n));
            // Midnight UTC is a whole multiple of 86400, so the division is exact; 25569 shifts
            // the count from 1970 to day 0 of this calendar.
            EXPECT_EQ(n, utcSeconds(year, month, 1, 0, 0, 0) / 86400 + 25569) << year << "-" << month;
        }
    }
}

TEST(DayNumber, RejectsDaysOutsideTheCalendar)
{
    // Century years are leap years only when 400 divides them, so 29 February fails in 1900 and
    // passes in 2000. Years run from 1 to 9999.
    struct {
        int y, m, d;
        bool valid;
    } cases[] = {
        { 2019, 2, 29, false }, { 2020, 2, 29, true }, { 1900, 2, 29, false }, { 2000, 2, 29, true },
        { 2019, 4, 31, false }, { 2019, 12, 31, true }, { 2019, 13, 1, false }, { 2019, 0, 1, false },
        { 2019, 1, 0, false }, { 0, 1, 1, false }, { 1, 1, 1, true }, { 9999, 12, 31, true },
        { 10000, 1, 1, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
        // A marker value: a refused date must leave the output untouched.
        int n = 12345;
        EXPECT_EQ(encodeDayNumber(c.y, c.m, c.d, n), c.valid);
        if (!c.valid) {
            EXPECT_EQ(n, 12345);
        }
    }
}

TEST(TDateTime, TimeZoneOffsetFollowsTheDate)
{
    {
        tzscope zone(kChina);
        EXPECT_EQ(TDateTime::getTimeZoneOffset(), 28800);
        EXPECT_EQ(TDateTime::getTimeZoneOffset(makeDate(2019, 7, 1, 12, 0, 0)), 28800);
    }
    {
        tzscope zone(kBerlin);
        EXPECT_EQ(TDateTime::getTimeZoneOffset(makeDate(2019, 7, 1, 12, 0, 0)), 7200);
        EXPECT_EQ(TDateTime::getTimeZoneOffset(makeDate(2019, 1, 15, 12, 0, 0)), 3600);
        // On this day Berlin's clocks jump from 2:00 to 3:00, so 1:59 still has the winter offset
        // and 3:00 the summer one.
        EXPECT_EQ(TDateTime::getTimeZoneOffset(makeDate(2019, 3, 31, 1, 59, 0)), 3600);
        EXPECT_EQ(TDateTime::getTimeZoneOffset(makeDate(2019, 3, 31, 3, 0, 0)), 7200);
        // Without a date the offset is that of the present moment, so the season of the test run
        // decides which one is right.
        int now = TDateTime::getTimeZoneOffset();
        EXPECT_TRUE(now == 3600 || now == 7200) << now;
    }
}

TEST(TDateTime, NowIsTheLocalTime)
{
    tzscope zone(kBerlin);
    // time() reads the kernel's coarse clock, which can still show the last
    // second just after the fine clock that now() reads has passed it.
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t before = ts.tv_sec;
    TDateTime now = TDateTime::now();
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t after = ts.tv_sec;
    tm fields {};
    fields.tm_year = now.year() - 1900;
    fields.tm_mon = now.month() - 1;
    fields.tm_mday = now.day();
    fields.tm_hour = now.hour();
    fields.tm_min = now.minute();
    fields.tm_sec = now.second();
    // Lets mktime work out whether summer time applies. The 0 from the initialiser would claim
    // winter time and shift summer results by an hour.
    fields.tm_isdst = -1;
    time_t back = mktime(&fields);
    // now() was taken between the two clock readings, so its whole second must lie between theirs,
    // both ends included.
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);
    EXPECT_LT(now.millisecond(), 1000);
}

namespace {

// What a row expects: no date at all, fields in the zone of the run, or fields already in UTC.
enum tparsekind { NONE, LOCAL, UTC };

// One text with its expected result. The Berlin offset is written per row because it changes with
// the date, and it is read only for LOCAL rows in the Berlin run.
struct tparsecase {
    const char16_t* text;
    tparsekind kind;
    int y, mo, d, h, mi, s;  // the text's own fields; for UTC already the answer
    int berlinOffset;        // seconds east of UTC in Berlin on that local date
};

// The rows are parsed with the years 1900 to 2027 allowed, which is why "990523" means 1999 and
// not 2099. A zone suffix is subtracted: 12:34:56+08:00 becomes 04:34:56 UTC.
const tparsecase kParseCases[] = {
    { u"2019:05:23 12:34:56", LOCAL, 2019, 5, 23, 12, 34, 56, 7200 },
    { u"UTC 2019:05:23 12:34:56", UTC, 2019, 5, 23, 12, 34, 56, 0 },
    { u"utc 2019-05-23 12:34:56", UTC, 2019, 5, 23, 12, 34, 56, 0 },
    { u"IMG_20190523_123456.jpg", LOCAL, 2019, 5, 23, 12, 34, 56, 7200 },
    { u"20190523123456", LOCAL, 2019, 5, 23, 12, 34, 56, 7200 },
    { u"2019-5-3 7:08:09", LOCAL, 2019, 5, 3, 7, 8, 9, 7200 },
    { u"IMG_201905231234", LOCAL, 2019, 5, 23, 12, 34, 0, 7200 },
    { u"2019-05-23 12:34", LOCAL, 2019, 5, 23, 12, 34, 0, 7200 },
    { u"photo 2019-05-23.jpg", LOCAL, 2019, 5, 23, 0, 0, 0, 7200 },
    { u"2019/05/23x", LOCAL, 2019, 5, 23, 0, 0, 0, 7200 },
    { u"990523", LOCAL, 1999, 5, 23, 0, 0, 0, 7200 },
    { u"2020-02-29 10:00:00", LOCAL, 2020, 2, 29, 10, 0, 0, 3600 },
    { u"2019-01-15T08:00:00", LOCAL, 2019, 1, 15, 8, 0, 0, 3600 },
    // Around the daylight-saving changes of 2019 (31 March and 27 October).
    { u"2019-03-31 01:30:00", LOCAL, 2019, 3, 31, 1, 30, 0, 3600 },
    { u"2019-03-31 03:30:00", LOCAL, 2019, 3, 31, 3, 30, 0, 7200 },
    { u"2019-10-27 01:30:00", LOCAL, 2019, 10, 27, 1, 30, 0, 7200 },
    { u"2019-10-27 03:30:00", LOCAL, 2019, 10, 27, 3, 30, 0, 3600 },
    // A zone suffix replaces the text's own rule.
    { u"2019-05-23 12:34:56+08:00", UTC, 2019, 5, 23, 4, 34, 56, 0 },
    { u"2019-05-23T12:34:56+0530", UTC, 2019, 5, 23, 7, 4, 56, 0 },
    { u"2019-05-23 02:00:00+8", UTC, 2019, 5, 22, 18, 0, 0, 0 },
    // Unix times in seconds and milliseconds.
    { u"1558600000123", UTC, 2019, 5, 23, 8, 26, 40, 0 },
    { u"x_1558600000.jpg", UTC, 2019, 5, 23, 8, 26, 40, 0 },
    { u"zz1558600000", UTC, 2019, 5, 23, 8, 26, 40, 0 },
    { u"deadbeef1558600000", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"1558600000?x=1", NONE, 0, 0, 0, 0, 0, 0, 0 },
    // No date.
    { u"DSC01234.JPG", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"2019-02-30 10:00:00", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"2019-02-29 10:00:00", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"2019-04-31 10:00:00", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"2019-11-31", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"20191301", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"abc20190523def", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"2019-05-23 25:00:00", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"no digits here", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"12345", NONE, 0, 0, 0, 0, 0, 0, 0 },
    { u"", NONE, 0, 0, 0, 0, 0, 0, 0 },
};

// For trace messages only: units outside ASCII become '?'. The text must not be null.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Parses each row under the given zone and compares the result in UTC seconds. The berlin flag
// must match the zone, as it selects the offset for LOCAL rows.
void runParseTable(const char* zone, bool berlin)
{
    tzscope scope(zone);
    for (const tparsecase& c : kParseCases) {
        // All rows fail on the same source lines, so the trace has to name the zone and the text.
        SCOPED_TRACE(std::string(zone) + " \"" + narrow(c.text) + "\"");
        // Starts with a nonzero value, so a failed parse has to clear it to reach the 0 expected
        // below.
        TDateTime out(0x1234);
        bool found = TDateTime::parseDateTime(out, c.text, 1900, 2027);
        if (c.kind == NONE) {
            EXPECT_FALSE(found);
            EXPECT_EQ(out.value(), 0u);
            continue;
        }
        // A failure here leaves the whole function, so the rows after it are not run.
        ASSERT_TRUE(found);
        int offset = c.kind == UTC ? 0 : (berlin ? c.berlinOffset : 28800);
        // The parser returns UTC: local 12:34:56 on 23 May 2019 is expected as 10:34:56 in Berlin
        // and as 04:34:56 in China.
        EXPECT_EQ(utcSeconds(out), utcSeconds(c.y, c.mo, c.d, c.h, c.mi, c.s) - offset);
        // Holds for the millisecond Unix time as well: the last 123 of 1558600000123 are dropped.
        EXPECT_EQ(out.millisecond(), 0);
    }
}

}  // namespace

TEST(ParseDateTime, TableInChina) { runParseTable(kChina, false); }

TEST(ParseDateTime, TableInBerlin) { runParseTable(kBerlin, true); }

TEST(ParseDateTime, NullText)
{
    TDateTime out(77);
    // Null counts as a text without a date: the call fails and the old 77 is cleared.
    EXPECT_FALSE(TDateTime::parseDateTime(out, nullptr, 1900, 2027));
    EXPECT_EQ(out.value(), 0u);
}

TEST(ParseDateTime, SixDigitsPreferTheCenturyInRange)
{
    tzscope zone(kChina);
    TDateTime out;
    // The year 19 could be 1919 or 2019; only 2019 lies within 1950 to 2100.
    ASSERT_TRUE(TDateTime::parseDateTime(out, u"190523", 1950, 2100));
    EXPECT_EQ(utcSeconds(out), utcSeconds(2019, 5, 23, 0, 0, 0) - 28800);
}

namespace {
// The clock source is a plain function without arguments, so the time it reports is kept here for
// the test to set.
double g_fakeNow = 0;
double fakeClock() { return g_fakeNow; }
}  // namespace

TEST(Clock, SmoothSecondsNeverStepBack)
{
    double previous = mgetTimeSeconds();
    EXPECT_NEAR(previous, static_cast<double>(time(nullptr)), 5.0);
    for (int i = 0; i < 10000; ++i) {
        double next = mgetTimeSeconds();
        // Equal readings are allowed, as two calls can fall into the same clock step.
        ASSERT_GE(next, previous);
        previous = next;
    }
    double system = mgetSystemTimeMs();
    // This clock counts milliseconds, hence the division; the 5 seconds leave room for a slow run.
    EXPECT_NEAR(system / 1000.0, static_cast<double>(time(nullptr)), 5.0);
}

TEST(Clock, SourceCanBeReplacedForTests)
{
    g_fakeNow = 1234.5;
    mtimeSetClockSource(fakeClock);
    EXPECT_EQ(mgetTimeSeconds(), 1234.5);
    g_fakeNow = 1300.25;
    EXPECT_EQ(mgetTimeSeconds(), 1300.25);
    // Null brings the real clock back. The source is shared by the whole process, so later tests
    // would otherwise keep reading 1300.25.
    mtimeSetClockSource(nullptr);
    EXPECT_NEAR(mgetTimeSeconds(), static_cast<double>(time(nullptr)), 5.0);
}
