#pragma once
// Packed date and time, calendar day numbers, the local zone offset and the
// process clocks.

#include <cstdint>
#include "zarn_common/zarn_defs.h"

class TAnsiString;

// One 64-bit word, from bit 0: millisecond 10 bits, second 6, minute 6,
// hour 5, day 5, month 4, year 12. Bits 48-63 are never written. 0 means no
// date. A local time unless an operation says otherwise; since the year sits
// highest, comparing the words orders the dates.
class TDateTime {
public:
    TDateTime() = default;
    explicit TDateTime(uint64_t value) : m_value(value) {}
    // Midnight of that day.
    TDateTime(int year, int month, int day);
    // The FILETIME's own calendar fields, without any zone change.
    static TDateTime fromFileTime(zarn_filetime fileTime);

    uint64_t value() const { return m_value; }
    void setValue(uint64_t value) { m_value = value; }

    int year() const { return field(36, 12); }
    int month() const { return field(32, 4); }
    int day() const { return field(27, 5); }
    int hour() const { return field(22, 5); }
    int minute() const { return field(16, 6); }
    int second() const { return field(10, 6); }
    int millisecond() const { return field(0, 10); }
    void setMillisecond(int millisecond) { setField(0, 10, millisecond); }

    // Out-of-range arguments log an assertion line and are stored cut to
    // their field; an hour of 24 is stored as 0. Milliseconds become 0.
    uint64_t setDateTime(int year, int month, int day, int hour, int minute, int second);
    static TDateTime now();
    // Carry into the date; the milliseconds (and the seconds for minutes) stay.
    uint64_t addSeconds(int64_t seconds);
    uint64_t addMinutes(int64_t minutes);
    // Whole seconds a - b, milliseconds ignored; both must hold valid dates.
    static int64_t diffSeconds(const TDateTime& a, const TDateTime& b);
    // 0 "%d-%02d-%02d %02d:%02d:%02d", 1 "%d%02d%02d%02d%02d%02d",
    // any other "%d%02d%02d-%02d%02d".
    TAnsiString toString(int style) const;
    bool isValid(int minYear, int maxYear) const;

    // Finds the first date (and time) in free text such as a file name or a
    // media tag; the answer is UTC. False, with out 0, when there is none.
    static bool parseDateTime(TDateTime& out, const char16_t* text, int minYear, int maxYear);

    // Local time minus UTC in seconds (east positive), now.
    static int getTimeZoneOffset();
    // The same in effect at the given local date and time: daylight saving
    // makes it differ between dates.
    static int getTimeZoneOffset(const TDateTime& localTime);

    bool operator==(const TDateTime& other) const { return m_value == other.m_value; }
    bool operator!=(const TDateTime& other) const { return m_value != other.m_value; }
    bool operator<(const TDateTime& other) const { return m_value < other.m_value; }

private:
    int field(int shift, int bits) const { return static_cast<int>((m_value >> shift) & ((1u << bits) - 1)); }
    void setField(int shift, int bits, int value);
    int secondsOfDay() const { return hour() * 3600 + minute() * 60 + second(); }
    void setDate(int year, int month, int day);
    void shiftDays(int64_t days);

    uint64_t m_value { 0 };
};

// Day numbers count days from 1899-12-30 (day 0) in the proleptic Gregorian
// calendar. False (out unchanged) unless year 1-9999, month 1-12 and the day
// exists in that month.
bool encodeDayNumber(int year, int month, int day, int& dayNumber);
// Gives 0, 0, 0 for day numbers before 0001-01-01.
void decodeDayNumber(int dayNumber, int& year, int& month, int& day);
bool isValidDate(int year, int month, int day);
int monthLength(int year, int month);

// The system time in milliseconds since 1970 UTC; only differences are used.
double mgetSystemTimeMs();
// Smooth wall-clock seconds: the monotonic clock anchored once to the system
// time, so it never steps back when the system time is set.
double mgetTimeSeconds();

// Test hook: while set, mgetTimeSeconds answers source() instead of the
// clock. Null restores the clock.
typedef double (*tclocksource)();
void mtimeSetClockSource(tclocksource source);
