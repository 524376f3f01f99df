// Detached CMS signatures made on NSS over copies of the fixture databases, checked with openssl and cmsutil.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <secerr.h>

#include "base/GooString.h"
#include "forms/NSSCryptoSignBackend.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

using CryptoSign::SignatureType;
using CryptoSign::SigningErrorMessage;
using CryptoSign::SigningFailureKind;
using testsupport::runCommand;

namespace {

using SignResult = std::variant<std::vector<unsigned char>, SigningErrorMessage>;

// Stands for the two byte ranges of a saved file around its Contents.
const std::string firstRange = "%PDF-1.7\n1 0 obj\n<< /Type /Sig /Contents ";
// Handler and openssl have to see the same bytes: addRanges passes the two pieces in this order,
// and the content files join them in the same order. The ByteRange here is just signed text, which
// these tests don't interpret.
const std::string secondRange = " /ByteRange [0 40 9999 12] >>\nendobj\n%%EOF\n";

// Binary mode keeps the DER bytes unchanged. The stream is closed on return, so the path handed
// back can go straight into a command that reads the file.
std::string writeBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Two calls rather than one joined buffer, so the handler has to carry its digest across calls.
// This has to run before signDetached.
void addRanges(CryptoSign::SigningInterface &handler)
{
    handler.addData(reinterpret_cast<const unsigned char *>(firstRange.data()), static_cast<int>(firstRange.size()));
    handler.addData(reinterpret_cast<const unsigned char *>(secondRange.data()),
                    static_cast<int>(secondRange.size()));
}

// The first word of openssl's "dgst -r" output.
std::string opensslDigest(const std::string &command)
{
    // With -r the line starts with the hexadecimal digest, followed by a space and the input's
    // name. Without a space, find gives npos and the whole output is returned, which then shows up
    // in the failed comparison.
    const std::string out = runCommand(command + " | openssl dgst -sha256 -r");
    return out.substr(0, out.find(' '));
}

// The hexadecimal value of the first line holding `marker` after `from` in openssl's printed structure.
std::string valueAfter(const std::string &printed, size_t from, const std::string &marker)
{
    // A missing marker gives an empty string, which fails the caller's comparison instead of
    // throwing.
    const size_t at = printed.find(marker, from);
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + marker.size();
    // For a marker "INTEGER           :" and a line ending in ":1A2B" this gives "1A2B". If no
    // newline follows, npos - start still exceeds what is left, and substr stops at the end of the
    // text.
    return printed.substr(start, printed.find('\n', start) - start);
}

// Tests call openDatabase before sign or a backend of their own, so that NSS is set up on a copy
// of the fixture database and not on the default locations.
class NssSigning : public testsupport::NssDatabaseTest
{
protected:
    // Runs the whole sequence with a fresh backend and handler: create, add both ranges, sign. It
    // doesn't ask checkOk first, so a refusal has to come back as the error alternative of the
    // result.
    SignResult sign(const std::string &nickname, const std::string &password,
                    HashAlgorithm digest = HashAlgorithm::Sha256,
                    SignatureType type = SignatureType::adbe_pkcs7_detached)
    {
        NSSCryptoSignBackend backend;
        std::unique_ptr<CryptoSign::SigningInterface> handler = backend.createSigningHandler(nickname, digest, type);
        addRanges(*handler);
        return handler->signDetached(password);
    }

