#pragma once
// The formatting engines themselves, for the entry points in tformat.cpp and
// the tests. Other code formats through tformat.h or the string classes.

#include <cstdarg>

// Output of one engine call. The engine writes into the caller's buffer
// (base) until a text does not fit, then moves to heap blocks of its own,
// made by grow; current is then a malloc block the caller releases with free().
template <typename CharT>
struct tformatAccumulatorT {
    CharT* base { nullptr };
    CharT* current { nullptr };
    int length { 0 };   // units written
    int capacity { 0 }; // units available in current, the NUL included
    // New block of newUnits holding the first copyUnits of old; old is
    // released when ownsOld (it is the caller's buffer on the first growth).
    CharT* (*grow)(CharT* old, int copyUnits, int newUnits, bool ownsOld) { nullptr };
};

using tformatAccumulator = tformatAccumulatorT<char>;
using tformatAccumulatorW = tformatAccumulatorT<char16_t>;

// Sets up an accumulator over the caller's buffer of size units.
void initAccumulator(tformatAccumulator* acc, char* buffer, int size);
void initAccumulatorW(tformatAccumulatorW* acc, char16_t* buffer, int size);

// The engines. They return the number of units produced, or -1 when the
// format holds a conversion character outside their table (the output stops
// there) or ends with a lone "%" (which is output). The output is not
// NUL-terminated; the entry points do that.
int printfEngine(tformatAccumulator* acc, const char* fmt, va_list args);
int printfEngineW(tformatAccumulatorW* acc, const char16_t* fmt, va_list args);
