/*
 * Converts text between charsets through iconv, and file names between bytes and UTF-16 by hand.
 * The public conversion functions check their arguments and go through convert, which opens a
 * descriptor, lets runConverter work through the input and closes the descriptor again. A failed
 * conversion is -1 inside and 0 outside, so a caller cannot tell it from an empty result. File
 * names take a separate path that never fails on odd bytes: what is not UTF-8 is carried in lone
 * surrogates and turned back into the same bytes. The shared state is the ANSI charset name and
 * the lock around opening and closing descriptors, each under its own mutex.
 */
#include "zarn_common/tcharset.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <string>

#include "zarn_common/tansistring.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/twidestring.h"

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The byte order is spelled out because glibc's plain "UTF-16" puts a byte order mark in front of
// its output, which would end up as a first character in the text.
const char* const kUtf16Native = "UTF-16LE";
#else
const char* const kUtf16Native = "UTF-16BE";
#endif

struct tmibname {
    int mib;
    const char* name;
};

// IANA MIBenum numbers and the names the table has always used; the underscore
// spellings are mapped to glibc's names when a converter is opened.
const tmibname kMibNames[] = {
    { 3, "ASCII" },
    { 4, "ISO-8859-1" },
    { 5, "ISO-8859-2" },
    { 6, "ISO-8859-3" },
    { 7, "ISO-8859-4" },
    { 8, "ISO-8859-5" },
    { 9, "ISO-8859-6" },
    { 10, "ISO-8859-7" },
    { 11, "ISO-8859-8" },
    { 12, "ISO-8859-9" },
    { 13, "ISO-8859-10" },
    { 14, "6937_2" },
    { 15, "JIS_X0201" },
    { 16, "JIS_Encoding" },
    { 17, "Shift_JIS" },
    { 18, "Extended_UNIX_Code_Packed_Format_for_Japanese" },
    { 19, "Extended_UNIX_Code_Fixed_Width_for_Japanese" },
    { 20, "BS_4730" },
    { 21, "SEN_850200_C" },
    { 22, "IT" },
    { 23, "ES" },
    { 24, "DIN_66003" },
    { 25, "NS_4551_1" },
    { 26, "NF_Z_62_010" },
    { 27, "ISO1064_UTF1" },
    { 28, "ISO_646_basic" },
    { 29, "INVARIANT" },
    { 30, "ISO_646_irv" },
    { 31, "NATS_SEFI" },
    { 32, "NATS_SEFI_ADD" },
    { 33, "NATS_DANO" },
    { 34, "NATS_DANO_ADD" },
    { 35, "SEN_850200_B" },
    { 36, "KS_C_5601" },
    { 37, "ISO_2022_KR" },
    { 38, "EUC_KR" },
    { 39, "ISO_2022_JP" },
    { 40, "ISO_2022_JP_2" },
    { 41, "JIS_C6220_1969_jp" },
    { 42, "JIS_C6220_1969_ro" },
    { 43, "PT" },
    { 44, "greek7_old" },
    { 45, "Latin_greek" },
    { 46, "NF_Z_62_010_1973" },
    { 47, "Latin_greek_1" },
    { 48, "ISO_5427" },
    { 49, "JIS_C6226_1978" },
    { 50, "BS_viewdata" },
    { 51, "INIS" },
    { 52, "INIS_8" },
    { 53, "INIS_cyrillic" },
    { 54, "ISO_5427_1981" },
    { 55, "ISO_5428_1980" },
    { 56, "GB_1988_80" },
    { 57, "GB_2312_80" },
    { 58, "NS_4551_2" },
    { 59, "videotex_suppl" },
    { 60, "PT2" },
    { 61, "ES2" },
    { 62, "MSZ_7795_3" },
    { 63, "JIS_C6226_1983" },
    { 64, "Greek7" },
    { 65, "ASMO_449" },
    { 66, "Iso_ir_90" },
    { 67, "JIS_C6229_1984_a" },
    { 68, "JIS_C6229_1984_b" },
    { 69, "JIS_C6229_1984_b_add" },
    { 70, "JIS_C6229_1984_hand" },
    { 71, "JIS_C6229_1984_hand_add" },
    { 72, "JIS_C6229_1984_kana" },
    { 73, "ISO_2033_1983" },
    { 74, "ANSI_X3_110_1983" },
    { 75, "T_61_7bit" },
    { 76, "T_61_8bit" },
    { 77, "ECMA_cyrillic" },
    { 78, "CSA_Z243_4_1985_1" },
    { 79, "CSA_Z243_4_1985_2" },
    { 80, "CSA_Z243_4_1985_gr" },
    { 81, "ISO_8859_6_E" },
    { 82, "ISO_8859_6_I" },
    { 83, "T_101_G2" },
    { 84, "ISO_8859_8_E" },
    { 85, "ISO_8859_8_I" },
    { 86, "CSN_369103" },
    { 87, "JUS_I_B1_002" },
    { 88, "IEC_P27_1" },
    { 89, "JUS_I_B1_003_serb" },
    { 90, "JUS_I_B1_003_mac" },
    { 91, "Greek_ccitt" },
    { 92, "NC_NC00_10_81" },
    { 93, "ISO_6937_2_25" },
    { 94, "GOST_19768_74" },
    { 95, "ISO_8859_supp" },
    { 96, "ISO_10367_box" },
    { 97, "latin_lap" },
    { 98, "JIS_X0212_1990" },
    { 99, "DS_2089" },
    { 100, "Us_dk" },
    { 101, "Dk_us" },
    { 102, "KSC5636" },
    { 103, "UNICODE_1_1_UTF_7" },
    { 104, "ISO_2022_CN" },
    { 105, "ISO_2022_CN_EXT" },
    { 106, "UTF-8" },
    { 109, "ISO_8859_13" },
    { 110, "ISO_8859_14" },
    { 111, "ISO_8859_15" },
    { 112, "ISO_8859_16" },
    { 113, "GBK" },
    { 114, "GB18030" },
    { 115, "OSD_EBCDIC_DF04_15" },
    { 116, "OSD_EBCDIC_DF03_IRV" },
    { 117, "OSD_EBCDIC_DF04_1" },
    { 118, "ISO_11548_1" },
    { 119, "KZ_1048" },
    { 1000, "csUnicode" },
    { 1001, "ISO_10646_UCS_4" },
    { 1002, "ISO_10646_UCS_Basic" },
    { 1003, "ISO_10646_Unicode_Latin1" },
    { 1004, "ISO_10646_J_1" },
    { 1005, "ISO_Unicode_IBM_1261" },
    { 1006, "ISO_Unicode_IBM_1268" },
    { 1007, "ISO_Unicode_IBM_1276" },
    { 1008, "ISO_Unicode_IBM_1264" },
    { 1009, "ISO_Unicode_IBM_1265" },
    { 1010, "UNICODE_1_1" },
    { 1011, "SCSU" },
    { 1012, "UTF_7" },
    { 1013, "UTF_16BE" },
    { 1014, "UTF_16LE" },
    { 1015, "UTF_16" },
    { 1016, "CESU_8" },
    { 1017, "UTF_32" },
    { 1018, "UTF_32BE" },
    { 1019, "UTF_32LE" },
    { 1020, "BOCU_1" },
    { 2000, "ISO_8859_1_Windows_3_0_Latin_1" },
    { 2001, "ISO_8859_1_Windows_3_1_Latin_1" },
    { 2002, "ISO_8859_2_Windows_Latin_2" },
    { 2003, "ISO_8859_9_Windows_Latin_5" },
    { 2004, "Hp_roman8" },
    { 2005, "Adobe_Standard_Encoding" },
    { 2006, "Ventura_US" },
    { 2007, "Ventura_International" },
    { 2008, "DEC_S" },
    { 2009, "IBM850" },
    { 2012, "PC8_Danish_Norwegian" },
    { 2013, "IBM862" },
    { 2014, "PC8_Turkish" },
    { 2015, "IBM_Symbols" },
    { 2016, "IBM_Thai" },
    { 2017, "HP_Legal" },
    { 2018, "HP_Pi_font" },
    { 2019, "HP_Math8" },
    { 2020, "Adobe_Symbol_Encoding" },
    { 2021, "HP_DeskTop" },
    { 2022, "Ventura_Math" },
    { 2023, "Microsoft_Publishing" },
    { 2024, "Windows_31J" },
    { 2025, "GB2312" },
    { 2026, "BIG5" },
    { 2027, "Macintosh" },
    { 2028, "IBM037" },
    { 2029, "IBM038" },
    { 2030, "IBM273" },
    { 2031, "IBM274" },
    { 2032, "IBM275" },
    { 2033, "IBM277" },
    { 2034, "IBM278" },
    { 2035, "IBM280" },
    { 2036, "IBM281" },
    { 2037, "IBM284" },
    { 2038, "IBM285" },
    { 2039, "IBM290" },
    { 2040, "IBM297" },
    { 2041, "IBM420" },
    { 2042, "IBM423" },
    { 2043, "IBM424" },
    { 2011, "IBM437" },
    { 2044, "IBM500" },
    { 2045, "IBM851" },
    { 2010, "IBM852" },
    { 2046, "IBM855" },
    { 2047, "IBM857" },
    { 2048, "IBM860" },
    { 2049, "IBM861" },
    { 2050, "IBM863" },
    { 2051, "IBM864" },
    { 2052, "IBM865" },
    { 2053, "IBM868" },
    { 2054, "IBM869" },
    { 2055, "IBM870" },
    { 2056, "IBM871" },
    { 2057, "IBM880" },
    { 2058, "IBM891" },
    { 2059, "IBM903" },
    { 2060, "IBM904" },
    { 2061, "IBM905" },
    { 2062, "IBM918" },
    { 2063, "IBM1026" },
    { 2064, "EBCDIC_AT_DE" },
    { 2065, "EBCDIC_AT_DE_A" },
    { 2066, "EBCDIC_CA_FR" },
    { 2067, "EBCDIC_DK_NO" },
    { 2068, "EBCDIC_DK_NO_A" },
    { 2069, "EBCDIC_FI_SE" },
    { 2070, "EBCDIC_FI_SE_A" },
    { 2071, "EBCDIC_FR" },
    { 2072, "EBCDIC_IT" },
    { 2073, "EBCDIC_PT" },
    { 2074, "EBCDIC_ES" },
    { 2075, "EBCDIC_ES_A" },
    { 2076, "EBCDIC_ES_S" },
    { 2077, "EBCDIC_UK" },
    { 2078, "EBCDIC_US" },
    { 2079, "UNKNOWN_8BIT" },
    { 2080, "MNEMONIC" },
    { 2081, "MNEM" },
    { 2082, "VISCII" },
    { 2083, "VIQR" },
    { 2084, "KOI8_R" },
    { 2085, "HZ_GB_2312" },
    { 2086, "IBM866" },
    { 2087, "IBM775" },
    { 2088, "KOI8_U" },
    { 2089, "IBM00858" },
    { 2090, "IBM00924" },
    { 2091, "IBM01140" },
    { 2092, "IBM01141" },
    { 2093, "IBM01142" },
    { 2094, "IBM01143" },
    { 2095, "IBM01144" },
    { 2096, "IBM01145" },
    { 2097, "IBM01146" },
    { 2098, "IBM01147" },
    { 2099, "IBM01148" },
    { 2100, "IBM01149" },
    { 2101, "Big5_HKSCS" },
    { 2102, "IBM1047" },
    { 2103, "PTCP154" },
    { 2104, "Amiga_1251" },
    { 2105, "KOI7_switched" },
    { 2106, "BRF" },
    { 2107, "TSCII" },
    { 2250, "Windows_1250" },
    { 2251, "Windows_1251" },
    { 2252, "Windows_1252" },
    { 2253, "Windows_1253" },
    { 2254, "Windows_1254" },
    { 2255, "Windows_1255" },
    { 2256, "Windows_1256" },
    { 2257, "Windows_1257" },
    { 2258, "Windows_1258" },
    { 2259, "TIS_620" },
};

