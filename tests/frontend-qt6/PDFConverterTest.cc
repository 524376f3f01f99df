// The PDF converter: saving as read or with the changes, to a file or a caller's device, its failures, and signing
// onto a new field with the signers of the NSS fixture databases (tests/data/forms/make-signing-fixtures.sh), the
// signed files checked with mutool sign -v, openssl cms -verify, qpdf --check and PyMuPDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <QBuffer>
#include <QFile>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/Converter.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::BaseConverter;
using Corvane::Document;
using Corvane::PDFConverter;
using testsupport::runCommand;

// Used both to load the document and to read the reference bytes, so outputs are compared with the
// very file the converter started from.
const std::string plainPath = frontendtest::fixturePath("plain.pdf");

std::unique_ptr<Document> loadPlain()
{
    // Each call opens the file afresh, so a title set by one test does not reach another.
    return Document::load(QString::fromStdString(plainPath));
}

// What PyMuPDF reads of a saved file: the title, then each widget's field name and rectangle.
std::string pymupdfView(const std::string &path)
{
    // The path reaches the script as sys.argv[1] inside single quotes, so it must not contain one
    // itself. The title takes the first line and each widget one line such as "Name 30.0 60.0
    // 150.0 135.0". Error output is merged in, so a Python failure shows up in the compared text.
    return runCommand(std::string(testsupport::systemPython()) +
                      " -c \"import fitz, sys; d = fitz.open(sys.argv[1]); print(d.metadata['title']); "
                      "[print(w.field_name, *(round(v, 2) for v in w.rect)) for p in d for w in p.widgets()]\" '" +
                      path + "' 2>&1");
}

// Saves first without any change, then with a changed title but default options, and last with the
// changes. Only the last output may differ from the input.
TEST(PDFConverter, SavesTheBytesAsReadOrWithTheChanges)
{
    const std::string original = testsupport::readFile(plainPath);
    std::unique_ptr<Document> doc = loadPlain();
    ASSERT_TRUE(doc);
    testsupport::TempDir dir;

    // Unchanged, either way gives the file as it was read.
    for (const bool withChanges : {false, true}) {
        // A converter and a buffer of its own for each pass, so the second pass cannot succeed on
        // bytes or options left by the first.
        std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
        QBuffer buffer;
        converter->setOutputDevice(&buffer);
        converter->setPDFOptions(withChanges ? PDFConverter::SaveWithChanges : PDFConverter::PDFOptions());
        ASSERT_TRUE(converter->convert());
        // The buffer is handed over unopened, so convert() opens it itself. It leaves it open
        // afterwards; closing it is up to the caller.
        EXPECT_TRUE(buffer.isOpen());
        EXPECT_TRUE(buffer.data().toStdString() == original) << withChanges;
    }

    // Changes the loaded document and not the file on disk. From here on the two ways of saving
    // give different results.
    ASSERT_TRUE(doc->setTitle(QStringLiteral("Changed title")));
    std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
    // The empty option set is the default, so without SaveWithChanges the new title is left out
    // and the output equals the input again.
    EXPECT_EQ(converter->pdfOptions(), PDFConverter::PDFOptions());
    // A device set after a file name wins over it.
    QBuffer buffer;
    converter->setOutputFileName(QString::fromStdString(dir.path() + "/unused.pdf"));
    converter->setOutputDevice(&buffer);
    ASSERT_TRUE(converter->convert());
    EXPECT_EQ(converter->lastError(), BaseConverter::NoError);
    EXPECT_TRUE(buffer.data().toStdString() == original);
    // The earlier file name is not merely passed over for the data: no file may be created under
    // it either.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path() + "/unused.pdf")));

    const std::string saved = dir.path() + "/saved.pdf";
    std::unique_ptr<PDFConverter> toFile = doc->pdfConverter();
    toFile->setOutputFileName(QString::fromStdString(saved));
    toFile->setPDFOptions(PDFConverter::SaveWithChanges);
    ASSERT_TRUE(toFile->convert());
    const std::string bytes = testsupport::readFile(saved);
    // The change is written as an incremental update: the input's bytes stay in place as a prefix
    // and the new objects follow. The output is thus longer, and its first original.size() bytes
    // compare equal.
    ASSERT_GT(bytes.size(), original.size());
    EXPECT_EQ(bytes.compare(0, original.size(), original), 0) << "the update does not follow the input";
    // The command runs in either case, but its exit status counts just where qpdf is installed;
    // otherwise it would only tell that the tool is absent.
    int status = -1;
    const std::string qpdf = runCommand("qpdf --check '" + saved + "' 2>&1", &status);
    if (testsupport::haveTool("qpdf")) {
        EXPECT_EQ(status, 0) << qpdf;
    }
    if (testsupport::havePythonModules("fitz")) {
        // The title line alone is expected, so this also shows that the plain file has no form
        // fields to list.
        EXPECT_EQ(pymupdfView(saved), "Changed title\n");
    }
}

