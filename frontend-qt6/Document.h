#ifndef CORVANE_FRONTEND_QT6_DOCUMENT_H
#define CORVANE_FRONTEND_QT6_DOCUMENT_H

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QIODevice;

namespace Corvane {

class DocumentData;

// Receives every diagnostic of the library as one line of text, with the closure given to
// setDebugErrorFunction.
using ErrorFunction = void (*)(const QString &message, const QVariant &closure);

// Installs the process-wide sink of the library's diagnostics; a null function restores the default, which
// writes to Qt's debug output. The closure is kept in either case and handed to every call. The sink is read
// without a lock: install it before documents are used from more than one thread. It may be called from any
// thread that uses a document.
void setDebugErrorFunction(ErrorFunction function, const QVariant &closure);

// One PDF document, opened from a file, a device or memory. Objects made from a document must not outlive it.
// A document belongs to one thread at a time; different documents may be used on different threads.
class Document
{
public:
    enum RenderBackend
    {
        DadazuBackend = 0,
        QPainterBackend = 1
    };

    enum RenderHint
    {
        VectorAntialiasing = 0x1,
        TextAntialiasing = 0x2,
        TextHinting = 0x4,
        TextSlightHinting = 0x8,
        OverprintPreview = 0x10,
        ThinLineSolid = 0x20,
        ThinLineShape = 0x40,
        IgnorePaperColor = 0x80,
        HideAnnotations = 0x100
    };
    Q_DECLARE_FLAGS(RenderHints, RenderHint)

    // Each gives no document when the data cannot be read as PDF, and a locked one when they can but neither
    // password opens it. A password ends at its first zero byte.
    static std::unique_ptr<Document> load(const QString &filePath, const QByteArray &ownerPassword = QByteArray(),
                                          const QByteArray &userPassword = QByteArray());
    // The device must be open for reading and seekable, and stay open and alive as long as the document,
    // which reads it on demand and puts its position back when it goes.
    static std::unique_ptr<Document> load(QIODevice *device, const QByteArray &ownerPassword = QByteArray(),
                                          const QByteArray &userPassword = QByteArray());
    // The document reads its own copy of the bytes.
    static std::unique_ptr<Document> loadFromData(const QByteArray &fileContents,
                                                  const QByteArray &ownerPassword = QByteArray(),
                                                  const QByteArray &userPassword = QByteArray());

    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    bool isLocked() const;
    // Tries other passwords on a locked document and answers whether it is still locked. A document opened
    // this way starts again from the default render settings and without a reconstruction callback.
    bool unlock(const QByteArray &ownerPassword, const QByteArray &userPassword);

    // Called whenever the library rebuilds the document's damaged cross-reference table after loading; an empty
    // function removes it. A rebuild during loading shows only in xrefWasReconstructed.
    void setXRefReconstructedCallback(const std::function<void()> &callback);
    bool xrefWasReconstructed() const;

private:
    explicit Document(DocumentData *dataA);
    friend class DocumentData;

    DocumentData *m_doc;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::Document::RenderHints)

#endif
