#ifndef CORVANE_FRONTEND_QT6_DOCUMENT_H
#define CORVANE_FRONTEND_QT6_DOCUMENT_H

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "frontend-qt6/Converter.h"
#include "frontend-qt6/FontInfo.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/Link.h"

class QIODevice;

namespace Corvane {

class DocumentData;
class FormFieldSignature;
class OptContentModel;
class OutlineItemData;
class Page;

// One bookmark of the document outline. Items read their children only when asked, and convert and keep their
// title, destination, file name and URI on first use. An item is valid only while its document is open.
class OutlineItem
{
public:
    // A null item, which answers every question with an empty value.
    OutlineItem();
    // Takes over the record; for the library's own use.
    explicit OutlineItem(OutlineItemData *data);
    ~OutlineItem();
    // A copy keeps its own caches: what it converts later does not reach the item copied from.
    OutlineItem(const OutlineItem &other);
    OutlineItem &operator=(const OutlineItem &other);
    OutlineItem(OutlineItem &&other) noexcept;
    OutlineItem &operator=(OutlineItem &&other) noexcept;

    bool isNull() const;
    QString name() const;
    // Whether the item starts expanded.
    bool isOpen() const;
    // The target of a go-to action, in this document or (for a remote go-to) another; null otherwise.
    QSharedPointer<const LinkDestination> destination() const;
    // The file of a remote go-to action.
    QString externalFileName() const;
    // The URI of a URI action, read as a text string.
    QString uri() const;
    bool hasChildren() const;
    QList<OutlineItem> children() const;

private:
    OutlineItemData *m_data;
};

// Receives every diagnostic of the library as one line of text, with the closure given to
// setDebugErrorFunction.
using ErrorFunction = void (*)(const QString &message, const QVariant &closure);

// Installs the process-wide sink of the library's diagnostics; a null function restores the default, which
// writes to Qt's debug output. The closure is kept in either case and handed to every call. The sink is read
// without a lock: install it before documents are used from more than one thread. It may be called from any
// thread that uses a document.
void setDebugErrorFunction(ErrorFunction function, const QVariant &closure);

// One PDF document, opened from a file, a device or memory. Objects made from a document (pages, font
// iterators) must not outlive it.
//
// Threads: a document may be shared by several threads that each use pages of their own (one Page per thread,
// never one Page on two threads at once); every page renders on the thread that calls it. Change the render
// settings and the information dictionary only while no page of the document renders, and install the error
// sink (setDebugErrorFunction) before the first thread starts. Different documents may be used on different
// threads freely.
//
// A locked document (see isLocked) has no page list: it answers no pages, no fonts, no optional content, and
// the information operations answer empty values and change nothing.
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

    enum PageMode
    {
        UseNone = 0,
        UseOutlines = 1,
        UseThumbs = 2,
        FullScreen = 3,
        UseOC = 4,
        UseAttachments = 5
    };

    enum PageLayout
    {
        NoLayout = 0,
        SinglePage = 1,
        OneColumn = 2,
        TwoColumnLeft = 3,
        TwoColumnRight = 4,
        TwoPageLeft = 5,
        TwoPageRight = 6
    };

    enum FormType
    {
        NoForm = 0,
        AcroForm = 1,
        XfaForm = 2
    };

    enum DocumentAdditionalActionsType
    {
        WillClose = 0, // before the document closes
        WillSave = 1,
        DidSave = 2,
        WillPrint = 3,
        DidPrint = 4
    };

    // The version a document claims: its header's, raised by the catalog's Version entry.
    struct PdfVersion
    {
        int major;
        int minor;
    };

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

    //----- pages

    int numPages() const;
    // The page at a 0-based index, owned by the caller; none outside the document.
    std::unique_ptr<Page> page(int index) const;
    // The first page with that label, read as Latin-1 and then as UTF-16; none when no page has it.
    std::unique_ptr<Page> page(const QString &label) const;

    //----- the information dictionary
    //
    // Values are text strings, read in either of their encodings and written as UTF-16. Keys are read as UTF-8
    // and written as Latin-1.

    QString info(const QString &key) const;
    QString title() const;
    QString author() const;
    QString subject() const;
    QString keywords() const;
    QString creator() const;
    QString producer() const;
    // An empty value removes the key. False (and nothing changed) on a locked document.
    bool setInfo(const QString &key, const QString &value);
    bool setTitle(const QString &value);
    bool setAuthor(const QString &value);
    bool setSubject(const QString &value);
    bool setKeywords(const QString &value);
    bool setCreator(const QString &value);
    bool setProducer(const QString &value);
    // Removes the whole dictionary.
    bool removeInfo();
    // In the dictionary's own order.
    QStringList infoKeys() const;
    // Invalid when the key is absent or its value is no date.
    QDateTime date(const QString &key) const;
    QDateTime creationDate() const;
    QDateTime modificationDate() const;
    // An invalid date removes the key.
    bool setDate(const QString &key, const QDateTime &value);
    bool setCreationDate(const QDateTime &value);
    bool setModificationDate(const QDateTime &value);

