// Signatures made by independent producers (mutool sign, openssl cms; see tests/data/forms/make-signed-documents.py)
// validated over real NSS databases made with certutil and pk12util. Each verdict and each record is compared
// with what openssl, cmsutil, mutool, certutil and vfychain say about the same bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldSignature.h"
#include "forms/NSSCryptoSignBackend.h"
#include "forms/NSSSignatureVerification.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

using testsupport::runCommand;

namespace {

// The text after `marker` up to the end of its line, searching from `from`; empty when absent.
std::string lineAfter(const std::string &text, const std::string &marker, size_t from = 0)
{
    const size_t at = text.find(marker, from);
    // A start of npos ends up here as well, so a caller can pass on the result of a failed search
    // and simply gets an empty text.
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + marker.size();
    // Without a line break the search gives npos, and the length is still larger than what
    // remains, so substr stops at the end of the text.
    return text.substr(start, text.find('\n', start) - start);
}

// Seconds since 1970 of openssl's "Dec 28 04:33:17 2026 GMT".
int64_t opensslTime(const std::string &text)
{
    // Zeroed because strptime sets only the fields its format names.
    std::tm tm{};
    if (!strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &tm)) {
        // -1 marks a text that could not be read, which stays distinct from 0, the value for a
        // signature without a signing time.
        return -1;
    }
    // timegm takes the fields as UTC; mktime would shift the result by the time zone of the
    // machine.
    return timegm(&tm);
}

// Shared helpers for the tests below: open a document from the fixtures, pick one signature field
// and validate it. The field and the record that validation returns are plain pointers, so the
// document has to outlive their use.
class SignedDocumentTest : public testsupport::SignedDocumentsTest
{
protected:
    std::unique_ptr<PDFDoc> open(const std::string &name) const
    {
        return testsupport::openPdf(testsupport::readFile(doc(name)));
    }

    // Gives null when there is no form, when the index is past the last root field or when the
    // field is of another type. The type check comes before the cast, which has no check of its
    // own.
    static FormFieldSignature *field(PDFDoc *pdf, int index)
    {
        Form *form = pdf->getCatalog()->getForm();
        if (!form || index >= form->getRootFieldCount()) {
            return nullptr;
        }
        FormField *found = form->getRootFieldAt(index);
        return found->getFieldType() == formSignature ? static_cast<FormFieldSignature *>(found) : nullptr;
    }

    // Validates without the certificate check, counting the callbacks.
    static const SignatureInfo *validate(FormFieldSignature *sig, int *calls)
    {
        // The second argument forces a new validation and the third is the validation time, 0 for
        // now. Tests read the counter as soon as this returns, so without a certificate check the
        // callback has to run before that.
        return sig->validateSignatureAsync(false, true, 0, false, false, [calls] { ++*calls; });
    }
};

// What the oracles say of one signature: cmsutil's signer and status, openssl's digest, signing time and signer
// subject.
struct OracleView
{
    std::string cmsutilSigner;
    std::string cmsutilStatus;
    std::string digest;
    // Stays 0 when openssl prints no signingTime attribute, and becomes -1 when the attribute is
    // there but its text cannot be read as a UTCTIME.
    int64_t signingTime = 0;
    std::string subjectDN;
};