// Runs each way of failing both with and without changes, as the two may be written differently
// but have to report the same error. A locked document follows.
TEST(PDFConverter, FailuresAreReported)
{
    std::unique_ptr<Document> doc = loadPlain();
    ASSERT_TRUE(doc);
    // Gives the passes with changes something to write beyond the input's own bytes.
    ASSERT_TRUE(doc->setTitle(QStringLiteral("Changed title")));
    testsupport::TempDir dir;
    // A case prepares a new converter through setUp, which may use the device or ignore it, and
    // names the error that convert() must leave in lastError().
    struct Case
    {
        const char *name;
        std::function<void(PDFConverter &, frontendtest::FillingDevice &)> setUp;
        BaseConverter::Error error;
    };
    // The cases separate two stages. A missing folder, or neither name nor device, fails before
    // output can begin and gives OpenOutputError. /dev/full opens normally but refuses writes for
    // lack of space, and the filling device stops partway, so both give SaveFailedError.
    const Case cases[] = {
        {"no folder",
         [&dir](PDFConverter &c, frontendtest::FillingDevice &) {
             c.setOutputFileName(QString::fromStdString(dir.path() + "/none/out.pdf"));
         },
         BaseConverter::OpenOutputError},
        {"no name", [](PDFConverter &, frontendtest::FillingDevice &) {}, BaseConverter::OpenOutputError},
        {"full disk",
         [](PDFConverter &c, frontendtest::FillingDevice &) { c.setOutputFileName(QStringLiteral("/dev/full")); },
         BaseConverter::SaveFailedError},
        {"device filling up during the copy",
         [](PDFConverter &c, frontendtest::FillingDevice &d) { c.setOutputDevice(&d); },
         BaseConverter::SaveFailedError},
    };
    for (const bool withChanges : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withChanges ? " with changes" : ""));
            // Not every platform has /dev/full. Without this check the case would try to create a
            // file there and might fail with a different error.
            if (std::string(c.name) == "full disk" && !QFile::exists(QStringLiteral("/dev/full"))) {
                continue;
            }
            // Made anew for each case so that earlier writes do not use up its room. Only the last
            // case hands it to the converter.
            frontendtest::FillingDevice device(1000);
            std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
            converter->setPDFOptions(withChanges ? PDFConverter::SaveWithChanges : PDFConverter::PDFOptions());
            // Runs after the options are set, so a case changes just the output target.
            c.setUp(*converter, device);
            EXPECT_FALSE(converter->convert());
            EXPECT_EQ(converter->lastError(), c.error);
        }
    }

    // Wrong passwords still return a document, one that is locked. That makes it possible to ask
    // it for a converter and see the refusal there.
    std::unique_ptr<Document> locked =
        Document::loadFromData(frontendtest::fixture("enc-aes-128.pdf"), "wrong", "wrong");
    ASSERT_TRUE(locked && locked->isLocked());
    std::unique_ptr<PDFConverter> converter = locked->pdfConverter();
    const QString target = QString::fromStdString(dir.path() + "/locked.pdf");
    converter->setOutputFileName(target);
    EXPECT_FALSE(converter->convert());
    // The lock has an error value of its own, and the target is not created, so a refused
    // conversion leaves no empty file behind.
    EXPECT_EQ(converter->lastError(), BaseConverter::FileLockedError);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(NewSignatureData, StartsWithItsDefaults)
{
    // The record is const, so the getters read here have to be callable on one that cannot be
    // changed.
    const PDFConverter::NewSignatureData data;
    EXPECT_TRUE(data.certNickname().isEmpty() && data.password().isEmpty());
    EXPECT_EQ(data.page(), 0);
    // Page 0 is the first page, and the rectangle is empty, so a caller has to set one to get a
    // visible field.
    EXPECT_EQ(data.boundingRectangle(), QRectF(0, 0, 0, 0));
    EXPECT_TRUE(data.signatureText().isEmpty() && data.signatureLeftText().isEmpty());
    EXPECT_TRUE(data.reason().isEmpty() && data.location().isEmpty() && data.imagePath().isEmpty());
    EXPECT_EQ(data.fontSize(), 10);
    EXPECT_EQ(data.leftFontSize(), 20);
    EXPECT_EQ(data.fontColor(), QColor(Qt::red));
    EXPECT_EQ(data.borderColor(), QColor(255, 0, 0));
    EXPECT_EQ(data.borderWidth(), 1.5);
    EXPECT_EQ(data.backgroundColor(), QColor(240, 240, 240));
    EXPECT_TRUE(data.documentOwnerPassword().isEmpty() && data.documentUserPassword().isEmpty());
    EXPECT_EQ(data.requestedSignatureType(), Corvane::SMimeSignatureType::OtherSMimeSignature);
    // A braced UUID, new for every record.
    const QString name = data.fieldPartialName();
    // A UUID has 32 hexadecimal digits and 4 hyphens; the two braces make 38 characters.
    EXPECT_EQ(name.size(), 38);
    EXPECT_TRUE(name.startsWith('{') && name.endsWith('}')) << name.toStdString();
    // Differing default names keep two signatures in one document apart when the caller names
    // neither field.
    EXPECT_NE(PDFConverter::NewSignatureData().fieldPartialName(), name);
}

