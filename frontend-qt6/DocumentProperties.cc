// The document's pages, information dictionary, permissions, properties, fonts and render settings.
#include <algorithm>
#include <memory>

#include <lcms2.h>

#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "document/PDFDoc.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/FontInfoData.h"
#include "frontend-qt6/OptContentModel.h"
#include "frontend-qt6/Page.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace Corvane {

//----- pages

int Document::numPages() const
{
    return m_doc->locked ? 0 : m_doc->doc->getNumPages();
}

std::unique_ptr<Page> Document::page(int index) const
{
    // Indexes start at 0 here and at 1 in the core: index 0 asks for core page 1, and with five
    // pages index 5 is refused before any page is fetched.
    if (m_doc->locked || index < 0 || index >= m_doc->doc->getNumPages() || !m_doc->doc->getPage(index + 1)) {
        return nullptr;
    }
    return std::unique_ptr<Page>(new Page(m_doc, index));
}

//----- the information dictionary

QString Document::info(const QString &key) const
{
    // A locked document and a missing key both give a null string, so callers such as date cannot
    // tell them apart.
    if (m_doc->locked) {
        return QString();
    }
    const std::optional<GooString> value = m_doc->doc->getDocInfoStringEntry(key.toStdString());
    return value ? UnicodeParsedString(value->toStr()) : QString();
}

// This getter and the five after it are info with a fixed key, so the lock, a missing entry and
// the decoding are all handled there.
QString Document::title() const
{
    return info(QStringLiteral("Title"));
}

QString Document::author() const
{
    return info(QStringLiteral("Author"));
}

QString Document::subject() const
{
    return info(QStringLiteral("Subject"));
}

QString Document::keywords() const
{
    return info(QStringLiteral("Keywords"));
}

QString Document::creator() const
{
    return info(QStringLiteral("Creator"));
}

QString Document::producer() const
{
    return info(QStringLiteral("Producer"));
}

bool Document::setInfo(const QString &key, const QString &value)
{
    if (m_doc->locked) {
        return false;
    }
    // An empty value becomes an empty string, which removes the key.
    m_doc->doc->setDocInfoStringEntry(key.toLatin1().constData(), QStringToUnicodeGooString(value));
    // True means only that the document was not locked; no outcome of the core call is looked at.
    return true;
}

// The named setters from here to setProducer go through setInfo, so they share its lock test and
// its removal of a key by an empty value.
bool Document::setTitle(const QString &value)
{
    return setInfo(QStringLiteral("Title"), value);
}

bool Document::setAuthor(const QString &value)
{
    return setInfo(QStringLiteral("Author"), value);
}

bool Document::setSubject(const QString &value)
{
    return setInfo(QStringLiteral("Subject"), value);
}

bool Document::setKeywords(const QString &value)
{
    return setInfo(QStringLiteral("Keywords"), value);
}

bool Document::setCreator(const QString &value)
{
    return setInfo(QStringLiteral("Creator"), value);
}

bool Document::setProducer(const QString &value)
{
    return setInfo(QStringLiteral("Producer"), value);
}

bool Document::removeInfo()
{
    if (m_doc->locked) {
        return false;
    }
    m_doc->doc->getXRef()->removeDocInfo();
    return true;
}

QStringList Document::infoKeys() const
{
    QStringList keys;
    if (m_doc->locked) {
        return keys;
    }
    // Through a copy of the table, so that reading the keys does not disturb the document's own.
    const std::unique_ptr<XRef> xref = m_doc->doc->getXRef()->copy();
    const Object info = xref->getDocInfo();
    // Without an information dictionary the list is empty, just as for a locked document.
    if (!info.isDictObject()) {
        return keys;
    }
    // The pointer is borrowed from info, which has to stay alive until the loop is done.
    const Dict *dict = info.getDictPtr();
    for (int i = 0; i < dict->getLength(); ++i) {
        keys.append(QString::fromLatin1(dict->getKey(i)));
    }
    return keys;
}

QDateTime Document::date(const QString &key) const
{
    const QString text = info(key);
    // Covers the lock, an absent key and an empty entry at once, since info answers each with an
    // empty string.
    if (text.isEmpty()) {
        return QDateTime();
    }
    // The temporary byte array lives until the whole expression is done, so the pointer stays
    // valid during the conversion.
    return convertDate(text.toLatin1().constData());
}

QDateTime Document::creationDate() const
{
    return date(QStringLiteral("CreationDate"));
}

QDateTime Document::modificationDate() const
{
    return date(QStringLiteral("ModDate"));
}

