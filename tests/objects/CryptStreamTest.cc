#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "objects/Decrypt.h"
#include "objects/Stream.h"
#include "tests/objects/CryptFixtures.h"

using crypttest::toHex;

namespace {

std::unique_ptr<Stream> memStream(const std::string &data)
{
    return std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object());
}

std::string readAll(Stream *str)
{
    std::string out;
    EXPECT_TRUE(str->rewind());
    for (int c; (c = str->getChar()) != EOF;) {
        out.push_back(static_cast<char>(c));
    }
    str->close();
    return out;
}

std::string encrypt(const std::string &plain, const std::string &fileKey, CryptAlgorithm algo, Ref ref)
{
    auto source = memStream(plain);
    EncryptStream enc(source.get(), reinterpret_cast<const unsigned char *>(fileKey.data()), algo,
                      static_cast<int>(fileKey.size()), ref);
    return readAll(&enc);
}

std::string decrypt(const std::string &cipher, const std::string &fileKey, CryptAlgorithm algo, Ref ref)
{
    DecryptStream dec(memStream(cipher), reinterpret_cast<const unsigned char *>(fileKey.data()), algo,
                      static_cast<int>(fileKey.size()), ref);
    return readAll(&dec);
}

std::string objectKeyOf(CryptAlgorithm algo, const std::string &fileKey, Ref ref)
{
    unsigned char key[32];
    int n = makeObjectKey(algo, reinterpret_cast<const unsigned char *>(fileKey.data()),
                          static_cast<int>(fileKey.size()), ref.num, ref.gen, key);
    return std::string(reinterpret_cast<const char *>(key), n);
}

struct AlgoCase
{
    CryptAlgorithm algo;
    size_t keyLen;
    const char *opensslCipher;
};

const AlgoCase algoCases[] = {
    {cryptRC4, 16, "rc4 -provider legacy -provider default"},
    {cryptAES, 16, "aes-128-cbc"},
    {cryptAES256, 32, "aes-256-cbc"},
};

} // namespace

// Output sizes: AES adds the 16-byte IV and 1 to 16 bytes of padding, RC4 nothing; decryption restores.
TEST(CryptStream, RoundTripAndOutputLengths)
{
    const Ref ref{12, 3};
    for (const auto &c : algoCases) {
        std::string key = crypttest::randomBytes(c.keyLen, 5);
        for (size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
            SCOPED_TRACE(std::to_string(c.algo) + "/" + std::to_string(len));
            std::string plain = crypttest::randomBytes(len, static_cast<unsigned>(len) + 1);
            std::string cipher = encrypt(plain, key, c.algo, ref);
            size_t expected = c.algo == cryptRC4 ? len : 16 + (len / 16 + 1) * 16;
            EXPECT_EQ(cipher.size(), expected);
            EXPECT_EQ(toHex(decrypt(cipher, key, c.algo, ref)), toHex(plain));
            // RC4 and AES-128 keys differ per object; AES-256 uses the file key for every object.
            if (len >= 16) {
                EXPECT_EQ(decrypt(cipher, key, c.algo, Ref{13, 3}) == plain, c.algo == cryptAES256);
            }
        }
    }
}

// The ciphertext after the IV is exactly what openssl makes of the plaintext under the object key
// (PKCS#7 padding for AES), so other readers can decrypt what we write.
TEST(CryptStream, EncryptionMatchesOpenssl)
{
    if (!testsupport::haveTool("openssl")) {
        GTEST_SKIP() << "openssl not installed";
    }
    const Ref ref{7, 0};
    for (const auto &c : algoCases) {
        std::string key = crypttest::randomBytes(c.keyLen, 9);
        std::string plain = crypttest::randomBytes(100, 10);
        std::string cipher = encrypt(plain, key, c.algo, ref);
        std::string objKey = objectKeyOf(c.algo, key, ref);
        std::string args = std::string("enc -") + c.opensslCipher + " -nosalt -K " + toHex(objKey);
        std::string body = cipher;
        if (c.algo != cryptRC4) {
            args += " -iv " + toHex(cipher.substr(0, 16));
            body = cipher.substr(16);
        }
        std::string expected = crypttest::openssl(args, plain);
        if (expected == "openssl failed" && c.algo == cryptRC4) {
            continue; // no legacy provider
        }
        EXPECT_EQ(toHex(body), toHex(expected)) << c.opensslCipher;
    }
}

