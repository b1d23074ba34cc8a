#pragma once
// Free text functions of the base library: hexadecimal encoding and parsing,
// ASCII case-insensitive prefix, suffix and substring tests, and glob
// matching of UTF-16 texts. Null texts count as empty; only the letters a to z
// are folded, no locale is consulted.

#include <cstdint>

// Writes 2 x n hexadecimal digits (upper case for lowerCase 0, else lower
// case), most significant nibble of each byte first, and a NUL; returns 2 x n.
// For n of 0 or below, or null bytes, writes only the NUL. A null out writes
// nothing and returns 0.
int hexEncode(const void* bytes, int n, char* out, int lowerCase);

// True when both are non-empty and text begins with prefix.
bool strStartsWithNoCase(const char* text, const char* prefix);
// n is the length of text (below 0: up to the NUL). True when suffix is
// non-empty, no longer than n, and the last bytes of text equal it.
bool strEndsWithNoCase(const char* text, const char* suffix, int n = -1);
// The first occurrence of sub in text, or null; an empty or null sub gives text.
const char* strFindNoCase(const char* text, const char* sub);
const char16_t* wcsFindNoCase(const char16_t* text, const char16_t* sub);

// Up to 16 hexadecimal digits read backwards from the end of the text; an "x"
// or "X" ends the scan, so "0x1F" and "1F" both give 31. Other characters give
// meaningless digits without an error. Null or empty gives 0.
int64_t hexStrToInt64(const char* text);

// Case-sensitive glob match of the whole text: "*" any run of units, "?" one
// unit. wcsWildcardMatchN limits the pattern to its first n units (below 0:
// up to the NUL), for one entry of a ";"-separated pattern list.
bool wcsWildcardMatch(const char16_t* text, const char16_t* pattern);
bool wcsWildcardMatchN(const char16_t* text, const char16_t* pattern, int n);
