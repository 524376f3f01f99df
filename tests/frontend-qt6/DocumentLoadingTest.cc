/*
 * These tests load documents from a file name, from memory, from a QFile and from a QBuffer, and
 * expect the same result whichever way the bytes arrive. The helper open() hides the source and
 * returns the document together with its device. On top of it come tests of page boxes, failing
 * devices, passwords and rebuilt cross-reference tables, partly against recorded results. unlock()
 * answers whether the document is still locked, so a false result is the successful one
 * throughout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QBuffer>
#include <QFile>

#include "document/Page.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "objects/XRef.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Corvane::Document;
using Corvane::DocumentData;
using frontendtest::coreDoc;

enum class Source
{
    name,
    data,
    file,
    buffer
};

// Names the source in failure traces.
const char *sourceName(Source s)
{
    switch (s) {
    case Source::name:
        return "file name";
    case Source::data:
        return "memory";
    case Source::file:
        return "QFile";
    case Source::buffer:
        return "QBuffer";
    }
    return "";
}

constexpr Source allSources[] = {Source::name, Source::data, Source::file, Source::buffer};

// A document and the device it reads, which must outlive it.
struct Opened
{
    // Members are destroyed in reverse order, so the document goes before the device it reads.
    // Swapping these two lines would leave it with a dead device.
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Document> doc;
};

// Loads path through the chosen source. The name and data cases leave the device null; the other
// two keep it open in the result, next to the document. The passwords go in the order owner, user,
// as in Document::load.
Opened open(Source source, const std::string &path, const QByteArray &owner = QByteArray(),
            const QByteArray &user = QByteArray())
{
    Opened opened;
    switch (source) {
    case Source::name:
        opened.doc = Document::load(QString::fromStdString(path), owner, user);
        break;
    case Source::data:
        opened.doc = Document::loadFromData(QByteArray::fromStdString(testsupport::readFile(path)), owner, user);
        break;
    case Source::file:
        opened.device = std::make_unique<QFile>(QString::fromStdString(path));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns one.
        EXPECT_TRUE(opened.device->open(QIODevice::ReadOnly));
        opened.doc = Document::load(opened.device.get(), owner, user);
        break;
    case Source::buffer: {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(QByteArray::fromStdString(testsupport::readFile(path)));
        EXPECT_TRUE(buffer->open(QIODevice::ReadOnly));
        opened.device = std::move(buffer);
        opened.doc = Document::load(opened.device.get(), owner, user);
        break;
    }
    }
    return opened;
}

TEST(DocumentLoading, EverySourceGivesPyMuPDFsPagesAndBoxes)
{
    const frontendtest::Oracle oracle = frontendtest::readOracle();
    int filesRead = 0;
    frontendtest::SinkCapture quiet;
    for (const frontendtest::OracleFile &file : oracle.files) {
        // The sampled PDFs belong to the system's documentation and may be absent. Missing ones
        // are passed over, and the test reports itself skipped if none was found.
        if (!std::filesystem::exists(file.path)) {
            continue;
        }
        ++filesRead;
        for (Source source : allSources) {
            SCOPED_TRACE(file.path + " from " + sourceName(source));
            Opened opened = open(source, file.path);
            ASSERT_TRUE(opened.doc);
            EXPECT_FALSE(opened.doc->isLocked());
            PDFDoc *doc = coreDoc(*opened.doc);
            // The page loop indexes the recorded boxes by this count, so a mismatch has to stop
            // the test.
            ASSERT_EQ(doc->getNumPages(), file.count);
            for (int i = 1; i <= file.count; ++i) {
                const Page *page = doc->getPage(i);
                ASSERT_TRUE(page) << "page " << i;
                const PDFRectangle *media = page->getMediaBox(), *crop = page->getCropBox();
                // Media box first, then crop box, in the order of the eight recorded values.
                const double got[8] = {media->x1, media->y1, media->x2, media->y2,
                                       crop->x1,  crop->y1,  crop->x2,  crop->y2};
                for (int v = 0; v < 8; ++v) {
                    // Pages count from 1 in the core but from 0 in the recorded boxes, hence i -
                    // 1.
                    EXPECT_NEAR(got[v], file.boxes[static_cast<size_t>(i - 1)][static_cast<size_t>(v)], 0.01)
                        << "page " << i << " value " << v;
                }
            }
        }
    }
    if (filesRead == 0) {
        GTEST_SKIP() << "none of the sampled documentation PDFs is installed";
    }
}

// The catalog comes last, as many producers write it, so that what a device delivers before it fails holds no
// catalog.
QByteArray catalogLastPdf()
{
    testsupport::PdfSpec spec;
    // The 4000 spaces make the content stream far larger than everything else, so half of the file
    // ends inside object 3, before the catalog in object 4.
    spec.bodies = {"<< /Type /Pages /Kids [2 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 200 100] /Contents 3 0 R >>",
                   testsupport::PdfBuilder::stream("", std::string(4000, ' ') + "0 0 m 10 10 l S"),
                   "<< /Type /Catalog /Pages 1 0 R >>"};
    spec.root = 4;
    return QByteArray::fromStdString(testsupport::buildPdf(spec));
}

TEST(DocumentLoading, FailingDevicesGiveNoDocumentAndDoNotHang)
{
    const QByteArray pdf = catalogLastPdf();
    {
        // The fixture opens from a device that works.
        frontendtest::FailingDevice device(pdf, pdf.size());
        ASSERT_TRUE(Document::load(&device));
    }
    struct Case
    {
        const char *what;
        // The offset from which reads fail. The file's size means that no read within the file
        // fails, as in the check above that the fixture opens.
        qint64 failReadsFrom;
        bool failSeeks;
    };
    const Case cases[] = {
        {"reads fail half-way", pdf.size() / 2, false},
        {"reads fail from the start", 0, false},
        {"seeks fail", pdf.size(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sink for each case, so the report demanded below must come from this load.
        frontendtest::SinkCapture sink;
        frontendtest::FailingDevice device(pdf, c.failReadsFrom, c.failSeeks);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Document::load(&device));
        // Giving up has to be quick as well as correct; a reader that kept repeating failed reads
        // would run past this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(sink.texts().isEmpty());
    }
    frontendtest::SinkCapture sink;
    QBuffer empty;
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Document::load(&empty));
    EXPECT_FALSE(Document::load(static_cast<QIODevice *>(nullptr)));
    // One report for the empty buffer and one for the null device, with the same text.
    EXPECT_EQ(sink.texts(), QStringList(2, QStringLiteral("Error: Document stream is empty")));
}

// One fixture for each cipher and key length; they share the passwords "user" and "owner".
const char *const encryptedFixtures[] = {"enc-rc4-40.pdf", "enc-rc4-128.pdf", "enc-aes-128.pdf", "enc-aes-256.pdf"};

TEST(DocumentLoading, WrongPasswordsLockAndEitherRightOneUnlocks)
{
    frontendtest::SinkCapture quiet;
    for (const char *name : encryptedFixtures) {
        const std::string path = frontendtest::fixturePath(name);
        for (Source source : allSources) {
            for (bool viaOwner : {false, true}) {
                SCOPED_TRACE(std::string(name) + " from " + sourceName(source) + (viaOwner ? ", owner" : ", user"));
                // Wrong passwords still give a document, only a locked one, so that the caller can
                // try again with unlock().
                Opened opened = open(source, path, "wrong", "wrong");
                ASSERT_TRUE(opened.doc);
                EXPECT_TRUE(opened.doc->isLocked());
                EXPECT_EQ(coreDoc(*opened.doc)->getErrorCode(), 4);
                // Kept to see whether unlock() swaps the record behind the document: a failed
                // attempt must leave the same one in place.
                const DocumentData *lockedRecord = DocumentData::of(*opened.doc);

                EXPECT_TRUE(opened.doc->unlock("still", "wrong"));
                EXPECT_EQ(DocumentData::of(*opened.doc), lockedRecord);
                EXPECT_TRUE(opened.doc->isLocked());

                // The right password is paired with a wrong one, so each has to open the file by
                // itself and in its own position.
                EXPECT_FALSE(viaOwner ? opened.doc->unlock("owner", "wrong") : opened.doc->unlock("wrong", "user"));
                EXPECT_FALSE(opened.doc->isLocked());
                // The page count and the cross-reference table below need a document that opened.
                ASSERT_TRUE(coreDoc(*opened.doc)->isOk());
                EXPECT_EQ(coreDoc(*opened.doc)->getNumPages(), 2);
                // Tells which password did it: true after "owner", false after "user".
                EXPECT_EQ(coreDoc(*opened.doc)->getXRef()->isOwnerPasswordAccepted(), viaOwner);

                // On an open document unlock changes nothing.
                const DocumentData *openRecord = DocumentData::of(*opened.doc);
                // False here says that the document is not locked; the wrong passwords are not
                // held against it.
                EXPECT_FALSE(opened.doc->unlock("wrong", "wrong"));
                EXPECT_EQ(DocumentData::of(*opened.doc), openRecord);
            }
        }
    }
}

TEST(DocumentLoading, APasswordEndsAtItsFirstZeroByte)
{
    frontendtest::SinkCapture quiet;
    struct Case
    {
        QByteArray owner;
        QByteArray user;
        bool opens;
    };
    // Lengths are explicit so that the zero bytes survive. "user\0junk" is cut to "user" and
    // opens, "us\0er" is cut to "us" and does not, and a leading zero leaves nothing of the
    // password.
    const Case cases[] = {
        {QByteArray(), QByteArray("user\0junk", 9), true}, {QByteArray("owner\0", 6), QByteArray(), true},
        {QByteArray(), QByteArray("us\0er", 5), false},    {QByteArray("\0owner", 6), QByteArray("\0user", 5), false},
        {QByteArray(), QByteArray("user"), true},
    };
    for (const char *name : encryptedFixtures) {
        const QByteArray pdf = frontendtest::fixture(name);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.owner.toHex().toStdString() + " " + c.user.toHex().toStdString());
            std::unique_ptr<Document> doc = Document::loadFromData(pdf, c.owner, c.user);
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->isLocked(), !c.opens);
            // The same pair is tried a second time through unlock(), so that both ways in cut the
            // password alike.
            std::unique_ptr<Document> locked = Document::loadFromData(pdf, "wrong", "wrong");
            ASSERT_TRUE(locked);
            // The result is true while still locked, hence the negation.
            EXPECT_EQ(locked->unlock(c.owner, c.user), !c.opens);
        }
    }
}

TEST(DocumentLoading, AnUnlockedDocumentStartsFromTheDefaults)
{
    frontendtest::SinkCapture quiet;
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("enc-aes-256.pdf"), "x", "y");
    ASSERT_TRUE(doc && doc->isLocked());
    // Changed below through this pointer; after a successful unlock the record is fetched again
    // rather than used through it.
    DocumentData *locked = DocumentData::of(*doc);
    EXPECT_EQ(locked->paperColor, QColor(Qt::white));
    EXPECT_EQ(locked->hints, Document::RenderHints());
    EXPECT_EQ(locked->backend, Document::DadazuBackend);
    locked->paperColor = Qt::red;
    locked->hints = Document::TextAntialiasing | Document::IgnorePaperColor;
    locked->backend = Document::QPainterBackend;
    int calls = 0;
    doc->setXRefReconstructedCallback([&calls] { ++calls; });

    // The changed paper colour, hints, back end and callback all belong to the locked state, and
    // the checks below expect none of them to survive the unlock. A caller has to set them again
    // afterwards.
    EXPECT_FALSE(doc->unlock("", "user"));
    const DocumentData *opened = DocumentData::of(*doc);
    EXPECT_EQ(opened->paperColor, QColor(Qt::white));
    EXPECT_EQ(opened->hints, Document::RenderHints());
    EXPECT_EQ(opened->backend, Document::DadazuBackend);
    EXPECT_FALSE(opened->xrefReconstructedCallback);
}

TEST(DocumentLoading, LoadFromDataReadsItsOwnCopy)
{
    // An array over the caller's memory, which the caller then overwrites.
    std::string bytes = frontendtest::fixture("plain.pdf").toStdString();
    // fromRawData points at the caller's bytes without copying them, so a plain QByteArray copy
    // inside the document would still share that memory.
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::unique_ptr<Document> doc = Document::loadFromData(raw);
    ASSERT_TRUE(doc);
    EXPECT_NE(DocumentData::of(*doc)->fileContents.constData(), bytes.data());
    // From here on, whatever the document reads late would show up as 'x' if it still used the
    // caller's memory. The page box and the content stream below are both fetched after this.
    std::fill(bytes.begin(), bytes.end(), 'x');
    PDFDoc *core = coreDoc(*doc);
    ASSERT_EQ(core->getNumPages(), 2);
    EXPECT_EQ(core->getPage(2)->getMediaBox()->x2, 400);
    Object contents = core->getPage(2)->getContents();
    ASSERT_TRUE(contents.isStream());
    std::string text;
    contents.getStream()->readAllIntoString(&text);
    EXPECT_NE(text.find("Helvetica page 2"), std::string::npos);
}

TEST(DocumentLoading, RebuildsWhileOpeningShowOnlyInTheFlag)
{
    const frontendtest::Oracle oracle = frontendtest::readOracle();
    // An empty list would let the loops below pass without checking anything.
    ASSERT_FALSE(oracle.repaired.empty());
    frontendtest::SinkCapture quiet;
    for (const auto &[name, repaired] : oracle.repaired) {
        for (Source source : allSources) {
            SCOPED_TRACE(name + " from " + sourceName(source));
            Opened opened = open(source, frontendtest::fixturePath(name));
            ASSERT_TRUE(opened.doc);
            // The recorded flag says whether opening has to rebuild the table. Files of both kinds
            // must still show their two pages.
            EXPECT_EQ(opened.doc->xrefWasReconstructed(), repaired);
            EXPECT_EQ(coreDoc(*opened.doc)->getNumPages(), 2);
        }
    }
}

TEST(DocumentLoading, LaterRebuildsCallTheCallback)
{
    // The table leaves out the page's content stream, which the page tree does not need; reading the contents
    // later makes the core rebuild the table.
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
                   testsupport::PdfBuilder::stream("", "0 0 m 10 10 l S")};
    std::string pdf = testsupport::buildPdf(spec);
    // The table covers objects 0 to 4, hence five rows. The text found is 9 bytes long and is
    // replaced by one of the same length.
    const size_t table = pdf.rfind("xref\n0 5\n");
    ASSERT_NE(table, std::string::npos);
    pdf.replace(table, 9, "xref\n0 4\n");
    // A table row is 20 bytes, and the last one, for object 4, ends where "trailer" starts. The
    // cut lies behind the table's start, so the offsets of the objects and of the table itself
    // stay right.
    const size_t lastRow = pdf.find("trailer") - 20;
    pdf.erase(lastRow, 20);
    // The trailer has to agree with the shortened table, or the file might count as damaged while
    // it opens.
    pdf.replace(pdf.find("/Size 5"), 7, "/Size 4");

    frontendtest::SinkCapture quiet;
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(pdf));
    ASSERT_TRUE(doc);
    // The flag must still be down at this point, or the check after reading the contents would
    // prove nothing.
    EXPECT_FALSE(doc->xrefWasReconstructed());
    int calls = 0;
    doc->setXRefReconstructedCallback([&calls] { ++calls; });
    // Object 4 is asked for here for the first time, so this call sets off the rebuild and,
    // through it, the callback.
    Object contents = coreDoc(*doc)->getPage(1)->getContents();
    EXPECT_TRUE(contents.isStream());
    EXPECT_TRUE(doc->xrefWasReconstructed());
    EXPECT_EQ(calls, 1);
    // An empty function removes the callback.
    doc->setXRefReconstructedCallback({});
    // Called directly, since the document has already been rebuilt; without a callback it must do
    // nothing, and the count stays at 1.
    DocumentData::of(*doc)->notifyXRefReconstructed();
    EXPECT_EQ(calls, 1);
}

} // namespace