    // openssl verifies the signature over the signed bytes against the root, and only over them.
    void expectOpensslVerifies(const std::string &signature)
    {
        // The second file differs by one byte between the ranges. Its failure shows that openssl
        // really compares the digest with the content and doesn't accept whatever it is given.
        const std::string content = temp.write("content.bin", firstRange + secondRange);
        const std::string other = temp.write("other.bin", firstRange + "x" + secondRange);
        // The signature carries no content, so openssl needs it through -content. The option
        // stands last, with its file name still open, so that both runs share all other arguments.
        const std::string verify = "openssl cms -verify -binary -inform DER -in '" + signature + "' -CAfile '" +
                                   fixtures->path("root.pem") + "' -out /dev/null -content ";
        int status = -1;
        const std::string output = runCommand(verify + "'" + content + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << output;
        // The same status variable is reused: it holds 0 after a good first run, so the check
        // below passes only if this run sets it to a failure.
        runCommand(verify + "'" + other + "' 2>&1", &status);
        EXPECT_NE(status, 0);
    }
};

TEST_F(NssSigning, DetachedSignaturesOfEveryKeyTypeVerify)
{
    // The path is kept because cmsutil opens the same database later, from a process of its own.
    const std::string db = openDatabase("db-plain");
    const std::string content = temp.write("content.bin", firstRange + secondRange);
    NSSCryptoSignBackend backend;
    for (const char *nickname : {"rsa2048", "rsa4096", "ecp256"}) {
        SCOPED_TRACE(nickname);
        std::unique_ptr<CryptoSign::SigningInterface> handler =
            backend.createSigningHandler(nickname, HashAlgorithm::Sha256, SignatureType::ETSI_CAdES_detached);
        EXPECT_FALSE(handler->checkOk());
        EXPECT_EQ(handler->signatureType(), SignatureType::ETSI_CAdES_detached);
        // Asked before any data is added, as a PDF writer has to reserve room for Contents before
        // the signature exists. The encoded size may stay below the estimate but must not exceed
        // it, or the signature wouldn't fit.
        const int32_t estimate = handler->estimateSize();
        addRanges(*handler);
        SignResult result = handler->signDetached("");
        // FAIL returns from the test, so the std::get below is reached only with a signature and
        // can't throw.
        if (const auto *failure = std::get_if<SigningErrorMessage>(&result)) {
            FAIL() << failure->message.text;
        }
        const std::vector<unsigned char> &signature = std::get<std::vector<unsigned char>>(result);
        EXPECT_LE(static_cast<int32_t>(signature.size()), estimate);
        std::printf("%s: estimate %d, encoded %zu, slack %lld\n", nickname, estimate, signature.size(),
                    static_cast<long long>(estimate) - static_cast<long long>(signature.size()));
        const std::string file = writeBytes(temp.path() + "/" + nickname + ".der", signature);
        expectOpensslVerifies(file);

        // NSS itself, from the database.
        const std::string cmsutil =
            runCommand("cmsutil -D -d 'sql:" + db + "' -i '" + file + "' -c '" + content + "' -h 2 2>&1");
        EXPECT_NE(cmsutil.find("signer0.status=GoodSignature"), std::string::npos) << cmsutil;

        // The chain without its root: the signer's certificate alone.
        const std::string certs = runCommand("openssl pkcs7 -inform DER -in '" + file + "' -print_certs -noout");
        EXPECT_NE(certs.find("subject=O = Corvane Tests, CN = Corvane Signer " + std::string(nickname)),
                  std::string::npos)
            << certs;
        // The first and the last "subject=" are at the same place only if there is exactly one, so
        // no second certificate can slip in.
        EXPECT_EQ(certs.find("subject="), certs.rfind("subject=")) << certs;

        // Signed attributes: the signing-certificate-v2 attribute naming the signer by the SHA-256 of its
        // certificate, its issuer as a directoryName and its serial number; no signing time.
        const std::string printed = runCommand("openssl cms -cmsout -print -inform DER -in '" + file + "'");
        const std::string pem = fixtures->path(std::string(nickname) + ".pem");
        EXPECT_EQ(printed.find("signingTime"), std::string::npos);
        EXPECT_NE(printed.find("object: contentType"), std::string::npos);
        EXPECT_NE(printed.find("object: messageDigest"), std::string::npos);
        // The searches for the attribute's values start from here, since OBJECT, OCTET STRING and
        // INTEGER lines also occur elsewhere in the printed structure. The assertion stops the
        // test before npos is used as a start.
        const size_t attribute = printed.find("object: id-smime-aa-signingCertificateV2");
        ASSERT_NE(attribute, std::string::npos) << printed;
        EXPECT_EQ(valueAfter(printed, attribute, "OBJECT            :"), "sha256");
        // The dump prints the hash in upper case and dgst in lower case, so one side is converted.
        // The expected value is computed over the certificate's DER form, because the PEM text
        // would give another digest.
        EXPECT_EQ(GooString::toLowerCase(valueAfter(printed, attribute, "OCTET STRING      [HEX DUMP]:")),
                  opensslDigest("openssl x509 -in '" + pem + "' -outform DER"));
        // In a GeneralName the context tag 4 marks a directoryName.
        EXPECT_NE(printed.find("cont [ 4 ]", attribute), std::string::npos);
        // The value is wrapped as "serial=...\n" to match the complete line that openssl x509
        // prints.
        EXPECT_EQ("serial=" + valueAfter(printed, attribute, "INTEGER           :") + "\n",
                  runCommand("openssl x509 -in '" + pem + "' -noout -serial"));
        EXPECT_NE(printed.find("algorithm: sha256 (2.16.840.1.101.3.4.2.1)"), std::string::npos);
    }
}

// The signer names the digest the handler computed; the signing-certificate attribute keeps SHA-256.
TEST_F(NssSigning, SignerNamesTheHandlersDigest)
{
    openDatabase("db-plain");
    struct Case
    {
        HashAlgorithm digest;
        const char *printedName;
    };
    const Case cases[] = {{HashAlgorithm::Sha224, "sha224"},
                          {HashAlgorithm::Sha384, "sha384"},
                          {HashAlgorithm::Sha512, "sha512"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printedName);
        SignResult result = sign("rsa2048", "", c.digest);
        // The streamed message is evaluated only when the assertion fails, which is when the
        // result holds an error. Evaluated on success, that std::get would throw.
        ASSERT_TRUE(std::holds_alternative<std::vector<unsigned char>>(result))
            << std::get<SigningErrorMessage>(result).message.text;
        // Each round overwrites sig.der, so the checks for one digest have to finish before the
        // next signature is written.
        const std::string file =
            writeBytes(temp.path() + "/sig.der", std::get<std::vector<unsigned char>>(result));
        expectOpensslVerifies(file);
        const std::string printed = runCommand("openssl cms -cmsout -print -inform DER -in '" + file + "'");
        // The " (" closes the name, so sha512 isn't matched by a longer name that begins with it.
        EXPECT_NE(printed.find("algorithm: " + std::string(c.printedName) + " ("), std::string::npos);
    }
    // No signature rests on MD5: the digest is refused, and nothing is signed.
    testing::internal::CaptureStdout();
    SignResult md5 = sign("rsa2048", "", HashAlgorithm::Md5);
    // The capture has to end before the assertions below, so that their own output isn't
    // swallowed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Unrecognized Hash ID\n");
    ASSERT_TRUE(std::holds_alternative<SigningErrorMessage>(md5));
    EXPECT_EQ(std::get<SigningErrorMessage>(md5).type, SigningFailureKind::InternalError);
}

TEST_F(NssSigning, RequestedKindsAndMissingCertificates)
{
    openDatabase("db-plain");
    NSSCryptoSignBackend backend;
    struct Case
    {
        // The kind asked for and the kind the handler reports may differ: the SHA-1 kind becomes
        // detached, while refused kinds become unknown_signature_type.
        SignatureType requested;
        SignatureType made;
        bool refused; // checkOk fails with kind 6
    };
    const Case cases[] = {
        {SignatureType::adbe_pkcs7_sha1, SignatureType::adbe_pkcs7_detached, false},
        {SignatureType::adbe_pkcs7_detached, SignatureType::adbe_pkcs7_detached, false},
        {SignatureType::ETSI_CAdES_detached, SignatureType::ETSI_CAdES_detached, false},
        {SignatureType::g10c_pgp_signature_detached, SignatureType::unknown_signature_type, true},
        {SignatureType::unknown_signature_type, SignatureType::unknown_signature_type, true},
        {SignatureType::unsigned_signature_field, SignatureType::unknown_signature_type, true},
        {static_cast<SignatureType>(9), SignatureType::unknown_signature_type, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.requested));
        // A handler is returned for a refused kind too; the refusal shows only when checkOk is
        // asked.
        std::unique_ptr<CryptoSign::SigningInterface> handler =
            backend.createSigningHandler("ecp256", HashAlgorithm::Sha256, c.requested);
        EXPECT_EQ(handler->signatureType(), c.made);
        const std::optional<SigningErrorMessage> failure = handler->checkOk();
        EXPECT_EQ(failure.has_value(), c.refused);
        if (failure) {
            EXPECT_EQ(failure->type, SigningFailureKind::UnsupportedType);
            EXPECT_NE(failure->message.text.find("NSSSignatureCreation::checkOk"), std::string::npos)
                << failure->message.text;
        }
    }

