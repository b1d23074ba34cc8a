#!/usr/bin/env python3
"""Writes format_cases.inc: formatting cases with the text the sqlite3
command's printf() gives for them, the oracle for our engines.

Run from anywhere after changing the case list:
    python3 tests/zarn_common/gen_format_cases.py

Rows where our engine differs from sqlite3 on purpose are listed in OURS with
the reason; the generator checks that sqlite3 still gives something else, and
the row keeps sqlite3's text in a comment.
"""

import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "format_cases.inc")

# Argument kinds, as the C++ side passes them:
#   i int, u unsigned int, l long, m unsigned long, q long long,
#   Q unsigned long long, p pointer, d double, s text (None: null),
#   z text from malloc (for %z).
INF = math.inf


def i(v): return ("i", v)
def u(v): return ("u", v & 0xFFFFFFFF)
def l(v): return ("l", v)
def m(v): return ("m", v & 0xFFFFFFFFFFFFFFFF)
def q(v): return ("q", v)
def Q(v): return ("Q", v & 0xFFFFFFFFFFFFFFFF)
def p(v): return ("p", v)
def d(v): return ("d", float(v))
def s(v): return ("s", v)
def z(v): return ("z", v)


LONG_QUOTED = "it's a 'quoted' text " * 30   # escapes past the 350-unit scratch
LONG_TEXT = "0123456789abcdefghij" * 60       # 1200 units
LONG_LITERAL = "literal text, " * 100         # a 1400-unit format