// Runs cmsutil for signer and status, then openssl three times: to print the structure, to extract
// the signer certificate and to print its subject. The arguments der and content are paths. For an
// attached signature the content is inside the CMS, so neither tool is given a content file.
OracleView askOracles(const std::string &db, const std::string &der, const std::string &content, bool attached,
                      const std::string &tempDir)
{
    OracleView view;
    const std::string contentOption = attached ? "" : " -c '" + content + "'";
    // The header goes where the content goes.
    const std::string cmsutil =
        runCommand("cmsutil -D -h 2 -d 'sql:" + db + "' -i '" + der + "'" + contentOption + " 2>&1");
    // Only signer0 is read, so the answer describes the first signer of the message.
    view.cmsutilSigner = lineAfter(cmsutil, "signer0.id=\"");
    // The rest of the line still holds the closing quote and what follows it, so the name is cut
    // at the quote.
    view.cmsutilSigner = view.cmsutilSigner.substr(0, view.cmsutilSigner.find('"'));
    view.cmsutilStatus = lineAfter(cmsutil, "signer0.status=");
    view.cmsutilStatus = view.cmsutilStatus.substr(0, view.cmsutilStatus.find(';'));

    const std::string printed = runCommand("openssl cms -cmsout -print -inform DER -in '" + der + "' 2>&1");
    // The later searches start here because digest algorithms and certificates printed earlier in
    // the structure carry similar labels.
    const size_t signer = printed.find("signerInfos:");
    // Goes in steps from the signer infos to the digestAlgorithm label and then to the first
    // algorithm line after it, which is the signer's digest rather than its signature algorithm.
    const std::string algorithm = lineAfter(printed, "algorithm: ", printed.find("digestAlgorithm:", signer));
    // The name ends at the first blank, before the object identifier that openssl prints behind
    // it.
    view.digest = algorithm.substr(0, algorithm.find(' '));
    const size_t timeAt = printed.find("object: signingTime", signer);
    if (timeAt != std::string::npos) {
        // The attribute holds more than one line, so the UTCTIME text is looked for only after the
        // attribute's own label.
        view.signingTime = opensslTime(lineAfter(printed, "UTCTIME:", timeAt));
    }

    const std::string pem = tempDir + "/signer.pem";
    // Run for its side effect of writing the signer certificate to the pem file. The option
    // -noverify leaves the certificate chain unchecked, as only the certificate is wanted, and
    // -binary keeps the content from being converted as text.
    runCommand("openssl cms -verify -noverify -binary -inform DER -in '" + der + "'" +
               (attached ? std::string() : " -content '" + content + "'") + " -signer '" + pem +
               "' -out /dev/null 2>&1");
    std::string subject = lineAfter(runCommand("openssl x509 -in '" + pem + "' -noout -subject -nameopt RFC2253 2>&1"),
                                    "subject=");
    // NSS writes the e-mail attribute under its short name.
    const std::string email = "emailAddress=";
    // Ends because the short form does not contain the long one, so each pass removes one
    // occurrence.
    for (size_t at; (at = subject.find(email)) != std::string::npos;) {
        subject.replace(at, email.size(), "E=");
    }
    view.subjectDN = subject;
    return view;
}

// Takes the lower-case names that openssl prints. Any other name, the empty one of a failed search
// included, gives Unknown, so a missing oracle answer does not pass for a real digest.
HashAlgorithm digestOfName(const std::string &name)
{
    const std::pair<const char *, HashAlgorithm> names[] = {
        {"sha1", HashAlgorithm::Sha1},     {"sha224", HashAlgorithm::Sha224}, {"sha256", HashAlgorithm::Sha256},
        {"sha384", HashAlgorithm::Sha384}, {"sha512", HashAlgorithm::Sha512}, {"md5", HashAlgorithm::Md5}};
    for (const auto &[text, algorithm] : names) {
        if (name == text) {
            return algorithm;
        }
    }
    return HashAlgorithm::Unknown;
}

