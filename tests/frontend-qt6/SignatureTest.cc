// Signatures through the frontend: the documents that mutool sign and openssl cms signed
// (tests/data/forms/make-signed-documents.py) validated over NSS databases made with certutil and pk12util, with
// the verdicts of mutool and openssl, a script's reading of the byte ranges and python3-cryptography's reading of
// the signer's certificate beside them; the completion notice in a running event loop; the backend settings.
// NSS is set up once per process: every test that opens a database claims its process (ctest runs each alone).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include "forms/X509CertificateInfo.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::CertificateInfo;
using Corvane::Document;
using Corvane::FormFieldSignature;
using Corvane::SignatureValidationInfo;
using testsupport::runCommand;

// Gives each test a private copy of an NSS database and opens signed documents by name. A test
// first points the frontend at its copy, then opens a document and validates the fields, because
// the folder has to be known when NSS is set up.
class FrontendSignatures : public testsupport::SignedDocumentsTest
{
protected:
    // A copy of a database of the fixtures or ("docs:") of the signed documents, at `relative` in the test's
    // folder.
    std::string copyDatabase(const std::string &name, const std::string &relative = "nssdb") const
    {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        // "docs:db-noroot" becomes doc("db-noroot"), while "db-plain" goes to the fixtures.
        const std::string source = name.rfind("docs:", 0) == 0 ? doc(name.substr(5)) : fixtures->path(name);
        const std::string copy = temp.path() + "/" + relative;
        std::filesystem::create_directories(copy);
        // These three files make up an NSS database in its SQL format: certificates, keys and the
        // module list. They are copied because a test may change the trust settings. copy_file
        // throws if the target exists, so a second copy within one test needs another `relative`.
        for (const char *file : {"cert9.db", "key4.db", "pkcs11.txt"}) {
            std::filesystem::copy_file(source + "/" + file, copy + "/" + file);
        }
        return copy;
    }

    // Points the frontend at such a copy.
    std::string useDatabase(const std::string &name, const std::string &relative = "nssdb")
    {
        const std::string copy = copyDatabase(name, relative);
        Corvane::setNSSDir(QString::fromStdString(copy));
        return copy;
    }

    // Keeps the fields beside the document they came from. Members are destroyed in reverse order,
    // so the fields go before the document does; keep `document` declared first.
    struct Opened
    {
        std::unique_ptr<Document> document;
        std::vector<std::unique_ptr<FormFieldSignature>> fields;
    };

    Opened open(const std::string &name) const
    {
        Opened opened;
        opened.document = Document::load(QString::fromStdString(doc(name)));
        // A document that fails to load leaves a null pointer and an empty list, so callers assert
        // one or the other before they index the fields.
        if (opened.document) {
            opened.fields = opened.document->signatures();
        }
        return opened;
    }
};

// Per signature field (in form order), whether its byte ranges run from the file's start to its end with exactly
// the field's Contents string between them, as pikepdf and the file's bytes tell.
std::vector<bool> scriptCoverage(const std::string &file)
{
    // /ByteRange holds two pairs of offset and length. For [0 10 20 30] in a file of 50 bytes, the
    // gap is bytes 10 to 19 and 20 + 30 reaches the end, so `whole` holds. The gap must then be a
    // hex string in angle brackets that decodes to exactly /Contents. Fields without /V are
    // skipped, so the output has one line per signed field.
    const std::string script = "import sys, pikepdf\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "pdf = pikepdf.open(sys.argv[1])\n"
                               "for f in pdf.Root.AcroForm.Fields:\n"
                               "    if '/V' not in f:\n"
                               "        continue\n"
                               "    r = [int(x) for x in f.V.ByteRange]\n"
                               "    gap = data[r[1]:r[2]]\n"
                               "    whole = r[0] == 0 and r[2] + r[3] == len(data)\n"
                               "    only = gap.startswith(b'<') and gap.endswith(b'>') and \\\n"
                               "        bytes.fromhex(gap[1:-1].decode()) == bytes(f.V.Contents)\n"
                               "    print(1 if whole and only else 0)\n";
    testsupport::TempFile program(script, "coverage.py");
    // Error output is merged in, and the loop below keeps just the lines that are exactly 0 or 1.
    // A script that fails therefore returns too few entries, which the caller's size check turns
    // into a failure.
    const std::string out = runCommand(std::string(testsupport::systemPython()) + " " + program.path() + " '" +
                                       file + "' 2>&1");
    std::vector<bool> coverage;
    for (const std::string &line : testsupport::split(out, '\n')) {
        if (line == "0" || line == "1") {
            coverage.push_back(line == "1");
        }
    }
    return coverage;
}

