// The choice of the signature backend. The factory reads CORVANE_SIGNATURE_BACKEND once per process, so every
// arrangement of the environment is a test of its own, which ctest runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/CryptoSignBackend.h"
#include "tests/support/SigningFixtures.h"

using CryptoSign::Backend;
using CryptoSign::Factory;

namespace {

void setBackendVariable(const char *value)
{
    if (value) {
        setenv("CORVANE_SIGNATURE_BACKEND", value, 1);
    } else {
        unsetenv("CORVANE_SIGNATURE_BACKEND");
    }
}

TEST(SignatureBackendEnvironment, UnsetGivesNss)
{
    CORVANE_CLAIM_PROCESS();
    setBackendVariable(nullptr);
    EXPECT_EQ(Factory::getActive(), Backend::Type::NSS);
    EXPECT_NE(Factory::createActive(), nullptr);
}

TEST(SignatureBackendEnvironment, LowerCaseNameIsIgnored)
{
    // Names are case-sensitive, and a name that is not known is ignored silently.
    CORVANE_CLAIM_PROCESS();
    setBackendVariable("nss");
    EXPECT_EQ(Factory::getActive(), Backend::Type::NSS);
    EXPECT_NE(Factory::createActive(), nullptr);
}

TEST(SignatureBackendEnvironment, GpgIsActiveButCannotBeCreated)
{
    CORVANE_CLAIM_PROCESS();
    setBackendVariable("GPG");
    EXPECT_EQ(Factory::getActive(), Backend::Type::GPG);
    EXPECT_EQ(Factory::createActive(), nullptr);
    // Read once: a later change of the variable is not seen.
    setBackendVariable("NSS");
    EXPECT_EQ(Factory::getActive(), Backend::Type::GPG);
    // The preference wins over the environment at once.
    Factory::setPreferredBackend(Backend::Type::NSS);
    EXPECT_EQ(Factory::getActive(), Backend::Type::NSS);
    EXPECT_NE(Factory::createActive(), nullptr);
}

TEST(SignatureBackendEnvironment, PreferenceIsNotCheckedAgainstWhatIsBuilt)
{
    CORVANE_CLAIM_PROCESS();
    setBackendVariable("NSS");
    EXPECT_EQ(Factory::getActive(), Backend::Type::NSS);
    Factory::setPreferredBackend(Backend::Type::GPG);
    EXPECT_EQ(Factory::getActive(), Backend::Type::GPG);
    EXPECT_EQ(Factory::createActive(), nullptr);
    EXPECT_NE(Factory::create(Backend::Type::NSS), nullptr);
}

} // namespace
