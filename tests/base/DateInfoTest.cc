/*
 * Checks the parsing of PDF date strings, their conversion to epoch seconds and the writing of
 * times as dates. Parsing is compared field by field, while the conversions are repeated under
 * several time zones set through the TZ variable. Written dates are also read back, so both
 * directions must agree on the zone offset. Time zone and locale belong to the whole process, so
 * the tests that change them restore them afterwards.
 */
#include "base/DateInfo.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "base/UTF.h"

namespace {

// Gathers the outputs of parseDateString so that one comparison covers the result flag and each
// field, even when parsing fails.
struct Fields
{
    bool ok;
    int year, month, day, hour, minute, second;
    char tz;
    int tzHour, tzMinute;
    bool operator==(const Fields &) const = default;
};

// GoogleTest finds this overload by argument lookup and uses it in failure messages. The zone
// character is printed as a number because it may be NUL.
void PrintTo(const Fields &f, std::ostream *os)
{
    *os << f.ok << " " << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":"
        << f.second << " tz " << static_cast<int>(f.tz) << " " << f.tzHour << "'" << f.tzMinute;
}

Fields parse(const std::string &s)
{
    Fields f{};
    // A year that no case expects shows whether the parser wrote one: "D:0000" fails yet must
    // leave 0 here. The other fields start at zero, so an expected month or day of 1 has to come
    // from the parser.
    f.year = -12345;
    f.ok = parseDateString(s, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.tz, &f.tzHour, &f.tzMinute);
    return f;
}

TEST(DateInfo, ParseFields)
{
    struct Case
    {
        std::string in;
        Fields expected;
    };
    // Omitted months and days become 1 and omitted times 0. "191001231235959" has the year written
    // as 19 followed by 100, meaning 1900 + 100 = 2000, then 12 31 23 59 59. Read plainly, its
    // first 14 digits would give 1910 and leave the fifteenth, '9', as the zone character, which
    // is the tz expected here.
    const Case cases[] = {
        {"D:2023", {true, 2023, 1, 1, 0, 0, 0, '\0', 0, 0}},
        {"D:20230615143000+02'00'", {true, 2023, 6, 15, 14, 30, 0, '+', 2, 0}},
        {"20230615143000+02'00'", {true, 2023, 6, 15, 14, 30, 0, '+', 2, 0}},
        {"D:20230615143000-05'30", {true, 2023, 6, 15, 14, 30, 0, '-', 5, 30}},
        {"D:20230615143000Z", {true, 2023, 6, 15, 14, 30, 0, 'Z', 0, 0}},
        {"D:202306", {true, 2023, 6, 1, 0, 0, 0, '\0', 0, 0}},
        {"D:20231399", {true, 2023, 13, 99, 0, 0, 0, '\0', 0, 0}}, // no range checks
        {"D:191001231235959", {true, 2000, 12, 31, 23, 59, 59, '9', 0, 0}},
        {"D:1899", {true, 1899, 1, 1, 0, 0, 0, '\0', 0, 0}},
        {"D:0000", {false, 0, 1, 1, 0, 0, 0, '\0', 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.in), c.expected) << c.in;
    }
    for (const char *bad : {"D:", "D", "", "D:abcd", "x"}) {
        EXPECT_FALSE(parse(bad).ok) << bad;
    }
    // Long texts with an early year and no 19/100 form fail rather than giving a wrong year.
    EXPECT_FALSE(parse("D:1910012312359x9").ok);
}

TEST(DateInfo, TextStringForms)
{
    const std::string ascii = "D:20230615143000+02'00'";
    Fields expected = parse(ascii);
    std::string utf16 = utf8ToUtf16WithBom(ascii);
    EXPECT_EQ(parse(utf16), expected);
    // The bytes ff fe mark little-endian UTF-16, so each ASCII character follows as its own byte
    // and then a zero.
    std::string le("\xff\xfe", 2);
    for (char c : ascii) {
        le.push_back(c);
        le.push_back('\0');
    }
    EXPECT_EQ(parse(le), expected);
    // Non-ASCII characters are dropped and a NUL ends the date.
    EXPECT_EQ(parse(utf8ToUtf16WithBom("D:2023\xc3\xa9"
                                       "0615"))
                  .month,
              6);
    // The length 11 keeps the embedded NUL, at which the constructor would otherwise stop. The
    // literal is split because "\0" directly followed by "06" would be read as one octal escape.
    EXPECT_EQ(parse(std::string("D:2023\0"
                                "0615",
                                11)),
              parse("D:2023"));
}

// Sets TZ for one scope and restores it.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *tz)
    {
        const char *old = std::getenv("TZ");
        // Unset and empty are different settings of TZ, so the destructor needs to know which one
        // to restore.
        hadOld = old != nullptr;
        if (hadOld) {
            // Copied before setenv, which may invalidate the string that getenv returned.
            saved = old;
        }
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ value.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld) {
            setenv("TZ", saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld;
    std::string saved;
};

// POSIX zone strings count westwards: "IST-5:30" is 5:30 ahead of UTC and "NST3:30" is 3:30
// behind. The EST5EDT rule has summer time from the second Sunday in March to the first in
// November.
const char *const timeZones[] = {"UTC0", "IST-5:30", "NST3:30", "EST5EDT,M3.2.0,M11.1.0", "NPT-5:45"};

// Epoch seconds from Python's calendar.timegm.
TEST(DateInfo, ToTimeIsIndependentOfLocalZone)
{
    struct Case
    {
        const char *in;
        time_t expected;
    };
    // 14:30 at +02'00', 07:30 at -05'00' and 18:15 at +05'45' are all 12:30 UTC, hence the same
    // number. A date without a zone counts as UTC. 23:00 on 29 February at -06'30' is 05:30 on 1
    // March, 23400 seconds later than without the offset. Dates before 1970 are negative, and -1
    // reports failure.
    const Case cases[] = {
        {"D:20230615143000+02'00'", 1686832200},
        {"D:20230615073000-05'00'", 1686832200},
        {"D:20230615123000Z", 1686832200},
        {"D:20230615123000", 1686832200},
        {"D:2023", 1672531200},
        {"D:191001231235959", 978307199},
        {"D:1899", -2240524800},
        {"D:20240229230000-06'30'", 1709271000},
        {"D:20240229230000", 1709247600},
        {"D:20230615181500+05'45'", 1686832200},
        {"garbage", -1},
        {"D:", -1},
    };
    for (const char *zone : timeZones) {
        ScopedTimeZone tz(zone);
        for (const Case &c : cases) {
            EXPECT_EQ(dateStringToTime(c.in), c.expected) << c.in << " in " << zone;
        }
    }
}

// Local times from Python's time.strftime under the same TZ values.
TEST(DateInfo, FormatInLocalZone)
{
    struct Case
    {
        const char *zone;
        time_t time;
        const char *expected;
    };
    const Case cases[] = {
        {"UTC0", 1686832200, "D:20230615123000Z"},
        {"IST-5:30", 1686832200, "D:20230615180000+05'30'"},
        {"NST3:30", 1686832200, "D:20230615090000-03'30'"},
        {"EST5EDT,M3.2.0,M11.1.0", 1686832200, "D:20230615083000-04'00'"},
        {"EST5EDT,M3.2.0,M11.1.0", 1672531200, "D:20221231190000-05'00'"},
        {"NPT-5:45", 1686832200, "D:20230615181500+05'45'"},
    };
    for (const Case &c : cases) {
        ScopedTimeZone tz(c.zone);
        EXPECT_EQ(*timeToDateString(&c.time), c.expected) << c.zone;
        // Reading the written date back gives the same instant.
        EXPECT_EQ(dateStringToTime(*timeToDateString(&c.time)), c.time) << c.zone;
        // "D:" and 14 digits take 16 characters, so the rest is the zone. %z must therefore give
        // the PDF form, such as +05'30', and not the +0530 of strftime.
        EXPECT_EQ(timeToStringWithFormat(&c.time, "[%z]"), "[" + std::string(c.expected).substr(16) + "]");
    }
}

TEST(DateInfo, FormatEdgeCases)
{
    ScopedTimeZone tz("UTC0");
    time_t t = 1686832200;
    EXPECT_EQ(timeToStringWithFormat(&t, ""), "");
    EXPECT_EQ(timeToStringWithFormat(&t, nullptr), "");
    // The result has 504 characters, which a small fixed buffer could not hold.
    std::string longFormat(500, 'y');
    EXPECT_EQ(timeToStringWithFormat(&t, (longFormat + "%Y").c_str()), longFormat + "2023");
    // Now, when no time is given: a well-formed date near the clock.
    time_t before = std::time(nullptr);
    time_t now = dateStringToTime(*timeToDateString(nullptr));
    // Both bounds are inclusive because the written date has whole seconds.
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
}

// Dates are numeric: a locale with other month names and a comma decimal point changes nothing. The bootstrap
// generates de_DE.UTF-8.
TEST(DateInfo, IndependentOfLocale)
{
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "tools/bootstrap generates de_DE.UTF-8";
    {
        ScopedTimeZone tz("IST-5:30");
        time_t t = 1686832200;
        EXPECT_EQ(*timeToDateString(&t), "D:20230615180000+05'30'");
        EXPECT_EQ(dateStringToTime("D:20230615143000+02'00'"), 1686832200);
        // German has no AM/PM text: a format with an empty result ends instead of growing its buffer for ever.
        EXPECT_EQ(timeToStringWithFormat(&t, "%p"), "");
        // An empty %p must not cut off the fields that follow it.
        EXPECT_EQ(timeToStringWithFormat(&t, "%p%Y"), "2023");
    }
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
