// Unsigned signature fields made with pikepdf and PyMuPDF (tests/data/forms/signing/make-signing-inputs.py),
// signed with the signers of real NSS databases (tests/data/forms/make-signing-fixtures.sh, certutil and
// pk12util), and the signed files checked with mutool sign -v, openssl cms -verify, qpdf --check and our own
// validation.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotations/AnnotAppearanceCharacs.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldSignature.h"
#include "forms/ImageEmbeddingUtils.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

using CryptoSign::SigningFailureKind;
using testsupport::mutoolVerdict;
using testsupport::readSignedFile;
using testsupport::runCommand;
using testsupport::SignedFile;

namespace {

// Path of a checked-in input. The tests that sign such a file directly or through a copy write
// their results to the temporary directory.
std::string input(const std::string &name)
{
    return testsupport::dataPath("forms/signing/" + name);
}

// A text string as the frontend hands it over: UTF-16BE behind its byte-order mark.
GooString utf16(const std::string &ascii)
{
    std::string text = "\xfe\xff";
    // Each ASCII character becomes a zero byte and itself, so "Hi" turns into FE FF 00 48 00 69.
    // Characters outside ASCII would not be converted correctly by this.
    for (const char c : ascii) {
        text += '\0';
        text += c;
    }
    return GooString(text);
}

// Gives null if there is no form, no such field or a field of another type, and the tests check
// for that before they sign. The widget belongs to the document, so the pointer is good only while
// the document is open.
FormWidgetSignature *signatureWidget(PDFDoc *doc, const std::string &name)
{
    Form *form = doc->getCatalog()->getForm();
    FormField *field = form ? form->findFieldByFullyQualifiedName(name) : nullptr;
    if (!field || field->getFieldType() != formSignature) {
        return nullptr;
    }
    return static_cast<FormWidgetSignature *>(static_cast<FormFieldSignature *>(field)->getCreateWidget());
}

// The result is not null even when the file cannot be opened or the password is wrong; a caller
// learns that from isOk. Documents are opened by path here, not from bytes in memory.
std::unique_ptr<PDFDoc> openFile(const std::string &path, const std::optional<GooString> &owner = {},
                                 const std::optional<GooString> &user = {})
{
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(path), owner, user);
}

// Gives each test a request to sign with, our own verdict on a saved file and the combined check
// by the outside tools. What the tests write goes to the fixture's temporary directory.
class Signing : public testsupport::NssDatabaseTest
{
protected:
    void SetUp() override { setUpSigningWithOracles(); }

    // A detached PKCS #7 request for the RSA signer unless told otherwise. Tests change single
    // fields of the returned copy, such as the signature type, without affecting one another.
    static CryptoSign::SigningOperationData request(const std::string &nickname = "rsa2048")
    {
        CryptoSign::SigningOperationData data;
        data.certNickname = nickname;
        data.signatureType = CryptoSign::SignatureType::adbe_pkcs7_detached;
        return data;
    }

    void expectSoundlySigned(const std::string &original, const std::string &signedPath,
                             const std::string &qpdfPassword = {})
    {
        testsupport::expectSoundlySigned(*fixtures, temp, original, signedPath, qpdfPassword);
    }

    // Our verdicts over the signature of the field in the saved file: the signature's, then the certificate's.
    static std::pair<SignatureValidationStatus, CertificateValidationStatus>
    validate(const std::string &path, const std::string &name, const std::optional<GooString> &password = {})
    {
        // The one password is offered as owner and as user password, so callers may pass either.
        std::unique_ptr<PDFDoc> doc = openFile(path, password, password);
        Form *form = doc->getCatalog()->getForm();
        FormField *field = form ? form->findFieldByFullyQualifiedName(name) : nullptr;
        if (!field || field->getFieldType() != formSignature) {
            // A missing field gets a status of its own, so a signature that was not written is not
            // mistaken for one that failed.
            return {SIGNATURE_NOT_FOUND, CERTIFICATE_NOT_VERIFIED};
        }
        auto *sig = static_cast<FormFieldSignature *>(field);
        // Forces a validation including the certificate at the current time. No callback is
        // needed, as the next line waits for the result.
        const SignatureInfo *info = sig->validateSignatureAsync(true, true, std::time(nullptr), false, false, {});
        return {info->getSignatureValStatus(), sig->validateSignatureResult()};
    }

    // Works on a copy, so that the checked-in input stays as it is whatever a test does to the
    // document.
    std::string copyInput(const std::string &name) { return temp.write(name, testsupport::readFile(input(name))); }

    // pikepdf-fields.pdf under AES-256 with the passwords user-secret and owner-secret; empty when qpdf fails.
    std::string encryptedFields()
    {
        const std::string encrypted = temp.path() + "/encrypted.pdf";
        // Starts as a failure, so a command that could not be run does not count as success.
        int status = -1;
        // Reads the input in place and writes the encrypted file elsewhere. The file name is
        // fixed, so a second call in the same test would replace the first result.
        runCommand("qpdf --encrypt user-secret owner-secret 256 -- '" + input("pikepdf-fields.pdf") + "' '" +
                       encrypted + "' 2>&1",
                   &status);
        return status == 0 ? encrypted : std::string();
    }
};

