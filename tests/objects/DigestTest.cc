/*
 * Checks the MD5 and SHA-2 functions against published digests and, where the openssl tool is
 * installed, against its output on random data. Small wrappers run one digest function over a
 * whole string and return hex text, so each check is a plain string comparison. The digest
 * functions write into a buffer supplied by the caller, whose size the wrappers fix for each
 * algorithm.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects/Digest.h"
#include "tests/objects/CryptFixtures.h"

using crypttest::toHex;

namespace {

// The pointer is valid only while the string lives. A temporary passed within a call expression
// lasts until that call returns, which is long enough for a digest.
const unsigned char *u8(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// Unlike the SHA wrappers, this one casts the size to int, because the MD5 function takes a signed
// length, as the negative length test relies on.
std::string md5Hex(const std::string &msg)
{
    unsigned char d[16];
    md5Digest(u8(msg), static_cast<int>(msg.size()), d);
    return toHex(d, 16);
}

std::string sha256Hex(const std::string &msg)
{
    unsigned char d[32];
    sha256Digest(u8(msg), msg.size(), d);
    return toHex(d, 32);
}

std::string sha384Hex(const std::string &msg)
{
    unsigned char d[48];
    sha384Digest(u8(msg), msg.size(), d);
    return toHex(d, 48);
}

std::string sha512Hex(const std::string &msg)
{
    unsigned char d[64];
    sha512Digest(u8(msg), msg.size(), d);
    return toHex(d, 64);
}

} // namespace

// RFC 1321, appendix A.5.
TEST(Digest, Md5PublishedVectors)
{
    // The last two messages, 62 and 80 bytes long, need a second 64-byte block once the padding
    // byte and the 8-byte length are added.
    const struct
    {
        const char *msg;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(md5Hex(c.msg), c.digest) << c.msg;
    }
}

TEST(Digest, Md5NegativeLengthLeavesOutputAlone)
{
    // A known fill pattern makes any write to the buffer visible.
    unsigned char d[16];
    for (auto &b : d) {
        b = 0xab;
    }
    md5Digest(u8("abc"), -1, d);
    EXPECT_EQ(toHex(d, 16), "abababababababababababababababab");
}

// FIPS 180-4 example messages (one block, two blocks, and the empty message).
TEST(Digest, Sha2PublishedVectors)
{
    const std::string abc = "abc";
    const std::string two56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string two512 =
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
        "mnopqrstnopqrstu";
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(two56), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha384Hex(abc), "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
                              "34c825a7");
    EXPECT_EQ(sha384Hex(two512),
              "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9f"
              "a91746039");
    EXPECT_EQ(sha512Hex(abc), "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
                              "a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(sha512Hex(two512),
              "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99d"
              "ec4b5433ac7d329eeb6dd26545e96e55b874be909");
    // A million bytes are exactly 15625 blocks of 64, so the padding takes up a block of its own.
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around every block and padding boundary, on random data; openssl computed the expected values.
TEST(Digest, MatchesOpensslOnRandomData)
{
    if (!testsupport::haveTool("openssl")) {
        GTEST_SKIP() << "openssl not installed";
    }
    // MD5 and SHA-256 append one byte and an 8-byte length to 64-byte blocks: 55 bytes still fit
    // in one block (55 + 1 + 8 = 64), 56 need a second. SHA-384 and SHA-512 use 128-byte blocks
    // and a 16-byte length, which moves that step to 111 and 112.
    const size_t lengths[] = {1, 55, 56, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 1000, 4097};
    unsigned seed = 1;
    for (size_t len : lengths) {
        std::string data = crypttest::randomBytes(len, seed++);
        SCOPED_TRACE(len);
        EXPECT_EQ(md5Hex(data), toHex(crypttest::openssl("dgst -md5 -binary", data)));
        EXPECT_EQ(sha256Hex(data), toHex(crypttest::openssl("dgst -sha256 -binary", data)));
        EXPECT_EQ(sha384Hex(data), toHex(crypttest::openssl("dgst -sha384 -binary", data)));
        EXPECT_EQ(sha512Hex(data), toHex(crypttest::openssl("dgst -sha512 -binary", data)));
    }
}
