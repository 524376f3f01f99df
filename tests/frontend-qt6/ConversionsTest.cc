/*
 * These tests check the conversions between the core's byte strings and Qt's types: text strings,
 * arrays of code points, dates, additional-action numbers and the version. Most walk a table of
 * cases and name the current row through SCOPED_TRACE, so a failure tells which input caused it.
 * Text is also converted in both directions, so that writing and reading have to agree. The
 * configuration in globalParams is the one piece of shared state here, and the code point test
 * creates and drops it itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTimeZone>
#include <QtGlobal>

#include "base/DateInfo.h"
#include "base/GooString.h"
#include "fonts/GlobalParams.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Version.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"

namespace {

// Builds the expected text from numbers, so the tables do not depend on the source file's
// encoding. A code above 0xffff takes two UTF-16 units in the result.
QString fromUcs4(std::initializer_list<char32_t> codes)
{
    const std::u32string s(codes);
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

TEST(Conversions, TextStringsReadBothByteOrdersAndPDFDocEncoding)
{
    struct Case
    {
        std::string bytes;
        QString expected;
    };
    // Bytes that contain zeros carry an explicit length, because a plain literal would end at its
    // first zero. The surrogate row decodes as 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600.
    const Case cases[] = {
        {std::string("\xfe\xff\x00\x41\x00\x42", 6), QStringLiteral("AB")},
        {std::string("\xff\xfe\x41\x00\x42\x00", 6), QStringLiteral("AB")},
        {"AB", QStringLiteral("AB")},
        // One byte is no mark: PDFDocEncoding's thorn.
        {"\xfe", fromUcs4({0xfe})},
        {"\xff", fromUcs4({0xff})},
        // An odd last byte belongs to no unit.
        {std::string("\xfe\xff\x00\x41\x00", 5), QStringLiteral("A")},
        {std::string("\xff\xfe\x41", 3), QString()},
        {std::string("\xfe\xff\xd8\x3d\xde\x00", 6), fromUcs4({0x1f600})},
        // The table's typographic characters, its euro sign and its undefined codes; a zero byte stays.
        {"\x80\x18\xa0\xad\x9f", fromUcs4({0x2022, 0x02d8, 0x20ac, 0xfffd, 0xfffd})},
        {std::string("a\0b", 3), fromUcs4({'a', 0, 'b'})},
        {"caf\xe9", fromUcs4({'c', 'a', 'f', 0xe9})},
    };
    for (const Case &c : cases) {
        // Hex, since the raw bytes hold zeros and unprintable codes.
        SCOPED_TRACE(QByteArray::fromStdString(c.bytes).toHex().toStdString());
        EXPECT_EQ(Corvane::UnicodeParsedString(c.bytes), c.expected);
        // The GooString overload has to give the same text as the std::string one.
        const GooString asGoo(c.bytes);
        EXPECT_EQ(Corvane::UnicodeParsedString(&asGoo), c.expected);
    }
    // QString's == treats null and empty as equal, so the table cannot tell them apart; nullness
    // is checked here on its own.
    EXPECT_TRUE(Corvane::UnicodeParsedString(std::string()).isNull());
    EXPECT_TRUE(Corvane::UnicodeParsedString(static_cast<const GooString *>(nullptr)).isEmpty());
}

TEST(Conversions, CodePointsLoseOnlyTrailingZeros)
{
    struct Case
    {
        std::vector<Unicode> codes;
        QString expected;
    };
    // 0x110000 is one past the last Unicode code point, 0x10ffff. The zero between A and B stays,
    // as only the zeros at the end are dropped.
    const Case cases[] = {
        {{'A', 'B', 0, 0}, QStringLiteral("AB")},
        {{'A', 0, 'B'}, fromUcs4({'A', 0, 'B'})},
        {{0, 0}, QString()},
        {{}, QString()},
        {{0xe9, 0x20ac, 0x1f600}, fromUcs4({0xe9, 0x20ac, 0x1f600})},
        // No UTF-8 form: nothing is written for it.
        {{'A', 0x110000, 'B'}, QStringLiteral("AB")},
    };
    // Through the configuration's UTF-8 map, and the same without a configuration.
    for (bool withConfiguration : {true, false}) {
        // Lives for one pass of the loop: the second pass runs after its destructor, with no
        // configuration.
        std::optional<GlobalParamsIniter> holder;
        if (withConfiguration) {
            holder.emplace(Corvane::routeCoreError);
        }
        // Proves that the pass really runs in the state it means to test; a configuration left by
        // another test would stop it here.
        ASSERT_EQ(globalParams != nullptr, withConfiguration);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.expected.toStdString());
            EXPECT_EQ(Corvane::unicodeToQString(c.codes), c.expected);
            EXPECT_EQ(Corvane::unicodeToQString(c.codes.data(), static_cast<int>(c.codes.size())), c.expected);
        }
    }
}

TEST(Conversions, QStringsBecomeTextStrings)
{
    struct Case
    {
        QString text;
        std::string utf16;
        std::string latin1;
    };
    // Empty text gives no bytes at all, not even the byte order mark. The euro sign is one unit
    // and becomes one "?", while 0x1f600 is a surrogate pair and becomes two.
    const Case cases[] = {
        {QString(), "", ""},
        {QStringLiteral("A"), std::string("\xfe\xff\x00\x41", 4), "A"},
        {fromUcs4({0xe9, 0x20ac}), std::string("\xfe\xff\x00\xe9\x20\xac", 6), "\xe9?"},
        // Qt writes "?" for each unit it cannot hold in Latin-1.
        {fromUcs4({0x1f600}), std::string("\xfe\xff\xd8\x3d\xde\x00", 6), "??"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::unique_ptr<GooString> utf16 = Corvane::QStringToUnicodeGooString(c.text);
        EXPECT_EQ(utf16->toStr(), c.utf16);
        EXPECT_EQ(Corvane::UnicodeParsedString(utf16.get()), c.text);
        EXPECT_EQ(Corvane::QStringToGooString(c.text)->toStr(), c.latin1);
    }
}

TEST(Conversions, DatesAreWrittenInUtcAndReadBack)
{
    // Two hours ahead of UTC, so 12:30:05 here has to be written as 10:30:05.
    const QDateTime noon(QDate(2024, 3, 1), QTime(12, 30, 5), QTimeZone(2 * 3600));
    const std::unique_ptr<GooString> written = Corvane::QDateTimeToUnicodeGooString(noon);
    ASSERT_TRUE(written);
    // The written form is UTF-16 behind its mark and has no "D:" prefix.
    EXPECT_EQ(written->toStr(), Corvane::QStringToUnicodeGooString(QStringLiteral("20240301103005+0000"))->toStr());

    int year, month, day, hour, minute, second, tzHour, tzMinute;
    char tz;
    // The core's own parser has to accept the UTF-16 bytes as they stand.
    ASSERT_TRUE(
        parseDateString(written->toStr(), &year, &month, &day, &hour, &minute, &second, &tz, &tzHour, &tzMinute));
    // The sign character is compared as an int along with the numbers; UTC is written with '+' and
    // zero offsets.
    EXPECT_EQ(std::vector<int>({year, month, day, hour, minute, second, tz, tzHour, tzMinute}),
              std::vector<int>({2024, 3, 1, 10, 30, 5, '+', 0, 0}));
    EXPECT_EQ(dateStringToTime(written->toStr()), noon.toSecsSinceEpoch());

    // An invalid date gives a null pointer rather than an empty string.
    EXPECT_EQ(Corvane::QDateTimeToUnicodeGooString(QDateTime()), nullptr);
}

TEST(Conversions, DateStringsKeepTheirZone)
{
    struct Case
    {
        const char *date;
        bool valid;
        int offset;
        int warnings; // of "unexpected tz val"
    };
    // Offsets are in seconds: -05'30' is -(5 * 3600 + 30 * 60) = -19800. An unknown zone letter
    // still gives a valid date, taken as UTC, with one warning.
    const Case cases[] = {
        {"D:20240301123005+02'00'", true, 7200, 0},
        {"D:20240301123005-05'30'", true, -19800, 0},
        {"20240301123005+01'30", true, 5400, 0},
        {"D:20240301123005Z", true, 0, 0},
        // Beyond the fourteen hours that zones span.
        {"D:20240301123005+15'00'", false, 0, 0},
        {"D:20240301123005+14'00'", true, 14 * 3600, 0},
        {"D:20240301123005", true, 0, 0},
        {"D:20240301123005X05'00'", true, 0, 1},
        {"D:20241301123005", false, 0, 0},
        {"D:20240230", false, 0, 0},
        {"D:20240301250000", false, 0, 0},
        {"not a date", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date ? c.date : "null");
        // Made anew for each row, so the count below belongs to this date alone.
        frontendtest::QtMessageCapture warnings(QtWarningMsg);
        const QDateTime d = Corvane::convertDate(c.date);
        // A list of c.warnings copies of the text; with 0 it is the empty list, so an unexpected
        // warning fails too.
        EXPECT_EQ(warnings.texts(), QStringList(c.warnings, QStringLiteral("unexpected tz val")));
        ASSERT_EQ(d.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(d.offsetFromUtc(), c.offset);
            // The valid rows share one wall-clock time, which must stay as written whatever the
            // offset.
            EXPECT_EQ(d.date(), QDate(2024, 3, 1));
            EXPECT_EQ(d.time(), QTime(12, 30, 5));
        }
    }
    // Only the year is required; the rest defaults to the start of the year, in UTC.
    const QDateTime yearOnly = Corvane::convertDate("D:2024");
    EXPECT_EQ(yearOnly, QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone(0)));
}

TEST(Conversions, AdditionalActionTypesAndVersion)
{
    // 0 to 9 is the range that maps to itself at its ends; 10 and -1 lie just outside and fall
    // back to 0.
    const std::pair<int, int> types[] = {{0, 0}, {1, 1}, {5, 5}, {9, 9}, {10, 0}, {-1, 0}};
    for (const auto &[frontend, core] : types) {
        EXPECT_EQ(Corvane::toCoreAdditionalActionType(frontend), core) << frontend;
    }
    // The text and the three numbers have to change together when the version does.
    EXPECT_EQ(Corvane::Version::string(), QStringLiteral("26.12.0"));
    EXPECT_EQ(Corvane::Version::major(), 26u);
    EXPECT_EQ(Corvane::Version::minor(), 12u);
    EXPECT_EQ(Corvane::Version::micro(), 0u);
}

} // namespace