TEST_F(SignedDocumentTest, VerdictsAndRecordsAgreeWithTheOracles)
{
    // The returned path is also given to cmsutil, which needs the trusted root to call a signature
    // good.
    const std::string db = openDatabase("db-plain");
    const struct
    {
        const char *file;
        // Index among the root fields of the form, not an object number.
        int field;
        const char *stem; // of the .der, .content and .txt files
        SignatureValidationStatus status;
        // True when the signed content travels inside the CMS message; it also selects SHA-1 as
        // the expected digest.
        bool attached;
        const char *mutoolSays; // for the detached kinds
    } cases[] = {
        {"mutool-one.pdf", 0, "mutool-one-0", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"mutool-two.pdf", 0, "mutool-two-0", SIGNATURE_VALID, false, "The signature is valid but there have been"},
        {"mutool-two.pdf", 1, "mutool-two-1", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"cms-detached.pdf", 0, "cms-detached", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"cms-cades.pdf", 0, "cms-cades", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"cms-sha224.pdf", 0, "cms-sha224", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"cms-sha384.pdf", 0, "cms-sha384", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"cms-sha512.pdf", 0, "cms-sha512", SIGNATURE_VALID, false, "The document is unchanged since signing."},
        {"cms-sha1.pdf", 0, "cms-sha1", SIGNATURE_VALID, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " field " + std::to_string(c.field));
        // Opened anew for each row, so the two fields of mutool-two.pdf are validated
        // independently of each other.
        std::unique_ptr<PDFDoc> pdf = open(c.file);
        FormFieldSignature *sig = field(pdf.get(), c.field);
        ASSERT_NE(sig, nullptr);
        int calls = 0;
        const SignatureInfo *info = validate(sig, &calls);
        // The callback is due exactly once even though no certificate check was asked for.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(info->getSignatureValStatus(), c.status);
        EXPECT_TRUE(info->isSignatureGapClean());

        const std::string stem = doc(c.stem);
        const OracleView oracle = askOracles(db, stem + ".der", stem + ".content", c.attached, temp.path());
        // Checks the oracle itself first: if cmsutil had failed, the comparisons below would say
        // little.
        EXPECT_EQ(oracle.cmsutilStatus, "GoodSignature");
        EXPECT_EQ(info->getSignerName(), oracle.cmsutilSigner);
        EXPECT_EQ(info->getSubjectDN(), oracle.subjectDN);
        // The sha1 kind digests the signed bytes with SHA-1, whatever its signer names.
        EXPECT_EQ(info->getHashAlgorithm(), c.attached ? HashAlgorithm::Sha1 : digestOfName(oracle.digest));
        // Two zeros would agree without proving anything, so the oracle must really have found a
        // signing time.
        ASSERT_NE(oracle.signingTime, 0);
        EXPECT_EQ(info->getSigningTime(), oracle.signingTime);
        // The text file holds what was written into the signature dictionary. Where it is empty,
        // both reason and location are expected to be empty.
        const std::string written = testsupport::readFile(stem + ".txt");
        EXPECT_EQ(info->getReason(), lineAfter(written, "reason="));
        EXPECT_EQ(info->getLocation(), written.empty() ? "" : "Testing room");
        ASSERT_NE(info->getCertificateInfo(), nullptr);
        // The signer's name is reachable in two ways, from the signature record and from its
        // certificate record, and both have to agree.
        EXPECT_EQ(info->getCertificateInfo()->getSubjectInfo().commonName, oracle.cmsutilSigner);
        if (c.mutoolSays) {
            const std::string mutool = runCommand("mutool sign -v '" + doc(c.file) + "' 2>&1");
            // mutool reports on each signature under its object number. Searching from that
            // heading keeps the verdict of an earlier signature from matching; if the heading is
            // absent the search starts at npos and fails.
            const size_t at = mutool.find("Verifying signature " + std::to_string(sig->getFieldRef().num));
            EXPECT_NE(mutool.find(c.mutoolSays, at), std::string::npos) << mutool;
        }
    }
}

// Three different reasons to refuse: changed bytes, a signer attribute that contradicts the
// certificate, and a digest that is not accepted. The statuses differ, so a caller can tell
// altered content from an unacceptable signature.
TEST_F(SignedDocumentTest, RefusedSignatures)
{
    openDatabase("db-plain");
    // A byte changed inside the first range: mutool reports the digest broken.
    {
        std::unique_ptr<PDFDoc> pdf = open("cms-flipped.pdf");
        int calls = 0;
        EXPECT_EQ(validate(field(pdf.get(), 0), &calls)->getSignatureValStatus(), SIGNATURE_DIGEST_MISMATCH);
        EXPECT_NE(runCommand("mutool sign -v '" + doc("cms-flipped.pdf") + "' 2>&1").find("Digest error"),
                  std::string::npos);
    }
    // The signing-certificate-v2 attribute names a certificate other than the one the message carries.
    {
        std::unique_ptr<PDFDoc> pdf = open("cms-cades-othercert.pdf");
        int calls = 0;
        // The signed bytes are intact here, so the status is invalid and not a digest mismatch.
        EXPECT_EQ(validate(field(pdf.get(), 0), &calls)->getSignatureValStatus(), SIGNATURE_INVALID);
    }
    // MD5 is not a digest a signature may rest on.
    {
        std::unique_ptr<PDFDoc> pdf = open("cms-md5.pdf");
        int calls = 0;
        // The message goes to standard output and not through the error callback, so it is
        // captured around this one call.
        testing::internal::CaptureStdout();
        const SignatureValidationStatus status = validate(field(pdf.get(), 0), &calls)->getSignatureValStatus();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Unrecognized Hash ID\n");
        // The exact status is left open on purpose of this check: it must be neither valid nor the
        // initial value, which would look like a signature nobody had validated.
        EXPECT_NE(status, SIGNATURE_VALID);
        EXPECT_NE(status, SIGNATURE_NOT_VERIFIED);
    }
}