// One more than the highest number in kMibNames, 2259. The table is filled without a bounds check,
// so an entry with a higher number needs a larger value here.
const int kMibSlots = 2260;

const char* const* mibNameTable()
{
    // The lambda runs once, on the first call, and the language makes concurrent first calls wait
    // for it. Afterwards the table is only read and needs no lock.
    static const char* const* table = [] {
        // Starts out all null, so numbers without an entry, such as 0, 107 or 108, answer null.
        // Static, because the pointer to it outlives the lambda.
        static const char* slots[kMibSlots] = {};
        for (const tmibname& entry : kMibNames)
            slots[entry.mib] = entry.name;
        return slots;
    }();
    return table;
}

// The ANSI code page: set once from the environment or the locale; the test
// hook may replace it. Names handed out stay valid for the life of the process.
struct tansicharset {
    // Guards both members below.
    std::mutex lock;
    // A deque, because adding at its end does not move the strings already there. In a vector,
    // growth could move a short name's characters and leave earlier pointers dangling.
    std::deque<std::string> names;
    // Points into names, or is null while the default applies.
    const char* current { nullptr };
};

tansicharset& ansiCharset()
{
    static tansicharset& state = zarn::processLifetime<tansicharset>();
    return state;
}

const char* defaultAnsiCharset()
{
    // Worked out once and then kept, so a later change of the environment variable or the locale
    // has no effect.
    static const std::string name = [] {
        const char* env = getenv("ZARN_ANSI_CHARSET");
        if (env && *env)
            return std::string(env);
        const char* codeset = nl_langinfo(CODESET);
        // A process that has not called setlocale runs in the "C" locale, for which glibc reports
        // "ANSI_X3.4-1968". Plain ASCII is widened to UTF-8, which reads all ASCII text the same
        // way.
        if (!codeset || !*codeset || !strcmp(codeset, "ANSI_X3.4-1968") || !strcmp(codeset, "ASCII"))
            return std::string("UTF-8");
        return std::string(codeset);
    }();
    return name.c_str();
}