TEST(CryptStream, EncryptRewindRepeatsOutputAndIvsDiffer)
{
    const std::string key = crypttest::randomBytes(16, 1);
    const std::string plain = "the same plaintext twice";
    auto source = memStream(plain);
    EncryptStream enc(source.get(), reinterpret_cast<const unsigned char *>(key.data()), cryptAES, 16, Ref{1, 0});
    std::string first = readAll(&enc);
    std::string second = readAll(&enc);
    EXPECT_EQ(toHex(first), toHex(second));
    // A second stream draws a fresh vector.
    EXPECT_NE(first.substr(0, 16), encrypt(plain, key, cryptAES, Ref{1, 0}).substr(0, 16));
    // The form that owns its memory stream (strings written by the document writer) gives the same plaintext.
    EncryptStream owning(memStream(plain), reinterpret_cast<const unsigned char *>(key.data()), cryptAES, 16,
                         Ref{1, 0});
    EXPECT_EQ(decrypt(readAll(&owning), key, cryptAES, Ref{1, 0}), plain);
}

// Short and malformed ciphertext ends the data early; nothing is reported.
TEST(CryptStream, AesDecryptionEdgeCases)
{
    const std::string key = crypttest::randomBytes(32, 2);
    const Ref ref{3, 0};
    std::string cipher = encrypt("0123456789abcdefXYZ", key, cryptAES256, ref); // 16 + 32 bytes
    ASSERT_EQ(cipher.size(), 48u);
    EXPECT_EQ(decrypt("", key, cryptAES256, ref), "");
    EXPECT_EQ(decrypt(cipher.substr(0, 16), key, cryptAES256, ref), "");
    EXPECT_EQ(decrypt(cipher.substr(0, 20), key, cryptAES256, ref), "");
    // A trailing partial block is dropped: the first block decrypts, the 4 extra bytes do not.
    EXPECT_EQ(decrypt(cipher.substr(0, 36), key, cryptAES256, ref), "0123456789abcdef");
    // Only the block at the very end of the data is unpadded: with stray bytes after it, its padding stays.
    EXPECT_EQ(decrypt(cipher + "abcd", key, cryptAES256, ref), "0123456789abcdefXYZ" + std::string(13, '\r'));

    // A last block whose final byte is 0 or above 16 yields nothing of that block.
    for (int padByte : {0, 17, 200}) {
        std::string plain = "0123456789abcdef" + std::string(15, 'p') + static_cast<char>(padByte);
        std::string raw = encrypt(plain, key, cryptAES256, ref);
        // Drop the padding block the encryptor added, so the block above is the last.
        std::string truncated = raw.substr(0, raw.size() - 16);
        EXPECT_EQ(decrypt(truncated, key, cryptAES256, ref), "0123456789abcdef") << padByte;
    }
}

TEST(CryptStream, StreamInterface)
{
    const std::string key = crypttest::randomBytes(16, 4);
    std::string plain = "position counts decrypted bytes";
    std::string cipher = encrypt(plain, key, cryptAES, Ref{5, 0});
    auto source = memStream(cipher);
    Stream *raw = source.get();
    DecryptStream dec(std::move(source), reinterpret_cast<const unsigned char *>(key.data()), cryptAES, 16, Ref{5, 0});
    EXPECT_EQ(dec.getKind(), strCrypt);
    EXPECT_TRUE(dec.isEncrypted());
    EXPECT_FALSE(raw->isEncrypted());
    EXPECT_EQ(dec.getUndecodedStream(), &dec);
    EXPECT_EQ(dec.getNextStream(), raw);
    EXPECT_FALSE(dec.hasGetChars());
    ASSERT_TRUE(dec.rewind());
    EXPECT_EQ(dec.getPos(), 0);
    EXPECT_EQ(dec.lookChar(), 'p');
    EXPECT_EQ(dec.lookChar(), 'p');
    EXPECT_EQ(dec.getPos(), 0);
    EXPECT_EQ(dec.getChar(), 'p');
    EXPECT_EQ(dec.getChar(), 'o');
    EXPECT_EQ(dec.getPos(), 2);
    char line[64];
    ASSERT_NE(dec.getLine(line, sizeof line), nullptr);
    EXPECT_EQ(std::string(line), plain.substr(2));
    EXPECT_EQ(dec.getPos(), static_cast<Goffset>(plain.size()));
    EXPECT_EQ(dec.getChar(), EOF);
    dec.close();

    // No algorithm: nothing at all.
    EXPECT_EQ(decrypt(cipher, key, cryptNone, Ref{5, 0}), "");
    EXPECT_EQ(encrypt(plain, key, cryptNone, Ref{5, 0}), "");
}

