#ifndef CORVANE_FRONTEND_QT6_FONTINFODATA_H
#define CORVANE_FRONTEND_QT6_FONTINFODATA_H

#include <memory>

#include <QString>

#include "fonts/FontInfo.h"
#include "objects/Object.h"

class FileSpec;

namespace Corvane {

class DocumentData;
class EmbeddedFile;

// A frontend embedded file over the core's file entry, which it takes over.
std::unique_ptr<EmbeddedFile> embeddedFileOf(std::unique_ptr<FileSpec> fileSpec);

// What a frontend FontInfo holds of the core's record: names null where the core has none, and the reference
// of the embedded program that Document::fontData reads.
class FontInfoData
{
public:
    FontInfoData() = default;
    explicit FontInfoData(const ::FontInfo &info);

    QString fontName;
    QString fontSubstituteName;
    QString fontFile;
    bool isEmbedded = false;
    bool isSubset = false;
    int type = 0;
    Ref embRef = Ref::INVALID();
};

class FontIteratorData
{
public:
    FontIteratorData(int startPage, DocumentData *document);

    // None on a locked document, which has no pages to scan.
    std::unique_ptr<FontInfoScanner> scanner;
    int totalPages = 0;
    int currentPage = -1;
};

} // namespace Corvane

#endif