// Serialises iconv_open and iconv_close. glibc loads and unloads its gconv
// modules there under the dynamic loader's own lock, which ThreadSanitizer
// cannot see; with this lock the opening and closing are visibly ordered. The
// conversions themselves run unlocked.
std::mutex& descriptorLock()
{
    static std::mutex& lock = zarn::processLifetime<std::mutex>();
    return lock;
}

// glibc knows "ISO-8859-15" but not "ISO_8859_15": try the name as given, then
// with every '_' turned into '-'.
iconv_t openConverter(const char* to, const char* from)
{
    std::lock_guard<std::mutex> guard(descriptorLock());
    // Element 0 keeps the spelling given, element 1 gets the dashes.
    std::string toNames[2] = { to, to };
    std::string fromNames[2] = { from, from };
    for (char& c : toNames[1])
        if (c == '_') c = '-';
    for (char& c : fromNames[1])
        if (c == '_') c = '-';
    // Tries up to four pairs, the spellings as given first. For "ISO_8859_15" from "UTF-16LE" the
    // first two attempts are the same pair and fail, and the third, "ISO-8859-15" from "UTF-16LE",
    // opens. The caller has to close the descriptor.
    for (const std::string& t : toNames) {
        for (const std::string& f : fromNames) {
            iconv_t cd = iconv_open(t.c_str(), f.c_str());
            if (cd != (iconv_t)-1)
                return cd;
        }
    }
    return (iconv_t)-1;
}