// The first block has a range that cannot be read at all, the second one that can be read but
// leaves too much unsigned, and the third covers a repeated validation.
TEST_F(SignedDocumentTest, ByteRangeFaults)
{
    openDatabase("db-plain");
    {
        std::unique_ptr<PDFDoc> pdf = open("cms-pastend.pdf");
        // Created after the document is opened, so messages from parsing do not count.
        testsupport::ErrorCapture errors;
        int calls = 0;
        const SignatureInfo *info = validate(field(pdf.get(), 0), &calls);
        // A refusal before any digest is computed still calls back, so a caller waiting for the
        // callback is not left hanging.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(info->getSignatureValStatus(), SIGNATURE_NOT_VERIFIED);
        // Stops the test here if there is no message, since the next lines index the list.
        ASSERT_EQ(errors.messages().size(), 1U);
        EXPECT_EQ(errors.messages()[0], "Illegal values in ByteRange array");
        EXPECT_EQ(errors.records()[0].pos, 0);
    }
    // The gap runs over the object after the signature dictionary: the CMS verdict stands, the file's unsigned
    // bytes are told.
    {
        std::unique_ptr<PDFDoc> pdf = open("cms-widegap.pdf");
        testsupport::ErrorCapture errors;
        int calls = 0;
        const SignatureInfo *info = validate(field(pdf.get(), 0), &calls);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(info->getSignatureValStatus(), SIGNATURE_VALID);
        // The gap is reported apart from the verdict: a valid status alone does not say that the
        // whole file is covered, so code showing the result has to look at both.
        EXPECT_FALSE(info->isSignatureGapClean());
        ASSERT_EQ(errors.messages().size(), 1U);
        EXPECT_EQ(errors.messages()[0], "ByteRange gap holds more than the signature value");
    }
    // A second validation without forcing returns the first result at once.
    {
        std::unique_ptr<PDFDoc> pdf = open("cms-detached.pdf");
        FormFieldSignature *sig = field(pdf.get(), 0);
        int calls = 0;
        // The first run is forced and leaves out the certificate check; its result is what the
        // second call finds.
        validate(sig, &calls);
        testsupport::ErrorCapture errors;
        sig->validateSignatureAsync(true, false, 0, false, false, [&calls] { ++calls; });
        // The callback runs for the stored result too, which brings the count from 1 to 2.
        EXPECT_EQ(calls, 2);
        // Although the second call asks for the certificate check, the stored result is returned
        // before one is started. A caller who wants it later has to force the validation.
        EXPECT_EQ(sig->validateSignatureResult(), CERTIFICATE_NOT_VERIFIED);
        EXPECT_TRUE(errors.messages().empty());
    }
}

