// Files embedded in a document: the frontend's view of a core file entry (FileSpec) and its embedded file.
#include <memory>

#include "document/Catalog.h"
#include "document/DocumentFiles.h"
#include "document/NameTree.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/FontInfo.h"
#include "frontend-qt6/FontInfoData.h"
#include "objects/Stream.h"

namespace Corvane {

// Owns the core entry for as long as the EmbeddedFile lives. The pointers its getters obtain from
// the entry are borrowed, so nothing here deletes them.
class EmbeddedFileData
{
public:
    explicit EmbeddedFileData(std::unique_ptr<FileSpec> fileSpecA) : fileSpec(std::move(fileSpecA)) {}

    // The embedded file of a valid file entry; null otherwise.
    EmbFile *embFile() const { return fileSpec && fileSpec->isOk() ? fileSpec->getEmbeddedFile() : nullptr; }

    std::unique_ptr<FileSpec> fileSpec;
};

// Keeps the address of the record, which the destructor deletes. The record must therefore come
// from new and belong to no one else; a local or shared one would be destroyed twice.
EmbeddedFile::EmbeddedFile(EmbeddedFileData &data) : m_embeddedFile(&data) {}

std::unique_ptr<EmbeddedFile> embeddedFileOf(std::unique_ptr<FileSpec> fileSpec)
{
    return std::make_unique<EmbeddedFile>(*new EmbeddedFileData(std::move(fileSpec)));
}

EmbeddedFile::~EmbeddedFile()
{
    delete m_embeddedFile;
}

bool EmbeddedFile::isValid() const
{
    return m_embeddedFile->fileSpec && m_embeddedFile->fileSpec->isOk();
}

// Name and description need only a valid entry, so they can answer even when embFile() is null and
// size, dates, checksum, type and data are all empty.
QString EmbeddedFile::name() const
{
    const GooString *name = isValid() ? m_embeddedFile->fileSpec->getFileName() : nullptr;
    return name ? UnicodeParsedString(name) : QString();
}

QString EmbeddedFile::description() const
{
    const GooString *desc = isValid() ? m_embeddedFile->fileSpec->getDescription() : nullptr;
    return desc ? UnicodeParsedString(desc) : QString();
}

int EmbeddedFile::size() const
{
    const EmbFile *file = m_embeddedFile->embFile();
    return file ? file->getSize() : -1;
}

QDateTime EmbeddedFile::modDate() const
{
    const EmbFile *file = m_embeddedFile->embFile();
    const GooString *date = file ? file->getModDate() : nullptr;
    return date ? convertDate(date->c_str()) : QDateTime();
}

QDateTime EmbeddedFile::createDate() const
{
    const EmbFile *file = m_embeddedFile->embFile();
    const GooString *date = file ? file->getCreateDate() : nullptr;
    return date ? convertDate(date->c_str()) : QDateTime();
}

QByteArray EmbeddedFile::checksum() const
{
    const EmbFile *file = m_embeddedFile->embFile();
    const GooString *sum = file ? file->getChecksum() : nullptr;
    // fromRawData copies nothing: the array points into the entry's own string. A caller that
    // keeps the checksum longer than this object needs a deep copy.
    return sum ? QByteArray::fromRawData(sum->c_str(), static_cast<qsizetype>(sum->size())) : QByteArray();
}

QString EmbeddedFile::mimeType() const
{
    const EmbFile *file = m_embeddedFile->embFile();
    const GooString *type = file ? file->getMimeType() : nullptr;
    // The length is passed along, so the conversion does not depend on a terminating zero.
    return type ? QString::fromUtf8(type->c_str(), static_cast<qsizetype>(type->size())) : QString();
}

QByteArray EmbeddedFile::data()
{
    const EmbFile *file = m_embeddedFile->embFile();
    Stream *stream = file ? file->getStream() : nullptr;
    if (!stream) {
        return QByteArray();
    }
    // Empty when the stream cannot be rewound.
    const std::vector<unsigned char> bytes = stream->toUnsignedChars(4096, 4096);
    // This constructor copies the bytes, unlike fromRawData in checksum(), because the vector is
    // gone once the function returns.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Appends without clearing the list first, so a second call on the same document would list every
// file twice.
void DocumentData::collectEmbeddedFiles()
{
    Catalog *catalog = doc->getCatalog();
    if (!catalog) {
        return;
    }
    const int count = catalog->getEmbeddedFileNameTree()->entryCount();
    embeddedFiles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // An entry that is null or invalid still gets its element, which keeps list index i equal
        // to name tree index i; isValid() tells such elements apart.
        embeddedFiles.push_back(std::make_unique<EmbeddedFile>(*new EmbeddedFileData(catalog->embeddedFile(i))));
    }
}

// The pointers are borrowed from the unique_ptrs in DocumentData: callers must not delete them or
// use them after the document is gone.
QList<EmbeddedFile *> Document::embeddedFiles() const
{
    QList<EmbeddedFile *> files;
    if (m_doc->locked) {
        return files;
    }
    files.reserve(static_cast<qsizetype>(m_doc->embeddedFiles.size()));
    for (const auto &file : m_doc->embeddedFiles) {
        files.push_back(file.get());
    }
    return files;
}

// Counts the name tree's entries instead of looking at the collected list, so the answer does not
// depend on collectEmbeddedFiles() having run. Invalid entries count too.
bool Document::hasEmbeddedFiles() const
{
    if (m_doc->locked) {
        return false;
    }
    Catalog *catalog = m_doc->doc->getCatalog();
    return catalog && catalog->getEmbeddedFileNameTree()->entryCount() > 0;
}

} // namespace Corvane
