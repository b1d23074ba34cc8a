#pragma once
// Character-set conversion between UTF-16 and narrow character sets, over
// glibc iconv, and the lossless conversion of file names.
//
// Every converter skips byte sequences that are invalid in the source
// character set, and fails as a whole (result 0) on a character the target
// cannot represent, on a sequence cut off at the end of the input and when the
// output room runs out. Nothing here throws.

class TAnsiString;
class TWideString;

// iconv name of the character set with that IANA MIBenum number: 1 is the ANSI
// code page (see ansiCharsetName), 0..2259 come from the registry table; null
// for numbers without a name.
const char* charsetNameFromMib(int mib);

// The character set that stands for the original platform's ANSI code page:
// the locale's charset (nl_langinfo(CODESET)), UTF-8 on every desktop. A C or
// POSIX locale (plain ASCII) counts as UTF-8, the encoding of file names here.
// The environment variable ZARN_ANSI_CHARSET, read once, overrides it.
const char* ansiCharsetName();

// Test hook: makes the ANSI code page `charset` (for example "GBK"); null goes
// back to the environment or locale choice.
void setAnsiCharsetForTesting(const char* charset);

// NUL-terminated UTF-16 text to `toCharset`. Returns the bytes written, 0 on
// failure or for a null or empty text; the bytes of out after the result are
// zeroed, so the result is NUL-terminated whenever it is shorter than outBytes.
int StrUnicodeToAny(const char* toCharset, char* out, long outBytes, const char16_t* text);

// n bytes (n = -1: up to the NUL) of `fromCharset` text to UTF-16. Returns the
// units written, 0 on failure or for a null text. A NUL unit follows the
// result when room is left; n = 0 writes only that NUL and returns 0.
int AnyToUnicode(const char* fromCharset, char16_t* out, int outUnits, const char* text, int n);

// NUL-terminated UTF-8 text to `toCharset`; zero-fills as StrUnicodeToAny.
int AnyToAny(const char* toCharset, char* out, int outBytes, const char* text);

// Length-based forms of the above used by the strings. `replaceUnmappable`
// writes "?" for a character the target lacks instead of failing (the ANSI
// code page conversion of TAnsiString::assignWide). Neither writes a NUL.
int convertFromUtf16(const char* toCharset, char* out, long outBytes, const char16_t* text, int units,
                     bool replaceUnmappable = false);
int convertToUtf16(const char* fromCharset, char16_t* out, int outUnits, const char* text, int n);

// File names are bytes. Bytes that are not valid UTF-8 map to U+DC80..U+DCFF
// in UTF-16 and back to the same byte, so any name read from the disk comes
// back unchanged. n = -1: up to the NUL.
TWideString fileNameToWide(const char* bytes, int n = -1);
TAnsiString fileNameToBytes(const TWideString& name);
TAnsiString fileNameToBytes(const char16_t* name, int units = -1);