bool Document::setDate(const QString &key, const QDateTime &value)
{
    if (m_doc->locked) {
        return false;
    }
    m_doc->doc->setDocInfoStringEntry(key.toLatin1().constData(), QDateTimeToUnicodeGooString(value));
    // As in setInfo, this reports only that the document was not locked.
    return true;
}

bool Document::setCreationDate(const QDateTime &value)
{
    return setDate(QStringLiteral("CreationDate"), value);
}

bool Document::setModificationDate(const QDateTime &value)
{
    return setDate(QStringLiteral("ModDate"), value);
}

//----- permissions: the owner password counts

bool Document::isEncrypted() const
{
    // The queries of this group make no lock test; they rely on a locked document having a
    // cross-reference table too.
    return m_doc->doc->getXRef()->isEncryptedFile();
}

bool Document::okToPrint() const
{
    // The false argument, passed by the other core permission queries below as well, is what lets
    // the owner password count.
    return m_doc->doc->getXRef()->okToPrint(false);
}

bool Document::okToPrintHighRes() const
{
    return m_doc->doc->getXRef()->okToPrintHighRes(false);
}

bool Document::okToChange() const
{
    return m_doc->doc->getXRef()->okToChange(false);
}

bool Document::okToCopy() const
{
    return m_doc->doc->getXRef()->okToCopy(false);
}

bool Document::okToAddNotes() const
{
    return m_doc->doc->getXRef()->okToAddNotes(false);
}

bool Document::okToFillForm() const
{
    return m_doc->doc->getXRef()->okToFillForm(false);
}

bool Document::okToCreateFormFields() const
{
    // Combines two permissions instead of asking the core for one of its own: a document that
    // allows filling in but not changing answers false.
    return okToFillForm() && okToChange();
}

bool Document::okToExtractForAccessibility() const
{
    return m_doc->doc->getXRef()->okToAccessibility(false);
}

bool Document::okToAssemble() const
{
    return m_doc->doc->getXRef()->okToAssemble(false);
}

//----- document properties

bool Document::isLinearized() const
{
    return m_doc->doc->isLinearized(false);
}

Document::PdfVersion Document::getPdfVersion() const
{
    const PDFDoc &doc = *m_doc->doc;
    const int headerMajor = doc.getPDFMajorVersion(), headerMinor = doc.getPDFMinorVersion();
    // A locked document has no catalog: its header speaks alone.
    const Catalog *catalog = doc.getCatalog();
    // With no catalog, -1 ranks below the header's numbers, so the comparison falls to the header.
    const int catalogMajor = catalog ? catalog->getVersionMajor() : -1;
    const int catalogMinor = catalog ? catalog->getVersionMinor() : -1;
    PdfVersion version;
    version.major = std::max(headerMajor, catalogMajor);
    // The versions are compared as pairs, not part by part: header 1.7 with catalog 2.0 gives 2.0,
    // not 2.7. Only equal majors let the minors compete, so 1.4 with 1.6 gives 1.6.
    if (catalogMajor > headerMajor) {
        version.minor = catalogMinor;
    } else if (headerMajor > catalogMajor) {
        version.minor = headerMinor;
    } else {
        version.minor = std::max(headerMinor, catalogMinor);
    }
    return version;
}

bool Document::getPdfId(QByteArray *permanentId, QByteArray *updateId) const
{
    GooString permanent, update;
    // Either output may be null, and the core is then not asked for that half. On failure neither
    // output is written.
    if (!m_doc->doc->getID(permanentId ? &permanent : nullptr, updateId ? &update : nullptr)) {
        return false;
    }
    if (permanentId) {
        *permanentId = QByteArray::fromStdString(permanent.toStr());
    }
    if (updateId) {
        *updateId = QByteArray::fromStdString(update.toStr());
    }
    return true;
}

bool Document::hasOptionalContent() const
{
    const Catalog *catalog = m_doc->locked ? nullptr : m_doc->doc->getCatalog();
    const OCGs *ocgs = catalog ? catalog->getOptionalContent() : nullptr;
    return ocgs && ocgs->hasOCGs();
}

OptContentModel *Document::optionalContentModel()
{
    Catalog *catalog = m_doc->locked ? nullptr : m_doc->doc->getCatalog();
    if (!catalog) {
        return nullptr;
    }
    // Made on first request and handed out again by later calls. If the caller has deleted the
    // model, the guarded pointer reads null and a new one is made; a model still alive at the end
    // is deleted by the record's destructor.
    if (!m_doc->optionalContentModel) {
        m_doc->optionalContentModel = new OptContentModel(catalog->getOptionalContent(), nullptr);
    }
    return m_doc->optionalContentModel.data();
}