TEST_F(SignedDocumentTest, HandlerRefusesWhatIsNotCms)
{
    openDatabase("db-plain");
    testsupport::ErrorCapture errors;
    // The bytes are no CMS message, so the handler is left without a signer and each query below
    // has to cope with that.
    NSSSignatureVerification handler(std::vector<unsigned char>(200, 0x30), CryptoSign::SignatureType::adbe_pkcs7_detached);
    EXPECT_EQ(handler.validateSignature(), SIGNATURE_GENERIC_ERROR);
    EXPECT_EQ(handler.getHashAlgorithm(), HashAlgorithm::Unknown);
    EXPECT_EQ(handler.getSignerName(), "");
    // Asking for the result before a check was started gives the initial status and does not
    // block.
    EXPECT_EQ(handler.validateCertificateResult(), CERTIFICATE_NOT_VERIFIED);
    // One message in total, although the handler has been asked four times by now.
    ASSERT_EQ(errors.messages().size(), 1U);
    EXPECT_EQ(errors.messages()[0], "Input couldn't be parsed as a CMS signature");
    EXPECT_EQ(errors.records()[0].category, errInternal);

    // Without a signer the certificate check still reports, once, and ends in a generic error.
    std::atomic<int> calls{0};
    handler.validateCertificateAsync({}, false, false, [&calls] { ++calls; });
    // Fetching the result comes before the counter is read, so a check still running has finished
    // by then.
    EXPECT_EQ(handler.validateCertificateResult(), CERTIFICATE_GENERIC_ERROR);
    EXPECT_EQ(calls, 1);

    NSSCryptoSignBackend backend;
    // The NSS backend gives no handler for a PGP signature, so callers have to check the pointer.
    EXPECT_EQ(backend.createVerificationHandler({1, 2}, CryptoSign::SignatureType::g10c_pgp_signature_detached),
              nullptr);
}

// The certificate verdicts over databases with the root trusted, without the root, and with an expired signer.
struct TrustCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores, as gtest demands.
    const char *name;
    const char *database; // in the fixtures, or (starting with "docs:") among the signed documents
    const char *document;
    const char *signerPem; // likewise
    const char *nickname;  // of the signer in the database, for certutil -V
    // This and validationTime give the same instant in two notations, one for the tools and one
    // for our code. They have to be changed together: 250601000000Z is 1748736000 seconds since
    // 1970.
    const char *certutilTime; // -b, or null for now
    time_t validationTime;    // 0 for now
    // Also selects which answers of certutil and vfychain the test looks for.
    CertificateValidationStatus status;
};

// The first two rows differ only in the database, and so in whether the root is there; the last
// two differ only in the time, which turns an expired certificate into a trusted one.
const TrustCase trustCases[] = {
    {"RootTrusted", "db-plain", "cms-detached.pdf", "rsa2048.pem", "rsa2048", nullptr, 0, CERTIFICATE_TRUSTED},
    {"RootAbsent", "docs:db-noroot", "cms-detached.pdf", "rsa2048.pem", "rsa2048", nullptr, 0,
     CERTIFICATE_UNKNOWN_ISSUER},
    {"Expired", "docs:db-expired", "cms-expired.pdf", "docs:expired.pem", "expired", nullptr, 0,
     CERTIFICATE_EXPIRED},
    // 2025-06-01, inside the expired signer's validity (two years back for one year) and its root's.
    {"ExpiredAtATimeItWasValid", "docs:db-expired", "cms-expired.pdf", "docs:expired.pem", "expired",
     "250601000000Z", 1748736000, CERTIFICATE_TRUSTED},
};

// Joins the document helpers with the table above, so that each row becomes a test of its own with
// a fresh fixture.
class CertificateTrust : public SignedDocumentTest, public testing::WithParamInterface<TrustCase>
{
protected:
    std::string resolve(const std::string &name) const
    {
        // The prefix is five characters long: "docs:db-noroot" is looked up as "db-noroot" among
        // the signed documents, while "db-plain" is taken from the fixtures as it stands.
        return name.rfind("docs:", 0) == 0 ? doc(name.substr(5)) : fixtures->path(name);
    }
};