    // The SHA-1 kind is made as a detached signature: no content inside.
    SignResult sha1 = sign("ecp256", "", HashAlgorithm::Sha256, SignatureType::adbe_pkcs7_sha1);
    ASSERT_TRUE(std::holds_alternative<std::vector<unsigned char>>(sha1));
    const std::string file = writeBytes(temp.path() + "/sha1.der", std::get<std::vector<unsigned char>>(sha1));
    // The digest passed here is SHA-256, so the SHA-1 kind decides neither the digest nor the
    // layout of the signature.
    EXPECT_NE(runCommand("openssl cms -cmsout -print -inform DER -in '" + file + "'").find("eContent: <ABSENT>"),
              std::string::npos);
    expectOpensslVerifies(file);

    // An unknown nickname: key missing, and the estimate made before any chain is known.
    std::unique_ptr<CryptoSign::SigningInterface> unknown =
        backend.createSigningHandler("no such signer", HashAlgorithm::Sha256, SignatureType::adbe_pkcs7_detached);
    // The next line dereferences the optional, so the test has to stop if it is empty.
    ASSERT_TRUE(unknown->checkOk());
    EXPECT_EQ(unknown->checkOk()->type, SigningFailureKind::KeyMissing);
    // Without a certificate there is no chain to measure, and the estimate is this fixed number
    // instead of an error.
    EXPECT_EQ(unknown->estimateSize(), 10000);
    EXPECT_EQ(unknown->getCertificateInfo(), nullptr);
    addRanges(*unknown);
    // Signing in spite of the failed checkOk must return the same kind of error, so a caller that
    // skips the check gets a result it can handle.
    SignResult noCertificate = unknown->signDetached("");
    ASSERT_TRUE(std::holds_alternative<SigningErrorMessage>(noCertificate));
    EXPECT_EQ(std::get<SigningErrorMessage>(noCertificate).type, SigningFailureKind::KeyMissing);