// Signs a field from each of two PDF producers and checks the result in three ways: with the
// outside tools, with our verdicts, and by reading the record back from the saved file.
TEST_F(Signing, FieldsOfBothProducersVerify)
{
    // The reason holds the texts the Contents and ByteRange entries are found by: they must stay as written.
    const GooString trap("/Contents <0000> /ByteRange [0 9999999999 9999999999 9999999999]");
    const struct
    {
        const char *file;
        const char *field;
        // Null signs without a reason, which must read back as empty.
        const GooString *reason;
    } cases[] = {{"pikepdf-fields.pdf", "Plain", &trap}, {"fitz-fields.pdf", "Fitz", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = copyInput(c.file);
        // Read before signing, so the later comparison is with the file as it was.
        const std::string original = testsupport::readFile(source);
        std::unique_ptr<PDFDoc> doc = openFile(source);
        FormWidgetSignature *widget = signatureWidget(doc.get(), c.field);
        ASSERT_NE(widget, nullptr);
        const GooString location("Testing room");
        const std::string out = temp.path() + "/signed-" + c.file;
        // An empty optional means success; a failure would carry its kind and message.
        EXPECT_EQ(widget->signDocument(out, request(), c.reason, &location), std::nullopt);
        // The field keeps its kind in memory; the padded signature is stored.
        EXPECT_EQ(widget->signatureType(), CryptoSign::SignatureType::unsigned_signature_field);
        // The stored value includes the padding up to the reserved length, so it is not the bare
        // CMS message.
        EXPECT_FALSE(widget->getSignature().empty());

        expectSoundlySigned(original, out);
        // mutool names signatures by object number, so the field's own number picks the right
        // verdict.
        const std::string mutool = mutoolVerdict(out, widget->getField()->getFieldRef().num);
        EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
        EXPECT_EQ(validate(out, c.field), std::make_pair(SIGNATURE_VALID, CERTIFICATE_TRUSTED));

        // A fresh document is opened because the one in memory would only repeat what signing left
        // there, not what the file says.
        std::unique_ptr<PDFDoc> reread = openFile(out);
        auto *field =
            static_cast<FormFieldSignature *>(reread->getCatalog()->getForm()->findFieldByFullyQualifiedName(c.field));
        // The certificate has been checked above, so this run leaves it out and only fills the
        // record.
        const SignatureInfo *info = field->validateSignatureAsync(false, true, 0, false, false, {});
        // For the first row this also shows that the placeholder look-alikes in the reason
        // survived the patching unchanged.
        EXPECT_EQ(info->getReason(), c.reason ? std::string(*c.reason) : std::string());
        EXPECT_EQ(info->getLocation(), "Testing room");
        EXPECT_EQ(info->getSignerName(), "Corvane Signer rsa2048");
        EXPECT_EQ(info->getHashAlgorithm(), HashAlgorithm::Sha256);
        // In the saved file the field has the requested kind, while the document that was signed
        // still calls it unsigned.
        EXPECT_EQ(field->getSignatureType(), CryptoSign::SignatureType::adbe_pkcs7_detached);
    }
}

TEST_F(Signing, SecondFieldInALaterRevision)
{
    const std::string source = copyInput("pikepdf-fields.pdf");
    const std::string once = temp.path() + "/once.pdf";
    const std::string twice = temp.path() + "/twice.pdf";
    // Kept outside the blocks, because the documents are closed by the time mutool is asked about
    // the fields.
    int plainNum = 0;
    int secondNum = 0;
    {
        std::unique_ptr<PDFDoc> doc = openFile(source);
        FormWidgetSignature *widget = signatureWidget(doc.get(), "Plain");
        ASSERT_NE(widget, nullptr);
        plainNum = widget->getField()->getFieldRef().num;
        // A hard stop, since the second signature needs this file as its input.
        ASSERT_EQ(widget->signDocument(once, request(), nullptr, nullptr), std::nullopt);
    }
    {
        // Opens the signed file, not the source, so the second signature is added in a later
        // revision on top of the first.
        std::unique_ptr<PDFDoc> doc = openFile(once);
        FormWidgetSignature *widget = signatureWidget(doc.get(), "Second");
        ASSERT_NE(widget, nullptr);
        secondNum = widget->getField()->getFieldRef().num;
        // Uses another key type and another signature kind, so the two signatures in the file have
        // little in common.
        CryptoSign::SigningOperationData data = request("ecp256");
        data.signatureType = CryptoSign::SignatureType::ETSI_CAdES_detached;
        ASSERT_EQ(widget->signDocument(twice, data, nullptr, nullptr), std::nullopt);
    }
    // The file to compare with is the one signed once: its bytes carry the first signature and
    // must not be disturbed.
    expectSoundlySigned(testsupport::readFile(once), twice);
    const std::string first = mutoolVerdict(twice, plainNum);
    // The first signature covers the file only up to its own revision, so mutool calls it valid
    // and mentions later changes. This is the expected answer for a file signed twice.
    EXPECT_NE(first.find("The signature is valid but there have been"), std::string::npos) << first;
    const std::string second = mutoolVerdict(twice, secondNum);
    EXPECT_NE(second.find("The document is unchanged since signing."), std::string::npos) << second;
    EXPECT_EQ(validate(twice, "Plain").first, SIGNATURE_VALID);
    EXPECT_EQ(validate(twice, "Second"), std::make_pair(SIGNATURE_VALID, CERTIFICATE_TRUSTED));
}

// Signs under two ciphers. Strings such as the reason are encrypted, but the signature value in
// Contents has to stay in the clear, both when signing and when the whole document is written
// again.
TEST_F(Signing, EncryptedDocuments)
{
    const std::string source = input("pikepdf-fields.pdf");
    const GooString owner("owner-secret");
    const GooString user("user-secret");
    // AES-256, and RC4 with 128 bits.
    for (const char *cipher : {"--encrypt user-secret owner-secret 256", "--allow-weak-crypto --encrypt user-secret "
                                                                         "owner-secret 128 --use-aes=n"}) {
        SCOPED_TRACE(cipher);
        // Both passes use the same file names, so the second replaces the files of the first.
        const std::string encrypted = temp.path() + "/encrypted.pdf";
        int status = -1;
        runCommand("qpdf " + std::string(cipher) + " -- '" + source + "' '" + encrypted + "' 2>&1", &status);
        // Without the encrypted input nothing below would make sense, so a failing qpdf ends the
        // test.
        ASSERT_EQ(status, 0);
        const std::string out = temp.path() + "/signed-encrypted.pdf";
        int fieldNum = 0;
        {
            // The document is closed at the end of the block, before the tools and the second
            // reading get to the saved file.
            std::unique_ptr<PDFDoc> doc = openFile(encrypted, owner, user);
            ASSERT_TRUE(doc->isOk());
            FormWidgetSignature *widget = signatureWidget(doc.get(), "Plain");
            ASSERT_NE(widget, nullptr);
            fieldNum = widget->getField()->getFieldRef().num;
            const GooString reason("Encrypted reason");
            // Signing needs the passwords as well, because it opens the saved file again to find
            // the signature object.
            ASSERT_EQ(widget->signDocument(out, request(), &reason, nullptr, owner, user), std::nullopt);
        }
        expectSoundlySigned(testsupport::readFile(encrypted), out, "owner-secret");
        const std::string mutool = mutoolVerdict(out, fieldNum, "owner-secret");
        EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
        EXPECT_EQ(validate(out, "Plain", user), std::make_pair(SIGNATURE_VALID, CERTIFICATE_TRUSTED));
        // Texts are encrypted like any other string; the reason reads back through the cipher.
        EXPECT_EQ(readSignedFile(out).bytes.find("Encrypted reason"), std::string::npos);

        // A rewrite of the signed document keeps the signature value as it is, unencrypted.
        std::unique_ptr<PDFDoc> signedDoc = openFile(out, owner, user);
        // Copied out of the document, to be compared with the value after the rewrite.
        const std::vector<unsigned char> signature =
            static_cast<FormFieldSignature *>(
                signedDoc->getCatalog()->getForm()->findFieldByFullyQualifiedName("Plain"))
                ->getSignature();
        const std::string rewritten = temp.path() + "/rewritten.pdf";
        // Forces a complete rewrite instead of an appended revision. Objects move, so the
        // signature no longer matches its ranges; the test compares the value and not the verdict.
        ASSERT_EQ(signedDoc->saveAs(rewritten, writeForceRewrite), errNone);
        std::unique_ptr<PDFDoc> rewrittenDoc = openFile(rewritten, owner, user);
        EXPECT_EQ(static_cast<FormFieldSignature *>(
                      rewrittenDoc->getCatalog()->getForm()->findFieldByFullyQualifiedName("Plain"))
                      ->getSignature(),
                  signature);
        // Looks for the hex text in the raw bytes, which would not be found if the value had been
        // encrypted or cut.
        EXPECT_NE(testsupport::readFile(rewritten).find(testsupport::hexOf(readSignedFile(out).signature)),
                  std::string::npos);
    }
}

// Three causes at three stages: before any signer is looked up, while looking it up, and on
// saving. Callers tell them apart by the kind; the text names the operation that gave up.
TEST_F(Signing, FailuresGiveTheirKindsAndMessages)
{
    const std::string source = copyInput("pikepdf-fields.pdf");
    const struct
    {
        const char *name;
        std::string nickname;
        std::string target;
        SigningFailureKind kind;
        const char *failedIn; // the operation the failure's text names
        const char *message;  // null: none of our own
    } cases[] = {
        {"empty nickname", "", temp.path() + "/empty.pdf", SigningFailureKind::KeyMissing, "signDocument",
         "signDocument: Empty nickname"},
        {"unknown nickname", "nobody", temp.path() + "/unknown.pdf", SigningFailureKind::KeyMissing, "checkOk",
         nullptr},
        {"unwritable file", "rsa2048", temp.path() + "/no/such/folder/out.pdf", SigningFailureKind::WriteFailed,
         "signDocument", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so that what one failure leaves in memory cannot affect the
        // next.
        std::unique_ptr<PDFDoc> doc = openFile(source);
        FormWidgetSignature *widget = signatureWidget(doc.get(), "Plain");
        ASSERT_NE(widget, nullptr);
        // Set up after opening, so only messages from signing are counted.
        testsupport::ErrorCapture errors;
        const std::optional<CryptoSign::SigningErrorMessage> failure =
            widget->signDocument(c.target, request(c.nickname), nullptr, nullptr);
        // Ends the test before the optional is read, which would be undefined when it is empty.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->type, c.kind);
        EXPECT_NE(failure->message.text.find(c.failedIn), std::string::npos) << failure->message.text;
        if (c.message) {
            // Exactly one message, so the same failure is not reported again on its way up.
            EXPECT_EQ(errors.count(c.message), 1);
        }
        // A failed call leaves no half-written file at the target.
        EXPECT_FALSE(std::filesystem::exists(c.target));
    }
    {
        std::unique_ptr<PDFDoc> doc = openFile(source);
        testsupport::ErrorCapture errors;
        const std::string target = temp.path() + "/no/such/folder/out.pdf";
        signatureWidget(doc.get(), "Plain")->signDocument(target, request(), nullptr, nullptr);
        // The target path is part of this message and differs on each run, so it is checked here
        // and not in the table.
        EXPECT_EQ(errors.count("signDocument: error saving to file \"" + target + "\""), 1);
    }
}

// Signing first saves the file with placeholders and then opens it again to learn where they are.
// The wrong passwords go only to that second step, which shows what remains when it fails.
TEST_F(Signing, WrongDocumentPasswordCannotReopenTheSavedFile)
{
    const std::string encrypted = encryptedFields();
    ASSERT_FALSE(encrypted.empty());
    std::unique_ptr<PDFDoc> doc = openFile(encrypted, GooString("owner-secret"), GooString("user-secret"));
    FormWidgetSignature *widget = signatureWidget(doc.get(), "Plain");
    ASSERT_NE(widget, nullptr);
    testsupport::ErrorCapture errors;
    // The document itself was opened with the right passwords; only the ones given here are wrong.
    const std::optional<CryptoSign::SigningErrorMessage> failure = widget->signDocument(
        temp.path() + "/out.pdf", request(), nullptr, nullptr, GooString("wrong"), GooString("wrong"));
    ASSERT_TRUE(failure.has_value());
    // The file could be written, so the kind is an internal error and not a write failure.
    EXPECT_EQ(failure->type, SigningFailureKind::InternalError);
    EXPECT_EQ(errors.count("signDocument: unable to get signature object offsets"), 1);
    // The saved file stays with its placeholders.
    EXPECT_NE(testsupport::readFile(temp.path() + "/out.pdf").find("9999999999 9999999999 9999999999"),
              std::string::npos);
}

// Signing with an appearance changes the field and its widget for as long as the file is written,
// and then puts back what was there. The first half checks the saved file, the second the document
// in memory.
TEST_F(Signing, VisibleSignatureRestoresTheWidgetAfterwards)
{
    const std::string source = copyInput("pikepdf-fields.pdf");
    const std::string imageOut = temp.path() + "/visible.pdf";
    std::unique_ptr<PDFDoc> doc = openFile(source);
    FormWidgetSignature *widget = signatureWidget(doc.get(), "Rotated");
    ASSERT_NE(widget, nullptr);
    auto *field = static_cast<FormFieldSignature *>(widget->getField());
    // Copied as a string, since the field's own value is replaced while signing.
    const std::string daBefore = field->getDefaultAppearance();
    // Adds the image as an object of this document, so the reference is only meaningful here. An
    // invalid reference would mean that the file could not be embedded.
    const Ref image = ImageEmbeddingUtils::embed(doc->getXRef(), input("rgba.png"));
    ASSERT_NE(image, Ref::INVALID());
    field->setImageResource(image);

    // The first text goes to the right half and the second to the left. The two zeros are font
    // sizes left to be fitted to the space, which is why the left size can be compared further
    // down.
    const std::optional<CryptoSign::SigningErrorMessage> failure = widget->signDocumentWithAppearance(
        imageOut, request(), nullptr, nullptr, {}, {}, utf16("Signed by rsa2048"),
        utf16("Corvane Signer rsa2048, testing"), 0, 0, std::make_unique<AnnotColor>(0, 0, 1), 1.5,
        std::make_unique<AnnotColor>(1, 0, 0), std::make_unique<AnnotColor>(0.9));
    // The message is only evaluated when the check fails, and then the optional holds a value, so
    // reading it is fine.
    ASSERT_EQ(failure, std::nullopt) << failure->message.text;
    expectSoundlySigned(testsupport::readFile(source), imageOut);
    const std::string mutool = mutoolVerdict(imageOut, field->getFieldRef().num);
    EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
    EXPECT_EQ(validate(imageOut, "Rotated"), std::make_pair(SIGNATURE_VALID, CERTIFICATE_TRUSTED));

    // Restored in memory: the DA, the texts, the MK and the border; the fitted left size stays, SigFlags is 3.
    EXPECT_EQ(field->getDefaultAppearance(), daBefore);
    EXPECT_TRUE(field->getCustomAppearanceContent().empty());
    EXPECT_TRUE(field->getCustomAppearanceLeftContent().empty());
    // The left text is too long for 20 points in its half.
    EXPECT_GT(field->getCustomAppearanceLeftFontSize(), 0);
    // The fitted size has to be real, above 0, and smaller than the 20 points that would not fit.
    EXPECT_LT(field->getCustomAppearanceLeftFontSize(), 20);
    ASSERT_NE(widget->getWidgetAnnotation()->getAppearCharacs(), nullptr);
    // The 90 degrees belong to the field as it was in the input, so the entry must be restored and
    // not just dropped.
    EXPECT_EQ(widget->getWidgetAnnotation()->getAppearCharacs()->getRotation(), 90);
    // The border colour was passed in for the signature only and must be gone again.
    EXPECT_EQ(widget->getWidgetAnnotation()->getAppearCharacs()->getBorderColor(), nullptr);
    EXPECT_EQ(widget->getWidgetAnnotation()->getBorder(), nullptr);
    const Object sigFlags = doc->getCatalog()->getAcroForm().dictLookupFetched("SigFlags");
    ASSERT_TRUE(sigFlags.isInt());
    // The value is 1 + 2, signatures exist and append only, and unlike the looks it stays set
    // after signing.
    EXPECT_EQ(sigFlags.getInt(), 3);
}

// Reads the words of the saved appearance with an outside library and checks on which side each
// text landed.
TEST_F(Signing, VisibleSignatureTextsStandInTheirHalves)
{
    if (!testsupport::havePythonModules("pikepdf, fitz")) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not installed";
    }
    const std::string source = copyInput("pikepdf-fields.pdf");
    const std::string out = temp.path() + "/halves.pdf";
    std::unique_ptr<PDFDoc> doc = openFile(source);
    FormWidgetSignature *widget = signatureWidget(doc.get(), "Plain");
    ASSERT_NE(widget, nullptr);
    // The right-hand text comes first in the argument list and the left-hand one second, the
    // reverse of the order in which the script prints them.
    ASSERT_EQ(widget->signDocumentWithAppearance(out, request(), nullptr, nullptr, {}, {}, utf16("Signed here"),
                                                 utf16("Corvane"), 0, 0, std::make_unique<AnnotColor>(0, 0, 0), 1,
                                                 std::make_unique<AnnotColor>(0, 0, 1), nullptr),
              std::nullopt);
    // Only the signature's own verdict is compared here, since the test is about the appearance.
    EXPECT_EQ(validate(out, "Plain").first, SIGNATURE_VALID);
    const std::string mutool = mutoolVerdict(out, widget->getField()->getFieldRef().num);
    EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
    int status = -1;
    const std::string words = runCommand(std::string(testsupport::systemPython()) + " '" +
                                             input("appearance-words.py") + "' '" + out + "' Plain 2>&1",
                                         &status);
    EXPECT_EQ(status, 0);
    // Compares the whole output, so an extra word or an error message in either half fails too.
    EXPECT_EQ(words, "left: Corvane\nright: Signed here\n");
}

// A font is looked for only when there is text to draw. The same document is signed twice, first
// without texts, which works, and then with one text, which cannot.
TEST_F(Signing, VisibleSignatureWithoutTextsNeedsNoFont)
{
    // fields.pdf of the signed-document fixtures has no DR: a text would find no font.
    std::string whyNot;
    // An empty path means that the fixtures could not be made here, and the reason is then passed
    // on as the text of the skip.
    const std::string docs = fixtures->signedDocuments(&whyNot);
    if (docs.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const std::string source = temp.write("fields.pdf", testsupport::readFile(docs + "/fields.pdf"));
    std::unique_ptr<PDFDoc> doc = openFile(source);
    FormWidgetSignature *widget = signatureWidget(doc.get(), "Visible");
    ASSERT_NE(widget, nullptr);
    const std::string out = temp.path() + "/no-text.pdf";
    // Empty texts and a border alone still make a visible signature.
    EXPECT_EQ(widget->signDocumentWithAppearance(out, request(), nullptr, nullptr, {}, {}, GooString(), GooString(), 0,
                                                 0, nullptr, 2, std::make_unique<AnnotColor>(0, 0, 0), nullptr),
              std::nullopt);
    EXPECT_EQ(validate(out, "Visible").first, SIGNATURE_VALID);

    const std::string withText = temp.path() + "/with-text.pdf";
    const std::optional<CryptoSign::SigningErrorMessage> failure = widget->signDocumentWithAppearance(
        withText, request(), nullptr, nullptr, {}, {}, utf16("text"), GooString(), 0, 0, nullptr, 2, nullptr, nullptr);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->type, SigningFailureKind::InternalError);
    // The missing font is noticed before anything is saved, so no file appears.
    EXPECT_FALSE(std::filesystem::exists(withText));
}

// What a document shows of new fields and widgets in memory.
struct FormState
{
    // The three counts come from different places: the Form object, the Fields array of the
    // AcroForm dictionary, and the annotations of one page. A new field is entered in each of
    // them, so forgetting to remove it from one shows up.
    int rootFields = 0;
    int acroFormFields = 0;
    size_t pageAnnots = 0;
    // Lets a test compare the states before and after in one step, and covers a count added later
    // by itself.
    bool operator==(const FormState &) const = default;
};

// Whatever is missing, be it the form, the dictionary, the array or the annotations, counts as 0.
// The page number starts at 1 and must exist, since the page is used without a check.
FormState formState(PDFDoc *doc, int pageNum)
{
    FormState state;
    if (Form *form = doc->getCatalog()->getForm()) {
        state.rootFields = form->getRootFieldCount();
    }
    if (const Object &acroForm = doc->getCatalog()->getAcroForm(); acroForm.isDictObject()) {
        if (const Object fields = acroForm.dictLookupFetched("Fields"); fields.isArray()) {
            state.acroFormFields = fields.arrayGetLength();
        }
    }
    if (Annots *annots = doc->getPage(pageNum)->getAnnots()) {
        state.pageAnnots = annots->getAnnots().size();
    }
    return state;
}

// The common name of the signer certificate of a detached CMS signature, read by python3-cryptography.
std::string cmsSignerName(const std::string &derPath)
{
    // The script is passed to the shell inside double quotes, so it uses single quotes throughout;
    // a double quote or a dollar sign in it would be taken by the shell.
    const std::string script = "import sys\n"
                               "from cryptography.hazmat.primitives.serialization import pkcs7\n"
                               "from cryptography.x509.oid import NameOID\n"
                               "certs = pkcs7.load_der_pkcs7_certificates(open(sys.argv[1], 'rb').read())\n"
                               "print(certs[0].subject.get_attributes_for_oid(NameOID.COMMON_NAME)[0].value)\n";
    // Error output is mixed in, so a failing script shows its message in place of the name.
    return runCommand(std::string(testsupport::systemPython()) + " -c \"" + script + "\" '" + derPath + "' 2>&1");
}

// Each document signs two new fields one after the other from the same object in memory. After
// each signing the document must look as it did before, and each saved file may hold only the
// field it was made for.
TEST_F(Signing, NewFieldsSignedOntoPages)
{
    const std::string manual = "/usr/share/doc/asymptote/CAD.pdf";
    const GooString owner("owner-secret");
    const GooString user("user-secret");
    const std::string encrypted = encryptedFields();
    ASSERT_FALSE(encrypted.empty());
    const struct
    {
        std::string file;
        int page;
        bool texts;
        // The empty text stands for no image; the test looks at its first character to decide.
        const char *image;
        bool encrypted;
    } cases[] = {
        {manual, 2, false, "", false},
        {manual, 1, false, "rgb.png", false},
        {input("pikepdf-fields.pdf"), 1, true, "rgb.jpg", false},
        {encrypted, 1, true, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file + " page " + std::to_string(c.page));
        // The manual comes from an installed package, so its rows are left out on machines without
        // it, and the others still run.
        if (!std::filesystem::exists(c.file)) {
            continue;
        }
        const std::optional<GooString> ownerPassword = c.encrypted ? std::optional(owner) : std::nullopt;
        const std::optional<GooString> userPassword = c.encrypted ? std::optional(user) : std::nullopt;
        std::unique_ptr<PDFDoc> doc = openFile(c.file, ownerPassword, userPassword);
        ASSERT_TRUE(doc->isOk());
        const std::string original = testsupport::readFile(c.file);
        // Taken once, ahead of both signings, so what the first leaves behind would also fail the
        // check after the second.
        const FormState before = formState(doc.get(), c.page);
        // Twice from the same document: the second file must not carry the first field.
        for (const std::string name : {"NewFirst", "NewSecond"}) {
            SCOPED_TRACE(name);
            const std::string out = temp.path() + "/signed-" + name + ".pdf";
            const GooString reason("Approved");
            // The rectangle is given by its corners, from 72, 72 to 272, 142, which makes it 200
            // wide and 70 high. The name is handed over as an owned string, so a new one is made
            // for each call.
            const std::optional<CryptoSign::SigningErrorMessage> failure =
                doc->sign(out, request(), std::make_unique<GooString>(name), c.page, PDFRectangle(72, 72, 272, 142),
                          c.texts ? utf16("Signed by rsa2048") : GooString(),
                          c.texts ? utf16("Corvane Signer") : GooString(), 10, 8, std::make_unique<AnnotColor>(0, 0, 0),
                          2, std::make_unique<AnnotColor>(1, 0, 0), std::make_unique<AnnotColor>(0.9), &reason, nullptr,
                          *c.image ? input(c.image) : std::string(), ownerPassword, userPassword);
            ASSERT_EQ(failure, std::nullopt) << failure->message.text;
            // The new field is taken out of the document again after saving, and only the file
            // keeps it.
            EXPECT_EQ(formState(doc.get(), c.page), before);

            // Both files are compared with the same original, because the second is not built on
            // the first.
            expectSoundlySigned(original, out, c.encrypted ? "owner-secret" : "");
            std::unique_ptr<PDFDoc> reread = openFile(out, ownerPassword, userPassword);
            ASSERT_TRUE(reread->isOk());
            Form *form = reread->getCatalog()->getForm();
            ASSERT_NE(form, nullptr);
            // The other field's name must be unknown in this file, whichever of the two is being
            // looked at.
            EXPECT_EQ(form->findFieldByFullyQualifiedName(name == "NewFirst" ? "NewSecond" : "NewFirst"), nullptr);
            FormField *field = form->findFieldByFullyQualifiedName(name);
            ASSERT_NE(field, nullptr);
            const std::string mutool = mutoolVerdict(out, field->getFieldRef().num, c.encrypted ? "owner-secret" : "");
            EXPECT_NE(mutool.find("The document is unchanged since signing."), std::string::npos) << mutool;
            EXPECT_EQ(validate(out, name, userPassword), std::make_pair(SIGNATURE_VALID, CERTIFICATE_TRUSTED));
            const Object sigFlags = reread->getCatalog()->getAcroForm().dictLookupFetched("SigFlags");
            // Read from the saved file: 1 for signatures present plus 2 for append only.
            EXPECT_TRUE(sigFlags.isInt() && sigFlags.getInt() == 3);

            // The entries the field was made with come first, in their order, as written.
            const std::string bytes = testsupport::readFile(out);
            // The leading line break keeps a number from matching the end of a longer one, as 12
            // would in "112 0 obj".
            const std::string header = "\n" + std::to_string(field->getFieldRef().num) + " " +
                                       std::to_string(field->getFieldRef().gen) + " obj";
            // Searches from the end, so it finds the latest version of the object if the file
            // holds more than one.
            const size_t objStart = bytes.rfind(header);
            ASSERT_NE(objStart, std::string::npos);
            const std::string object = bytes.substr(objStart, bytes.find("endobj", objStart) - objStart);
            std::vector<std::string> expected = {"/Type /Annot", "/Subtype /Widget", "/FT /Sig", "/T ", "/Rect "};
            if (c.texts) {
                expected.emplace_back("/DA ");
            }
            size_t last = 0;
            for (const std::string &entry : expected) {
                // Each entry has to be found at or behind the one before it. If one is missing,
                // last becomes npos and the entries after it fail as well.
                const size_t at = object.find(entry);
                EXPECT_TRUE(at != std::string::npos && at >= last) << entry << " in " << object;
                last = at;
            }
            const Dict *dict = field->getFieldObject()->getDictPtr();
            // Without texts no font is chosen, so the default appearance must be absent and not
            // just empty.
            EXPECT_EQ(dict->hasKey("DA"), c.texts);
            const Object flags = dict->lookup("F");
            // 148 is 4 + 16 + 128, the annotation flags for print, no rotation and locked.
            EXPECT_TRUE(flags.isInt() && flags.getInt() == 148);
            const Object border = dict->lookup("Border");
            ASSERT_TRUE(border.isArray() && border.arrayGetLength() >= 3);
            // The third number of the Border array is the line width, here the 2 passed to the
            // call.
            EXPECT_EQ(border.getArrayItem(2).getNumber(), 2);
            // The widget stands on the page asked for.
            const Object annots = reread->getPage(c.page)->getAnnotsObject(reread->getXRef());
            // The page's array is searched by reference, so the items are read without resolving
            // them; the resolved dictionary would no longer tell which object it came from.
            bool onPage = false;
            for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
                const Object &item = annots.getArrayItemUnfetched(i);
                onPage |= item.isRefObject() && item.getRefValue() == field->getFieldRef();
            }
            EXPECT_TRUE(onPage);
        }
    }
    if (testsupport::havePythonModules("cryptography")) {
        // Each row writes files of the same names, so this is the signature of the last row that
        // ran.
        const std::string der = temp.write("last.der", readSignedFile(temp.path() + "/signed-NewSecond.pdf").signature);
        // The line break is the one that print adds.
        EXPECT_EQ(cmsSignerName(der), "Corvane Signer rsa2048\n");
    }
}