CASES = [
    # Literal text and "%%".
    ("", []),
    ("plain text", []),
    ("100%% sure", []),
    ("%%", []),
    ("%5%", []),
    ("%-5%|", []),
    (LONG_LITERAL, []),
    (LONG_LITERAL + "%d", [i(7)]),

    # Signed integers: flags, width, precision.
    ("%d", [i(0)]),
    ("%d", [i(42)]),
    ("%d", [i(-42)]),
    ("%d", [i(2147483647)]),
    ("%d", [i(-2147483648)]),
    ("%i", [i(-123)]),
    ("%5d|", [i(42)]),
    ("%-5d|", [i(42)]),
    ("%05d", [i(42)]),
    ("%05d", [i(-42)]),
    ("%-05d|", [i(-42)]),
    ("%+d", [i(5)]),
    ("%+d", [i(-5)]),
    ("%+d", [i(0)]),
    ("% d", [i(5)]),
    ("% d", [i(-5)]),
    ("%+ d", [i(5)]),
    ("%+5d|", [i(42)]),
    ("%-+5d|", [i(42)]),
    ("%+05d", [i(42)]),
    ("% 05d", [i(42)]),
    ("%.3d", [i(7)]),
    ("%.3d", [i(-7)]),
    ("%.0d", [i(0)]),
    ("%.d", [i(0)]),
    ("%.0d", [i(12)]),
    ("%8.3d|", [i(42)]),
    ("%-8.3d|", [i(-42)]),
    ("%08.3d", [i(42)]),
    ("%+.3d", [i(42)]),
    ("%3d|", [i(123456)]),
    ("%*d|", [i(6), i(42)]),
    ("%*d|", [i(-6), i(42)]),
    ("%-*d|", [i(-6), i(42)]),
    ("%.*d", [i(4), i(7)]),
    ("%*.*d|", [i(8), i(4), i(-7)]),
    ("%.*d", [i(-4), i(7)]),
    ("%#d", [i(42)]),
    ("%!d", [i(42)]),
    ("a%db%dc", [i(1), i(2)]),
    ("[%d|%i|%d]", [i(-1), i(0), i(1)]),
    ("%340d|", [i(1)]),
    ("%-340d|", [i(1)]),
    ("%.310d", [i(1)]),
    ("%0340d", [i(-1)]),

    # Unsigned, octal and hexadecimal.
    ("%u", [u(0)]),
    ("%u", [u(-1)]),
    ("%u", [u(3000000000)]),
    ("%o", [u(8)]),
    ("%#o", [u(8)]),
    ("%#o", [u(0)]),
    ("%#.5o", [u(8)]),
    ("%#5o|", [u(8)]),
    ("%x", [u(255)]),
    ("%X", [u(255)]),
    ("%x", [u(-1)]),
    ("%#x", [u(255)]),
    ("%#X", [u(255)]),
    ("%#x", [u(0)]),
    ("%#08x", [u(255)]),
    ("%#-8x|", [u(255)]),
    ("%#10.4X|", [u(255)]),
    ("%+u", [u(5)]),
    ("% x", [u(5)]),
    ("%.0x", [u(0)]),
    ("%08X", [u(0xBEEF)]),

    # 64-bit: "ll", and "l" which reads a long.
    ("%lld", [q(1 << 40)]),
    ("%lld", [q(-(1 << 63))]),
    ("%lld", [q((1 << 63) - 1)]),
    ("%+lld", [q(1 << 40)]),
    ("%20lld|", [q(-(1 << 40))]),
    ("%-20lld|", [q(1 << 40)]),
    ("%020lld", [q(-(1 << 40))]),
    ("%lli", [q(-5)]),
    ("%llu", [Q(-1)]),
    ("%llx", [Q(-1)]),
    ("%#llX", [Q(0x123456789ABCDEF0)]),
    ("%llo", [Q(-1)]),
    ("%ld", [l(1 << 40)]),
    ("%ld", [l(-5)]),
    ("%lu", [m(-1)]),
    ("%lx", [m(0xFEDCBA9876543210)]),
    ("%ld|%d", [l(-(1 << 40)), i(3)]),

    # Pointers: upper-case hex without "0x" unless "#".
    ("%p", [p(0x1A2B)]),
    ("%#p", [p(0x1A2B)]),
    ("%p", [p(0)]),
    ("%20p|", [p(0x7FFDEADBEEF0)]),
    ("%-#20p|", [p(0x7FFDEADBEEF0)]),

    # Fixed floats.
    ("%f", [d(0)]),
    ("%f", [d(1)]),
    ("%f", [d(-1)]),
    ("%f", [d(3.14159)]),
    ("%f", [d(0.1)]),
    ("%f", [d(1e-7)]),
    ("%f", [d(-1e-7)]),
    ("%f", [d(123456789.125)]),
    ("%f", [d(1e15)]),
    ("%f", [d(1e16)]),
    ("%f", [d(1e20)]),
    ("%f", [d(1.7976931348623157e308)]),
    ("%f", [d(5e-324)]),
    ("%.0f", [d(0)]),
    ("%.0f", [d(0.5)]),
    ("%.0f", [d(1.5)]),
    ("%.0f", [d(2.5)]),
    ("%.0f", [d(-2.5)]),
    ("%.1f", [d(0.25)]),
    ("%.2f", [d(1.005)]),
    ("%.2f", [d(2.675)]),
    ("%.3f", [d(1.0005)]),
    ("%.10f", [d(1 / 3)]),
    ("%.15f", [d(0.1)]),
    ("%.20f", [d(0.1)]),
    ("%.20f", [d(123.456)]),
    ("%.30f", [d(1e-20)]),
    ("%.165f", [d(1)]),
    ("%.165f", [d(1e-160)]),
    ("%.2f", [d(1e300)]),
    ("%5.2f|%-6d|%06.1f", [d(3.14159), i(42), d(-2.5)]),
    ("%10.3f|", [d(3.14159)]),
    ("%-10.3f|", [d(-3.14159)]),
    ("%010.3f", [d(3.14159)]),
    ("%010.3f", [d(-3.14159)]),
    ("%-010.3f|", [d(-3.14159)]),
    ("%+f", [d(2.5)]),
    ("% f", [d(2.5)]),
    ("%+010.2f", [d(-3.5)]),
    ("% 010.2f", [d(3.5)]),
    ("%#.0f", [d(3)]),
    ("%.0f", [d(3)]),
    ("%lf", [d(2.5)]),
    ("%*.*f|", [i(9), i(2), d(2.5)]),
    ("%.*f", [i(-3), d(2.5)]),
    ("%.1f", [d(0.05)]),
    ("%.1f", [d(0.15)]),
    ("%.1f", [d(0.35)]),
    ("%.6f", [d(1.0000005)]),
    ("%.0f", [d(1e22)]),
    ("%.3f", [d(99.9995)]),
    ("%.2f", [d(9.995)]),
    ("%f", [d(999999.9999996)]),

    # Exponent floats.
    ("%e", [d(0)]),
    ("%e", [d(12345.678)]),
    ("%e", [d(-12345.678)]),
    ("%e", [d(1e-10)]),
    ("%e", [d(1e100)]),
    ("%e", [d(1e-100)]),
    ("%e", [d(1.7976931348623157e308)]),
    ("%e", [d(5e-324)]),
    ("%e", [d(2.2250738585072014e-308)]),
    ("%e", [d(9.9999999)]),
    ("%.0e", [d(12345.678)]),
    ("%#.0e", [d(12345.678)]),
    ("%.3e", [d(0.00012345)]),
    ("%E", [d(12345.678)]),
    ("%.3E", [d(-1e-5)]),
    ("%+e", [d(1.5)]),
    ("% e", [d(1.5)]),
    ("%12.4e|", [d(1.5)]),
    ("%-12.4e|", [d(1.5)]),
    ("%012.4e", [d(-1.5)]),
    ("%.16e", [d(0.1)]),
    ("%.20e", [d(1 / 3)]),
    ("%.165e", [d(2)]),

    # General floats.
    ("%g", [d(0)]),
    ("%g", [d(0.0001)]),
    ("%g", [d(0.00001)]),
    ("%g", [d(100000)]),
    ("%g", [d(1000000)]),
    ("%g", [d(2.5)]),
    ("%g", [d(-2.5)]),
    ("%g", [d(1e-300)]),
    ("%g", [d(123456789)]),
    ("%g", [d(1.5e10)]),
    ("%g", [d(1e100)]),
    ("%g", [d(0.1 + 0.2)]),
    ("%g", [d(999999.5)]),
    ("%g", [d(0.00009999995)]),
    ("%#g", [d(2.5)]),
    ("%#g", [d(100000)]),
    ("%#g", [d(1e-5)]),
    ("%.3g", [d(3.14159)]),
    ("%.0g", [d(2.5)]),
    ("%.1g", [d(0.25)]),
    ("%.1g", [d(15)]),
    ("%.10g", [d(1 / 3)]),
    ("%.17g", [d(0.1 + 0.2)]),
    ("%.20g", [d(1 / 3)]),
    ("%#.3g", [d(1)]),
    ("%G", [d(1e-10)]),
    ("%G", [d(0.5)]),
    ("%10g|", [d(2.5)]),
    ("%-10g|", [d(-2.5)]),
    ("%010g", [d(-2.5)]),
    ("%+g", [d(2.5)]),
    ("%!.3g", [d(2.0)]),
    ("%!g", [d(100000)]),
    ("%!g", [d(2.5)]),
    ("%!#g", [d(2)]),
    ("%!.0g", [d(3)]),
    ("%!e", [d(1)]),

    # Infinite values.
    ("%f", [d(INF)]),
    ("%f", [d(-INF)]),
    ("%+f", [d(INF)]),
    ("%e", [d(INF)]),
    ("%g", [d(-INF)]),
    ("%10f|", [d(INF)]),
    ("%-10f|", [d(-INF)]),
    ("%010f", [d(INF)]),

    # Texts.
    ("%s", [s("hello")]),
    ("%s|", [s(None)]),
    ("%s|", [s("")]),
    ("%10s|", [s("hello")]),
    ("%-10s|", [s("hello")]),
    ("%5s|", [s(None)]),
    ("%2s|", [s("hello")]),
    ("%.3s", [s("abcdef")]),
    ("%10.3s|", [s("abcdef")]),
    ("%-10.3s|", [s("abcdef")]),
    ("%.0s|", [s("abcdef")]),
    ("%.10s|", [s("abc")]),
    ("%.*s|", [i(2), s("abcdef")]),
    ("%*s|", [i(-6), s("ab")]),
    ("%S", [s("abc")]),
    ("%-8S|", [s("abc")]),
    ("%s and %s", [s("this"), s("that")]),
    ("%s", [s(LONG_TEXT)]),
    ("[%s][%s]", [s(LONG_TEXT), s(LONG_TEXT)]),
    ("%.500s|", [s(LONG_TEXT)]),
    ("%z", [z("owned")]),
    ("%8z|", [z("owned")]),
    ("%z|", [z(None)]),

    # SQL escapes.
    ("%q", [s("it's")]),
    ("%q", [s("'")]),
    ("%q", [s("a''b")]),
    ("%q|", [s("")]),
    ("%q", [s(None)]),
    ("%q", [s('say "hi"')]),
    ("%Q", [s("it's")]),
    ("%Q", [s("")]),
    ("%Q", [s(None)]),
    ("%Q", [s("''")]),
    ("%w", [s('a"b')]),
    ("%w", [s("it's")]),
    ("%w", [s(None)]),
    ("%10q|", [s("it's")]),
    ("%-10Q|", [s("it's")]),
    ("%10Q|", [s(None)]),
    ("%q", [s(LONG_QUOTED)]),
    ("%Q", [s(LONG_QUOTED)]),
    ("%w", [s(LONG_QUOTED + '"')]),
    (" WHERE filename LIKE '%%%q%%' COLLATE NOCASE", [s("o'brien")]),
    ("INSERT INTO t VALUES(%Q,%Q,%d)", [s("a'b"), s(None), i(3)]),

    # Characters.
    ("%c", [i(65)]),
    ("%c%c%c", [i(97), i(98), i(99)]),
    ("%.3c", [i(65)]),
    ("%.1c", [i(65)]),
    ("%5c|", [i(65)]),
    ("%-5.2c|", [i(65)]),
    ("%5.3c|", [i(65)]),
    ("%.*c", [i(4), i(120)]),

    # Differences on purpose, see OURS.
    ("%400d|", [i(1)]),
    ("%-400s|", [s("x")]),
    ("%.400d", [i(1)]),
    ("%.320f", [d(1)]),
    ("%.200e", [d(1)]),
    ("%.0c|", [i(65)]),
    ("%.2q", [s("abcd")]),
    ("%.2Q", [s("it's")]),
    ("%.1w", [s('a"b')]),
    ("% f", [d(INF)]),
    ("%!.3f", [d(2.0)]),
    ("%!.0f", [d(3)]),
    ("%!.3e", [d(2.0)]),
    ("%!.20f", [d(0.1)]),
    ("%!.20g", [d(1 / 3)]),
]

