// Signature fields read from small files built here: the signature dictionary, the signed range bounds, the cut
// of the signature from its padded Contents, the hashing in blocks, and the failures that validation reports
// before any signature backend is asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "forms/Form.h"
#include "forms/FormFieldSignature.h"
#include "objects/Stream.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"

using CryptoSign::SignatureType;

namespace {

// Turns dictionary entries written as text into small open documents and checks what the signature
// field makes of them. SignedFile builds the document and keeps a pointer to its field, while hex,
// der and contentsEntry produce the Contents bytes that go into the text. RecordingHandler takes
// the place of a backend's verification object, so the hashing test can see the blocks it is
// handed. Where errors are counted, the ErrorCapture is created after the document is open, so
// that the count covers only the call being tested.
std::string hex(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A DER SEQUENCE header followed by content bytes and padding.
std::vector<unsigned char> der(std::vector<unsigned char> header, size_t content, size_t padding,
                               unsigned char fill = 0x41)
{
    // The length bytes in the header are not derived from content, so a case can declare more than
    // it holds: {0x30, 0x82, 0x05, 0x00} with 0x4FF content bytes promises 1280 bytes and carries
    // 1279.
    header.insert(header.end(), content, fill);
    header.insert(header.end(), padding, 0);
    return header;
}

// A document whose only field is a signature field with the given V entries (no V when empty).
class SignedFile
{
public:
    explicit SignedFile(const std::string &valueEntries)
    {
        // The field is object 5 and the signature dictionary object 6. With empty entries object 6
        // is still written, but nothing refers to it, which makes the field an unsigned one.
        const std::string value = valueEntries.empty() ? "" : " /V 6 0 R";
        doc = formtest::openForm("<< /Fields [5 0 R] >>",
                                 {"<< /FT /Sig /T (Sig) /Type /Annot /Subtype /Widget /Rect [0 0 10 10]" + value +
                                      " >>",
                                  "<< /Type /Sig " + valueEntries + " >>"});
        // The cast is unchecked and relies on the only root field having /FT /Sig.
        field = static_cast<FormFieldSignature *>(doc->getCatalog()->getForm()->getRootFieldAt(0));
    }

    std::unique_ptr<PDFDoc> doc;
    // Borrowed from the form that doc holds, so it must not be used after this SignedFile is gone.
    FormFieldSignature *field = nullptr;
};

std::string contentsEntry(const std::vector<unsigned char> &bytes)
{
    // A hex string can carry zero bytes, parentheses and backslashes through the file text without
    // escaping.
    return "/Contents <" + hex(bytes) + ">";
}

TEST(SignatureField, DictionaryEntriesAsStored)
{
    SignedFile file("/SubFilter /ETSI.CAdES.detached /Reason <FEFF00E9> /Location (Desk) "
                    "/M (D:20261227101500+01'00') /ByteRange [0 10 20 30] " +
                    contentsEntry({1, 2, 3}));
    ASSERT_NE(file.field, nullptr);
    EXPECT_EQ(file.field->getFieldType(), formSignature);
    EXPECT_EQ(file.field->getSignatureType(), SignatureType::ETSI_CAdES_detached);
    const SignatureInfo *info = file.field->getSignatureInfo();
    EXPECT_TRUE(info->isSubfilterSupported());
    // The explicit length of 4 is needed because a C string would end at the zero byte. The text
    // stays in its stored UTF-16 form, byte order mark included.
    EXPECT_EQ(info->getReason(), std::string("\xFE\xFF\x00\xE9", 4));
    EXPECT_EQ(info->getLocation(), "Desk");
    EXPECT_EQ(info->getSigningTime(), 1798362900); // 2026-12-27 09:15:00 UTC
    EXPECT_EQ(info->getSignatureValStatus(), SIGNATURE_NOT_VERIFIED);
    EXPECT_EQ(file.field->getSignature(), (std::vector<unsigned char>{1, 2, 3}));
    // ByteRange holds pairs of offset and length, while the bounds are start and end: 20 with
    // length 30 becomes 20 and 50.
    EXPECT_EQ(file.field->getSignedRangeBounds(), (std::vector<int64_t>{0, 10, 20, 50}));
    ASSERT_EQ(file.field->getWidgetCount(), 1);
    auto *widget = static_cast<FormWidgetSignature *>(file.field->getWidgetAt(0));
    EXPECT_EQ(widget->getFieldType(), formSignature);
    EXPECT_EQ(widget->signatureType(), SignatureType::ETSI_CAdES_detached);
    // The field's dictionary is also its widget, so getCreateWidget returns the existing one and
    // creates nothing.
    EXPECT_EQ(file.field->getCreateWidget(), widget);
}

TEST(SignatureField, SubFilterKinds)
{
    const struct
    {
        const char *subFilter;
        // An unfamiliar name gives unknown_signature_type, but a string in place of a name counts
        // as no SubFilter at all and gives unsigned_signature_field, even when its text is a
        // supported kind.
        SignatureType type;
        bool supported;
    } cases[] = {
        {"/adbe.pkcs7.sha1", SignatureType::adbe_pkcs7_sha1, true},
        {"/adbe.pkcs7.detached", SignatureType::adbe_pkcs7_detached, true},
        {"/g10c.pgp.signature.detached", SignatureType::g10c_pgp_signature_detached, true},
        {"/adbe.x509.rsa_sha1", SignatureType::unknown_signature_type, false},
        {"(adbe.pkcs7.detached)", SignatureType::unsigned_signature_field, false},
    };
    for (const auto &c : cases) {
        SignedFile file(std::string("/SubFilter ") + c.subFilter);
        EXPECT_EQ(file.field->getSignatureType(), c.type) << c.subFilter;
        EXPECT_EQ(file.field->getSignatureInfo()->isSubfilterSupported(), c.supported) << c.subFilter;
    }
}

TEST(SignatureField, UnsignedFieldReportsMissingSignature)
{
    SignedFile file("");
    EXPECT_EQ(file.field->getSignatureType(), SignatureType::unsigned_signature_field);
    EXPECT_TRUE(file.field->getSignature().empty());
    // The synchronous result is an error although no validation has run.
    EXPECT_EQ(file.field->validateSignatureResult(), CERTIFICATE_GENERIC_ERROR);
    testsupport::ErrorCapture errors;
    int calls = 0;
    // The callback must run even when validation fails early, or a caller waiting for it would
    // never continue. The count is read right after the return, so the call has to happen before
    // that.
    const SignatureInfo *info = file.field->validateSignatureAsync(true, false, 0, false, false, [&] { ++calls; });
    EXPECT_EQ(info, file.field->getSignatureInfo());
    EXPECT_EQ(info->getSignatureValStatus(), SIGNATURE_NOT_VERIFIED);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(errors.records().size(), 1U);
    EXPECT_EQ(errors.records()[0].pos, 0);
    EXPECT_EQ(errors.messages()[0], "Invalid or missing Signature string");
}

// Bounds of each pair whose two entries are integers, for exactly four entries.
TEST(SignatureField, SignedRangeBounds)
{
    const struct
    {
        const char *byteRange;
        // A pair with a non-integer entry is dropped on its own, so [0.5 100 200 50] still gives
        // 200 and 250. An array of two or six entries gives nothing, even if its pairs are valid.
        // The 9999999999 case needs 64-bit offsets.
        std::vector<int64_t> bounds;
    } cases[] = {
        {"[0 100 200 50]", {0, 100, 200, 250}},
        {"[0 100 9999999999 1]", {0, 100, 9999999999, 10000000000}},
        {"[0 100 (x) 50]", {0, 100}},
        {"[0.5 100 200 50]", {200, 250}},
        {"[0 100 200 50 300 1]", {}},
        {"[0 100]", {}},
        {"(0 100 200 50)", {}},
    };
    for (const auto &c : cases) {
        SignedFile file(std::string("/ByteRange ") + c.byteRange);
        EXPECT_EQ(file.field->getSignedRangeBounds(), c.bounds) << c.byteRange;
    }
}

// The signature proper is the DER object the Contents starts with; its padding is dropped.
TEST(SignatureField, CheckedSignatureCut)
{
    // 0x82 announces two length bytes, here 0x0500 = 1280 content bytes, so the object is 4 + 1280
    // = 1284 = 0x504 bytes long and the 2000 padding bytes must go.
    const std::vector<unsigned char> cut0x504 = der({0x30, 0x82, 0x05, 0x00}, 0x500, 2000);
    // The length byte 0x80 means an indefinite length, which two zero bytes end. Here they are the
    // last two bytes, so all 2 + 300 + 2 = 304 bytes belong to the signature.
    std::vector<unsigned char> indefinite = der({0x30, 0x80}, 300, 2);
    std::vector<unsigned char> unterminated = der({0x30, 0x80}, 300, 1);
    const struct
    {
        const char *name;
        std::vector<unsigned char> contents;
        const char *byteRange;
        // The expected length of the cut, or nullopt when no signature may come out. The smallest
        // accepted case is 3 + 0x93 = 150 bytes, and one byte less is refused. The short form is
        // refused although its Contents holds 2 + 127 + 100 = 229 bytes.
        std::optional<size_t> size;
    } cases[] = {
        {"149 bytes", der({0x30, 0x81, 0x92}, 0x92, 0), "[0 1 2 3]", std::nullopt},
        {"150 bytes", der({0x30, 0x81, 0x93}, 0x93, 0), "[0 1 2 3]", 150},
        {"long form with padding", cut0x504, "[0 1 2 3]", 0x504},
        {"four length bytes", der({0x30, 0x84, 0x00, 0x00, 0x01, 0x00}, 0x100, 40), "[0 1 2 3]", 0x106},
        {"content past the end", der({0x30, 0x82, 0x05, 0x00}, 0x4FF, 0), "[0 1 2 3]", std::nullopt},
        {"indefinite, two zeros", indefinite, "[0 1 2 3]", indefinite.size()},
        {"indefinite, one zero", unterminated, "[0 1 2 3]", std::nullopt},
        {"short form", der({0x30, 0x7F}, 0x7F, 100), "[0 1 2 3]", std::nullopt},
        {"not a SEQUENCE", der({0x31, 0x81, 0x93}, 0x93, 0), "[0 1 2 3]", std::nullopt},
        // Counts that overflowed 64 bits, or wrapped the sum of header and content, once cut the vector wrongly.
        {"eight length bytes", der({0x30, 0x88, 0x80, 0, 0, 0, 0, 0, 0, 0x10}, 300, 0), "[0 1 2 3]", std::nullopt},
        {"eight length bytes that wrap", der({0x30, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 300, 0),
         "[0 1 2 3]", std::nullopt},
        {"127 length bytes", der({0x30, 0xFF}, 300, 0, 0xFF), "[0 1 2 3]", std::nullopt},
        {"five length bytes", der({0x30, 0x85, 0, 0, 0, 1, 0}, 300, 0), "[0 1 2 3]", std::nullopt},
        {"six ByteRange entries", cut0x504, "[0 1 2 3 4 5]", std::nullopt},
    };
    for (const auto &c : cases) {
        SignedFile file(std::string("/ByteRange ") + c.byteRange + " " + contentsEntry(c.contents));
        const CheckedSignature checked = file.field->getCheckedSignature();
        // An assertion rather than an expectation, because the optional is dereferenced below.
        ASSERT_EQ(checked.signature.has_value(), c.size.has_value()) << c.name;
        if (c.size) {
            EXPECT_EQ(*checked.signature,
                      std::vector<unsigned char>(c.contents.begin(), c.contents.begin() + static_cast<long>(*c.size)))
                << c.name;
            EXPECT_EQ(checked.fileLength, file.doc->getBaseStream()->getLength()) << c.name;
        }
    }
}

TEST(SignatureField, OpenPgpSignatureIsTakenWhole)
{
    // These bytes do not start with a DER SEQUENCE, so the cut used for the other kinds would
    // refuse them. For this SubFilter the Contents must come back unchanged.
    const std::vector<unsigned char> contents(200, 0x89);
    SignedFile file("/SubFilter /g10c.pgp.signature.detached /ByteRange [0 1 2 3] " + contentsEntry(contents));
    EXPECT_EQ(file.field->getCheckedSignature().signature, contents);
}

// Records what the field passes to addData. The other overrides return fixed values only to
// complete the interface.
class RecordingHandler : public CryptoSign::VerificationInterface
{
public:
    void addData(const unsigned char *data, int size) override
    {
        blocks.push_back(size);
        // The cast would turn a negative size into a huge one, so the caller has to filter such
        // lengths out. The case with length -1 expects no block at all.
        bytes.append(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
    }
    SignatureValidationStatus validateSignature() override { return SIGNATURE_GENERIC_ERROR; }
    int64_t getSigningTime() const override { return 0; }
    std::string getSignerName() const override { return {}; }
    std::string getSignerSubjectDN() const override { return {}; }
    HashAlgorithm getHashAlgorithm() const override { return HashAlgorithm::Unknown; }
    CertificateValidationStatus validateCertificateResult() override { return CERTIFICATE_NOT_VERIFIED; }
    // The callback is dropped without being called, so this handler cannot serve a test that waits
    // for certificate validation to finish.
    void validateCertificateAsync(std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>,
                                  bool, bool, const std::function<void()> &) override
    {
    }
    std::unique_ptr<X509CertificateInfo> getCertificateInfo() const override { return nullptr; }

    std::vector<int> blocks;
    std::string bytes;
};

TEST(SignatureField, HashesInBlocksOf4096)
{
    // A file of more than 8 KiB: a page whose content stream is padding.
    const std::string padding(9000, 'x');
    // The file's bytes are kept as a string so that the hashed data can be compared with them by
    // offset.
    const std::string file =
        formtest::formFile("<< /Fields [5 0 R] >>",
                           {"<< /FT /Sig /T (S) >>", testsupport::PdfBuilder::stream("", padding)});
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(file);
    auto *field = static_cast<FormFieldSignature *>(doc->getCatalog()->getForm()->getRootFieldAt(0));
    const struct
    {
        long long from;
        long long length;
        // Full blocks come first and the remainder last: 8192 + 7 splits into 4096, 4096 and 7. A
        // zero or negative length produces no block.
        std::vector<int> blocks;
    } cases[] = {{0, 4096, {4096}}, {10, 4097, {4096, 1}}, {5, 8192 + 7, {4096, 4096, 7}}, {3, 0, {}}, {3, -1, {}}};
    for (const auto &c : cases) {
        RecordingHandler handler;
        // Hashing starts at the stream's current position, which the preceding case has moved, so
        // it is set anew for each case.
        doc->getBaseStream()->setPos(c.from);
        field->hashSignedDataBlock(&handler, c.length);
        EXPECT_EQ(handler.blocks, c.blocks) << c.length;
        // The expected text is cut to the length that was recorded, so this checks only the
        // content. The amount is checked by the block sizes above.
        EXPECT_EQ(handler.bytes, file.substr(static_cast<size_t>(c.from), handler.bytes.size())) << c.length;
    }
    // A null handler has to be tolerated, and the test passes here if the call returns.
    field->hashSignedDataBlock(nullptr, 10);
}

// Each failure before the backend is asked reports once at position 0, calls back once and leaves the status.
TEST(SignatureField, ValidationFailuresBeforeTheBackend)
{
    // A well-formed signature of 4 + 256 = 260 bytes with padding, so that the cases using it fail
    // because of their ByteRange.
    const std::vector<unsigned char> signature = der({0x30, 0x82, 0x01, 0x00}, 0x100, 10);
    const struct
    {
        // Six ByteRange entries are not reported as a ByteRange error: the array passes that
        // check, but no signature is cut for it, hence the Signature message. The last case
        // declares 256 content bytes and holds only 0x90 = 144.
        std::string entries;
        const char *message;
    } cases[] = {
        {"/ByteRange [0 1 2 3]", "Invalid or missing Signature string"},
        {contentsEntry(signature), "Invalid or missing ByteRange array"},
        {"/ByteRange (0 1 2 3) " + contentsEntry(signature), "Invalid or missing ByteRange array"},
        {"/ByteRange [0] " + contentsEntry(signature), "Too few elements in ByteRange array"},
        {"/ByteRange [0 1 2 3 4 5] " + contentsEntry(signature), "Invalid or missing Signature string"},
        {"/ByteRange [0 1 2 3] " + contentsEntry(der({0x30, 0x82, 0x01, 0x00}, 0x90, 0)),
         "Invalid or missing Signature string"},
    };
    for (const auto &c : cases) {
        SignedFile file("/SubFilter /adbe.pkcs7.detached " + c.entries);
        testsupport::ErrorCapture errors;
        int calls = 0;
        file.field->validateSignatureAsync(false, false, 0, false, false, [&] { ++calls; });
        EXPECT_EQ(calls, 1) << c.entries;
        ASSERT_EQ(errors.records().size(), 1U) << c.entries;
        EXPECT_EQ(errors.messages()[0], c.message) << c.entries;
        EXPECT_EQ(errors.records()[0].category, errSyntaxError) << c.entries;
        EXPECT_EQ(errors.records()[0].pos, 0) << c.entries;
        EXPECT_EQ(file.field->getSignatureInfo()->getSignatureValStatus(), SIGNATURE_NOT_VERIFIED) << c.entries;
    }
}

TEST(SignatureField, AppearanceValuesAndCertificate)
{
    SignedFile file("");
    EXPECT_EQ(file.field->getCustomAppearanceLeftFontSize(), 20);
    EXPECT_EQ(file.field->getImageResource(), Ref::INVALID());
    file.field->setCustomAppearanceContent(GooString("Signed by me"));
    file.field->setCustomAppearanceLeftContent(GooString("Me"));
    // Zero is stored as given and does not bring back the default of 20.
    file.field->setCustomAppearanceLeftFontSize(0);
    file.field->setImageResource({12, 0});
    EXPECT_EQ(file.field->getCustomAppearanceContent().toStr(), "Signed by me");
    EXPECT_EQ(file.field->getCustomAppearanceLeftContent().toStr(), "Me");
    EXPECT_EQ(file.field->getCustomAppearanceLeftFontSize(), 0);
    EXPECT_EQ(file.field->getImageResource(), (Ref{12, 0}));
    auto certificate = std::make_unique<X509CertificateInfo>();
    // The raw pointer is taken first because setCertificateInfo empties the unique_ptr passed to
    // it. Comparing it later shows that the field holds the same object and not a copy.
    const X509CertificateInfo *given = certificate.get();
    file.field->setCertificateInfo(certificate);
    EXPECT_EQ(certificate, nullptr);
    EXPECT_EQ(file.field->getCertificateInfo(), given);
}

// A signature field whose dictionary is not its widget gets a widget made from its own dictionary.
TEST(SignatureField, CreatesTheMissingWidget)
{
    // The empty Kids array leaves the field without a widget, and the Rect is there for the
    // annotation that will be made.
    std::unique_ptr<PDFDoc> doc = formtest::openForm("<< /Fields [5 0 R] >>", {"<< /FT /Sig /T (S) /Kids [] /Rect [0 0 10 10] >>"});
    auto *field = static_cast<FormFieldSignature *>(doc->getCatalog()->getForm()->getRootFieldAt(0));
    ASSERT_EQ(field->getWidgetCount(), 0);
    testsupport::ErrorCapture errors;
    FormWidget *widget = field->getCreateWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(field->getWidgetCount(), 1);
    EXPECT_EQ(widget->getFieldType(), formSignature);
    EXPECT_NE(widget->getWidgetAnnotation(), nullptr);
    // A second request returns the same widget. The single error counted below covers both calls,
    // so creation happens and is reported once.
    EXPECT_EQ(field->getCreateWidget(), widget);
    ASSERT_EQ(errors.messages().size(), 1U);
    EXPECT_EQ(errors.messages()[0], "FormFieldSignature: was asked for widget and didn't had one, creating it");
}

} // namespace

namespace {

// The document's signature fields: those of the field trees depth first (a kid under a parent first), then the
// standalone ones that only a page's widgets reach, each once.
TEST(SignatureField, DocumentListsTreeFieldsThenStandaloneOnes)
{
    const std::string sig = "/FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 10 10]";
    // The objects are numbered from 5: parent 5, kid 6, text 7, top 8 and alone 9. Object 9 is
    // missing from Fields but comes first in Annots, so the result shows that tree fields precede
    // standalone ones whatever the page order. Objects 6 and 8 are reachable both ways and must
    // not appear twice, and the text field 7 is left out.
    std::unique_ptr<PDFDoc> doc = formtest::openForm(
        "<< /Fields [5 0 R 7 0 R 8 0 R] >>",
        {"<< /T (parent) /Kids [6 0 R] >>", "<< /Parent 5 0 R /T (kid) " + sig + " >>",
         "<< /FT /Tx /T (text) /Type /Annot /Subtype /Widget /Rect [20 0 30 10] >>", "<< /T (top) " + sig + " >>",
         "<< /T (alone) " + sig + " >>"},
        "/Annots [9 0 R 8 0 R 6 0 R 7 0 R]");
    const std::vector<FormFieldSignature *> fields = doc->getSignatureFields();
    std::vector<int> numbers;
    for (const FormFieldSignature *field : fields) {
        numbers.push_back(field->getFieldRef().num);
    }
    EXPECT_EQ(numbers, (std::vector<int>{6, 8, 9}));
    // Stops the test before fields[2] is read from a shorter list.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[2]->isStandAlone());
}

} // namespace