// The rows share one document on purpose: an object or a field left by one failed call would be
// seen by the checks after it.
TEST_F(Signing, NewFieldFailuresLeaveTheDocumentAsItWas)
{
    const std::string source = copyInput("pikepdf-fields.pdf");
    std::unique_ptr<PDFDoc> doc = openFile(source);
    const FormState before = formState(doc.get(), 1);
    // Counts the objects of the document, since a field can be gone from the form and still leave
    // its object behind.
    const int entries = doc->getXRef()->getEntryCount();
    const struct
    {
        int page;
        std::string image;
        SigningFailureKind kind;
        // The page number is checked in sign itself, while an image problem arises one step
        // further down, in createSignature; the failure's text tells which it was.
        const char *operation;
    } cases[] = {
        {0, "", SigningFailureKind::InternalError, "PDFDoc::sign("},
        {doc->getNumPages() + 1, "", SigningFailureKind::InternalError, "PDFDoc::sign("},
        {1, temp.path() + "/missing.png", SigningFailureKind::GenericError, "PDFDoc::createSignature("},
        {1, input("rgb.colour"), SigningFailureKind::GenericError, "PDFDoc::createSignature("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        SCOPED_TRACE(c.image);
        const std::string out = temp.path() + "/not-signed.pdf";
        testsupport::ErrorCapture errors;
        const std::optional<CryptoSign::SigningErrorMessage> failure =
            doc->sign(out, request(), std::make_unique<GooString>("New"), c.page, PDFRectangle(0, 0, 100, 50),
                      utf16("text"), GooString(), 10, 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, c.image);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->type, c.kind);
        EXPECT_NE(failure->message.text.find(c.operation), std::string::npos) << failure->message.text;
        EXPECT_FALSE(std::filesystem::exists(out));
        // Looks at page 1 also for the rows whose own page does not exist.
        EXPECT_EQ(formState(doc.get(), 1), before);
        EXPECT_EQ(doc->getXRef()->getEntryCount(), entries);
    }

    // Texts on a document whose form has no font, with no configuration to find one: only the AcroForm
    // dictionary made on the way stays.
    const std::string manual = "/usr/share/doc/asymptote/CAD.pdf";
    if (std::filesystem::exists(manual)) {
        std::unique_ptr<PDFDoc> plain = openFile(manual);
        // Taken before the AcroForm dictionary is made. Its empty field list counts as 0, the same
        // as no dictionary, so the states can still be equal afterwards.
        const FormState empty = formState(plain.get(), 1);
        const std::string out = temp.path() + "/no-font.pdf";
        testsupport::ErrorCapture errors;
        const std::optional<CryptoSign::SigningErrorMessage> failure =
            plain->sign(out, request(), std::make_unique<GooString>("New"), 1, PDFRectangle(0, 0, 100, 50),
                        utf16("text"), GooString(), 10, 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, {});
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->type, SigningFailureKind::GenericError);
        EXPECT_NE(failure->message.text.find("PDFDoc::createSignature("), std::string::npos) << failure->message.text;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(formState(plain.get(), 1), empty);
        // The dictionary itself stays, so code may not take its presence to mean that the form has
        // fields.
        EXPECT_TRUE(plain->getCatalog()->getAcroForm().isDictObject());
    }
}

} // namespace

