/*
 * Carries text and dates between the core's byte strings and Qt's QString and QDateTime. Extracted
 * code points travel through UTF-8, while PDF text strings are decoded by looking at their first
 * two bytes. In the other direction text is written as UTF-16 big-endian or Latin-1, and dates are
 * formatted first and then handed to the UTF-16 writer. The functions keep no state of their own;
 * the code point reader alone consults globalParams.
 */
#include "frontend-qt6/Conversions.h"

#include <QTimeZone>
#include <QtGlobal>

#include "base/DateInfo.h"
#include "base/UTF.h"
#include "base/UnicodeMap.h"
#include "fonts/GlobalParams.h"

namespace Corvane {

QString unicodeToQString(const Unicode *u, int len)
{
    while (len > 0 && u[len - 1] == 0) {
        --len;
    }
    if (len <= 0) {
        return QString();
    }
    // Without a configuration the resident UTF-8 map's own function serves: the same bytes, no crash.
    const UnicodeMap *utf8Map = globalParams ? globalParams->getUtf8Map() : nullptr;
    std::string utf8;
    // Three bytes hold a code point up to U+FFFF. Higher ones take four, so this is a starting
    // capacity and append may still grow the string.
    utf8.reserve(static_cast<size_t>(len) * 3);
    char buf[8];
    for (int i = 0; i < len; ++i) {
        const int n = utf8Map ? utf8Map->mapUnicode(u[i], buf, sizeof(buf)) : mapUTF8(u[i], buf, sizeof(buf));
        utf8.append(buf, static_cast<size_t>(n));
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString unicodeToQString(const std::vector<Unicode> &u)
{
    return unicodeToQString(u.data(), static_cast<int>(u.size()));
}

QString UnicodeParsedString(const std::string &s)
{
    if (s.empty()) {
        return QString();
    }
    const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    // The size test comes first so that a string of one byte is not read past its end; it falls
    // through to the table below.
    const bool bigEndian = s.size() > 1 && byte(0) == 0xfe && byte(1) == 0xff;
    const bool littleEndian = s.size() > 1 && byte(0) == 0xff && byte(1) == 0xfe;
    QString result;
    if (bigEndian || littleEndian) {
        // The mark is the first unit; an odd last byte belongs to no unit.
        const size_t units = s.size() / 2;
        // The mark uses up one unit. The seven bytes FE FF 00 41 00 42 00 give units = 3 and a
        // result of two characters, "AB"; a mark on its own gives a length of 0.
        result.resize(static_cast<qsizetype>(units - 1));
        QChar *out = result.data();
        for (size_t i = 1; i < units; ++i) {
            const unsigned int first = byte(2 * i), second = byte(2 * i + 1);
            // Bytes 20 AC behind FE FF combine to 0x20AC, as do AC 20 behind FF FE. Surrogate
            // halves are copied unit by unit, which is how QString stores them too.
            out[i - 1] = QChar(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
        }
        return result;
    }
    // PDFDocEncoding: every value of the table fits in one UTF-16 unit.
    result.resize(static_cast<qsizetype>(s.size()));
    QChar *out = result.data();
    for (size_t i = 0; i < s.size(); ++i) {
        out[i] = QChar(static_cast<char16_t>(pdfDocEncoding[byte(i)]));
    }
    return result;
}

QString UnicodeParsedString(const GooString *s)
{
    return s ? UnicodeParsedString(s->toStr()) : QString();
}

std::unique_ptr<GooString> QStringToUnicodeGooString(const QString &t)
{
    auto result = std::make_unique<GooString>();
    if (t.isEmpty()) {
        return result;
    }
    std::string &bytes = *result;
    bytes.reserve(2 * static_cast<size_t>(t.size()) + 2);
    bytes.push_back('\xfe');
    bytes.push_back('\xff');
    for (const QChar c : t) {
        bytes.push_back(static_cast<char>(c.unicode() >> 8));
        bytes.push_back(static_cast<char>(c.unicode() & 0xff));
    }
    return result;
}

std::unique_ptr<GooString> QStringToGooString(const QString &t)
{
    const QByteArray latin1 = t.toLatin1();
    return std::make_unique<GooString>(latin1.constData(), static_cast<size_t>(latin1.size()));
}

std::unique_ptr<GooString> QDateTimeToUnicodeGooString(const QDateTime &d)
{
    if (!d.isValid()) {
        return nullptr;
    }
    // The quoted part of the format is literal text, so the conversion to UTC has to come first
    // for +0000 to be true: 14:30 at two hours east of UTC is written as 12:30.
    return QStringToUnicodeGooString(d.toUTC().toString(QStringLiteral("yyyyMMddhhmmss'+0000'")));
}

QDateTime convertDate(const char *dateString)
{
    if (!dateString) {
        return QDateTime();
    }
    int year, month, day, hour, minute, second, tzHours, tzMinutes;
    char tz;
    if (!parseDateString(dateString, &year, &month, &day, &hour, &minute, &second, &tz, &tzHours, &tzMinutes)) {
        return QDateTime();
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Parsing yields plain numbers, so impossible ones such as 30 February are caught here.
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    // The zone fields are at most two digits each; an offset beyond what Qt's zones span gives an invalid
    // date-time.
    int offset = 0;
    if (tz == '+' || tz == '-') {
        // The sign covers hours and minutes together: '-' with 5 and 30 gives -(18000 + 1800) =
        // -19800 seconds.
        offset = (tzHours * 3600 + tzMinutes * 60) * (tz == '-' ? -1 : 1);
    } else if (tz != 'Z' && tz != '\0') {
        qWarning("unexpected tz val");
    }
    return QDateTime(date, time, QTimeZone(offset));
}

int toCoreAdditionalActionType(int type)
{
    return type >= 1 && type <= 9 ? type : 0;
}

} // namespace Corvane
