/*
 * Copies the core's font records into Qt values and steps a font scan through a document page by
 * page. Each FontInfo owns a separate heap record, so copies are independent of each other and of
 * the scanner. FontIterator pairs the core scanner, which keeps its own position, with a page
 * counter that next() advances in step and hasNext() compares with the page total.
 */
#include "frontend-qt6/FontInfo.h"

#include <algorithm>
#include <climits>

#include <QObject>

#include "document/PDFDoc.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/FontInfoData.h"

namespace Corvane {

namespace {

// Keeps a missing name (null string) distinct from one that is present but empty.
QString nullableUtf8(const std::optional<std::string> &s)
{
    return s ? QString::fromStdString(*s) : QString();
}

} // namespace

FontInfoData::FontInfoData(const ::FontInfo &info)
    : fontName(nullableUtf8(info.getName())), fontSubstituteName(nullableUtf8(info.getSubstituteName())),
      fontFile(nullableUtf8(info.getFile())), isEmbedded(info.getEmbedded()), isSubset(info.getSubset()),
      type(info.getType()), embRef(info.getEmbRef())
{
}

FontInfo::FontInfo() : m_data(new FontInfoData) {}

FontInfo::FontInfo(const FontInfoData &data) : m_data(new FontInfoData(data)) {}

FontInfo::FontInfo(const FontInfo &other) : m_data(new FontInfoData(*other.m_data)) {}

// Overwrites the existing record in place, so m_data is never null and never shared.
FontInfo &FontInfo::operator=(const FontInfo &other)
{
    if (this != &other) {
        *m_data = *other.m_data;
    }
    return *this;
}

FontInfo::~FontInfo()
{
    delete m_data;
}

QString FontInfo::name() const
{
    return m_data->fontName;
}

QString FontInfo::substituteName() const
{
    return m_data->fontSubstituteName;
}

QString FontInfo::file() const
{
    return m_data->fontFile;
}

bool FontInfo::isEmbedded() const
{
    return m_data->isEmbedded;
}

bool FontInfo::isSubset() const
{
    return m_data->isSubset;
}

FontInfo::Type FontInfo::type() const
{
    // A plain cast: it holds only while the enum's values match the core's numbers. A new core
    // type needs an enumerator here and a case in typeName().
    return static_cast<Type>(m_data->type);
}

QString FontInfo::typeName() const
{
    switch (m_data->type) {
    case unknown:
        return QObject::tr("unknown");
    case Type1:
        return QObject::tr("Type 1");
    case Type1C:
        return QObject::tr("Type 1C");
    case Type1COT:
        return QObject::tr("Type 1C (OpenType)");
    case Type3:
        return QObject::tr("Type 3");
    case TrueType:
        return QObject::tr("TrueType");
    case TrueTypeOT:
        return QObject::tr("TrueType (OpenType)");
    case CIDType0:
        return QObject::tr("CID Type 0");
    case CIDType0C:
        return QObject::tr("CID Type 0C");
    case CIDType0COT:
        return QObject::tr("CID Type 0C (OpenType)");
    case CIDTrueType:
        return QObject::tr("CID TrueType");
    case CIDTrueTypeOT:
        return QObject::tr("CID TrueType (OpenType)");
    }
    // Reached for a number without a case, such as 12.
    return QObject::tr("Bug: unexpected font type. Notify corvane mailing list!");
}

// The counter starts one page early because next() increments it before scanning: a start of 3
// stores 2, and the first next() makes it 3. On a locked document totalPages stays 0 and there is
// no scanner, so hasNext() is false from the start.
FontIteratorData::FontIteratorData(int startPage, DocumentData *document)
    : currentPage(startPage < 0 ? -1 : startPage - 1)
{
    if (document->locked) {
        return;
    }
    totalPages = document->doc->getNumPages();
    // A negative start scans from the first page, as currentPage says; one past the end scans nothing.
    scanner = std::make_unique<FontInfoScanner>(document->doc.get(), std::clamp(startPage, 0, totalPages));
}

FontIterator::FontIterator(int startPage, DocumentData *document) : d(new FontIteratorData(startPage, document)) {}

FontIterator::~FontIterator()
{
    delete d;
}

// An empty list does not mean the end, as a page may bring no new font; loop on hasNext() instead.
QList<FontInfo> FontIterator::next()
{
    // Saturated: a caller may go on asking past the end.
    if (d->currentPage < INT_MAX) {
        ++d->currentPage;
    }
    QList<FontInfo> result;
    if (!d->scanner) {
        return result;
    }
    const std::vector<::FontInfo> items = d->scanner->scan(1);
    result.reserve(static_cast<qsizetype>(items.size()));
    for (const ::FontInfo &item : items) {
        result.append(FontInfo(FontInfoData(item)));
    }
    return result;
}

bool FontIterator::hasNext() const
{
    // With 10 pages the last index is 9: at 8 one page is left, at 9 none.
    return d->currentPage < d->totalPages - 1;
}

int FontIterator::currentPage() const
{
    return d->currentPage;
}

} // namespace Corvane