    // The root is in the database without its key: its record says self-signed, and NSS cannot sign with it.
    std::unique_ptr<CryptoSign::SigningInterface> root = backend.createSigningHandler(
        "Corvane Test Root", HashAlgorithm::Sha256, SignatureType::adbe_pkcs7_detached);
    // checkOk passes because the certificate was found; it doesn't tell whether the private key is
    // there. That shows only in signDetached, as GenericError and not as KeyMissing.
    EXPECT_FALSE(root->checkOk());
    std::unique_ptr<X509CertificateInfo> rootInfo = root->getCertificateInfo();
    ASSERT_NE(rootInfo, nullptr);
    EXPECT_TRUE(rootInfo->getIsSelfSigned());
    EXPECT_EQ(rootInfo->getSubjectInfo().commonName, "Corvane Test Root");
    addRanges(*root);
    SignResult noKey = root->signDetached("");
    ASSERT_TRUE(std::holds_alternative<SigningErrorMessage>(noKey));
    EXPECT_EQ(std::get<SigningErrorMessage>(noKey).type, SigningFailureKind::GenericError);
}

// Each arrangement of passwords in a process of its own: a token stays logged in once a password was right.
class NssSigningPassword : public NssSigning
{
protected:
    // Opens the database protected by a password and signs at once, so the password given here is
    // the first one the token sees in the process.
    SignResult signWithPasswordDatabase(const std::string &password)
    {
        openDatabase("db-password");
        return sign("rsa2048", password);
    }
    void expectSigned(const SignResult &result)
    {
        // FAIL leaves only this helper, not the calling test, but it keeps std::get below from
        // throwing on an error.
        if (const auto *failure = std::get_if<SigningErrorMessage>(&result)) {
            FAIL() << failure->message.text;
        }
        expectOpensslVerifies(
            writeBytes(temp.path() + "/sig.der", std::get<std::vector<unsigned char>>(result)));
    }
    // The encoder's failure: kind 0, located, with NSS's error code last.
    void expectEncoderFailure(const SignResult &result)
    {
        ASSERT_TRUE(std::holds_alternative<SigningErrorMessage>(result));
        const SigningErrorMessage &failure = std::get<SigningErrorMessage>(result);
        EXPECT_EQ(failure.type, SigningFailureKind::GenericError);
        EXPECT_EQ(failure.message.textKind, 0);
        const std::string &text = failure.message.text;
        EXPECT_NE(text.find("NSSSignatureCreation::signDetached("), std::string::npos) << text;
        // Takes the text from its last colon to the end. With SEC_ERROR_BAD_PASSWORD being -8177
        // it has to be ":-8177", so nothing may follow the code.
        EXPECT_EQ(text.substr(text.rfind(':')), ":" + std::to_string(SEC_ERROR_BAD_PASSWORD)) << text;
        EXPECT_EQ(text.find(fixtures->databasePassword()), std::string::npos);
    }
};

TEST_F(NssSigningPassword, RightPasswordWithoutCallback)
{
    expectSigned(signWithPasswordDatabase(fixtures->databasePassword()));
}

TEST_F(NssSigningPassword, WrongPasswordWithoutCallbackFails)
{
    expectEncoderFailure(signWithPasswordDatabase("wrong"));
}

TEST_F(NssSigningPassword, EmptyPasswordWithoutCallbackFails)
{
    // An empty password gives the same bad-password error as a wrong one.
    expectEncoderFailure(signWithPasswordDatabase(""));
}

TEST_F(NssSigningPassword, WrongPasswordIsRetriedThroughTheCallback)
{
    // Has to exist before signing starts and stay alive through it, since it answers when NSS asks
    // again.
    testsupport::ScriptedPasswords passwords({fixtures->databasePassword()});
    expectSigned(signWithPasswordDatabase("wrong"));
    // One entry: the wrong password passed to signDetached is tried without asking, and the first
    // answer from the callback is right. The callback is given the token's name.
    EXPECT_EQ(passwords.askedFor(), std::vector<std::string>{"NSS Certificate DB"});
}

TEST_F(NssSigningPassword, EmptyPasswordIsRetriedThroughTheCallback)
{
    testsupport::ScriptedPasswords passwords({fixtures->databasePassword()});
    expectSigned(signWithPasswordDatabase(""));
    EXPECT_EQ(passwords.askedFor(), std::vector<std::string>{"NSS Certificate DB"});
}

TEST_F(NssSigningPassword, CallbackIsAskedUntilItGivesUp)
{
    testsupport::ScriptedPasswords passwords({"wrong", "still wrong"});
    expectEncoderFailure(signWithPasswordDatabase("wrong too"));
    // The password passed in isn't counted. The callback is asked once for "wrong", once for
    // "still wrong" and a third time, when the script has no answer left and signing fails.
    EXPECT_EQ(passwords.askedFor().size(), 3u);
}

} // namespace
