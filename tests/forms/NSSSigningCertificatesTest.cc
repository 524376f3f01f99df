// The signing certificates of a certificate database as the NSS backend lists them, compared with what certutil
// and openssl read from the same database and certificate files. Each database arrangement runs in a process of
// its own: NSS is set up once per process, and a token stays logged in once it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "forms/NSSCryptoSignBackend.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

using testsupport::hexOf;
using testsupport::runCommand;
using testsupport::ScriptedPasswords;

namespace {

const char *const signerNames[] = {"rsa2048", "rsa4096", "ecp256"};

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The value after "key=" in one line of openssl's output.
std::string opensslValue(const std::string &output, const std::string &key)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

// The parts of an RFC 2253 name as openssl prints it ("emailAddress=a@b,CN=Name,O=Org"; the fixtures hold no
// commas inside values).
std::map<std::string, std::string> nameParts(const std::string &name)
{
    std::map<std::string, std::string> parts;
    std::istringstream in(name);
    for (std::string part; std::getline(in, part, ',');) {
        const size_t eq = part.find('=');
        parts[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return parts;
}

// A quoted field of `certutil -L -n`, which wraps long values onto indented lines.
std::string certutilField(const std::string &output, const std::string &field)
{
    const size_t start = output.find(field + ": \"");
    if (start == std::string::npos) {
        return {};
    }
    std::string value;
    for (size_t i = start + field.size() + 3; i < output.size() && output[i] != '"'; ++i) {
        if (output[i] == '\n') {
            while (i + 1 < output.size() && output[i + 1] == ' ') {
                ++i;
            }
            continue;
        }
        value += output[i];
    }
    return value;
}

// The nicknames of the certificates that certutil lists with user trust (those with a key) in `db`.
std::vector<std::string> certutilUserNicknames(const std::string &db)
{
    std::vector<std::string> names;
    std::istringstream lines(runCommand("certutil -L -d 'sql:" + db + "'"));
    for (std::string line; std::getline(lines, line);) {
        const size_t trust = line.rfind("u,u,u");
        if (trust != std::string::npos) {
            names.push_back(trimmed(line.substr(0, trust)));
        }
    }
    return names;
}

int64_t opensslTime(const std::string &text)
{
    std::tm tm{};
    if (!strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &tm)) {
        return -1;
    }
    return static_cast<int64_t>(timegm(&tm));
}

// NSS's key-usage bits of the names openssl prints.
unsigned int keyUsageBits(const std::string &text)
{
    struct Bit
    {
        const char *name;
        unsigned int bit;
    };
    const Bit bits[] = {{"Digital Signature", 0x80}, {"Non Repudiation", 0x40}, {"Key Encipherment", 0x20},
                        {"Data Encipherment", 0x10}, {"Key Agreement", 0x08},   {"Certificate Sign", 0x04},
                        {"CRL Sign", 0x02}};
    // The names stand on the line after the extension's heading.
    const size_t heading = text.find("X509v3 Key Usage");
    const size_t lineStart = heading == std::string::npos ? std::string::npos : text.find('\n', heading);
    if (lineStart == std::string::npos) {
        return 0;
    }
    const std::string line = text.substr(lineStart + 1, text.find('\n', lineStart + 1) - lineStart - 1);
    unsigned int usage = 0;
    for (const Bit &b : bits) {
        if (line.find(b.name) != std::string::npos) {
            usage |= b.bit;
        }
    }
    return usage;
}

// Checks every field of a listed record against the fixture certificate of that nickname.
void expectMatchesOracles(const X509CertificateInfo &info, const std::string &db, const std::string &pem)
{
    const std::string nick = info.getNickName().toStr();
    SCOPED_TRACE(nick);
    const std::string certutil = runCommand("certutil -L -d 'sql:" + db + "' -n '" + nick + "'");
    const std::string x509 = runCommand("openssl x509 -in '" + pem +
                                        "' -noout -subject -issuer -serial -startdate -enddate -nameopt RFC2253");
    const std::string text = runCommand("openssl x509 -in '" + pem + "' -noout -text");

    EXPECT_EQ(info.getSubjectInfo().distinguishedName, certutilField(certutil, "Subject"));
    EXPECT_EQ(info.getIssuerInfo().distinguishedName, certutilField(certutil, "Issuer"));
    std::map<std::string, std::string> subject = nameParts(opensslValue(x509, "subject"));
    std::map<std::string, std::string> issuer = nameParts(opensslValue(x509, "issuer"));
    EXPECT_EQ(info.getSubjectInfo().commonName, subject["CN"]);
    EXPECT_EQ(info.getSubjectInfo().organization, subject["O"]);
    EXPECT_EQ(info.getSubjectInfo().email, subject["emailAddress"]);
    EXPECT_EQ(info.getIssuerInfo().commonName, issuer["CN"]);
    EXPECT_EQ(info.getIssuerInfo().organization, issuer["O"]);
    EXPECT_EQ(info.getIssuerInfo().email, "");

    // The serial number's content bytes keep the zero byte that a set top bit needs; openssl prints the value.
    std::string serial = hexOf(info.getSerialNumber());
    while (serial.size() > 2 && serial.compare(0, 2, "00") == 0) {
        serial.erase(0, 2);
    }
    EXPECT_EQ(serial, GooString::toLowerCase(opensslValue(x509, "serial")));
    EXPECT_EQ(info.getValidity().notBefore, opensslTime(opensslValue(x509, "notBefore")));
    EXPECT_EQ(info.getValidity().notAfter, opensslTime(opensslValue(x509, "notAfter")));
    EXPECT_EQ(info.getVersion(), 3);

    const X509CertificateInfo::PublicKeyInfo &key = info.getPublicKeyInfo();
    EXPECT_NE(text.find("Public-Key: (" + std::to_string(key.publicKeyStrength) + " bit)"), std::string::npos);
    if (text.find("rsaEncryption") != std::string::npos) {
        EXPECT_EQ(key.publicKeyType, X509CertificateInfo::RSAKEY);
        const std::string modulus = runCommand("openssl x509 -in '" + pem + "' -noout -modulus");
        EXPECT_EQ(hexOf(key.publicKey), GooString::toLowerCase(opensslValue(modulus, "Modulus")));
    } else {
        EXPECT_NE(text.find("id-ecPublicKey"), std::string::npos);
        EXPECT_EQ(key.publicKeyType, X509CertificateInfo::ECKEY);
        // The uncompressed point closes the subject public key info.
        const std::string spki =
            runCommand("openssl x509 -in '" + pem + "' -noout -pubkey | openssl pkey -pubin -outform DER");
        ASSERT_GE(spki.size(), 65u);
        EXPECT_EQ(key.publicKey.toStr(), spki.substr(spki.size() - 65));
    }
    EXPECT_EQ(info.getKeyUsageExtensions(), keyUsageBits(text));

    const std::string der = runCommand("openssl x509 -in '" + pem + "' -outform DER");
    EXPECT_EQ(std::string(info.getCertificateDER().begin(), info.getCertificateDER().end()), der);
    EXPECT_FALSE(info.getIsSelfSigned());
    EXPECT_FALSE(info.isQualified());
    EXPECT_EQ(info.getKeyLocation(), KeyLocation::Computer);
    EXPECT_EQ(info.getCertificateType(), CertificateType::X509);
    EXPECT_EQ(info.supportedSMimeSignatureTypes(),
              (std::vector<CryptoSign::SMimeSignatureType>{CryptoSign::SMimeSignatureType::adbe_pkcs7_detached,
                                                           CryptoSign::SMimeSignatureType::ETSI_CAdES_detached}));
}

std::vector<std::string> nicknamesOf(const std::vector<std::unique_ptr<X509CertificateInfo>> &list)
{
    std::vector<std::string> names;
    for (const auto &info : list) {
        names.push_back(info->getNickName().toStr());
    }
    return names;
}

class NssSigningCertificates : public testsupport::NssDatabaseTest
{
protected:
    std::vector<std::unique_ptr<X509CertificateInfo>> list()
    {
        NSSCryptoSignBackend backend;
        return backend.getAvailableSigningCertificates();
    }
};

TEST_F(NssSigningCertificates, SignersOfAPlainDatabaseAsCertutilAndOpensslSeeThem)
{
    const std::string db = openDatabase("db-plain");
    const std::vector<std::unique_ptr<X509CertificateInfo>> certificates = list();
    // The root has no key in the database and is not listed.
    std::vector<std::string> listed = nicknamesOf(certificates);
    std::vector<std::string> expected = certutilUserNicknames(db);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(listed, expected);
    ASSERT_EQ(listed.size(), std::size(signerNames));
    for (const auto &info : certificates) {
        expectMatchesOracles(*info, db, fixtures->path(info->getNickName().toStr() + ".pem"));
    }
}

TEST_F(NssSigningCertificates, PasswordDatabaseWithoutCallbackListsNothing)
{
    openDatabase("db-password");
    EXPECT_FALSE(NSSSignatureConfiguration::hasNSSPasswordCallback());
    EXPECT_TRUE(list().empty());
}

TEST_F(NssSigningCertificates, PasswordDatabaseLogsInThroughTheCallback)
{
    const std::string db = openDatabase("db-password");
    ScriptedPasswords passwords({fixtures->databasePassword()});
    EXPECT_TRUE(NSSSignatureConfiguration::hasNSSPasswordCallback());
    const std::vector<std::unique_ptr<X509CertificateInfo>> certificates = list();
    EXPECT_EQ(passwords.askedFor(), std::vector<std::string>{"NSS Certificate DB"});
    ASSERT_EQ(certificates.size(), std::size(signerNames));
    for (const auto &info : certificates) {
        expectMatchesOracles(*info, db, fixtures->path(info->getNickName().toStr() + ".pem"));
    }
}

TEST_F(NssSigningCertificates, WrongPasswordsSkipTheToken)
{
    openDatabase("db-password");
    ScriptedPasswords passwords({"wrong", "also wrong"});
    EXPECT_TRUE(list().empty());
    // NSS asks again after each wrong answer until the callback gives up.
    EXPECT_EQ(passwords.askedFor().size(), 3u);
}

} // namespace