//----- fonts

QList<FontInfo> Document::fonts() const
{
    QList<FontInfo> all;
    // One iterator walks the document from its first page; each step returns a list, which is
    // appended whole.
    FontIterator it(0, m_doc);
    while (it.hasNext()) {
        all += it.next();
    }
    return all;
}

std::unique_ptr<FontIterator> Document::newFontIterator(int startPage) const
{
    return std::make_unique<FontIterator>(startPage, m_doc);
}

QByteArray Document::fontData(const FontInfo &font) const
{
    QByteArray result;
    // The reference to the font file is read only for a font marked as embedded.
    if (m_doc->locked || !font.m_data->isEmbedded) {
        return result;
    }
    // Fetching through a copy leaves the document's own table undisturbed, as in infoKeys. The
    // copy is declared before the object, so it is destroyed after it.
    const std::unique_ptr<XRef> xref = m_doc->doc->getXRef()->copy();
    Object obj = Object(font.m_data->embRef).fetch(xref.get());
    if (!obj.isStream()) {
        return result;
    }
    Stream *str = obj.getStream();
    if (!str->rewind()) {
        return result;
    }
    constexpr int chunk = 65536;
    // Each round adds a chunk of room, reads into it and trims the array to what arrived. A short
    // read ends the loop: 150000 bytes come as 65536, 65536 and 18928, while exactly 65536 bytes
    // need a second round that reads nothing.
    for (;;) {
        const qsizetype at = result.size();
        result.resize(at + chunk);
        const int n = str->fetchChars(chunk, reinterpret_cast<unsigned char *>(result.data() + at));
        // A negative count is taken as 0, so bytes from earlier rounds are kept.
        result.resize(at + std::max(n, 0));
        if (n < chunk) {
            break;
        }
    }
    str->close();
    return result;
}

//----- render settings

void Document::setRenderBackend(RenderBackend backend)
{
    // Stored without a lock test, like the other settings here, so it can be chosen before the
    // document is unlocked.
    m_doc->backend = backend;
}

Document::RenderBackend Document::renderBackend() const
{
    return m_doc->backend;
}

QSet<Document::RenderBackend> Document::availableRenderBackends()
{
    return {DadazuBackend, QPainterBackend};
}

void Document::setRenderHint(RenderHints hint, bool on)
{
    // The argument may combine several flags; they are switched together and the rest keep their
    // state.
    if (on) {
        m_doc->hints |= hint;
    } else {
        m_doc->hints &= ~hint;
    }
}

Document::RenderHints Document::renderHints() const
{
    return m_doc->hints;
}

void Document::setPaperColor(const QColor &color)
{
    m_doc->paperColor = color;
}

QColor Document::paperColor() const
{
    return m_doc->paperColor;
}

void Document::setColorDisplayProfile(void *outputProfile)
{
    // A handle that already has an owner must not be wrapped again, as two independent owners
    // would each release it. The handle from colorRgbProfile therefore shares its existing owner,
    // and the current display profile passed again changes nothing.
    if (m_doc->rgbProfile && m_doc->rgbProfile.get() == outputProfile) {
        m_doc->displayProfile = m_doc->rgbProfile;
    } else if (m_doc->displayProfile.get() != outputProfile) {
        m_doc->displayProfile = make_GfxLCMSProfilePtr(outputProfile);
    }
}

void Document::setColorDisplayProfileName(const QString &name)
{
    // lcms2 takes a narrow file name, hence the conversion to the local 8-bit encoding.
    m_doc->displayProfile = make_GfxLCMSProfilePtr(cmsOpenProfileFromFile(name.toLocal8Bit().constData(), "r"));
}

void *Document::colorRgbProfile() const
{
    // Created on first use and then kept, so later calls return the same handle and
    // setColorDisplayProfile can recognise it. A const method may do this because only the record
    // behind m_doc changes.
    if (!m_doc->rgbProfile) {
        m_doc->rgbProfile = make_GfxLCMSProfilePtr(cmsCreate_sRGBProfile());
    }
    return m_doc->rgbProfile.get();
}

void *Document::colorDisplayProfile() const
{
    // The record keeps its ownership, so the caller must not close the handle. It is null while no
    // display profile is set.
    return m_doc->displayProfile.get();
}

bool isOverprintPreviewAvailable()
{
    return true;
}

// True without a check, as the profile methods above call lcms2 under no build condition.
bool isCmsAvailable()
{
    return true;
}

} // namespace Corvane