// The encodings of the input whose characters this code can check itself; for other it has to rely
// on iconv alone.
enum class tsourcekind { utf8, utf16, other };

// Bytes of the valid UTF-8 sequence at p, 0 when the bytes there are invalid.
size_t utf8SequenceBytes(const unsigned char* p, size_t n)
{
    // Reads the first byte unconditionally, so n must be at least 1.
    unsigned char b = p[0];
    size_t len;
    unsigned int cp;
    if (b < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and F5 and above only values past U+10FFFF, so
    // none of them is accepted as a lead byte. The mask keeps the payload bits of the lead.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; }
    else return 0;
    // A sequence cut off by the end of the input counts as invalid too.
    if (n < len) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 for 0, and values past the end of Unicode, such as
    // F4 90 80 80 for 0x110000. Two-byte sequences need no test, as a lead of C2 or more already
    // gives at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    // Surrogates are not characters in UTF-8. fileNameToWide depends on this refusal, since it
    // uses some of them to mark raw bytes.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return len;
}

// Bytes of the valid UTF-16 character at p (2 or 4), 0 for a lone surrogate.
size_t utf16SequenceBytes(const char* p, size_t n)
{
    char16_t u;
    // Copied rather than read through a cast pointer, because p is a byte pointer with no promise
    // of alignment. At least 2 bytes must be there.
    memcpy(&u, p, 2);
    if (u < 0xD800 || u > 0xDFFF) return 2;
    // The unit is a surrogate here: a low one cannot come first, and a high one needs a second
    // unit after it.
    if (u >= 0xDC00 || n < 4) return 0;
    char16_t low;
    memcpy(&low, p + 2, 2);
    return (low >= 0xDC00 && low <= 0xDFFF) ? 4 : 0;
}

size_t validSequenceBytes(tsourcekind kind, const char* p, size_t n)
{
    switch (kind) {
    case tsourcekind::utf8: return utf8SequenceBytes(reinterpret_cast<const unsigned char*>(p), n);
    case tsourcekind::utf16: return utf16SequenceBytes(p, n);
    // With 0 the caller takes the bytes for invalid and moves on by one byte.
    default: return 0;
    }
}

// Converts the whole input with one descriptor. glibc's "//IGNORE" reports
// invalid input and unrepresentable characters alike, so the loop tells them
// apart itself: bytes invalid in the source are skipped (one byte, or one unit
// of UTF-16), while a valid character that the target lacks fails the
// conversion, or becomes "?" with replaceUnmappable. A sequence cut off at the
// end and a full output fail. Returns the bytes written or -1.
long runConverter(iconv_t cd, tsourcekind kind, const char* in, size_t inBytes, char* out, size_t outBytes,
                  bool replaceUnmappable)
{
    static const char16_t kQuestion16[] = u"?";
    // The question mark is in the source encoding, because it goes through the same descriptor as
    // the text and is converted to the target like any other character.
    const char* question = kind == tsourcekind::utf16 ? reinterpret_cast<const char*>(kQuestion16) : "?";
    const size_t questionBytes = kind == tsourcekind::utf16 ? 2 : 1;
    // Skipping a whole unit in UTF-16 keeps the rest of the input aligned to units.
    const size_t invalidSkip = kind == tsourcekind::utf16 ? 2 : 1;

    char* ip = const_cast<char*>(in);
    size_t il = inBytes;
    char* op = out;
    size_t ol = outBytes;
    // iconv moves the pointers and counts past what it has converted, so each round resumes where
    // the last one stopped. For the UTF-8 bytes 41 FF 42 to UTF-16, the first call writes "A" and
    // stops at FF, which is skipped, and the second call writes "B": 4 bytes in all.
    while (il > 0) {
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Success means that all input is consumed; r then counts the characters converted in an
        // irreversible way.
        if (r != (size_t)-1) {
            if (r > 0 && !replaceUnmappable)
                return -1;  // irreversible (lossy) conversions count as failures
            break;
        }
        if (errno != EILSEQ)
            return -1;  // E2BIG: output full; EINVAL: sequence cut off at the end
        size_t seq = validSequenceBytes(kind, ip, il);
        if (seq == 0) {
            size_t skip = invalidSkip < il ? invalidSkip : il;
            ip += skip;
            il -= skip;
            continue;
        }
        if (!replaceUnmappable)
            return -1;
        // iconv takes a pointer to non-const input but does not write through it. Copies are used
        // because the call moves them, and the next replacement needs the originals.
        char* qp = const_cast<char*>(question);
        size_t ql = questionBytes;
        if (iconv(cd, &qp, &ql, &op, &ol) == (size_t)-1)
            return -1;
        // Steps over the whole character only once its replacement is written. With U+20AC between
        // "a" and "b", ISO-8859-1 output is "a?b".
        ip += seq;
        il -= seq;
    }
    // A call without input writes whatever the target needs to return to its initial state, such
    // as the closing escape sequence of ISO-2022-JP. Without it such output would be incomplete.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == (size_t)-1)
        return -1;
    return static_cast<long>(op - out);
}

long convert(const char* to, const char* from, tsourcekind kind, const char* in, size_t inBytes, char* out,
             size_t outBytes, bool replaceUnmappable)
{
    if (!to || !from || !out)
        return -1;
    // Each call has a descriptor of its own, as a descriptor carries conversion state and must not
    // be used by two threads at once.
    iconv_t cd = openConverter(to, from);
    if (cd == (iconv_t)-1)
        return -1;
    long written = runConverter(cd, kind, in, inBytes, out, outBytes, replaceUnmappable);
    // Taken only now, so that a long conversion does not hold up other threads. runConverter
    // reports failure by its return value, so the descriptor is closed in that case too.
    std::lock_guard<std::mutex> guard(descriptorLock());
    iconv_close(cd);
    return written;
}

void zeroFillAfter(char* out, long outBytes, long written)
{
    // Clears the whole rest, not just one terminator: with 3 of 8 bytes written, bytes 3 to 7
    // become 0. A result that fills the buffer exactly gets no terminating zero.
    if (out && outBytes > written)
        memset(out + written, 0, static_cast<size_t>(outBytes - written));
}

}  // namespace