// The patching steps over files written by the test.
namespace {

// Collects what one patching run reports together with the file's bytes afterwards. The offsets
// mean something only when ok is true.
struct PatchedObject
{
    bool ok = false;
    Goffset sigStart = 0;
    Goffset sigEnd = 0;
    Goffset fileSize = 0;
    std::string bytes;
};

// Opens the file for reading and writing without cutting it, runs the patching between the two
// offsets and returns the outcome. A file that cannot be opened gives a result with ok false.
PatchedObject patch(const std::string &path, Goffset objStart, Goffset objEnd, bool readBack = true)
{
    PatchedObject result;
    FILE *file = std::fopen(path.c_str(), "r+b");
    if (!file) {
        return result;
    }
    result.ok =
        FormWidgetSignature::updateOffsets(file, objStart, objEnd, &result.sigStart, &result.sigEnd, &result.fileSize);
    // Closed before the file is read back, because the patched bytes may still be in the stream's
    // buffer.
    std::fclose(file);
    // Callers turn this off for the sparse file of 10 GB, which would otherwise be loaded into
    // memory.
    if (readBack) {
        result.bytes = testsupport::readFile(path);
    }
    return result;
}

TEST(SignaturePatching, LastContentsAndByteRangeOfTheObjectArePatched)
{
    testsupport::TempDir temp;
    const std::string head = "%PDF-1.7\n";
    // The reason carries copies of both placeholders ahead of the real ones, so a search from the
    // front would patch the text of the reason.
    const std::string object =
        "7 0 obj\n<</Type /Sig /Reason (/Contents <0000> /ByteRange [0 9999999999 9999999999 9999999999 ]) "
        "/Contents <00000000> /ByteRange [0 9999999999 9999999999 9999999999 ] >> \nendobj\n";
    const std::string tail = "trailer\n%%EOF\n";
    const std::string path = temp.write("sig.pdf", head + object + tail);
    const PatchedObject patched =
        patch(path, static_cast<Goffset>(head.size()), static_cast<Goffset>(head.size() + object.size()));
    ASSERT_TRUE(patched.ok);
    // Searching from the end gives the real entry, at 116: 9 bytes of header, 8 of the object line
    // and 99 of the dictionary before it.
    const size_t contents = (head + object).rfind("<00000000>");
    EXPECT_EQ(patched.sigStart, static_cast<Goffset>(contents));
    // The range to leave out takes in the angle brackets: 8 digits and 2 brackets are 10 bytes, so
    // the end is 126.
    EXPECT_EQ(patched.sigEnd, static_cast<Goffset>(contents + 10));
    EXPECT_EQ(patched.fileSize, static_cast<Goffset>(head.size() + object.size() + tail.size()));
    std::string expected = head + object + tail;
    // The file is 201 bytes long, so the numbers are 116, 126 and 201 - 126 = 75. Each is padded
    // with blanks to the ten columns of its placeholder, which keeps all later offsets as they
    // were.
    const std::string rangeText = "[0 " + std::to_string(contents) + "        " + std::to_string(contents + 10) +
                                  "        " + std::to_string(patched.fileSize - patched.sigEnd) + "         ]";
    // The last match, as the first one is the copy in the reason.
    const size_t placeholder = expected.rfind("[0 9999999999");
    expected.replace(placeholder, rangeText.size(), rangeText);
    EXPECT_EQ(patched.bytes, expected);

    // The signature goes between the same bytes, and nothing else changes.
    FILE *file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // Five bytes need ten hex digits, but only eight fit between the brackets. The call refuses
    // and must leave the file alone, as the comparison at the end shows.
    EXPECT_FALSE(FormWidgetSignature::updateSignature(file, patched.sigStart, patched.sigEnd, {1, 2, 3, 4, 5}));
    // Four bytes fill the eight digits exactly, so no padding is left over.
    EXPECT_TRUE(FormWidgetSignature::updateSignature(file, patched.sigStart, patched.sigEnd, {0xab, 0x01, 0xff, 0x10}));
    std::fclose(file);
    // Eleven characters are replaced by eleven, the blank behind the bracket included, so the
    // expected text keeps its length.
    expected.replace(contents, 11, "<ab01ff10> ");
    EXPECT_EQ(testsupport::readFile(path), expected);
}

// A placeholder has ten columns, so 9999999999 is the largest number that fits. A larger one has
// to be refused, since writing it would move the bytes that the ranges describe.
TEST(SignaturePatching, NumbersBeyondTenColumnsFail)
{
    const struct
    {
        Goffset value;
        const char *written; // null: refused
    } cases[] = {{0, "0         "}, {9999999999LL, "9999999999"}, {10000000000LL, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        std::string text = "[0 9999999999 ]";
        // The span covers the text without its closing NUL, and the patching works in place.
        char *after = patchByteRangeNumber(std::span<char>(text.data(), text.size()), c.value);
        if (c.written) {
            ASSERT_NE(after, nullptr);
            // The result points just behind the ten columns, 3 + 10 = 13, so the next number can
            // be patched from there.
            EXPECT_EQ(after, text.data() + 13);
            EXPECT_EQ(text, "[0 " + std::string(c.written) + " ]");
        } else {
            EXPECT_EQ(after, nullptr);
            // A refused number leaves the placeholder whole, with no digits written.
            EXPECT_EQ(text, "[0 9999999999 ]");
        }
    }
    // Nine nines are not a placeholder, so there is nothing to patch even for a small number.
    std::string none = "[0 999999999 ]";
    EXPECT_EQ(patchByteRangeNumber(std::span<char>(none.data(), none.size()), 1), nullptr);

    // A signature dictionary past 10^10 bytes into a (sparse) file cannot be given its ByteRange.
    testsupport::TempDir temp;
    const std::string path = temp.path() + "/far.pdf";
    // The dictionary starts at the first offset with eleven digits, and its Contents value lies 12
    // bytes later, at 10000000012.
    const Goffset start = 10000000000LL;
    const std::string object = "<</Contents <0000> /ByteRange [0 9999999999 9999999999 9999999999 ] >> ";
    {
        FILE *file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Seeking past the end before writing leaves a hole, so on a file system that supports it
        // the file takes up little room.
        const bool written = fseeko(file, static_cast<off_t>(start), SEEK_SET) == 0 &&
                             std::fwrite(object.data(), 1, object.size(), file) == object.size();
        std::fclose(file);
        if (!written) {
            // Lack of support for such a file says nothing about the patching, so the test is
            // skipped and not failed.
            GTEST_SKIP() << "no sparse file of 10 GB here";
        }
    }
    // The file is not read back, as only the refusal matters here.
    const PatchedObject patched = patch(path, start, start + static_cast<Goffset>(object.size()), false);
    // Removed before the check, so the huge file is gone even if the check fails.
    std::filesystem::remove(path);
    EXPECT_FALSE(patched.ok);
}

} // namespace
