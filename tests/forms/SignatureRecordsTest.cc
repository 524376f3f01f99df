// The value types and records of the signature layer, which need no certificate store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/CryptoSignBackend.h"
#include "forms/CryptoSignTypes.h"
#include "forms/SignatureInfo.h"
#include "forms/X509CertificateInfo.h"

using CryptoSign::SignatureType;

namespace {

// The table fixes the enumerators by number, so reordering them fails here. The types 0 to 4 come
// back as themselves, 4 because its text is parsed as unknown; 5, 6, 7 and -1 return as 4 for the
// same reason.
TEST(SignatureTypeText, SubFilterTextsBothWays)
{
    struct Case
    {
        int type;
        const char *text;
        int parsedBack; // subFilterToSignatureType of the text
    };
    const Case cases[] = {
        {0, "adbe.pkcs7.sha1", 0},
        {1, "adbe.pkcs7.detached", 1},
        {2, "ETSI.CAdES.detached", 2},
        {3, "g10c.pgp.signature.detached", 3},
        // The texts of the kinds that no dictionary names are not SubFilters: both read as unknown.
        {4, "Unknown", 4},
        {5, "Unsigned", 4},
        {6, "Unhandled", 4},
        {7, "Unhandled", 4},
        {-1, "Unhandled", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CryptoSign::signatureTypeToSubFilter(static_cast<SignatureType>(c.type)), c.text);
        EXPECT_EQ(static_cast<int>(CryptoSign::subFilterToSignatureType(c.text)), c.parsedBack);
    }
    // Matching is exact: the empty text, another letter case and a blank on either side all miss,
    // since the parser neither folds case nor trims.
    for (const char *text : {"", "adbe.pkcs7.SHA1", "adbe.pkcs7.detached ", " ETSI.CAdES.detached"}) {
        EXPECT_EQ(CryptoSign::subFilterToSignatureType(text), SignatureType::unknown_signature_type) << text;
    }
    // A text with a NUL inside is not the SubFilter before the NUL.
    EXPECT_EQ(CryptoSign::subFilterToSignatureType(std::string("adbe.pkcs7.sha1\0", 16)),
              SignatureType::unknown_signature_type);
}

TEST(SignatureBackendFactory, BackendNamesAreExact)
{
    using CryptoSign::Backend;
    using CryptoSign::Factory;
    EXPECT_EQ(Factory::typeFromString("NSS"), Backend::Type::NSS);
    EXPECT_EQ(Factory::typeFromString("GPG"), Backend::Type::GPG);
    // An unknown name gives no value rather than a default backend, so a caller has to test the
    // result before using it.
    for (const char *text : {"", "nss", "gpg", "NSS3", " NSS", "GnuPG"}) {
        EXPECT_FALSE(Factory::typeFromString(text)) << text;
    }
    // Only NSS is built, and each call hands out its own copy of the list.
    std::vector<Backend::Type> available = Factory::getAvailable();
    EXPECT_EQ(available, std::vector<Backend::Type>{Backend::Type::NSS});
    // The appended entry must not show up in the next call; a list shared between callers would
    // then report GPG as available.
    available.push_back(Backend::Type::GPG);
    EXPECT_EQ(Factory::getAvailable(), std::vector<Backend::Type>{Backend::Type::NSS});
    // GPG is a known name, yet creating it gives null, so a parsed type does not prove that a
    // backend can be made.
    EXPECT_EQ(Factory::create(Backend::Type::GPG), nullptr);
}

TEST(SigningErrorMessage, TextLocatesTheFailure)
{
    const CryptoSign::SigningErrorMessage failure = CORVANE_SIGNING_ERROR(CryptoSign::SigningFailureKind::KeyMissing);
    // The macro records the line it stands on, so this statement has to stay directly below it for
    // the minus one to hold.
    const int line = __LINE__ - 1;
    EXPECT_EQ(failure.type, CryptoSign::SigningFailureKind::KeyMissing);
    EXPECT_EQ(failure.message.textKind, 0);
    const std::string expectedEnd = ":" + std::to_string(line);
    // Guards the subtraction in the next check, which would wrap round for a text shorter than the
    // expected ending.
    ASSERT_GT(failure.message.text.size(), expectedEnd.size());
    EXPECT_EQ(failure.message.text.substr(failure.message.text.size() - expectedEnd.size()), expectedEnd);
    // The recorded function signature includes the class gtest makes for this test, and that class
    // name contains the test's name.
    EXPECT_NE(failure.message.text.find("TextLocatesTheFailure"), std::string::npos) << failure.message.text;

    // A library error code becomes a third part of the text, joined by a colon after the function
    // and the line number.
    const CryptoSign::SigningErrorMessage withCode =
        CryptoSign::signingErrorAt(CryptoSign::SigningFailureKind::GenericError, "void f()", 12, -8177);
    EXPECT_EQ(withCode.message.text, "void f():12:-8177");
}

TEST(SignatureInfo, FreshRecordAndSetters)
{
    SignatureInfo info;
    // The initial status differs from invalid, so a signature nobody checked can be told from one
    // that failed.
    EXPECT_EQ(info.getSignatureValStatus(), SIGNATURE_NOT_VERIFIED);
    EXPECT_EQ(info.getHashAlgorithm(), HashAlgorithm::Unknown);
    EXPECT_EQ(info.getSigningTime(), 0);
    EXPECT_TRUE(info.getSignerName().empty());
    EXPECT_TRUE(info.getSubjectDN().empty());
    EXPECT_TRUE(info.getLocation().empty());
    EXPECT_TRUE(info.getReason().empty());
    EXPECT_EQ(info.getCertificateInfo(), nullptr);

    // Location and reason keep the raw bytes of the text string, UTF-16 with its NULs too.
    const std::string utf16("\xFE\xFF\0B\0e\0r\0n", 10);
    info.setLocation(utf16);
    EXPECT_EQ(info.getLocation(), utf16);
    // Handing a getter's result back to its setter must keep the value, even if both refer to the
    // same string.
    info.setReason(info.getReason());
    info.setSignerName("Signer");
    info.setSignerName(info.getSignerName());
    EXPECT_EQ(info.getSignerName(), "Signer");
    // The value is above 2147483647, so a signed 32-bit time on the way in or out would change it.
    info.setSigningTime(4102444800); // past 2038
    EXPECT_EQ(info.getSigningTime(), 4102444800);

    // A new certificate record replaces (and frees: the sanitizer run would see a leak) the one before.
    auto first = std::make_unique<X509CertificateInfo>();
    // The versions 1 and 3 only tell the two records apart after the replacement.
    first->setVersion(1);
    info.setCertificateInfo(std::move(first));
    auto second = std::make_unique<X509CertificateInfo>();
    second->setVersion(3);
    info.setCertificateInfo(std::move(second));
    ASSERT_NE(info.getCertificateInfo(), nullptr);
    EXPECT_EQ(info.getCertificateInfo()->getVersion(), 3);
    // Null is a valid argument and clears the record, so readers have to check the pointer.
    info.setCertificateInfo(nullptr);
    EXPECT_EQ(info.getCertificateInfo(), nullptr);
}

TEST(X509CertificateInfo, FreshRecord)
{
    const X509CertificateInfo info;
    // -1 marks a version that was not set; the real ones used above are 1 and 3.
    EXPECT_EQ(info.getVersion(), -1);
    EXPECT_EQ(info.getPublicKeyInfo().publicKeyType, X509CertificateInfo::OTHERKEY);
    EXPECT_EQ(info.getPublicKeyInfo().publicKeyStrength, 0u);
    EXPECT_TRUE(info.getPublicKeyInfo().publicKey.empty());
    EXPECT_EQ(info.getKeyLocation(), KeyLocation::Unknown);
    EXPECT_EQ(info.getCertificateType(), CertificateType::X509);
    EXPECT_FALSE(info.getIsSelfSigned());
    EXPECT_FALSE(info.isQualified());
    EXPECT_EQ(info.getKeyUsageExtensions(), 0u);
    EXPECT_EQ(info.getValidity().notBefore, 0);
    EXPECT_EQ(info.getValidity().notAfter, 0);
    EXPECT_TRUE(info.getSerialNumber().empty());
    EXPECT_TRUE(info.getNickName().empty());
    EXPECT_TRUE(info.getCertificateDER().empty());
    EXPECT_TRUE(info.getSubjectInfo().commonName.empty());
    EXPECT_TRUE(info.getIssuerInfo().distinguishedName.empty());
    // A record with no known key type still offers one S/MIME kind, so the list is not empty by
    // default.
    EXPECT_EQ(info.supportedSMimeSignatureTypes(),
              std::vector<CryptoSign::SMimeSignatureType>{CryptoSign::SMimeSignatureType::adbe_pkcs7_sha1});
}

} // namespace