NUDGE = "sqlite3 adds 3e-16 of the value before rounding; a double just below the half rounds down here"
LONG_DOUBLE = "sqlite3 scales in long double, we in double"
TOO_WIDE = "the width is capped at 340"
TOO_PRECISE = "the precision of numbers is capped at 310, of floats at 165"
OURS = {
    ("%400d|", "i:1"): (" " * 339 + "1|", TOO_WIDE),
    ("%-400s|", "s:x"): ("x" + " " * 339 + "|", TOO_WIDE),
    ("%.400d", "i:1"): ("0" * 309 + "1", TOO_PRECISE),
    ("%.320f", "d:1.0"): ("1." + "0" * 165, TOO_PRECISE),
    ("%.200e", "d:1.0"): ("1." + "0" * 165 + "e+00", TOO_PRECISE),
    ("%.0c|", "i:65"): ("|", "a precision of 0 prints no character"),
    ("%.2q", "s:abcd"): ("abcd", "the precision does not limit %q %Q %w"),
    ("%.2Q", "s:it's"): ("'it''s'", "the precision does not limit %q %Q %w"),
    ("%.1w", 's:a"b'): ('a""b', "the precision does not limit %q %Q %w"),
    ("% f", "d:inf"): ("Inf", "only '-' and '+' go before Inf"),
    ("%!.3f", "d:2.0"): ("2.000", "'!' keeps trailing zeros of %f and %e"),
    ("%!.0f", "d:3.0"): ("3.", "'!' keeps trailing zeros of %f and %e"),
    ("%!.3e", "d:2.0"): ("2.000e+00", "'!' keeps trailing zeros of %f and %e"),
    ("%!.20f", "d:0.1"): ("0.10000000000000000000",
                          "'!' does not raise the 16 significant digits"),
    ("%!.20g", "d:" + repr(1 / 3)): ("0.3333333333333333",
                                      "'!' does not raise the 16 significant digits"),
    ("%!e", "d:1.0"): ("1.000000e+00", "'!' keeps trailing zeros of %f and %e"),
    ("%+ d", "i:5"): ("+5", "the plus flag wins over the blank flag"),
    ("%#.5o", "u:8"): ("00010", "no octal prefix before digits that start with 0"),
    ("%S", "s:abc"): ("abc", "%S is a text like %s"),
    ("%-8S|", "s:abc"): ("abc     |", "%S is a text like %s"),
    ("%.2f", "d:1.005"): ("1.00", NUDGE),
    ("%.2f", "d:2.675"): ("2.67", NUDGE),
    ("%.3f", "d:1.0005"): ("1.000", NUDGE),
    ("%.1f", "d:0.35"): ("0.3", NUDGE),
    ("%f", "d:1.7976931348623157e+308"): ("1797693134862316" + "0" * 293 + ".000000", LONG_DOUBLE),
}