const char* charsetNameFromMib(int mib)
{
    // Number 1 has no table entry; it selects the current ANSI charset, which can change between
    // calls.
    if (mib == 1)
        return ansiCharsetName();
    if (mib < 0 || mib >= kMibSlots)
        return nullptr;
    return mibNameTable()[mib];
}

const char* ansiCharsetName()
{
    tansicharset& state = ansiCharset();
    std::lock_guard<std::mutex> guard(state.lock);
    // The first call may compute the default while the lock is held; that is no deadlock, because
    // defaultAnsiCharset does not take this lock.
    return state.current ? state.current : defaultAnsiCharset();
}

void setAnsiCharsetForTesting(const char* charset)
{
    tansicharset& state = ansiCharset();
    std::lock_guard<std::mutex> guard(state.lock);
    // Null or an empty name brings back the default. The names set before stay in the list, as
    // callers may still hold pointers to them.
    if (!charset || !*charset) {
        state.current = nullptr;
        return;
    }
    // Copies the name, so the caller's buffer may go away. Every call adds an entry, even for a
    // name set before.
    state.names.emplace_back(charset);
    state.current = state.names.back().c_str();
}

int convertFromUtf16(const char* toCharset, char* out, long outBytes, const char16_t* text, int units,
                     bool replaceUnmappable)
{
    // Nothing to convert and no room to write both answer 0, and the output is left untouched.
    if (!text || units <= 0 || !out || outBytes <= 0)
        return 0;
    long written = convert(toCharset, kUtf16Native, tsourcekind::utf16, reinterpret_cast<const char*>(text),
                           static_cast<size_t>(units) * 2, out, static_cast<size_t>(outBytes), replaceUnmappable);
    // A long can exceed an int on 64-bit Linux; such a count is reported as 0 rather than cut down
    // to a wrong number.
    if (written < 0 || written > INT_MAX)
        return 0;
    return static_cast<int>(written);
}