TEST(CryptStream, Rc4StreamUsesObjectKey)
{
    // A 5-byte file key gives a 10-byte object key for object 10.
    const std::string key = crypttest::randomBytes(5, 6);
    const std::string plain = "abc";
    auto source = memStream(plain);
    DecryptStream dec(std::move(source), reinterpret_cast<const unsigned char *>(key.data()), cryptRC4, 5, Ref{10, 0});
    EXPECT_EQ(dec.getObjectKeyLength(), 10);
    std::string objKey = objectKeyOf(cryptRC4, key, Ref{10, 0});
    Rc4State rc4;
    rc4InitKey(reinterpret_cast<const unsigned char *>(objKey.data()), 10, &rc4);
    std::string expected = "abc";
    rc4Crypt(&rc4, reinterpret_cast<unsigned char *>(expected.data()), 3);
    EXPECT_EQ(toHex(readAll(&dec)), toHex(expected));
}

namespace {

// A one-page PDF whose content stream and Info title are encrypted by EncryptStream under the file key of a
// fixture, with the fixture's encryption dictionary and ID, so that another reader can decrypt it.
std::string encryptedPdf(const crypttest::FixtureCase &c, const std::string &content, const std::string &title)
{
    std::string fileKey = crypttest::fromHex(c.at("userKey"));
    CryptAlgorithm algo = c.at("CFM") == "/AESV3" ? cryptAES256 : c.at("CFM") == "/AESV2" ? cryptAES : cryptRC4;
    std::string stream = encrypt(content, fileKey, algo, Ref{4, 0});
    std::string titleCipher = encrypt(title, fileKey, algo, Ref{6, 0});

    std::string encryptDict =
        "<< /Filter /Standard /V " + c.at("V") + " /R " + c.at("R") + " /Length " + c.at("Length") + " /P " + c.at("P");
    for (const char *key : {"O", "U", "OE", "UE", "Perms"}) {
        if (c.at(key) != "-") {
            encryptDict += std::string(" /") + key + " <" + c.at(key) + ">";
        }
    }
    if (c.at("StmF") != "-") {
        encryptDict += " /CF << " + c.at("StmF") + " << /CFM " + c.at("CFM") + " /Length " + c.at("CFLength") +
                       " >> >> /StmF " + c.at("StmF") + " /StrF " + c.at("StrF");
    }
    if (c.at("EncryptMetadata") == "false") {
        encryptDict += " /EncryptMetadata false";
    }
    encryptDict += " >>";
    const std::string bodies[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        encryptDict,
        "<< /Title <" + toHex(titleCipher) + "> >>",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(bodies); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 7\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
        pdf += row;
    }
    pdf += "trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R /Encrypt 5 0 R /ID [<" + c.at("ID") + "> <" + c.at("ID") +
           ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// What we encrypt, pikepdf (on qpdf) decrypts: the content stream and the title string of a file built with
// each cipher and revision of the fixtures.
TEST(CryptStream, EncryptedOutputReadableByPikepdf)
{
    const std::string content = "BT /F1 12 Tf 10 10 Td (written by EncryptStream) Tj ET\n";
    const std::string title = "A title of more than sixteen bytes";
    for (const auto &c : crypttest::loadCryptCases()) {
        const std::string name = c.at("name");
        static const std::set<std::string> chosen = {"rc4-40",        "rc4-128",    "rc4-128-v4", "aes-128",
                                                     "aes-128-clear", "aes-256-r5", "aes-256-r6", "mutool-aes-256"};
        if (!chosen.count(name)) {
            continue;
        }
        SCOPED_TRACE(name);
        testsupport::TempFile file(encryptedPdf(c, content, title), "out.pdf");
        int status = 0;
        std::string out = testsupport::runCommand(
            std::string(testsupport::systemPython()) +
                " -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1], password=sys.argv[2]); "
                "print(bytes(p.trailer.Info.Title).hex()); print(p.pages[0].Contents.read_raw_bytes().hex())\" '" +
                file.path() + "' '" + crypttest::fromHex(c.at("user")) + "' 2>&1",
            &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, toHex(title) + "\n" + toHex(content) + "\n");
    }
}