    //----- permissions: what the document's encryption allows (everything when the owner password opened it)

    bool isEncrypted() const;
    bool okToPrint() const;
    bool okToPrintHighRes() const;
    bool okToChange() const;
    bool okToCopy() const;
    bool okToAddNotes() const;
    bool okToFillForm() const;
    // Filling forms and changing the document both allowed.
    bool okToCreateFormFields() const;
    bool okToExtractForAccessibility() const;
    bool okToAssemble() const;

    //----- document properties

    bool isLinearized() const;
    PdfVersion getPdfVersion() const;
    // Each requested identifier (either may be null) as 32 lower-case hexadecimal digits; false, and the arrays
    // untouched, when the file has no valid identifier.
    bool getPdfId(QByteArray *permanentId, QByteArray *updateId) const;
    bool hasOptionalContent() const;
    // The layers model, made on the first request and kept by the document; the caller may delete it, and the
    // next request makes a new one. None on a locked document.
    OptContentModel *optionalContentModel();
    // How the document asks to be shown when opened.
    PageMode pageMode() const;
    PageLayout pageLayout() const;
    // The reading order its viewer preferences give; automatic when they give none.
    Qt::LayoutDirection textDirection() const;
    // The XMP metadata stream as text; empty when there is none.
    QString metadata() const;
    // The document-level scripts, in name-tree order, empty ones left out.
    QStringList scripts() const;

    //----- embedded files, owned by the document

    QList<EmbeddedFile *> embeddedFiles() const;
    bool hasEmbeddedFiles() const;

    // The top-level bookmarks; empty when the document has none or is locked.
    QList<OutlineItem> outline() const;

    //----- actions and destinations, owned by the caller, who destroys them before the document

    // The document's action for the event; none when it has none.
    std::unique_ptr<Link> additionalAction(DocumentAdditionalActionsType type) const;
    // The named destination resolved through the document; one that the document does not define keeps only
    // its name.
    std::unique_ptr<LinkDestination> linkDestination(const QString &name) const;

    //----- the interactive form

    // Whether the document has a form, and of which kind.
    FormType formType() const;
    // Resets the fields the action names (or all but those), as a reset-form action asks.
    void applyResetFormsLink(const LinkResetForm &link);
    // The form-field ids of the widgets of the fields whose values are calculated, in the order of calculation.
    QList<int> formCalculateOrder() const;
    // Every signature field, those of the form's field tree first; owned by the caller.
    std::vector<std::unique_ptr<FormFieldSignature>> signatures() const;

    //----- fonts

    // Every font of the document, each once, in the order of the pages that first use them.
    QList<FontInfo> fonts() const;
    // Walks the pages from a 0-based one on; owned by the caller.
    std::unique_ptr<FontIterator> newFontIterator(int startPage = 0) const;
    // The embedded program of a font of this document, decoded; empty for a font that is not embedded.
    QByteArray fontData(const FontInfo &font) const;

    //----- converters, owned by the caller, who destroys them before the document

    std::unique_ptr<PSConverter> psConverter() const;
    std::unique_ptr<PDFConverter> pdfConverter() const;

    //----- render settings, read by every rendering that starts afterwards

    void setRenderBackend(RenderBackend backend);
    RenderBackend renderBackend() const;
    static QSet<RenderBackend> availableRenderBackends();
    // Sets (on) or clears the given hints' bits, leaving the others as they are.
    void setRenderHint(RenderHints hint, bool on = true);
    RenderHints renderHints() const;
    // The page background; with OverprintPreview it becomes the CMYK ink that shows it.
    void setPaperColor(const QColor &color);
    QColor paperColor() const;
    // A Little CMS profile (cmsHPROFILE) to render for. The document takes it over and closes it when no
    // rendering needs it any more, unless it is the one colorRgbProfile gave, which the document already owns.
    void setColorDisplayProfile(void *outputProfile);
    // Opens the ICC profile file and renders for it; a file that does not open leaves no display profile.
    void setColorDisplayProfileName(const QString &name);
    // The document's sRGB profile (a cmsHPROFILE), made on the first call and owned by the document.
    void *colorRgbProfile() const;
    // The display profile (a cmsHPROFILE) or null; owned by the document.
    void *colorDisplayProfile() const;

private:
    explicit Document(DocumentData *dataA);
    friend class DocumentData;

    DocumentData *m_doc;
};

// Overprint preview and colour management are built into every build of the library.
bool isOverprintPreviewAvailable();
bool isCmsAvailable();

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::Document::RenderHints)

#endif