int convertToUtf16(const char* fromCharset, char16_t* out, int outUnits, const char* text, int n)
{
    if (!text || n <= 0 || !out || outUnits <= 0 || !fromCharset)
        return 0;
    std::string name(fromCharset);
    // Upper-cased only to recognise UTF-8 in either case; iconv still gets the name as the caller
    // spelled it. The cast to unsigned char is required because toupper is undefined for negative
    // values other than EOF.
    for (char& c : name)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    tsourcekind kind = (name == "UTF-8" || name == "UTF8") ? tsourcekind::utf8 : tsourcekind::other;
    long written = convert(kUtf16Native, fromCharset, kind, text, static_cast<size_t>(n),
                           reinterpret_cast<char*>(out), static_cast<size_t>(outUnits) * 2, false);
    if (written < 0)
        return 0;
    // From bytes to UTF-16 units, so a surrogate pair counts as two. The result cannot exceed
    // outUnits and therefore fits an int.
    return static_cast<int>(written / 2);
}

int StrUnicodeToAny(const char* toCharset, char* out, long outBytes, const char16_t* text)
{
    if (!out || outBytes <= 0)
        return 0;
    int written = text ? convertFromUtf16(toCharset, out, outBytes, text, strlen16(text)) : 0;
    // After a failure written is 0, so this also wipes any partial output that iconv left in the
    // buffer.
    zeroFillAfter(out, outBytes, written);
    return written;
}

int AnyToUnicode(const char* fromCharset, char16_t* out, int outUnits, const char* text, int n)
{
    if (!out || outUnits <= 0)
        return 0;
    int written = 0;
    if (text) {
        // A negative n means that the text runs up to its NUL. A length beyond int becomes 0,
        // which convertToUtf16 answers with 0.
        if (n < 0) {
            size_t len = strlen(text);
            n = len > INT_MAX ? 0 : static_cast<int>(len);
        }
        written = convertToUtf16(fromCharset, out, outUnits, text, n);
    }
    // Adds one terminator where there is room, unlike the byte versions, which clear the whole
    // rest. When written equals outUnits the text is not terminated, and callers must use the
    // returned count.
    if (written < outUnits)
        out[written] = 0;
    return written;
}

