// Digests on NSS, compared with openssl dgst over the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/NssHashContext.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

using testsupport::hexOf;
using testsupport::runCommand;

namespace {

// Feeds one fixed byte string through an NssHashContext per SHA algorithm and checks the digest
// against openssl, then checks that MD2 and MD5 yield no digest. A context comes from create,
// takes its input through addData in pieces and gives the result from finish. Each test opens a
// fixture database through the base class before it creates a context.
class NssHashContextTest : public testsupport::NssDatabaseTest
{
};

TEST_F(NssHashContextTest, DigestsEqualOpenssl)
{
    openDatabase("db-plain");
    // More than one block of every algorithm, fed in uneven pieces.
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    }
    const std::string file = temp.write("bytes.bin", bytes);
    struct Case
    {
        HashAlgorithm algorithm;
        const char *opensslName;
        size_t length;
    };
    const Case cases[] = {{HashAlgorithm::Sha1, "sha1", 20},
                          {HashAlgorithm::Sha224, "sha224", 28},
                          {HashAlgorithm::Sha256, "sha256", 32},
                          {HashAlgorithm::Sha384, "sha384", 48},
                          {HashAlgorithm::Sha512, "sha512", 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opensslName);
        std::unique_ptr<NssHashContext> context = NssHashContext::create(c.algorithm);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->getHashAlgorithm(), c.algorithm);
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
        context->addData(data, 1);
        context->addData(data + 1, 0);
        context->addData(data + 1, -5); // a negative length adds nothing
        context->addData(data + 1, 700);
        // The pieces add up to 1 + 700 + 299 = 1000 bytes, so the digest matches only if the zero
        // and negative lengths above left the state untouched.
        context->addData(data + 701, static_cast<int>(bytes.size()) - 701);
        const std::vector<unsigned char> digest = context->finish();
        EXPECT_EQ(digest.size(), c.length);
        const std::string expected = runCommand("openssl dgst -" + std::string(c.opensslName) + " -r '" + file + "'");
        // With -r openssl prints the digest first and the file name after a space, so the cut at
        // the first space leaves the hex digits alone.
        EXPECT_EQ(hexOf(std::string(digest.begin(), digest.end())), expected.substr(0, expected.find(' ')));
    }
}

TEST_F(NssHashContextTest, BrokenDigestsAreRefused)
{
    openDatabase("db-plain");
    for (HashAlgorithm algorithm : {HashAlgorithm::Md2, HashAlgorithm::Md5}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        std::unique_ptr<NssHashContext> context = NssHashContext::create(algorithm);
        if (!context) {
            continue; // NSS's policy may refuse the context itself
        }
        context->addData(reinterpret_cast<const unsigned char *>("abc"), 3);
        // Capturing starts right before finish, so the exact comparison below sees nothing that
        // was printed earlier.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(context->finish().empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Unrecognized Hash ID\n");
    }
    EXPECT_EQ(NssHashContext::create(HashAlgorithm::Unknown), nullptr);
}

} // namespace