def arg_key(arg):
    kind, value = arg
    if kind == "d":
        return "d:" + ("inf" if value == INF else "-inf" if value == -INF else repr(value))
    return "%s:%s" % (kind, value)


def case_key(fmt, args):
    return (fmt, ",".join(arg_key(a) for a in args))


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def sql_double(value):
    if math.isinf(value):
        return "1e999" if value > 0 else "-1e999"
    if value == 0:
        return "0.0"
    # ieee754(M, E) = M x 2^E rebuilds the exact double.
    mantissa, exponent = math.frexp(value)
    mant = int(mantissa * (1 << 53))
    return "ieee754(%d,%d)" % (mant, exponent - 53)


def sql_arg(fmt, arg):
    kind, value = arg
    if kind == "d":
        return sql_double(value)
    if kind in ("s", "z"):
        return "NULL" if value is None else sql_text(value)
    if kind in ("m", "Q") and value >= 1 << 63:
        value -= 1 << 64  # SQL integers are signed 64-bit
    return str(value)


def sql_for(fmt, args):
    # sqlite3's %c takes a text and prints its first character.
    sql_args = []
    conversions = iter_conversions(fmt)
    for arg, conv in zip(args, conversions):
        if conv == "c":
            sql_args.append("char(%d)" % arg[1])
        else:
            sql_args.append(sql_arg(fmt, arg))
    return "select hex(printf(%s));" % ", ".join([sql_text(fmt)] + sql_args)