int AnyToAny(const char* toCharset, char* out, int outBytes, const char* text)
{
    if (!out || outBytes <= 0)
        return 0;
    long written = -1;
    // The source is UTF-8 whatever the target is. The result is all or nothing: a character that
    // the target lacks, or a buffer that is too small, gives 0.
    if (text && *text)
        written = convert(toCharset, "UTF-8", tsourcekind::utf8, text, strlen(text), out,
                          static_cast<size_t>(outBytes), false);
    if (written < 0)
        written = 0;
    zeroFillAfter(out, outBytes, written);
    return static_cast<int>(written);
}

// File names: UTF-8 where it is valid, one U+DC80..U+DCFF unit per other byte.
TWideString fileNameToWide(const char* bytes, int n)
{
    TWideString result;
    if (!bytes)
        return result;
    size_t len = n < 0 ? strlen(bytes) : static_cast<size_t>(n);
    if (len == 0 || len > INT_MAX)
        return result;
    // One unit per byte is enough: sequences of one to three bytes give one unit, four bytes give
    // two, and an invalid byte gives one.
    result.reserve(static_cast<int>(len), false);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < len) {
        size_t seq = utf8SequenceBytes(p + i, len - i);
        if (seq == 0) {
            // An invalid byte is at least 0x80, so FF becomes U+DCFF and the unit stays within the
            // reserved range. Only this one byte is consumed, and decoding starts afresh at the
            // next. The bytes ED B2 80, which would spell U+DC80 itself, become three such units,
            // so the marks stay unambiguous.
            result += static_cast<char16_t>(0xDC00 + p[i]);
            ++i;
            continue;
        }
        // The shift gives the payload mask of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        unsigned int cp = seq == 1 ? p[i] : (p[i] & (0x7F >> seq));
        for (size_t k = 1; k < seq; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        if (cp >= 0x10000) {
            // Above U+FFFF the value is split into a pair: U+1F600 leaves 0xF600, which gives D83D
            // and DE00.
            cp -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (cp >> 10));
            result += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            result += static_cast<char16_t>(cp);
        }
        i += seq;
    }
    return result;
}

TAnsiString fileNameToBytes(const TWideString& name)
{
    return fileNameToBytes(name.c_str(), name.length());
}

TAnsiString fileNameToBytes(const char16_t* name, int units)
{
    TAnsiString result;
    if (!name)
        return result;
    size_t len = static_cast<size_t>(units < 0 ? strlen16(name) : units);
    // Three bytes per unit is the upper bound, since a pair takes four bytes for two units. The
    // limit keeps len * 3 within an int; a longer name gives an empty result.
    if (len == 0 || len > INT_MAX / 3)
        return result;
    result.reserve(static_cast<int>(len * 3), false);
    char buf[4];
    for (size_t i = 0; i < len; ++i) {
        unsigned int cp = name[i];
        // Undoes the marking of fileNameToWide: U+DCFF becomes the single byte FF again.
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            buf[0] = static_cast<char>(cp - 0xDC00);
            result.append(buf, 1);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < len && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            // Consumes the low half together with the high one. Otherwise the low half of U+10080,
            // which is DC80, would be taken for a marked byte in the next round.
            ++i;
        }
        // Other lone surrogates cannot come from fileNameToWide; they are
        // written in the generalised three-byte form rather than dropped.
        int n;
        // The lead byte has to be made first, because the loop below shifts the bits of cp away.
        if (cp < 0x80) { buf[0] = static_cast<char>(cp); n = 1; }
        else if (cp < 0x800) { buf[0] = static_cast<char>(0xC0 | (cp >> 6)); n = 2; }
        else if (cp < 0x10000) { buf[0] = static_cast<char>(0xE0 | (cp >> 12)); n = 3; }
        else { buf[0] = static_cast<char>(0xF0 | (cp >> 18)); n = 4; }
        // Fills from the last byte back to the second, six bits at a time: for U+20AC the lead is
        // E2, then AC goes to index 2 and 82 to index 1.
        for (int k = n - 1; k > 0; --k) {
            buf[k] = static_cast<char>(0x80 | (cp & 0x3F));
            cp >>= 6;
        }
        result.append(buf, n);
    }
    return result;
}