// Shared ground of the signing tests. The base class supplies the `fixtures` databases and the
// `temp` folder; this class adds a complete request, which a test then changes in one respect, and
// the unsigned input file.
class PDFConverterSigning : public testsupport::NssDatabaseTest
{
protected:
    void SetUp() override { setUpSigningWithOracles(); }

    // A request that signs the page (300 x 300) of the signing input with the RSA signer.
    static void fillRequest(PDFConverter::NewSignatureData &data)
    {
        data.setCertNickname(QStringLiteral("rsa2048"));
        data.setPage(0);
        // Fractions of the page measured from its upper left corner. On 300 x 300 points this is a
        // box 120 wide and 75 high with its corner at (30, 60).
        data.setBoundingRectangle(QRectF(0.1, 0.2, 0.4, 0.25));
        data.setSignatureText(QStringLiteral("Signed by the tests"));
        data.setSignatureLeftText(QStringLiteral("Tests"));
        data.setReason(QStringLiteral("Approval"));
        // A fixed name in place of the random default, so that tests can look the field up in the
        // signed file.
        data.setFieldPartialName(QStringLiteral("NewSignature"));
    }

    // Names a file in the fixture's folder without creating it. Tests that loop over cases reuse
    // one name, so an output may replace that of the round before.
    std::string outPath(const std::string &name) const { return temp.path() + "/" + name; }

    // Unsigned fields made with pikepdf; its form's resources hold the Helvetica that the appearance needs (the
    // platform has no font lookup that could add one).
    static std::string inputPath() { return testsupport::dataPath("forms/signing/pikepdf-fields.pdf"); }
    static std::unique_ptr<Document> loadInput() { return Document::load(QString::fromStdString(inputPath())); }
};

