/*
 * Checks the RC4 and AES-CBC primitives, the per-object keys and the file keys derived from
 * passwords against published vectors, openssl and fixture files. Small string wrappers drive the
 * block functions in the order they need: expand the key, put the IV in the state, then feed whole
 * blocks one after another. For file keys, a fixture record goes through inputFor into a
 * DerivationInput, and derive passes that with the passwords to deriveFileKey and returns the key
 * as hex. Tests that need openssl skip when it is not installed, while vectors and fixtures need
 * no outside tool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objects/Decrypt.h"
#include "tests/objects/CryptFixtures.h"

using crypttest::fromHex;
using crypttest::toHex;

namespace {

// The pointer borrows the string's storage, so the string must outlive the call it is used in.
const unsigned char *u8(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// Takes the data by value because rc4Crypt works in place: the copy is overwritten and returned.
// The state is set up anew on each call, so the keystream starts from its beginning.
std::string rc4(const std::string &key, std::string data)
{
    Rc4State state;
    rc4InitKey(u8(key), static_cast<int>(key.size()), &state);
    rc4Crypt(&state, reinterpret_cast<unsigned char *>(data.data()), static_cast<int>(data.size()));
    return data;
}

// A key of any size but 16 bytes goes to the AES-256 expansion, which needs 32 bytes, so callers
// must pass 16 or 32. The flag must match the direction of the block calls that follow.
void expandKey(AesState *state, const std::string &key, bool forDecryption)
{
    if (key.size() == 16) {
        aes128ExpandKey(state, u8(key), forDecryption);
    } else {
        aes256ExpandKey(state, u8(key), forDecryption);
    }
}

// CBC without padding over whole blocks.
std::string aesCbcEncrypt(const std::string &key, const std::string &iv, const std::string &plain)
{
    AesState state;
    expandKey(&state, key, false);
    // Encryption chains through buf: it holds the previous ciphertext block, which is mixed into
    // the next plaintext block. The IV stands in for the block before the first.
    std::memcpy(state.buf, iv.data(), 16);
    std::string out;
    // A tail shorter than a block is left out without notice: 20 bytes of input give 16 bytes of
    // output.
    for (size_t off = 0; off + 16 <= plain.size(); off += 16) {
        aesCbcEncryptBlock(&state, u8(plain) + off);
        out.append(reinterpret_cast<const char *>(state.buf), 16);
    }
    return out;
}

// CBC decryption; with `unpad` the last block's padding is removed.
std::string aesCbcDecrypt(const std::string &key, const std::string &iv, const std::string &cipher, bool unpad)
{
    AesState state;
    expandKey(&state, key, true);
    // Decryption keeps the previous ciphertext block in chain, since buf receives the plaintext
    // here.
    std::memcpy(state.chain, iv.data(), 16);
    std::string out;
    for (size_t off = 0; off + 16 <= cipher.size(); off += 16) {
        // Only the block that ends exactly at the end of the data is unpadded: for 48 bytes that
        // is the one at offset 32. If the length is not a multiple of 16, no block meets the
        // condition and padding stays in the output.
        aesCbcDecryptBlock(&state, u8(cipher) + off, unpad && off + 16 == cipher.size());
        // The bytes that survive sit at the end of buf, starting at bufIndex. With 5 bytes of
        // padding bufIndex is 5 and 11 bytes are appended; when the whole block is dropped it is
        // 16 and nothing is.
        out.append(reinterpret_cast<const char *>(state.buf) + state.bufIndex, 16 - state.bufIndex);
    }
    return out;
}

} // namespace

TEST(Cipher, Rc4PublishedVectors)
{
    EXPECT_EQ(toHex(rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(toHex(rc4("Wiki", "pedia")), "1021bf0420");
    EXPECT_EQ(toHex(rc4("Secret", "Attack at dawn")), "4543cb48deea40ac797757fb1333");
    EXPECT_EQ(rc4("", "identity"), rc4(std::string(), "identity"));
}

// openssl computed the expected keystream output (128-bit keys are what its rc4 cipher takes).
TEST(Cipher, Rc4MatchesOpenssl)
{
    if (!testsupport::haveTool("openssl")) {
        GTEST_SKIP() << "openssl not installed";
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        std::string key = crypttest::randomBytes(16, seed);
        std::string data = crypttest::randomBytes(1000 + seed * 77, seed + 100);
        std::string expected =
            crypttest::openssl("enc -rc4 -provider legacy -provider default -nosalt -K " + toHex(key), data);
        // The helper returns this text, not an error code, when the command exits with a failure,
        // so it has to be compared before the output is used as data.
        if (expected == "openssl failed") {
            GTEST_SKIP() << "openssl has no rc4 (legacy provider missing)";
        }
        EXPECT_EQ(toHex(rc4(key, data)), toHex(expected)) << seed;
    }
}

// FIPS 197 appendix C (one block, so CBC with a zero IV is the bare cipher) and SP 800-38A F.2.1 / F.2.5.
TEST(Cipher, AesPublishedVectors)
{
    const std::string zeroIv(16, '\0');
    const std::string fipsPlain = fromHex("00112233445566778899aabbccddeeff");
    const struct
    {
        const char *key;
        const char *iv;
        const char *plain;
        const char *cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00000000000000000000000000000000",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
         "f69f2445df4f9b17ad2b417be66c3710",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e22229516"
         "3ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
         "f69f2445df4f9b17ad2b417be66c3710",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461"
         "b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    // The first two cases are a single block; the other two are four blocks each, so they also
    // exercise the chaining between blocks.
    for (const auto &c : cases) {
        std::string key = fromHex(c.key), iv = fromHex(c.iv);
        EXPECT_EQ(toHex(aesCbcEncrypt(key, iv, fromHex(c.plain))), c.cipher) << c.key;
        // Unpadding must be off because these plaintexts carry no padding. The one ending in ff
        // would lose its whole block, and so would the last block of those ending in 10, which
        // reads as 16 bytes of padding.
        EXPECT_EQ(toHex(aesCbcDecrypt(key, iv, fromHex(c.cipher), false)), c.plain) << c.key;
    }
}

// Random keys, IVs and data; openssl encrypted without padding and decrypted with PKCS#7 padding removal,
// which is what the last-block rule must match for well-formed data.
TEST(Cipher, AesCbcMatchesOpenssl)
{
    if (!testsupport::haveTool("openssl")) {
        GTEST_SKIP() << "openssl not installed";
    }
    // The seed runs on through both loops, so each key, IV and data block gets its own, yet a
    // failure can be repeated.
    unsigned seed = 10;
    for (size_t keyLen : {16u, 32u}) {
        const char *cipherName = keyLen == 16 ? "aes-128-cbc" : "aes-256-cbc";
        for (size_t len : {16u, 48u, 4096u}) {
            std::string key = crypttest::randomBytes(keyLen, seed++);
            std::string iv = crypttest::randomBytes(16, seed++);
            std::string data = crypttest::randomBytes(len, seed++);
            std::string opts = std::string("enc -") + cipherName + " -K " + toHex(key) + " -iv " + toHex(iv);
            SCOPED_TRACE(std::string(cipherName) + " " + std::to_string(len));
            // With -nopad openssl accepts whole blocks only, which is why all the lengths are
            // multiples of 16.
            EXPECT_EQ(toHex(aesCbcEncrypt(key, iv, data)), toHex(crypttest::openssl(opts + " -nopad", data)));
            // openssl pads 1..16 bytes; our decryption of its output must strip them again.
            std::string padded = crypttest::openssl(opts, data.substr(0, len - 5));
            // Cutting 5 bytes makes openssl add exactly 5 bytes of padding: 11 bytes become 16, 43
            // become 48, and 4091 become 4096.
            EXPECT_EQ(toHex(aesCbcDecrypt(key, iv, padded, true)), toHex(data.substr(0, len - 5)));
        }
    }
}

// Only the last byte decides how much is removed. The bytes before it are all 'x', not proper
// PKCS#7 padding, and a count of 5 still leaves 11 bytes. A count of 0 or above 16 drops the
// entire block.
TEST(Cipher, AesLastBlockPadding)
{
    const std::string key = crypttest::randomBytes(16, 7), iv = crypttest::randomBytes(16, 8);
    const struct
    {
        int padByte;
        size_t kept; // bytes of the 16 that survive
    } cases[] = {{1, 15}, {5, 11}, {16, 0}, {0, 0}, {17, 0}, {255, 0}};
    for (const auto &c : cases) {
        std::string plain(16, 'x');
        plain[15] = static_cast<char>(c.padByte);
        std::string out = aesCbcDecrypt(key, iv, aesCbcEncrypt(key, iv, plain), true);
        EXPECT_EQ(out, plain.substr(0, c.kept)) << c.padByte;
    }
}

TEST(ObjectKey, LengthsAndValues)
{
    const std::string fileKey = crypttest::randomBytes(32, 3);
    const unsigned char *fk = u8(fileKey);
    // Sized for the longest result, the 32-byte AES-256 key. Each call overwrites it, so its
    // contents have to be compared before the next one.
    unsigned char objKey[32];
    // A salted key is 5 bytes longer than the file key but at most 16: 5 gives 10, and 16 stays
    // 16.
    EXPECT_EQ(makeObjectKey(cryptRC4, fk, 5, 10, 0, objKey), 10);
    EXPECT_EQ(makeObjectKey(cryptRC4, fk, 16, 10, 0, objKey), 16);
    EXPECT_EQ(makeObjectKey(cryptAES, fk, 16, 10, 0, objKey), 16);
    EXPECT_EQ(makeObjectKey(cryptAES256, fk, 32, 10, 0, objKey), 32);
    EXPECT_EQ(toHex(objKey, 32), toHex(fileKey));
    // A key too long to be salted is used as it is.
    EXPECT_EQ(makeObjectKey(cryptRC4, fk, 30, 10, 0, objKey), 16);
    EXPECT_EQ(toHex(objKey, 16), toHex(fileKey.substr(0, 16)));

    // The skip comes this late so that the checks above run even without openssl.
    if (!testsupport::haveTool("openssl")) {
        GTEST_SKIP() << "openssl not installed";
    }
    // The salted forms: MD5 (computed by openssl) of key, object number 0x012345 and generation 0x0102,
    // each low byte first, and "sAlT" for AES.
    std::string salt = fromHex("4523010201");
    // The salt is 45 23 01 from the object number and 02 01 from the generation. The digest
    // therefore covers 21 bytes for RC4 and 25 for AES, and its 16 bytes are the whole key.
    makeObjectKey(cryptRC4, fk, 16, 0x012345, 0x0102, objKey);
    EXPECT_EQ(toHex(objKey, 16), toHex(crypttest::openssl("dgst -md5 -binary", fileKey.substr(0, 16) + salt)));
    makeObjectKey(cryptAES, fk, 16, 0x012345, 0x0102, objKey);
    EXPECT_EQ(toHex(objKey, 16), toHex(crypttest::openssl("dgst -md5 -binary", fileKey.substr(0, 16) + salt + "sAlT")));
}

//------------------------------------------------------------------------
// File keys of files encrypted by qpdf and mutool (expected keys from qpdf --show-encryption-key).
//------------------------------------------------------------------------

namespace {

// What deriveFileKey needs besides the passwords. The strings hold raw bytes, already decoded from
// hex, and keyLength is in bytes.
struct DerivationInput
{
    int revision;
    int keyLength;
    GooString o, u, oe, ue, id;
    int p;
    bool encryptMetadata;
};

// The revision and key length the handler arrives at for these dictionaries: V 4 R 4 is revision 3 with the
// crypt filter's length in bytes; R 2 always 5 bytes.
DerivationInput inputFor(const crypttest::FixtureCase &c)
{
    DerivationInput in;
    int v = std::stoi(c.at("V"));
    int r = std::stoi(c.at("R"));
    in.revision = r == 4 ? 3 : r;
    // Length counts bits, so 128 becomes 16, whereas CFLength below is already in bytes and
    // replaces it. A value of "-" marks an entry the dictionary does not have.
    in.keyLength = r == 2 ? 5 : std::stoi(c.at("Length")) / 8;
    if (v >= 4 && c.at("CFLength") != "-") {
        in.keyLength = std::stoi(c.at("CFLength"));
    }
    // The cap also keeps the key within the 32-byte buffer in derive.
    in.keyLength = std::min(in.keyLength, in.revision >= 5 ? 32 : 16);
    in.o = GooString(fromHex(c.at("O")));
    in.u = GooString(fromHex(c.at("U")));
    in.oe = GooString(c.at("OE") == "-" ? "" : fromHex(c.at("OE")));
    in.ue = GooString(c.at("UE") == "-" ? "" : fromHex(c.at("UE")));
    // From revision 5 on the file ID plays no part in the key, so it is left empty.
    in.id = GooString(in.revision >= 5 ? "" : fromHex(c.at("ID")));
    // P has to be written as a signed number: std::stoi would throw on 4294967292, the unsigned
    // form of -4.
    in.p = std::stoi(c.at("P"));
    in.encryptMetadata = c.at("EncryptMetadata") == "true";
    return in;
}

// A null password means none was given, which is not the same as an empty one. The metadata flag
// is passed separately from the input so that a test can flip it. On failure the key becomes an
// empty string and the local buffer is not read.
bool derive(const DerivationInput &in, const GooString *owner, const GooString *user, std::string *key, bool *ownerOk,
            bool encryptMetadata)
{
    unsigned char fileKey[32];
    bool ok = deriveFileKey(in.revision, in.keyLength, &in.o, &in.u, &in.oe, &in.ue, in.p, &in.id, owner, user, fileKey,
                            encryptMetadata, ownerOk);
    *key = ok ? toHex(fileKey, in.keyLength) : "";
    return ok;
}

} // namespace

TEST(FileKey, QpdfAndMutoolFiles)
{
    auto cases = crypttest::loadCryptCases();
    // Without this, a missing or cut fixture file would leave the loop with little or nothing to
    // check and the test would still pass.
    ASSERT_GE(cases.size(), 16u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at("name"));
        DerivationInput in = inputFor(c);
        GooString user(fromHex(c.at("user"))), owner(fromHex(c.at("owner"))), wrong("wrong");
        std::string key;
        // Starts as true so that the first expectation of false shows that the call really wrote
        // it.
        bool ownerOk = true;

        ASSERT_TRUE(derive(in, nullptr, &user, &key, &ownerOk, in.encryptMetadata));
        EXPECT_EQ(key, c.at("userKey"));
        EXPECT_FALSE(ownerOk);

        ASSERT_TRUE(derive(in, &owner, nullptr, &key, &ownerOk, in.encryptMetadata));
        EXPECT_EQ(key, c.at("ownerKey"));
        EXPECT_TRUE(ownerOk);

        // Owner first: both given, the owner password decides the flag.
        ASSERT_TRUE(derive(in, &owner, &user, &key, &ownerOk, in.encryptMetadata));
        EXPECT_TRUE(ownerOk);

        EXPECT_FALSE(derive(in, &wrong, &wrong, &key, &ownerOk, in.encryptMetadata));
        // The call before left the flag true, so this also checks that a failed attempt resets it.
        EXPECT_FALSE(ownerOk);
        // The metadata flag is part of the key for every revision below 5.
        if (in.revision < 5) {
            EXPECT_FALSE(derive(in, nullptr, &user, &key, &ownerOk, !in.encryptMetadata));
        }

        if (user.empty()) {
            GooString empty;
            // Revisions 2 and 3 open on the padding string alone; 5 and 6 need an empty password given.
            EXPECT_EQ(derive(in, nullptr, nullptr, &key, &ownerOk, in.encryptMetadata), in.revision < 5);
            // The empty password fails as the owner's and is then accepted as the user's, hence
            // the false flag below.
            ASSERT_TRUE(derive(in, &empty, &empty, &key, &ownerOk, in.encryptMetadata));
            EXPECT_EQ(key, c.at("userKey"));
            EXPECT_FALSE(ownerOk);
        }
    }
}

TEST(FileKey, LongPasswordsAreCut)
{
    for (const auto &c : crypttest::loadCryptCases()) {
        const std::string name = c.at("name");
        if (name != "rc4-128-long" && name != "aes-256-r6-long") {
            continue;
        }
        SCOPED_TRACE(name);
        DerivationInput in = inputFor(c);
        std::string password = fromHex(c.at("user"));
        // Bytes of the password that count: 127 from revision 5 on, 32 before.
        size_t limit = in.revision >= 5 ? 127 : 32;
        // The password must reach the limit, otherwise cutting it one byte short below would not
        // remove a byte that counts.
        ASSERT_GT(password.size(), limit - 1);
        std::string key;
        bool ownerOk;
        // All three agree up to the limit and differ only after it, so they must give the same
        // key.
        for (const std::string &variant : {password, password.substr(0, limit), password.substr(0, limit) + "tail"}) {
            GooString pw(variant);
            ASSERT_TRUE(derive(in, nullptr, &pw, &key, &ownerOk, in.encryptMetadata)) << variant.size();
            EXPECT_EQ(key, c.at("userKey"));
        }
        GooString shorter(password.substr(0, limit - 1));
        EXPECT_FALSE(derive(in, nullptr, &shorter, &key, &ownerOk, in.encryptMetadata));
    }
}

TEST(FileKey, RejectsKeysTooShortToRead)
{
    // Revision 3 needs 32 bytes each of O and U; revision 6 needs 48 of each, and 32 of OE and UE.
    // The calls below put the 5-byte string in different places, first as O and U, then as OE,
    // then as O alone.
    GooString shortKey("short"), key48(std::string(48, 'k')), enc32(std::string(32, 'e'));
    GooString pw("pw");
    unsigned char fileKey[32];
    bool ownerOk = true;
    EXPECT_FALSE(
        deriveFileKey(3, 16, &shortKey, &shortKey, nullptr, nullptr, -4, nullptr, &pw, &pw, fileKey, true, &ownerOk));
    // The flag began as true, so a refusal over lengths must clear it too.
    EXPECT_FALSE(ownerOk);
    EXPECT_FALSE(
        deriveFileKey(6, 32, &key48, &key48, &shortKey, &enc32, -4, nullptr, &pw, &pw, fileKey, true, &ownerOk));
    EXPECT_FALSE(
        deriveFileKey(6, 32, &shortKey, &key48, &enc32, &enc32, -4, nullptr, &pw, &pw, fileKey, true, &ownerOk));
    EXPECT_FALSE(
        deriveFileKey(4, 16, &key48, &key48, nullptr, nullptr, -4, nullptr, &pw, &pw, fileKey, true, &ownerOk));
    // This function takes no UE, from which revision 5 gets its file key, so it has to refuse that
    // revision even with O and U at full length.
    EXPECT_FALSE(deriveUserKey(5, 32, &key48, &key48, -4, nullptr, &pw, fileKey, true));
}
