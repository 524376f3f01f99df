/*
 * Checks the placeholder formatter of GooString and its ASCII case conversion. The helper fmt
 * feeds both tables: one covers placeholder syntax, integers, strings and padding, the other the
 * exact decimal digits of reals. Further tests take reals to the limits of the double range and
 * repeat formatting under a locale with a decimal comma. Expected texts are compared in full, so a
 * change in rounding, sign or trailing zeros shows up as a failure.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <limits>
#include <regex>
#include <string>

#include "base/GooString.h"

namespace {

struct FormatCase
{
    const char *name;
    // A plain function pointer, to which lambdas without captures convert. This lets one table
    // hold calls with different argument types.
    std::string (*make)();
    // A std::string and not a C string, because one result contains a NUL.
    std::string expected;
};

// Appends to an empty string, so the result is the formatted text alone.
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
         // The length is given so that the bytes after the NUL belong to the string.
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
         // Eleven arguments and then a second use of number 9: indices with two digits must work,
         // and earlier arguments stay available. The output ends in "10" and "9".
         return fmt("{0:d}{1:d}{2:d}{3:d}{4:d}{5:d}{6:d}{7:d}{8:d}{9:d}{10:d}{9:d}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
     },
     "0123456789109"},
};

TEST(GooStringFormat, Table)
{
    // A malformed placeholder ends the output but keeps the text before it, so "a{0:q}b" gives
    // "a". The same happens if the first placeholder asks for argument 1 before argument 0 has
    // been used. A negative value that rounds to zero keeps its sign, "-0.00", while negative zero
    // itself prints "0.00".
    for (const auto &c : formatCases) {
        EXPECT_EQ(c.make(), c.expected) << c.name;
    }
}

// The precision counts decimals: "f" writes all of them and "g" drops trailing zeros. With "gs",
// zeros right after the point don't count for values below 1, so at precision 4 0.0123456789 gives
// 0.01235 while 12.34567 gives 12.3457.
struct RealCase
{
    const char *format;
    double value;
    const char *expected;
};

// Neither of these has decimal digits to print. The table expects "0" for them, and for negative
// infinity too.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The expected texts are the exact binary values rounded by Python's Decimal (halfway cases away from zero),
// printed by tests/data/base/make_real_formats.py.
const RealCase realCases[] = {
    {"{0:.10g}", 0.1, "0.1"},
    {"{0:.10g}", 1.5, "1.5"},
    {"{0:.10g}", -2.25, "-2.25"},
    {"{0:.10g}", 1e-05, "0.00001"},
    {"{0:.10g}", 5e-11, "0.0000000001"},
    {"{0:.10g}", 1e-11, "0"},
    {"{0:.10g}", -1e-11, "-0"},
    {"{0:.10g}", 0.0, "0"},
    {"{0:.10g}", -0.0, "0"},
    {"{0:.10g}", 123.456, "123.456"},
    {"{0:.10g}", 900000.1, "900000.1"},
    {"{0:.10g}", 987654.321, "987654.321"},
    {"{0:.10g}", 123456789.12345679, "123456789.123456791"},
    {"{0:.10g}", 2500000000000000.0, "2500000000000000"},
    {"{0:.10g}", 4503599627370495.5, "4503599627370495.5"},
    {"{0:.10g}", 9007199254740992.0, "9007199254740992"},
    {"{0:.10g}", 1e+16, "10000000000000000"},
    {"{0:.10g}", 1.2345678901234567e+19, "12345678901234567168"},
    {"{0:.10g}", 1e+22, "10000000000000000000000"},
    {"{0:.10g}", 1e+23, "99999999999999991611392"},
    {"{0:.10g}", 3.4028234663852886e+38, "340282346638528859811704183484516925440"},
    {"{0:.10g}", 1e+100, "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469985856815104"},
    {"{0:.10g}", 1e+300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
    {"{0:.10g}", -1e+300, "-1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
    {"{0:.10g}", 1.7976931348623157e+308, "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"},
    {"{0:.10g}", 5e-324, "0"},
    {"{0:.10g}", nan, "0"},
    {"{0:.10g}", inf, "0"},
    {"{0:.10g}", -inf, "0"},
    {"{0:.2f}", 0.125, "0.13"},
    {"{0:.2f}", 0.375, "0.38"},
    {"{0:.2f}", -0.125, "-0.13"},
    {"{0:.2f}", 0.145, "0.14"},
    {"{0:.2f}", 1.005, "1.00"},
    {"{0:.2f}", 2.675, "2.67"},
    {"{0:.2f}", 1000000000000000.1, "1000000000000000.13"},
    {"{0:.2f}", 72.0, "72.00"},
    {"{0:.2f}", -0.001, "-0.00"},
    {"{0:.2f}", 1e+20, "100000000000000000000.00"},
    {"{0:.2f}", 1e+300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00"},
    {"{0:.5f}", 5e-06, "0.00001"},
    {"{0:.5f}", 1.25e-05, "0.00001"},
    {"{0:.5f}", 612.00003, "612.00003"},
    {"{0:.5f}", 0.3, "0.30000"},
    {"{0:.5f}", -1234567.891011, "-1234567.89101"},
    {"{0:.4g}", 1.00005, "1.0001"},
    {"{0:.4g}", 5e-05, "0.0001"},
    {"{0:.4g}", 0.00015, "0.0001"},
    {"{0:.4g}", 0.00025, "0.0003"},
    {"{0:.4g}", 99999.99995, "99999.9999"},
    {"{0:g}", 0.5, "1"},
    {"{0:g}", 1.5, "2"},
    {"{0:g}", 2.5, "3"},
    {"{0:g}", -2.5, "-3"},
    {"{0:g}", 9.5, "10"},
    {"{0:g}", -19.5, "-20"},
    {"{0:g}", 0.49999999999999994, "0"},
    {"{0:g}", 4503599627370497.0, "4503599627370497"},
    {"{0:g}", 1000000000000000.5, "1000000000000001"},
    {"{0:f}", 3.7, "4."},
    {"{0:f}", 0.5, "1."},
    {"{0:f}", 99.5, "100."},
    {"{0:f}", 1000000000000000.5, "1000000000000001."},
    {"{0:.4gs}", 0.000123, "0.000123"},
    {"{0:.4gs}", 0.0123456789, "0.01235"},
    {"{0:.4gs}", 1.23456789e-10, "0.0000000001235"},
    {"{0:.4gs}", 0.5, "0.5"},
    {"{0:.4gs}", 12.34567, "12.3457"},
    {"{0:.4gs}", 0.0, "0"},
};

TEST(GooStringFormat, RealsAreTheRoundedBinaryValue)
{
    // Rounding looks at the stored binary value. 0.125 is stored exactly, so it is a true half and
    // gives 0.13, while 0.145 is stored slightly lower and gives 0.14. 0.49999999999999994 must
    // give 0, although adding 0.5 to it in double arithmetic already yields 1.
    for (const RealCase &c : realCases) {
        EXPECT_EQ(fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
    }
}

TEST(GooStringFormat, RealsBeyondTheExactDigitsAndPadded)
{
    // The binary fraction of 0.5 ends after one digit; "f" still writes every digit asked for.
    EXPECT_EQ(fmt("{0:.1076f}", 0.5), "0." + std::string("5") + std::string(1075, '0'));
    // The same precision with "g" drops the 1075 zeros.
    EXPECT_EQ(fmt("{0:.1076g}", 0.5), "0.5");
    // 2^-1074 is the smallest positive double and has exactly 1074 decimals, so with "0." the text
    // is 1076 characters long.
    const std::string smallest = fmt("{0:.1074f}", 0x1p-1074);
    EXPECT_EQ(smallest.size(), 1076u);
    // The value is about 4.94e-324, so 323 zeros come before the first digit, 4. The 326
    // characters compared are "0.", those zeros and that digit.
    EXPECT_EQ(smallest.substr(0, 326), "0." + std::string(323, '0') + "4");
    // 2^-1074 equals 5^1074 / 10^1074, so these are the last digits of 5^1074. They come out right
    // only if no digit is lost on the way.
    EXPECT_EQ(smallest.substr(smallest.size() - 6), "265625");
    // -2.25 is an exact half at one decimal and rounds away from zero to -2.3. The negative width
    // then pads on the right, the positive one on the left.
    EXPECT_EQ(fmt("[{0:8.2f}|{1:-7.1g}]", 3.14159, -2.25), "[    3.14|-2.3   ]");
    EXPECT_EQ(fmt("[{0:6.2f}]", 0.5), "[  0.50]");
}

// Reals far beyond the precision of a double come out as plain digits in every real format.
TEST(GooStringFormat, HugeRealsStayNumbers)
{
    // regex_match has to match the whole text, so an exponent, "inf" or stray characters fail.
    const std::regex number("-?[0-9]+(\\.[0-9]*)?");
    // Even the smallest value, 1e20, exceeds 2^64, about 1.8e19, so a conversion through a 64-bit
    // integer can't produce these digits.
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
    // Copied, because the next setlocale call may overwrite the returned string.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        // Nothing needs restoring on this path: a setlocale call that fails leaves the locale as
        // it was.
        GTEST_SKIP() << "no locale with a comma decimal point installed";
    }
    // Under this locale printf would write "3,25".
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
    // The bytes c3 80 are one non-ASCII capital in UTF-8 and must stay as they are. The literal is
    // split because A and B are hex digits and would be read as part of the \x80 escape.
    std::string s = "\xc3\x80"
                    "AB";
    GooString::lowerCase(s);
    EXPECT_EQ(s, "\xc3\x80"
                 "ab");
    // Unlike lowerCase, which changes its argument in place, this returns the converted text.
    EXPECT_EQ(GooString::toLowerCase("MiXeD 123"), "mixed 123");
}

} // namespace