// Signs the same loaded document three times, with a different requested type each time, and
// checks every output both with outside tools and by reading it back.
TEST_F(PDFConverterSigning, SignsOntoANewFieldOfANewFile)
{
    // Read before anything is signed, as the reference for the signed output and for the input
    // file having stayed the same.
    const std::string original = testsupport::readFile(inputPath());
    std::unique_ptr<Document> doc = loadInput();
    ASSERT_TRUE(doc);
    struct Case
    {
        Corvane::SMimeSignatureType type;
        const char *subFilter;
    };
    // Kinds outside 1 to 5 ask for the backend's default.
    const Case cases[] = {{Corvane::SMimeSignatureType::OtherSMimeSignature, "/adbe.pkcs7.detached"},
                          {static_cast<Corvane::SMimeSignatureType>(7), "/adbe.pkcs7.detached"},
                          {Corvane::SMimeSignatureType::EtsiCadesDetached, "/ETSI.CAdES.detached"}};
    // One document serves all rounds under one field name. That works because signing does not add
    // the field to the loaded document, as the check after the loop confirms.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subFilter);
        const std::string out = outPath("signed.pdf");
        std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
        converter->setOutputFileName(QString::fromStdString(out));
        PDFConverter::NewSignatureData data;
        fillRequest(data);
        data.setRequestedSignatureType(c.type);
        ASSERT_TRUE(converter->sign(data));
        EXPECT_EQ(converter->lastSigningResult(), Corvane::SigningSucceeded);
        // Success leaves the details null, not just empty, so a caller can tell from them that
        // nothing went wrong.
        EXPECT_TRUE(converter->lastSigningErrorDetails().data.isNull());
        EXPECT_EQ(converter->lastError(), BaseConverter::NoError);

        testsupport::expectSoundlySigned(*fixtures, temp, original, out);
        const testsupport::SignedFile file = testsupport::readSignedFile(out);
        // Searches the raw bytes of the file, so the name is checked as written and not as the
        // library would read it back.
        EXPECT_NE(file.bytes.find("/SubFilter " + std::string(c.subFilter)), std::string::npos);
        // The field lives in the new file only.
        EXPECT_EQ(testsupport::readFile(inputPath()), original);
        // Reopened through the core classes, because mutool is asked about the signature by the
        // object number of its field.
        std::unique_ptr<PDFDoc> signedDoc = std::make_unique<PDFDoc>(std::make_unique<GooString>(out));
        Form *form = signedDoc->getCatalog()->getForm();
        FormField *field = form ? form->findFieldByFullyQualifiedName("NewSignature") : nullptr;
        ASSERT_TRUE(field);
        const std::string mutool = testsupport::mutoolVerdict(out, field->getFieldRef().num);
        EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
        // A negative verdict carries the word "NOT" in capitals, so its absence is demanded along
        // with the positive sentence.
        EXPECT_EQ(mutool.find("NOT"), std::string::npos) << mutool;
        if (testsupport::havePythonModules("fitz")) {
            // 0.1 to 0.5 of 300 points across, 0.2 to 0.45 down.
            const std::string view = pymupdfView(out);
            // The newlines on both sides make the match cover a whole output line, so neither a
            // longer field name nor a longer number can pass.
            EXPECT_NE(view.find("\nNewSignature 30.0 60.0 150.0 135.0\n"), std::string::npos) << view;
        }
    }
    Catalog *catalog = frontendtest::coreDoc(*doc)->getCatalog();
    // A document without any form passes as well; what matters is that the new field is not in it.
    EXPECT_TRUE(!catalog->getForm() || !catalog->getForm()->findFieldByFullyQualifiedName("NewSignature"));
}

