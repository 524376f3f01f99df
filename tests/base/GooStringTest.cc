#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <regex>
#include <string>

#include "base/GooString.h"

namespace {

struct FormatCase
{
    const char *name;
    std::string (*make)();
    std::string expected;
};

std::string fmt(const char *f, auto... args)
{
    std::string s;
    return GooString::appendf(s, f, args...);
}

const FormatCase formatCases[] = {
    {"g 2.5", [] { return fmt("{0:.6g}", 2.5); }, "2.5"},
    {"g 100", [] { return fmt("{0:.6g}", 100.0); }, "100"},
    {"gs raises precision", [] { return fmt("{0:.4gs}", 0.000123); }, "0.000123"},
    {"f negative rounds to zero", [] { return fmt("{0:.2f}", -0.001); }, "-0.00"},
    {"f negative zero", [] { return fmt("{0:.2f}", -0.0); }, "0.00"},
    {"f precision 0 keeps point", [] { return fmt("{0:f}", 3.7); }, "4."},
    {"f zero", [] { return fmt("{0:.2f}", 0.0); }, "0.00"},
    {"g 0.4", [] { return fmt("{0:g}", 0.4); }, "0"},
    {"g 0.5", [] { return fmt("{0:g}", 0.5); }, "1"},
    {"g trims", [] { return fmt("{0:.4g}", 1.5); }, "1.5"},
    {"gs zero", [] { return fmt("{0:.2gs}", 0.0); }, "0"},
    {"hex zero fill", [] { return fmt("{0:02x}", 10); }, "0a"},
    {"unsigned hex upper", [] { return fmt("{0:04uX}", 255u); }, "00FF"},
    {"left justify", [] { return fmt("{0:-4d}|", 7); }, "7   |"},
    {"right justify negative", [] { return fmt("{0:5d}", -42); }, "  -42"},
    {"zero fill after sign", [] { return fmt("{0:05d}", -42); }, "-0042"},
    {"lld minimum", [] { return fmt("{0:lld}", LLONG_MIN); }, "-9223372036854775808"},
    {"ulld maximum", [] { return fmt("{0:ulld}", ULLONG_MAX); }, "18446744073709551615"},
    {"int minimum", [] { return fmt("{0:d}", INT_MIN); }, "-2147483648"},
    {"binary", [] { return fmt("{0:b}", 5); }, "101"},
    {"octal", [] { return fmt("{0:o}", 8); }, "10"},
    {"upper hex", [] { return fmt("{0:X}", 0xbeef); }, "BEEF"},
    {"long hex", [] { return fmt("{0:lx}", 0x123456789abLL); }, "123456789ab"},
    {"argument reuse", [] { return fmt("{0:d} {1:d} {0:d}", 1, 2); }, "1 2 1"},
    {"first placeholder 1 ends", [] { return fmt("a{1:d}b", 1); }, "a"},
    {"unknown code ends", [] { return fmt("a{0:q}b", 1); }, "a"},
    {"no colon ends", [] { return fmt("a{0}b", 1); }, "a"},
    {"code not closed ends", [] { return fmt("a{0:dx}b", 1); }, "a"},
    {"brace escapes", [] { return fmt("a{{b}}c}"); }, "a{b}c}"},
    {"null byte string", [] { return fmt("{0:t}", static_cast<const GooString *>(nullptr)); }, "(null)"},
    {"empty byte string",
     [] {
         GooString e;
         return fmt("[{0:t}]", &e);
     },
     "[]"},
    {"byte string keeps NUL",
     [] {
         GooString s("a\0b", 3);
         return fmt("{0:t}", &s);
     },
     std::string("a\0b", 3)},
    {"r is t",
     [] {
         GooString s("xy");
         return fmt("{0:r}", &s);
     },
     "xy"},
    {"s", [] { return fmt("<{0:s}>", "abc"); }, "<abc>"},
    {"s padded", [] { return fmt("{0:5s}|{1:-3s}|", "ab", "c"); }, "   ab|c  |"},
    {"w spaces", [] { return fmt("[{0:w}]", 3); }, "[   ]"},
    {"w negative", [] { return fmt("[{0:w}]", -2); }, "[]"},
    {"c low byte", [] { return fmt("{0:c}", 0x141); }, "A"},
    {"precision ignored for strings", [] { return fmt("{0:.1s}", "abc"); }, "abc"},
    {"many arguments",
     [] {
         return fmt("{0:d}{1:d}{2:d}{3:d}{4:d}{5:d}{6:d}{7:d}{8:d}{9:d}{10:d}{9:d}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
     },
     "0123456789109"},
};

TEST(GooStringFormat, Table)
{
    for (const auto &c : formatCases) {
        EXPECT_EQ(c.make(), c.expected) << c.name;
    }
}

// Reals far beyond the precision of a double still come out as digits, however wrong the low ones are.
TEST(GooStringFormat, HugeRealsStayNumbers)
{
    const std::regex number("-?[0-9]+(\\.[0-9]*)?");
    for (const double x : {1e20, 9.30354e136, -1e300, 1.7976931348623157e308, 123456789e40}) {
        for (const char *format : {"{0:.4g}", "{0:.8g}", "{0:.2f}", "{0:.4gs}"}) {
            const std::string s = fmt(format, x);
            EXPECT_TRUE(std::regex_match(s, number)) << format << " " << x << ": " << s;
        }
    }
}

TEST(GooStringFormat, NumbersIgnoreLocale)
{
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a comma decimal point installed";
    }
    EXPECT_EQ(fmt("{0:.2f} {1:.1g}", 3.25, 1.5), "3.25 1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(GooStringFormat, FormatReturnsNewString)
{
    auto s = GooString::format("{0:d}-{1:s}", 12, "x");
    EXPECT_EQ(*s, "12-x");
}

TEST(GooStringCase, OnlyAsciiLetters)
{
    std::string s = "\xc3\x80"
                    "AB";
    GooString::lowerCase(s);
    EXPECT_EQ(s, "\xc3\x80"
                 "ab");
    EXPECT_EQ(GooString::toLowerCase("MiXeD 123"), "mixed 123");
}

} // namespace