def iter_conversions(fmt):
    """The conversion each argument feeds ("*" for widths and precisions)."""
    out = []
    k = 0
    while k < len(fmt):
        if fmt[k] != "%":
            k += 1
            continue
        k += 1
        while k < len(fmt) and fmt[k] in "-+ #!0":
            k += 1
        while k < len(fmt) and (fmt[k].isdigit() or fmt[k] in ".*l"):
            if fmt[k] == "*":
                out.append("*")
            k += 1
        if k < len(fmt):
            if fmt[k] != "%":
                out.append(fmt[k])
            k += 1
    return out


def run_sqlite(cases):
    script = "\n".join(sql_for(f, a) for f, a in cases) + "\n"
    result = subprocess.run(["sqlite3", ":memory:"], input=script.encode(),
                            capture_output=True, check=True)
    lines = result.stdout.decode().splitlines()
    if len(lines) != len(cases):
        sys.exit("sqlite3 answered %d rows for %d cases" % (len(lines), len(cases)))
    return [bytes.fromhex(h).decode() for h in lines]


def c_text(text):
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        else:
            sys.exit("non-ASCII text in a case: %r" % text)
    return '"' + "".join(out) + '"'


def c_double(value):
    if math.isinf(value):
        return "HUGE_VAL" if value > 0 else "-HUGE_VAL"
    return value.hex()


# C expressions of the exact argument types the engine reads.
SUFFIX = {"i": "", "u": "u", "l": "l", "m": "ul", "q": "ll", "Q": "ull"}


def c_arg(arg):
    kind, value = arg
    if kind == "d":
        return c_double(value)
    if kind == "s":
        return "static_cast<const char*>(nullptr)" if value is None else c_text(value)
    if kind == "z":
        return "townedText{%s}" % c_text(value)
    if kind == "p":
        return "reinterpret_cast<void*>(0x%Xull)" % value
    if value == -(1 << 63):
        return "INT64_MIN"
    if value == -(1 << 31):
        return "INT_MIN"
    return "%d%s" % (value, SUFFIX[kind])


def main():
    version = subprocess.run(["sqlite3", "--version"], capture_output=True,
                             check=True).stdout.decode().split()[0]
    answers = run_sqlite(CASES)
    used = set()
    rows = []
    for (fmt, args), oracle in zip(CASES, answers):
        key = case_key(fmt, args)
        expected, note = oracle, None
        if key in OURS:
            used.add(key)
            expected, reason = OURS[key]
            if expected == oracle:
                sys.exit("sqlite3 now agrees on %r: drop it from OURS" % (key,))
            shown = oracle if len(oracle) < 60 else oracle[:40] + "..."
            note = "sqlite3 %s gives %s: %s" % (version, c_text(shown), reason)
        rows.append((fmt, args, expected, note))
    unused = set(OURS) - used
    if unused:
        sys.exit("OURS entries without a case: %r" % unused)

    with open(OUT, "w") as f:
        f.write("// Generated by gen_format_cases.py from the printf() of sqlite3 %s;\n"
                "// do not edit, change the generator and run it again.\n"
                "// FORMAT_CASE(expected text, format, arguments...)\n" % version)
        for fmt, args, expected, note in rows:
            if note:
                f.write("// %s\n" % note)
            f.write("FORMAT_CASE(%s)\n" % ", ".join(
                [c_text(expected), c_text(fmt)] + [c_arg(a) for a in args]))
    print("wrote %d cases (%d differ from sqlite3 on purpose) to %s"
          % (len(rows), len(OURS), OUT))


if __name__ == "__main__":
    main()