TEST_F(PDFConverterSigning, OnARotatedPageTheFieldKeepsItsUnrotatedSize)
{
    const std::string rotated = outPath("rotated.pdf");
    int status = -1;
    // The plus sign adds a quarter turn to the page's present rotation. The page content and the
    // existing fields keep their coordinates.
    const std::string qpdf = runCommand("qpdf --rotate=+90 '" + inputPath() + "' '" + rotated + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << qpdf;
    std::unique_ptr<Document> doc = Document::load(QString::fromStdString(rotated));
    ASSERT_TRUE(doc);
    const std::string out = outPath("signed.pdf");
    std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
    converter->setOutputFileName(QString::fromStdString(out));
    PDFConverter::NewSignatureData data;
    fillRequest(data);
    ASSERT_TRUE(converter->sign(data));
    PDFDoc signedDoc(std::make_unique<GooString>(out));
    FormField *field = signedDoc.getCatalog()->getForm()->findFieldByFullyQualifiedName("NewSignature");
    ASSERT_TRUE(field);
    // Shown turned a quarter clockwise, the box spans 120 x 75 points from (30, 60) of the page as displayed,
    // which is (60, 30) in its own space; the field does not turn, so it hangs 120 x 75 from that corner.
    double x1, y1, x2, y2;
    field->getWidgetAt(0)->getRect(&x1, &y1, &x2, &y2);
    // Clockwise rotation brings the page's origin to the upper left of the display, so down
    // becomes +x and right becomes +y: (30, 60) turns into (60, 30). From there x ends at 60 + 120
    // = 180 and y starts at 30 - 75 = -45, below the page's edge. The comparison tolerates a few
    // units in the last place, as the values come from fractions.
    EXPECT_DOUBLE_EQ(x1, 60);
    EXPECT_DOUBLE_EQ(y1, -45);
    EXPECT_DOUBLE_EQ(x2, 180);
    EXPECT_DOUBLE_EQ(y2, 30);
}

TEST_F(PDFConverterSigning, FailuresMapAsTheTablesSay)
{
    std::unique_ptr<Document> doc = loadInput();
    ASSERT_TRUE(doc);
    const std::string out = outPath("out.pdf");
    QBuffer device;
    // Each case spoils one thing in a valid request. detailsText tells whether the error details
    // must hold text, fileWritten whether the output may exist afterwards.
    struct Case
    {
        const char *name;
        std::function<void(PDFConverter &, PDFConverter::NewSignatureData &)> change;
        Corvane::SigningResult result;
        bool detailsText;
        bool fileWritten;
    };
    const Case cases[] = {
        {"unknown nickname",
         [](PDFConverter &, PDFConverter::NewSignatureData &d) { d.setCertNickname(QStringLiteral("nobody")); },
         Corvane::SigningKeyMissing, true, false},
        {"type the backend cannot make",
         [](PDFConverter &, PDFConverter::NewSignatureData &d) {
             d.setRequestedSignatureType(Corvane::SMimeSignatureType::OpenPgpDetached);
         },
         Corvane::SigningTypeUnsupported, true, false},
        // Neither touches a file.
        {"page outside the document", [](PDFConverter &, PDFConverter::NewSignatureData &d) { d.setPage(1); },
         Corvane::SigningFailed, true, false},
        {"only a device",
         [&device](PDFConverter &c, PDFConverter::NewSignatureData &) {
             // Clearing the name leaves the device as the sole target. convert() accepts that, but
             // sign() does not and reports SigningFailed.
             c.setOutputFileName(QString());
             c.setOutputDevice(&device);
         },
         Corvane::SigningFailed, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever file is found after the attempt then stems from this case.
        QFile::remove(QString::fromStdString(out));
        std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
        converter->setOutputFileName(QString::fromStdString(out));
        PDFConverter::NewSignatureData data;
        fillRequest(data);
        // Applied after the name and the request are filled in, so the case can override either of
        // them.
        c.change(*converter, data);
        EXPECT_FALSE(converter->sign(data));
        EXPECT_EQ(converter->lastSigningResult(), c.result);
        EXPECT_EQ(converter->lastSigningErrorDetails().data.toString().isEmpty(), !c.detailsText);
        // Signing failures are reported through lastSigningResult() and its details; the general
        // error stays clear.
        EXPECT_EQ(converter->lastError(), BaseConverter::NoError);
        EXPECT_EQ(QFile::exists(QString::fromStdString(out)), c.fileWritten);
    }

    // No text, and a locked document: refused before anything, the last result left as it was.
    std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
    converter->setOutputFileName(QString::fromStdString(out));
    PDFConverter::NewSignatureData data;
    fillRequest(data);
    // Provokes a failure first so that the last result holds something other than its starting
    // value. Without it, a refusal that left the result alone could not be told from one that
    // reset it.
    data.setCertNickname(QStringLiteral("nobody"));
    EXPECT_FALSE(converter->sign(data));
    ASSERT_EQ(converter->lastSigningResult(), Corvane::SigningKeyMissing);
    // The nickname is valid again, so the missing text is the sole reason for the next refusal.
    data.setCertNickname(QStringLiteral("rsa2048"));
    data.setSignatureText(QString());
    {
        frontendtest::QtMessageCapture warnings(QtWarningMsg);
        EXPECT_FALSE(converter->sign(data));
        // Exactly one warning is expected, and the block limits the capture to this call. The
        // warning is the only sign of the cause, since neither result nor error changes.
        EXPECT_EQ(frontendtest::QtMessageCapture::texts(), QStringList{QStringLiteral("No signature text given")});
    }
    EXPECT_EQ(converter->lastSigningResult(), Corvane::SigningKeyMissing);
    EXPECT_EQ(converter->lastError(), BaseConverter::NoError);

    std::unique_ptr<Document> locked =
        Document::loadFromData(frontendtest::fixture("enc-aes-128.pdf"), "wrong", "wrong");
    ASSERT_TRUE(locked && locked->isLocked());
    std::unique_ptr<PDFConverter> lockedConverter = locked->pdfConverter();
    lockedConverter->setOutputFileName(QString::fromStdString(out));
    // Also restores the signature text emptied above; otherwise the refusal could be due to that
    // and not to the lock.
    fillRequest(data);
    EXPECT_FALSE(lockedConverter->sign(data));
    // Unlike the signing failures above, a lock is reported as a general error. The signing result
    // is still the starting value of a new converter, which is SigningSucceeded, so a caller has
    // to look at the return value of sign() first.
    EXPECT_EQ(lockedConverter->lastError(), BaseConverter::FileLockedError);
    EXPECT_EQ(lockedConverter->lastSigningResult(), Corvane::SigningSucceeded);
    EXPECT_TRUE(lockedConverter->lastSigningErrorDetails().data.isNull());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

TEST_F(PDFConverterSigning, EncryptedDocumentsSignWithTheirPasswords)
{
    const std::string encrypted = outPath("input.pdf");
    int status = -1;
    // qpdf takes the user password, then the owner password, then the key length of 256 bits; "--"
    // ends the encryption options.
    const std::string qpdf =
        runCommand("qpdf --encrypt user owner 256 -- '" + inputPath() + "' '" + encrypted + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << qpdf;
    std::unique_ptr<Document> doc = Document::load(QString::fromStdString(encrypted), "owner");
    ASSERT_TRUE(doc && !doc->isLocked());
    const std::string out = outPath("encrypted.pdf");
    std::unique_ptr<PDFConverter> converter = doc->pdfConverter();
    converter->setOutputFileName(QString::fromStdString(out));
    PDFConverter::NewSignatureData data;
    fillRequest(data);
    // The request carries both passwords itself, in addition to the one that opened the document.
    data.setDocumentOwnerPassword("owner");
    data.setDocumentUserPassword("user");
    ASSERT_TRUE(converter->sign(data)) << converter->lastSigningErrorDetails().data.toString().toStdString();
    // The reference is the encrypted file and not the plain fixture, since that is what was
    // signed. The checks get the owner password to open the output.
    testsupport::expectSoundlySigned(*fixtures, temp, testsupport::readFile(encrypted), out, "owner");
}

// The signature field of `doc` named `name`, null when there is none.
std::unique_ptr<Corvane::FormFieldSignature> signatureNamed(const Document &doc, const QString &name)
{
    for (std::unique_ptr<Corvane::FormFieldSignature> &field : doc.signatures()) {
        if (field->fullyQualifiedName() == name) {
            // Moves the pointer out of the list, so the caller owns the field. With several fields
            // of the same name the first one is returned.
            return std::move(field);
        }
    }
    return nullptr;
}

// Signs a field that already exists, through the field itself and not a converter, then tries to
// sign the result again. Two inputs from different producers go through the same steps.
TEST_F(PDFConverterSigning, UnsignedFieldsSignOnceIntoANewFile)
{
    using Field = Corvane::FormFieldSignature;
    struct Case
    {
        std::string input;
        QString field;
    };
    // Fields made by pikepdf and by PyMuPDF.
    const Case cases[] = {{inputPath(), QStringLiteral("Plain")},
                          {testsupport::dataPath("forms/signing/fitz-fields.pdf"), QStringLiteral("Fitz")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        const std::string original = testsupport::readFile(c.input);
        std::unique_ptr<Document> doc = Document::load(QString::fromStdString(c.input));
        ASSERT_TRUE(doc);
        std::unique_ptr<Field> field = signatureNamed(*doc, c.field);
        ASSERT_TRUE(field);
        // Fatal, because the rest would say nothing about signing if the field had been signed
        // already.
        ASSERT_EQ(field->signatureType(), Field::UnsignedSignature);
        EXPECT_TRUE(field->lastSigningErrorDetails().data.isNull());

        PDFConverter::NewSignatureData data;
        fillRequest(data);
        const std::string out = outPath("field-signed.pdf");
        ASSERT_EQ(field->sign(QString::fromStdString(out), data), Field::FieldSigned)
            << field->lastSigningErrorDetails().data.toString().toStdString();
        EXPECT_TRUE(field->lastSigningErrorDetails().data.isNull());
        testsupport::expectSoundlySigned(*fixtures, temp, original, out);
        // The signature goes to the new file alone; the input on disk stays byte for byte the
        // same.
        EXPECT_EQ(testsupport::readFile(c.input), original);
        {
            PDFDoc signedDoc(std::make_unique<GooString>(out));
            // Looked up under the field's own name: the partial name in the request does not
            // rename an existing field.
            FormField *coreField = signedDoc.getCatalog()->getForm()->findFieldByFullyQualifiedName(
                c.field.toStdString());
            ASSERT_TRUE(coreField);
            const std::string mutool = testsupport::mutoolVerdict(out, coreField->getFieldRef().num);
            EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
            EXPECT_EQ(mutool.find("NOT"), std::string::npos) << mutool;
        }

        // The signed field, read back, is refused and no second file appears.
        std::unique_ptr<Document> signedDoc = Document::load(QString::fromStdString(out));
        ASSERT_TRUE(signedDoc);
        std::unique_ptr<Field> signedField = signatureNamed(*signedDoc, c.field);
        ASSERT_TRUE(signedField);
        // Only that the field no longer counts as unsigned matters here, not which signature type
        // is reported.
        EXPECT_NE(signedField->signatureType(), Field::UnsignedSignature);
        const QString again = QString::fromStdString(outPath("again.pdf"));
        // Refused by its state, before any signing is attempted. The details therefore stay null,
        // in contrast to a failed attempt, which leaves a text.
        EXPECT_EQ(signedField->sign(again, data), Field::FieldNotSignable);
        EXPECT_TRUE(signedField->lastSigningErrorDetails().data.isNull());
        EXPECT_FALSE(QFile::exists(again));
    }
}

// The field reports failures through an enumeration of its own. These cases repeat two of the
// converter's failures to show that each arrives at the matching value there.
TEST_F(PDFConverterSigning, FieldSigningFailuresMapAsTheTableSays)
{
    using Field = Corvane::FormFieldSignature;
    const std::string original = testsupport::readFile(inputPath());
    const QString out = QString::fromStdString(outPath("out.pdf"));
    struct Case
    {
        const char *name;
        std::function<void(PDFConverter::NewSignatureData &)> change;
        Field::SigningResult result;
    };
    const Case cases[] = {
        {"unknown nickname", [](PDFConverter::NewSignatureData &d) { d.setCertNickname(QStringLiteral("nobody")); },
         Field::FieldSigningKeyMissing},
        {"type the backend cannot make",
         [](PDFConverter::NewSignatureData &d) {
             d.setRequestedSignatureType(Corvane::SMimeSignatureType::OpenPgpDetached);
         },
         Field::FieldSigningTypeUnsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, so a failed attempt cannot influence the next one.
        std::unique_ptr<Document> doc = loadInput();
        ASSERT_TRUE(doc);
        std::unique_ptr<Field> field = signatureNamed(*doc, QStringLiteral("Plain"));
        ASSERT_TRUE(field);
        PDFConverter::NewSignatureData data;
        fillRequest(data);
        c.change(data);
        EXPECT_EQ(field->sign(out, data), c.result);
        // The field offers the text of its last failure as the converter does, and a failed
        // attempt leaves no output file.
        EXPECT_FALSE(field->lastSigningErrorDetails().data.toString().isEmpty());
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(testsupport::readFile(inputPath()), original);
    }
}

// An annotation without a page has no field and cannot be signed. Adding it to a page creates the
// field, after which it signs into a new file under the name and box set on the annotation.
TEST_F(PDFConverterSigning, SignatureAnnotationsMakeTheirFieldOnThePageAndSignIt)
{
    using Corvane::SignatureAnnotation;
    const std::string original = testsupport::readFile(inputPath());
    // Builds a new annotation for each case, since adding one to a page ties it to that case's
    // document.
    const auto newAnnotation = [] {
        auto annotation = std::make_unique<SignatureAnnotation>();
        annotation->setBoundary(QRectF(0.1, 0.2, 0.4, 0.25));
        annotation->setText(QStringLiteral("Signed through an annotation"));
        annotation->setLeftText(QStringLiteral("Tests"));
        annotation->setFieldPartialName(QStringLiteral("AnnotationSignature"));
        return annotation;
    };
    // Used for the attempts off the page. It is a valid request, so the missing page is the reason
    // they fail.
    PDFConverter::NewSignatureData data;
    fillRequest(data);
    const std::string out = outPath("annotation-signed.pdf");

    struct Case
    {
        const char *name;
        std::function<void(PDFConverter::NewSignatureData &)> change;
        Corvane::SigningResult result;
    };
    const Case cases[] = {
        {"signed", [](PDFConverter::NewSignatureData &) {}, Corvane::SigningSucceeded},
        {"unknown nickname", [](PDFConverter::NewSignatureData &d) { d.setCertNickname(QStringLiteral("nobody")); },
         Corvane::SigningKeyMissing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case succeeds and leaves a signed file, which would make the checks for a
        // missing file fail in the next one.
        QFile::remove(QString::fromStdString(out));
        std::unique_ptr<Document> doc = loadInput();
        ASSERT_TRUE(doc);
        std::unique_ptr<SignatureAnnotation> annotation = newAnnotation();
        EXPECT_EQ(annotation->subType(), Corvane::Annotation::Widget);

        // Off the page there is no field to sign.
        EXPECT_EQ(annotation->sign(QString::fromStdString(out), data), Corvane::SigningFailed);
        EXPECT_FALSE(annotation->lastSigningErrorDetails().data.toString().isEmpty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));

        std::unique_ptr<Corvane::Page> page = doc->page(0);
        ASSERT_TRUE(page);
        // The page gets a plain pointer and the unique_ptr keeps ownership, so the same object can
        // be signed afterwards.
        page->addAnnotation(annotation.get());

        // A fresh copy of the request, so that a case's change does not carry over to later
        // rounds.
        PDFConverter::NewSignatureData request;
        fillRequest(request);
        c.change(request);
        const Corvane::SigningResult result = annotation->sign(QString::fromStdString(out), request);
        EXPECT_EQ(result, c.result) << annotation->lastSigningErrorDetails().data.toString().toStdString();
        EXPECT_EQ(testsupport::readFile(inputPath()), original);
        // A failed case ends here, after confirming that it left a text and no file; the checks
        // below need a signed file.
        if (c.result != Corvane::SigningSucceeded) {
            EXPECT_FALSE(annotation->lastSigningErrorDetails().data.toString().isEmpty());
            EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
            continue;
        }
        EXPECT_TRUE(annotation->lastSigningErrorDetails().data.isNull());
        testsupport::expectSoundlySigned(*fixtures, temp, original, out);
        PDFDoc signedDoc(std::make_unique<GooString>(out));
        // The request names its field "NewSignature", yet the field is found under the
        // annotation's name, so the annotation's value takes precedence.
        FormField *coreField =
            signedDoc.getCatalog()->getForm()->findFieldByFullyQualifiedName("AnnotationSignature");
        ASSERT_TRUE(coreField);
        const std::string mutool = testsupport::mutoolVerdict(out, coreField->getFieldRef().num);
        EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
        EXPECT_EQ(mutool.find("NOT"), std::string::npos) << mutool;
        if (testsupport::havePythonModules("fitz")) {
            const std::string view = pymupdfView(out);
            // The same box as with the converter: 0.1 and 0.2 of 300 points give the corner (30,
            // 60), and adding 120 x 75 ends at (150, 135).
            EXPECT_NE(view.find("\nAnnotationSignature 30.0 60.0 150.0 135.0\n"), std::string::npos) << view;
        }
    }
}

} // namespace
