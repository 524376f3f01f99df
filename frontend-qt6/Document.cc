/*
 * Opens documents from a path, a device or memory and manages their locked state. Every load
 * builds a DocumentData and passes it to accept, which drops it or wraps it in a Document that
 * then owns it. Unlocking builds a second DocumentData from the same source and swaps it in if the
 * passwords work.
 */
#include "frontend-qt6/Document.h"

#include <utility>

#include "frontend-qt6/DocumentData.h"
#include "objects/ErrorCodes.h"

namespace Corvane {

std::unique_ptr<Document> DocumentData::accept(std::unique_ptr<DocumentData> data)
{
    if (data->doc->isOk()) {
        data->locked = false;
        data->collectEmbeddedFiles();
    } else if (data->doc->getErrorCode() == errEncrypted) {
        // Failing only its password check, the document stays, to be unlocked later.
        data->locked = true;
    } else {
        return nullptr;
    }
    // The constructor is private, which rules out make_unique; release() hands the record to the
    // Document, whose destructor deletes it.
    return std::unique_ptr<Document>(new Document(data.release()));
}

Document::Document(DocumentData *dataA) : m_doc(dataA) {}

Document::~Document()
{
    delete m_doc;
}

std::unique_ptr<Document> Document::load(const QString &filePath, const QByteArray &ownerPassword,
                                         const QByteArray &userPassword)
{
    return DocumentData::accept(
        std::make_unique<DocumentData>(filePath, corePassword(ownerPassword), corePassword(userPassword)));
}

std::unique_ptr<Document> Document::load(QIODevice *device, const QByteArray &ownerPassword,
                                         const QByteArray &userPassword)
{
    return DocumentData::accept(
        std::make_unique<DocumentData>(device, corePassword(ownerPassword), corePassword(userPassword)));
}

std::unique_ptr<Document> Document::loadFromData(const QByteArray &fileContents, const QByteArray &ownerPassword,
                                                 const QByteArray &userPassword)
{
    return DocumentData::accept(
        std::make_unique<DocumentData>(fileContents, corePassword(ownerPassword), corePassword(userPassword)));
}

bool Document::isLocked() const
{
    return m_doc->locked;
}

bool Document::unlock(const QByteArray &ownerPassword, const QByteArray &userPassword)
{
    // The return value means "still locked", so false here reports an open document, and the
    // passwords go untried.
    if (!m_doc->locked) {
        return false;
    }
    const std::optional<GooString> owner = corePassword(ownerPassword), user = corePassword(userPassword);
    std::unique_ptr<DocumentData> candidate;
    // The record remembers its source, and the first one present is used: bytes in memory, then
    // the device, then the path.
    if (!m_doc->fileContents.isEmpty()) {
        candidate = std::make_unique<DocumentData>(m_doc->fileContents, owner, user);
    } else if (m_doc->device) {
        candidate = std::make_unique<DocumentData>(m_doc->device, owner, user);
    } else {
        candidate = std::make_unique<DocumentData>(m_doc->filePath, owner, user);
    }
    // A candidate that fails is destroyed on return while the old record stays in place, still
    // locked, so further passwords can be tried.
    if (candidate->doc->isOk()) {
        candidate->locked = false;
        candidate->collectEmbeddedFiles();
        // The exchange stores the new record in m_doc before the old one is deleted.
        delete std::exchange(m_doc, candidate.release());
    }
    return m_doc->locked;
}

void Document::setXRefReconstructedCallback(const std::function<void()> &callback)
{
    m_doc->xrefReconstructedCallback = callback;
}

bool Document::xrefWasReconstructed() const
{
    return m_doc->xrefReconstructed;
}

std::unique_ptr<PSConverter> Document::psConverter() const
{
    // The converter is given the record itself, not this Document. A successful unlock deletes
    // that record, so converters are to be made after unlocking.
    return std::make_unique<PSConverter>(m_doc);
}

std::unique_ptr<PDFConverter> Document::pdfConverter() const
{
    return std::make_unique<PDFConverter>(m_doc);
}

} // namespace Corvane
