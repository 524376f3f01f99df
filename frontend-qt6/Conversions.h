#ifndef CORVANE_FRONTEND_QT6_CONVERSIONS_H
#define CORVANE_FRONTEND_QT6_CONVERSIONS_H

#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "base/CharTypes.h"
#include "base/GooString.h"

// Text and dates between the core's byte strings and Qt. None of these fail: what cannot be converted comes out
// as an empty string, an invalid date-time or no string.
namespace Corvane {

// Code points of extracted text; trailing zeros are dropped, inner ones kept. Reads the process-wide
// configuration, so a document (or another holder of the configuration) must be alive.
QString unicodeToQString(const Unicode *u, int len);
QString unicodeToQString(const std::vector<Unicode> &u);

// A PDF text string: UTF-16 behind either byte-order mark (an odd last byte is ignored), else PDFDocEncoding.
QString UnicodeParsedString(const std::string &s);
// Empty for a null string.
QString UnicodeParsedString(const GooString *s);

// The PDF text string of t: UTF-16 big-endian behind FE FF; empty text gives no bytes at all.
std::unique_ptr<GooString> QStringToUnicodeGooString(const QString &t);
// Latin-1, with "?" for what it cannot hold.
std::unique_ptr<GooString> QStringToGooString(const QString &t);

// The date in UTC as a PDF text string ("yyyyMMddhhmmss+0000" in UTF-16 behind its mark); null for an invalid
// date, which the information-dictionary setters take as a removal.
std::unique_ptr<GooString> QDateTimeToUnicodeGooString(const QDateTime &d);

// A PDF date string in its own zone offset; invalid when it cannot be read or names no real date or time.
QDateTime convertDate(const char *dateString);

// The core's additional-action type of the frontend's annotation one (the numbers agree); 0 for any other.
int toCoreAdditionalActionType(int type);

} // namespace Corvane

#endif