// Validates the document over a copy of the row's database, then asks certutil and vfychain about
// the same certificate, database and time, so a wrong expectation in the table shows up as well.
TEST_P(CertificateTrust, AgreesWithCertutilAndVfychain)
{
    const TrustCase &c = GetParam();
    if (!testsupport::haveTool("vfychain")) {
        GTEST_SKIP() << "vfychain is not installed";
    }
    const std::string source = resolve(c.database);
    const std::string copy = temp.path() + "/db";
    std::filesystem::create_directories(copy);
    // These three files make up an NSS database in the sql format. The copy keeps the shared
    // fixture out of reach of whatever the library and the tools write.
    for (const char *file : {"cert9.db", "key4.db", "pkcs11.txt"}) {
        std::filesystem::copy_file(source + "/" + file, copy + "/" + file);
    }
    // Has to come before the validation, which is what first needs the database.
    NSSSignatureConfiguration::setNSSDir(GooString(copy));

    std::unique_ptr<PDFDoc> pdf = open(c.document);
    FormFieldSignature *sig = field(pdf.get(), 0);
    ASSERT_NE(sig, nullptr);
    std::atomic<int> calls{0};
    const SignatureInfo *info =
        sig->validateSignatureAsync(true, true, c.validationTime, false, false, [&calls] { ++calls; });
    // The certificate's verdict is only of interest for a sound signature, so the test stops here
    // otherwise.
    ASSERT_EQ(info->getSignatureValStatus(), SIGNATURE_VALID);
    // Waits for the certificate check if it is still running, which is why the counter is read
    // only afterwards.
    EXPECT_EQ(sig->validateSignatureResult(), c.status);
    EXPECT_EQ(calls, 1);
    // Asked a second time, the result must be the same and still be available.
    EXPECT_EQ(sig->validateSignatureResult(), c.status);

    // Both tools take the time in the same option; left empty, they use the current time.
    const std::string time = c.certutilTime ? std::string(" -b ") + c.certutilTime : std::string();
    const std::string certutil =
        runCommand("certutil -V -u S -n '" + std::string(c.nickname) + "' -d 'sql:" + copy + "'" + time + " 2>&1");
    int vfyStatus = 0;
    const std::string vfychain = runCommand("vfychain -d 'sql:" + copy + "' -pp -u 4" + time + " -a '" +
                                                resolve(c.signerPem) + "' 2>&1",
                                            &vfyStatus);
    switch (c.status) {
    case CERTIFICATE_TRUSTED:
        // The trusted case checks the exit status of vfychain, while the failing cases look for
        // the specific reason, as any failure would give a non-zero status.
        EXPECT_NE(certutil.find("certificate is valid"), std::string::npos) << certutil;
        EXPECT_EQ(vfyStatus, 0) << vfychain;
        break;
    case CERTIFICATE_UNKNOWN_ISSUER:
        EXPECT_NE(certutil.find("issuer is not recognized"), std::string::npos) << certutil;
        // -8179 is the NSS error for an unknown issuer.
        EXPECT_NE(vfychain.find("ERROR -8179"), std::string::npos) << vfychain;
        break;
    case CERTIFICATE_EXPIRED:
        EXPECT_NE(certutil.find("has expired"), std::string::npos) << certutil;
        // -8181 is the NSS error for an expired certificate.
        EXPECT_NE(vfychain.find("ERROR -8181"), std::string::npos) << vfychain;
        break;
    // A row with another status fails until it is given answers of the tools to compare with.
    default:
        ADD_FAILURE() << "no oracle for this status";
    }
}

// The generator uses the row's own name, so a failure reads as RootAbsent or Expired instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Databases, CertificateTrust, testing::ValuesIn(trustCases),
                         [](const testing::TestParamInfo<TrustCase> &info) { return std::string(info.param.name); });

