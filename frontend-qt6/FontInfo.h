#ifndef CORVANE_FRONTEND_QT6_FONTINFO_H
#define CORVANE_FRONTEND_QT6_FONTINFO_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace Corvane {

class DocumentData;
class EmbeddedFileData;
class FontInfoData;
class FontIteratorData;

// One font that a document uses, as the library's font scan found it.
class FontInfo
{
public:
    // The kind of font program; the values follow the library's font types.
    enum Type : int
    {
        unknown = 0,
        Type1 = 1,
        Type1C = 2,
        Type1COT = 3,
        Type3 = 4,
        TrueType = 5,
        TrueTypeOT = 6,
        CIDType0 = 7,
        CIDType0C = 8,
        CIDType0COT = 9,
        CIDTrueType = 10,
        CIDTrueTypeOT = 11
    };

    // Null names, not embedded, of unknown type.
    FontInfo();
    explicit FontInfo(const FontInfoData &data);
    FontInfo(const FontInfo &other);
    FontInfo &operator=(const FontInfo &other);
    ~FontInfo();

    // Each null when the document does not say.
    QString name() const;
    // The standard font drawn in place of a font that is neither embedded nor found as a file.
    QString substituteName() const;
    // The font file that draws a font that is not embedded.
    QString file() const;
    bool isEmbedded() const;
    bool isSubset() const;
    Type type() const;
    // The type as text, translated.
    QString typeName() const;

private:
    friend class Document;
    FontInfoData *m_data;
};

// Walks a document's pages one at a time and gives the fonts each page is the first to use. Made by
// Document::newFontIterator; must not outlive the document.
class FontIterator
{
public:
    FontIterator(int startPage, DocumentData *document);
    ~FontIterator();
    FontIterator(const FontIterator &) = delete;
    FontIterator &operator=(const FontIterator &) = delete;

    // The fonts that the next page uses and no page before it did.
    QList<FontInfo> next();
    bool hasNext() const;
    // The 0-based page that the last next() scanned; one before the starting page before the first.
    int currentPage() const;

private:
    FontIteratorData *d;
};

// A file embedded in a document or attached to an annotation. One whose file entry is invalid or holds no
// embedded file answers as an empty file: no size (-1), invalid dates, no checksum, type or data.
class EmbeddedFile
{
public:
    // Takes over the record; for the library's own use.
    explicit EmbeddedFile(EmbeddedFileData &data);
    ~EmbeddedFile();
    EmbeddedFile(const EmbeddedFile &) = delete;
    EmbeddedFile &operator=(const EmbeddedFile &) = delete;

    bool isValid() const;
    QString name() const;
    QString description() const;
    // In bytes, as the file's parameters state; -1 when they do not.
    int size() const;
    QDateTime modDate() const;
    QDateTime createDate() const;
    // Refers to the document's bytes: valid while this object lives.
    QByteArray checksum() const;
    QString mimeType() const;
    // The decoded contents.
    QByteArray data();

private:
    EmbeddedFileData *m_embeddedFile;
};

} // namespace Corvane

#endif