TEST_F(FrontendSignatures, StatusesAgreeWithMutoolOpensslAndTheByteRanges)
{
    if (!testsupport::havePythonModules("pikepdf")) {
        GTEST_SKIP() << "pikepdf is not available";
    }
    useDatabase("db-plain");
    const struct
    {
        const char *file;
        // One expected status per signed field, in form order; its length is also the number of
        // signed fields the document must have.
        std::vector<SignatureValidationInfo::SignatureStatus> statuses;
        FormFieldSignature::SignatureType type;
        const char *mutoolSays; // of the first field
    } cases[] = {
        {"mutool-one.pdf", {SignatureValidationInfo::SignatureValid}, FormFieldSignature::AdbePkcs7Detached,
         "The document is unchanged since signing."},
        // An update with a second signature appended after the first.
        {"mutool-two.pdf", {SignatureValidationInfo::SignatureValid, SignatureValidationInfo::SignatureValid},
         FormFieldSignature::AdbePkcs7Detached, "The signature is valid but there have been"},
        {"cms-detached.pdf", {SignatureValidationInfo::SignatureValid}, FormFieldSignature::AdbePkcs7Detached,
         "The document is unchanged since signing."},
        {"cms-cades.pdf", {SignatureValidationInfo::SignatureValid}, FormFieldSignature::EtsiCadesDetached,
         "The document is unchanged since signing."},
        {"cms-flipped.pdf", {SignatureValidationInfo::SignatureDigestMismatch}, FormFieldSignature::AdbePkcs7Detached,
         "Digest error"},
        // The gap between the ranges runs over another object: the signature verifies over what it signs, which
        // is not the whole document.
        {"cms-widegap.pdf", {SignatureValidationInfo::SignatureValid}, FormFieldSignature::AdbePkcs7Detached,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Opened opened = open(c.file);
        ASSERT_TRUE(opened.document);
        // The second field of the fixtures is unsigned in all but mutool-two.pdf.
        std::vector<FormFieldSignature *> signedFields;
        for (const std::unique_ptr<FormFieldSignature> &field : opened.fields) {
            if (field->signatureType() != FormFieldSignature::UnsignedSignature) {
                signedFields.push_back(field.get());
            }
        }
        // Both fields must be listed whether or not they are signed. Taking the unsigned one out
        // of the list gives the same order as the script, which lets one index serve the fields,
        // the statuses and the coverage.
        ASSERT_EQ(opened.fields.size(), 2u);
        ASSERT_EQ(signedFields.size(), c.statuses.size());
        const std::vector<bool> coverage = scriptCoverage(doc(c.file));
        ASSERT_EQ(coverage.size(), c.statuses.size());
        for (size_t i = 0; i < signedFields.size(); ++i) {
            SCOPED_TRACE(i);
            // The certificate check is not requested here, so these cases judge the signature
            // alone.
            const SignatureValidationInfo info = signedFields[i]->validate(FormFieldSignature::ForceRevalidation);
            EXPECT_EQ(signedFields[i]->signatureType(), c.type);
            EXPECT_EQ(info.signatureStatus(), c.statuses[i]);
            // The expected value comes from the script and not from the table. In mutool-two.pdf
            // the ranges of the earlier signature stop before the appended update, so it is valid
            // and yet does not cover the whole file.
            EXPECT_EQ(info.signsTotalDocument(), coverage[i]);
            // Two ranges, each given by a start and an end.
            EXPECT_EQ(info.signedRangeBounds().size(), 4);
            EXPECT_FALSE(info.signature().isEmpty());
        }
        // Without mutool only this cross-check is left out. The text is matched as a part of the
        // output, since mutool prints more than the verdict.
        if (c.mutoolSays && testsupport::haveTool("mutool")) {
            const std::string mutool = runCommand("mutool sign -v '" + doc(c.file) + "' 2>&1");
            EXPECT_NE(mutool.find(c.mutoolSays), std::string::npos) << mutool;
        }
    }
    // openssl checks the extracted signature over the bytes the ranges hold, as the frontend did.
    const std::string openssl = runCommand("openssl cms -verify -noverify -binary -inform DER -in '" +
                                           doc("cms-detached.der") + "' -content '" + doc("cms-detached.content") +
                                           "' -out /dev/null 2>&1");
    EXPECT_NE(openssl.find("Verification successful"), std::string::npos) << openssl;
    Opened detached = open("cms-detached.pdf");
    const SignatureValidationInfo info = detached.fields[0]->validate(FormFieldSignature::ForceRevalidation);
    // Whole byte strings are compared, so any bytes left over after the DER structure would fail
    // here.
    EXPECT_EQ(info.signature().toStdString(), testsupport::readFile(doc("cms-detached.der")));
    EXPECT_EQ(info.reason(), QStringLiteral("Approved as detached"));
    EXPECT_EQ(info.location(), QStringLiteral("Testing room"));
    EXPECT_EQ(info.hashAlgorithm(), SignatureValidationInfo::HashAlgorithmSha256);
    EXPECT_EQ(info.signerName(), QStringLiteral("Corvane Signer rsa2048"));
    // validate stores what the core answers for a certificate it was not asked to check.
    EXPECT_EQ(info.certificateStatus(), SignatureValidationInfo::CertificateNotVerified);
}

// The signer's certificate as python3-cryptography reads its PEM.
TEST_F(FrontendSignatures, CertificateFieldsAsCryptographyReadsThem)
{
    if (!testsupport::havePythonModules("cryptography")) {
        GTEST_SKIP() << "python3-cryptography is not available";
    }
    useDatabase("db-plain");
    Opened opened = open("cms-detached.pdf");
    ASSERT_FALSE(opened.fields.empty());
    // The result of validate is a temporary that ends with this statement, so the certificate has
    // to remain usable without it.
    const CertificateInfo cert =
        opened.fields[0]->validate(FormFieldSignature::ForceRevalidation).certificateInfo();
    ASSERT_FALSE(cert.isNull());

    // The script prints ten lines in a fixed order, and the checks below address them by index. A
    // missing name attribute prints an empty line rather than none. The serial number gets an
    // extra zero byte when its top bit is set, as a DER integer does: 0x80 has 8 bits, (8 + 8) //
    // 8 is 2, giving 0080, while 0x7f has 7 bits and stays 7f. The library counts versions from 0
    // in `value`, so 1 is added.
    const std::string script =
        "import sys\n"
        "from cryptography import x509\n"
        "from cryptography.hazmat.primitives import serialization\n"
        "from cryptography.x509.oid import NameOID\n"
        "c = x509.load_pem_x509_certificate(open(sys.argv[1], 'rb').read())\n"
        "def one(name, oid):\n"
        "    a = name.get_attributes_for_oid(oid)\n"
        "    return a[0].value if a else ''\n"
        "print(one(c.subject, NameOID.COMMON_NAME))\n"
        "print(one(c.subject, NameOID.EMAIL_ADDRESS))\n"
        "print(one(c.subject, NameOID.ORGANIZATION_NAME))\n"
        "print(one(c.issuer, NameOID.COMMON_NAME))\n"
        "print(one(c.issuer, NameOID.ORGANIZATION_NAME))\n"
        "n = c.serial_number\n"
        "print(n.to_bytes((n.bit_length() + 8) // 8, 'big').hex())\n"
        "print(int(c.not_valid_before.timestamp()), int(c.not_valid_after.timestamp()))\n"
        "print(c.public_key().key_size, c.version.value + 1)\n"
        "print(c.public_bytes(serialization.Encoding.DER).hex())\n"
        "print(format(c.public_key().public_numbers().n, 'x'))\n";
    testsupport::TempFile program(script, "cert.py");
    int status = 0;
    const std::string out = runCommand(std::string(testsupport::systemPython()) + " " + program.path() + " '" +
                                           fixtures->path("rsa2048.pem") + "' 2>&1",
                                       &status);
    // On failure `out` holds the Python traceback, because error output was merged into it.
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> lines = testsupport::split(out, '\n');
    // A lower bound is enough: an empty piece after the last newline would do no harm.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(cert.subjectInfo(CertificateInfo::CommonName).toStdString(), lines[0]);
    EXPECT_EQ(cert.subjectInfo(CertificateInfo::EmailAddress).toStdString(), lines[1]);
    EXPECT_EQ(cert.subjectInfo(CertificateInfo::Organization).toStdString(), lines[2]);
    EXPECT_EQ(cert.issuerInfo(CertificateInfo::CommonName).toStdString(), lines[3]);
    EXPECT_EQ(cert.issuerInfo(CertificateInfo::Organization).toStdString(), lines[4]);
    // The serial number's content bytes, which keep a leading zero for a high first bit.
    QByteArray serial = cert.serialNumber();
    EXPECT_EQ(serial.toHex().toStdString(), lines[5]);
    const std::vector<std::string> validity = testsupport::split(lines[6], ' ');
    ASSERT_EQ(validity.size(), 2u);
    EXPECT_EQ(cert.validityStart().toSecsSinceEpoch(), std::stoll(validity[0]));
    EXPECT_EQ(cert.validityEnd().toSecsSinceEpoch(), std::stoll(validity[1]));
    // Seconds since the epoch are the same in any time zone, so the comparisons above cannot tell
    // whether the dates are in UTC.
    EXPECT_EQ(cert.validityStart().timeSpec(), Qt::UTC);
    EXPECT_EQ(std::to_string(cert.publicKeyStrength()) + " " + std::to_string(cert.version()), lines[7]);
    EXPECT_EQ(cert.certificateData().toHex().toStdString(), lines[8]);
    EXPECT_EQ(cert.publicKeyType(), CertificateInfo::RsaPublicKey);
    // The modulus, without the sign byte DER puts before a high first bit.
    QByteArray modulus = cert.publicKey();
    // Python's 'x' format prints no leading zeros, while toHex writes two digits for each byte.
    // Once the zero bytes are gone the two agree, because the modulus of a 2048-bit key has its
    // top bit set: 256 bytes against 512 digits.
    while (modulus.startsWith('\0')) {
        modulus.remove(0, 1);
    }
    EXPECT_EQ(modulus.toHex().toStdString(), lines[9]);
    EXPECT_FALSE(cert.isSelfSigned());
    EXPECT_EQ(cert.certificateType(), CertificateInfo::CertificateType::X509);
    EXPECT_TRUE(cert.keyUsageExtensions().testFlag(CertificateInfo::KuDigitalSignature));
    EXPECT_TRUE(cert.keyUsageExtensions().testFlag(CertificateInfo::KuNonRepudiation));
    EXPECT_FALSE(cert.keyUsageExtensions().testFlag(CertificateInfo::KuKeyCertSign));
}

// Certificate verdicts over databases that trust the root, hold it untrusted, lack it, or hold an expired signer.
struct TrustCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char *name;
    // In the form that copyDatabase takes, with "docs:" for the databases that belong to the
    // signed documents.
    const char *database;
    const char *document;
    const char *distrust; // a nickname whose trust certutil takes away in the copy, or null
    SignatureValidationInfo::CertificateStatus status;
};