// Two documents validated on two threads at once, the certificate checks reporting on their workers; the results
// are collected on the main thread afterwards.
TEST_F(SignedDocumentTest, ValidationConcurrency)
{
    openDatabase("db-plain");
    std::unique_ptr<PDFDoc> first = open("mutool-two.pdf");
    std::unique_ptr<PDFDoc> second = open("cms-cades.pdf");
    // The plain pointers belong to the two documents, which stay alive to the end of the test.
    std::vector<FormFieldSignature *> fields = {field(first.get(), 0), field(first.get(), 1),
                                                field(second.get(), 0)};
    // Checked on the main thread, where a failed assertion ends the test; on a worker it would
    // only leave that function.
    for (FormFieldSignature *sig : fields) {
        ASSERT_NE(sig, nullptr);
    }
    std::atomic<int> calls{0};
    // The list is passed by value, so each thread has its own copy, and only the atomic counter is
    // shared.
    auto validateAll = [&calls](std::vector<FormFieldSignature *> mine) {
        for (FormFieldSignature *sig : mine) {
            sig->validateSignatureAsync(true, false, 0, false, false, [&calls] { ++calls; });
        }
    };
    // Both fields of the first document go to the same thread: the threads share the library but
    // not a document.
    std::thread one(validateAll, std::vector<FormFieldSignature *>{fields[0], fields[1]});
    std::thread two(validateAll, std::vector<FormFieldSignature *>{fields[2]});
    one.join();
    two.join();
    for (FormFieldSignature *sig : fields) {
        SCOPED_TRACE(sig->getFieldRef().num);
        EXPECT_EQ(sig->getSignatureInfo()->getSignatureValStatus(), SIGNATURE_VALID);
        // Collected on a thread other than the one that started the check; it waits until the
        // worker is done.
        EXPECT_EQ(sig->validateSignatureResult(), CERTIFICATE_TRUSTED);
    }
    // Only after the loop has collected each result is it certain that the three callbacks have
    // run.
    EXPECT_EQ(calls, 3);
}


// The first validations of a process, started on several threads at the same moment, each set NSS up implicitly:
// it must be set up once, from the one profile database of the user, and every thread must find its root there.
TEST_F(SignedDocumentTest, FirstValidationConcurrency)
{
    const std::string home = temp.makeDir("home");
    const std::string profile = copyOfDatabase("db-plain", "home/.mozilla/firefox/test.default");
    // The environment is changed before a thread exists, because setenv must not run while another
    // thread may read it.
    setenv("HOME", home.c_str(), 1);
    // Values inherited from outside could lead to another profile, so HOME alone is left to
    // decide.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("MOZ_LEGACY_HOME");

    constexpr int threadCount = 8;
    const char *names[] = {"cms-detached.pdf", "cms-cades.pdf", "mutool-one.pdf"};
    // A document of its own per thread: what is shared is only the process-wide NSS set-up.
    std::vector<std::unique_ptr<PDFDoc>> docs;
    // The pointers borrow from the documents in docs, so that list has to stay alive until the
    // threads are joined.
    std::vector<FormFieldSignature *> fields;
    for (int i = 0; i < threadCount; ++i) {
        // With eight threads the names repeat: 0, 3 and 6 open the first file, 1, 4 and 7 the
        // second, 2 and 5 the third, each as a separate document.
        docs.push_back(open(names[i % 3]));
        fields.push_back(field(docs.back().get(), 0));
        ASSERT_NE(fields.back(), nullptr) << names[i % 3];
    }

    testsupport::ErrorCapture errors;
    std::atomic<int> calls{0};
    // Sized in full before the threads start, so each one writes its own element and nothing is
    // reallocated while they run.
    std::vector<CertificateValidationStatus> statuses(threadCount, CERTIFICATE_NOT_VERIFIED);
    std::vector<SignatureValidationStatus> signatureStatuses(threadCount, SIGNATURE_NOT_VERIFIED);
    // Holds each thread until the eighth has arrived. Without it the first could finish the set-up
    // before the others start.
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value, since the loop goes on changing it; the rest is captured
        // by reference and outlives the threads because they are joined below.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            FormFieldSignature *sig = fields[static_cast<size_t>(i)];
            const SignatureInfo *info = sig->validateSignatureAsync(true, true, 0, false, false, [&calls] { ++calls; });
            signatureStatuses[static_cast<size_t>(i)] = info->getSignatureValStatus();
            // Each thread waits for its own certificate check, so after the joins no callback is
            // outstanding.
            statuses[static_cast<size_t>(i)] = sig->validateSignatureResult();
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    // The directory was not set by the test, so this shows that the profile was found by searching
    // below HOME.
    EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), profile);
    EXPECT_TRUE(errors.records().empty());
    EXPECT_EQ(calls, threadCount);
    for (int i = 0; i < threadCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(signatureStatuses[static_cast<size_t>(i)], SIGNATURE_VALID);
        EXPECT_EQ(statuses[static_cast<size_t>(i)], CERTIFICATE_TRUSTED);
    }
}

} // namespace