// The first two rows share the database and the document; only the trust taken from the root
// separates their verdicts.
const TrustCase trustCases[] = {
    {"Trusted", "db-plain", "cms-detached.pdf", nullptr, SignatureValidationInfo::CertificateTrusted},
    {"UntrustedIssuer", "db-plain", "cms-detached.pdf", "Corvane Test Root",
     SignatureValidationInfo::CertificateUntrustedIssuer},
    {"UnknownIssuer", "docs:db-noroot", "cms-detached.pdf", nullptr, SignatureValidationInfo::CertificateUnknownIssuer},
    {"Expired", "docs:db-expired", "cms-expired.pdf", nullptr, SignatureValidationInfo::CertificateExpired},
};

// Each row becomes a test of its own, which it has to be, since one process cannot set NSS up over
// several databases.
class FrontendCertificateTrust : public FrontendSignatures, public testing::WithParamInterface<TrustCase>
{
};

TEST_P(FrontendCertificateTrust, AgreesWithCertutil)
{
    const TrustCase &c = GetParam();
    // Copied without being handed to the frontend yet: certutil must change the trust before NSS
    // opens the database.
    const std::string copy = copyDatabase(c.database);
    if (c.distrust) {
        int status = 0;
        // The trust string has three fields, for SSL, e-mail and object signing. Two bare commas
        // leave all three empty, so the root stays in the database but is no longer trusted.
        const std::string out =
            runCommand("certutil -M -d 'sql:" + copy + "' -n '" + c.distrust + "' -t ',,' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }
    Corvane::setNSSDir(QString::fromStdString(copy));
    Opened opened = open(c.document);
    ASSERT_FALSE(opened.fields.empty());
    // The OCSP query is switched off so that the verdict rests on the database and does not depend
    // on a responder.
    const SignatureValidationInfo info = opened.fields[0]->validate(FormFieldSignature::VerifyCertificate |
                                                                    FormFieldSignature::ForceRevalidation |
                                                                    FormFieldSignature::SkipOcspRevocationCheck);
    // The two verdicts are independent: in every row the signature verifies, even where the
    // certificate behind it is refused.
    EXPECT_EQ(info.signatureStatus(), SignatureValidationInfo::SignatureValid);
    EXPECT_EQ(info.certificateStatus(), c.status);
    EXPECT_EQ(opened.fields[0]->validateResult(), c.status);

    // The nickname has to name the certificate that signed the document, or certutil would judge
    // another one. A row with a new signer needs a change here too.
    const std::string nickname = std::string(c.document) == "cms-expired.pdf" ? "expired" : "rsa2048";
    const std::string certutil = runCommand("certutil -V -u S -n '" + nickname + "' -d 'sql:" + copy + "' 2>&1");
    // certutil's wording for each status in the table. The lookup below uses at(), which throws
    // for a status without an entry, so a new kind of verdict must be added here as well.
    const std::map<SignatureValidationInfo::CertificateStatus, std::string> says = {
        {SignatureValidationInfo::CertificateTrusted, "certificate is valid"},
        {SignatureValidationInfo::CertificateUntrustedIssuer, "Peer's certificate issuer has been marked as not trusted"},
        {SignatureValidationInfo::CertificateUnknownIssuer, "issuer is not recognized"},
        {SignatureValidationInfo::CertificateExpired, "has expired"},
    };
    EXPECT_NE(certutil.find(says.at(c.status)), std::string::npos) << certutil;
}

INSTANTIATE_TEST_SUITE_P(Databases, FrontendCertificateTrust, testing::ValuesIn(trustCases),
                         [](const testing::TestParamInfo<TrustCase> &info) { return std::string(info.param.name); });

// done() arrives through the event loop; a copy sees the status that validate stores; dropping the object first
// is harmless.
TEST_F(FrontendSignatures, DoneArrivesInTheEventLoop)
{
    useDatabase("db-plain");
    Opened opened = open("cms-detached.pdf");
    ASSERT_FALSE(opened.fields.empty());
    FormFieldSignature *field = opened.fields[0].get();

    auto [info, object] = field->validateAsync(FormFieldSignature::VerifyCertificate |
                                                   FormFieldSignature::ForceRevalidation |
                                                   FormFieldSignature::SkipOcspRevocationCheck,
                                               QDateTime());
    ASSERT_NE(object, nullptr);
    // The check is already running when the spy connects. No emission can be missed, because
    // done() is sent from this thread's event loop, which has not run since the call.
    QSignalSpy spy(object.get(), &Corvane::AsyncObject::done);
    const SignatureValidationInfo copy = info;
    // Pending even if the worker has already finished, since nothing has collected its answer into
    // the shared record.
    EXPECT_EQ(copy.certificateStatus(), SignatureValidationInfo::CertificateStatusPending);
    // wait runs an event loop, which is what lets the notice arrive, and gives up after 20
    // seconds.
    EXPECT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(field->validateResult(), SignatureValidationInfo::CertificateTrusted);
    // validateResult does not store what it collects.
    EXPECT_EQ(copy.certificateStatus(), SignatureValidationInfo::CertificateStatusPending);

    // Without the certificate check the core reports at once; the notice still comes through the loop.
    auto [quick, quickObject] = field->validateAsync(FormFieldSignature::ForceRevalidation);
    QSignalSpy quickSpy(quickObject.get(), &Corvane::AsyncObject::done);
    // Checked before any event loop runs: a signal emitted straight from within validateAsync
    // would already have been lost, and one sent on connecting would be counted here.
    EXPECT_EQ(quickSpy.count(), 0);
    EXPECT_TRUE(quickSpy.wait(20000));
    EXPECT_EQ(quick.signatureStatus(), SignatureValidationInfo::SignatureValid);

    // Dropped before the check ends: nothing is emitted and nothing fails.
    {
        auto [dropped, droppedObject] = field->validateAsync(FormFieldSignature::VerifyCertificate |
                                                                 FormFieldSignature::ForceRevalidation |
                                                                 FormFieldSignature::SkipOcspRevocationCheck,
                                                             QDateTime());
        // The worker may still be busy at this point. validateResult then waits for its answer, so
        // by the end of the block the check is over and anything it posted is in the queue.
        droppedObject.reset();
        EXPECT_EQ(field->validateResult(), SignatureValidationInfo::CertificateTrusted);
        EXPECT_EQ(dropped.signatureStatus(), SignatureValidationInfo::SignatureValid);
    }
    // Runs what the dropped check may have left behind. Deferred deletions are sent explicitly,
    // because processEvents called outside a running event loop does not carry them out.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The last reference let go on another thread, as a certificate worker may: the object still goes in its
    // own thread, through its event loop.
    {
        auto [last, lastObject] = field->validateAsync(FormFieldSignature::ForceRevalidation);
        bool destroyed = false;
        bool inItsThread = false;
        // Without a context object the lambda runs directly in the thread that destroys the
        // object, so currentThread() there tells which one it was.
        QObject::connect(lastObject.get(), &QObject::destroyed, [&destroyed, &inItsThread] {
            destroyed = true;
            inItsThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        // The capture moves the reference into the thread, leaving none here. join both makes sure
        // the release has happened and makes the two flags, which are plain variables, fit to read
        // afterwards.
        std::thread([object = std::move(lastObject)]() mutable { object.reset(); }).join();
        // Letting go has only posted a deletion. A true value here would mean that the object died
        // on the other thread.
        EXPECT_FALSE(destroyed);
        // Stands in for the event loop and carries out the posted deletion on this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(destroyed);
        EXPECT_TRUE(inItsThread);
    }

    // validate blocks and stores the status where every copy sees it.
    const SignatureValidationInfo stored =
        field->validate(FormFieldSignature::VerifyCertificate | FormFieldSignature::ForceRevalidation |
                            FormFieldSignature::SkipOcspRevocationCheck,
                        QDateTime::currentDateTimeUtc());
    // Compare the copy taken at the start of the test, which stayed pending after validateResult:
    // the blocking call writes the status into the record, so a copy shows it.
    const SignatureValidationInfo storedCopy = stored;
    EXPECT_EQ(storedCopy.certificateStatus(), SignatureValidationInfo::CertificateTrusted);
}

// Many validations whose notices and objects cross between the certificate workers and the test's thread: half
// keep the object and wait for done(), half drop it at once, so that the worker's reference is the last one.
TEST_F(FrontendSignatures, AsyncValidationConcurrency)
{
    useDatabase("db-plain");
    Opened opened = open("mutool-two.pdf");
    ASSERT_EQ(opened.fields.size(), 2u);
    const FormFieldSignature::ValidateOptions options = FormFieldSignature::VerifyCertificate |
                                                        FormFieldSignature::ForceRevalidation |
                                                        FormFieldSignature::SkipOcspRevocationCheck;
    // Counts the rounds in which a kept object delivered its notice.
    int seen = 0;
    for (int round = 0; round < 40; ++round) {
        FormFieldSignature *field = opened.fields[static_cast<size_t>(round % 2)].get();
        auto [info, object] = field->validateAsync(options, QDateTime());
        // Rounds 0 and 1 of every four keep the object, 2 and 3 drop it. The field alternates with
        // each round, so both fields go through both paths, and 40 rounds make the 20 notices
        // expected at the end.
        if (round % 4 < 2) {
            QSignalSpy spy(object.get(), &Corvane::AsyncObject::done);
            // The count is looked at first because wait returns only for a new emission; a notice
            // that had already arrived would otherwise cost the full timeout and be missed.
            if (spy.count() > 0 || spy.wait(20000)) {
                ++seen;
            }
        } else {
            object.reset();
        }
        // Also waits for the worker in the rounds that dropped the object, so a check has ended
        // before the next round starts one.
        EXPECT_EQ(field->validateResult(), SignatureValidationInfo::CertificateTrusted);
        QCoreApplication::processEvents();
    }
    // Deletions posted during the rounds are carried out here, while the fields and the document
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(seen, 20);
}

// A database folder whose name is not ASCII is found as named, and getNSSDir gives the name back.
TEST_F(FrontendSignatures, DatabaseFolderOutsideAscii)
{
    // The name mixes letters that Latin-1 has with a character that it lacks, so a conversion
    // through a narrower encoding would not find the folder.
    const std::string copy = useDatabase("db-plain", "nss-Grüße-☃");
    EXPECT_EQ(Corvane::getNSSDir(), QString::fromStdString(copy));
    Opened opened = open("cms-detached.pdf");
    ASSERT_FALSE(opened.fields.empty());
    const SignatureValidationInfo info = opened.fields[0]->validate(FormFieldSignature::VerifyCertificate |
                                                                    FormFieldSignature::ForceRevalidation |
                                                                    FormFieldSignature::SkipOcspRevocationCheck);
    EXPECT_EQ(info.certificateStatus(), SignatureValidationInfo::CertificateTrusted);
    // Listed from the same copy after a validation has used it. The order is not relied on, hence
    // the sort before the comparison.
    const QList<CertificateInfo> signers = Corvane::getAvailableSigningCertificates();
    QStringList nicknames;
    for (const CertificateInfo &cert : signers) {
        nicknames.append(cert.nickName());
    }
    nicknames.sort();
    ASSERT_FALSE(signers.isEmpty());
    EXPECT_EQ(signers[0].keyLocation(), CertificateInfo::KeyLocation::Computer);
    // The database also holds the root, whose nickname the trust cases use, and it must not be
    // offered for signing.
    EXPECT_EQ(nicknames, QStringList({QStringLiteral("ecp256"), QStringLiteral("rsa2048"), QStringLiteral("rsa4096")}));
}

TEST_F(FrontendSignatures, PasswordCheckSignsWithTheKey)
{
    useDatabase("db-password");
    // The NSS answer follows the callback: no before one is set, yes while one is set. The
    // callback itself returns null, as it serves only to be present.
    EXPECT_FALSE(Corvane::hasCryptoSignBackendFeature(Corvane::CryptoSignBackend::NssBackend,
                                                      Corvane::CryptoSignBackendFeature::BackendAsksForPassword));
    Corvane::setNSSPasswordCallback([](const char *) -> char * { return nullptr; });
    EXPECT_TRUE(Corvane::hasCryptoSignBackendFeature(Corvane::CryptoSignBackend::NssBackend,
                                                     Corvane::CryptoSignBackendFeature::BackendAsksForPassword));
    // An empty function takes the callback away again, so the checks below depend on the password
    // they are given.
    Corvane::setNSSPasswordCallback({});
    // The wrong password first: once the token is logged in, any password would sign.
    auto *d = new Corvane::CertificateInfoPrivate;
    // A record made by hand with just a nickname: checkPassword has to find the key in the
    // database from that alone. The CertificateInfo built from the record takes it over, so the
    // test does not delete it.
    d->nickName = QStringLiteral("rsa2048");
    d->isNull = false;
    const CertificateInfo signer(d);
    EXPECT_FALSE(signer.checkPassword(QStringLiteral("not the password")));
    EXPECT_TRUE(signer.checkPassword(QString::fromStdString(fixtures->databasePassword())));
    auto *unknown = new Corvane::CertificateInfoPrivate;
    unknown->nickName = QStringLiteral("nobody");
    // The password is right and the token is logged in by now, so it is not the password that
    // makes this fail.
    EXPECT_FALSE(CertificateInfo(unknown).checkPassword(QString::fromStdString(fixtures->databasePassword())));
}

TEST(FrontendSignatureSettings, BackendsAndPgp)
{
    // This test does not use the fixture, so it claims the process itself. It needs a fresh one,
    // because the last check expects that no database folder has been set.
    CORVANE_CLAIM_PROCESS();
    EXPECT_TRUE(Corvane::hasNSSSupport());
    EXPECT_EQ(Corvane::availableCryptoSignBackends(), QList<Corvane::CryptoSignBackend>({Corvane::CryptoSignBackend::NssBackend}));
    // A refused choice must leave the active backend as it was, which the next line checks.
    EXPECT_FALSE(Corvane::setActiveCryptoSignBackend(Corvane::CryptoSignBackend::GpgBackend));
    EXPECT_EQ(Corvane::activeCryptoSignBackend(), Corvane::CryptoSignBackend::NssBackend);
    EXPECT_TRUE(Corvane::setActiveCryptoSignBackend(Corvane::CryptoSignBackend::NssBackend));
    // The question is about the backend named in the call, so it is answered even for one that is
    // not available here.
    EXPECT_TRUE(Corvane::hasCryptoSignBackendFeature(Corvane::CryptoSignBackend::GpgBackend,
                                                     Corvane::CryptoSignBackendFeature::BackendAsksForPassword));
    {
        frontendtest::QtMessageCapture warnings(QtWarningMsg);
        // Both calls warn, whether they ask for true or false, hence the same text twice below.
        // The setting stays off after the second.
        Corvane::setPgpSignaturesAllowed(false);
        Corvane::setPgpSignaturesAllowed(true);
        EXPECT_EQ(warnings.texts(),
                  QStringList({QStringLiteral("Trying to enable pgp signatures, but pgp not enabled in this build"),
                               QStringLiteral("Trying to enable pgp signatures, but pgp not enabled in this build")}));
    }
    EXPECT_FALSE(Corvane::arePgpSignaturesAllowed());
    // An empty folder leaves NSS as it is: still not set up.
    Corvane::setNSSDir(QString());
    EXPECT_TRUE(Corvane::getNSSDir().isEmpty());
}

TEST(FrontendSignatureRecords, WholeDocumentCoverage)
{
    const struct
    {
        // Start and end positions, unlike the offset and length pairs in the file. {0, 10, 20, 30}
        // covers bytes 0 to 9 and 20 to 29, with the signature in bytes 10 to 19, so it reaches
        // the end of a document of 30 bytes but not of 31. The last three rows break the shape:
        // three bounds instead of four, a start after byte 0, and ranges that touch and leave no
        // gap for a signature.
        QList<qint64> bounds;
        int64_t length;
        bool signature, gapClean, whole;
    } cases[] = {
        {{0, 10, 20, 30}, 30, true, true, true},
        {{0, 10, 20, 30}, 31, true, true, false},
        {{0, 10, 20, 30}, 30, false, true, false},
        // The core found more than the signature value between the ranges.
        {{0, 10, 20, 30}, 30, true, false, false},
        {{0, 10, 20}, 20, true, true, false},
        {{5, 10, 20, 30}, 30, true, true, false},
        {{0, 20, 20, 30}, 30, true, true, false},
    };
    for (const auto &c : cases) {
        // The record is filled in directly, so the rule is tested without a file or NSS. The info
        // object takes it over.
        auto *d = new Corvane::SignatureValidationInfoPrivate(CertificateInfo());
        d->rangeBounds = c.bounds;
        d->documentLength = c.length;
        d->signature = c.signature ? QByteArray("sig") : QByteArray();
        d->gapHoldsOnlySignature = c.gapClean;
        const SignatureValidationInfo info(d);
        EXPECT_EQ(info.signsTotalDocument(), c.whole) << c.bounds.size() << " " << c.length << " " << c.gapClean;
    }
    // The core's status arrives as a plain integer. In both conversions 7 must end as the generic
    // error, while 6 and 4 keep meanings of their own.
    EXPECT_EQ(Corvane::fromCoreSignatureStatus(7), SignatureValidationInfo::SignatureGenericError);
    EXPECT_EQ(Corvane::fromCoreSignatureStatus(6), SignatureValidationInfo::SignatureNotVerified);
    EXPECT_EQ(Corvane::fromCoreCertificateStatus(7), SignatureValidationInfo::CertificateGenericError);
    EXPECT_EQ(Corvane::fromCoreCertificateStatus(4), SignatureValidationInfo::CertificateExpired);
}

TEST(FrontendSignatureRecords, CertificateConversion)
{
    EXPECT_TRUE(CertificateInfo().isNull());
    // A missing core certificate must give a null record and not a crash, the same state as a
    // default one.
    EXPECT_TRUE(CertificateInfo(Corvane::createCertificateInfoPrivate(nullptr)).isNull());

    X509CertificateInfo core;
    core.setValidity({1700000000, 0});
    core.setKeyLocation(KeyLocation::HardwareToken);
    core.setCertificateType(CertificateType::PGP);
    // 0x1c0 is 0x100 + 0x80 + 0x40. The flags read back below are 0xc0, so the bit 0x100 must be
    // dropped in the conversion.
    core.setKeyUsageExtensions(0x1c0);
    // The first type has no counterpart of its own in the frontend and comes out as the "other"
    // type. Nothing is left out, and the order stays.
    core.setSupportedSMimeSignatureTypes({CryptoSign::SMimeSignatureType::adbe_pkcs7_sha1,
                                          CryptoSign::SMimeSignatureType::ETSI_CAdES_detached,
                                          CryptoSign::SMimeSignatureType::unsigned_signature_field});
    X509CertificateInfo::PublicKeyInfo key;
    key.publicKeyType = X509CertificateInfo::OTHERKEY;
    core.setPublicKeyInfo(std::move(key));
    // The core object stays with the test and is only read for the conversion; the new record
    // belongs to `cert`.
    const CertificateInfo cert(Corvane::createCertificateInfoPrivate(&core));
    EXPECT_FALSE(cert.isNull());
    EXPECT_EQ(cert.validityStart(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    // A not-after of 0 is no end at all.
    EXPECT_FALSE(cert.validityEnd().isValid());
    EXPECT_EQ(cert.keyLocation(), CertificateInfo::KeyLocation::HardwareToken);
    EXPECT_EQ(cert.certificateType(), CertificateInfo::CertificateType::PGP);
    EXPECT_EQ(cert.keyUsageExtensions().toInt(), 0xc0);
    EXPECT_EQ(cert.publicKeyType(), CertificateInfo::OtherPublicKey);
    EXPECT_EQ(cert.supportedSMimeSignatureTypes(),
              QList<Corvane::SMimeSignatureType>({Corvane::SMimeSignatureType::OtherSMimeSignature,
                                                  Corvane::SMimeSignatureType::EtsiCadesDetached,
                                                  Corvane::SMimeSignatureType::UnsignedSignatureField}));
    // Copies share the record.
    const CertificateInfo copy = cert;
    EXPECT_EQ(copy.validityStart(), cert.validityStart());
}

} // namespace
