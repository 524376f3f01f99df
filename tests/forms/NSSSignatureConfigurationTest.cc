// Where the NSS backend finds its certificate database. Each arrangement of folders and environment runs under a
// temporary HOME in a process of its own, since NSS is set up once per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nss.h>
#include <secmod.h>

#include "forms/NSSCryptoSignBackend.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class NssDatabaseSearch : public testsupport::NssDatabaseTest
{
protected:
    void SetUp() override
    {
        NssDatabaseTest::SetUp();
        home = temp.makeDir("home");
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("MOZ_LEGACY_HOME");
    }

    // A profile folder at `relative` below the temporary folder whose cert9.db is `age` old: a copy of the
    // plain database when `real`, else a file NSS could not open (it must never be chosen).
    std::string profile(const std::string &relative, std::chrono::hours age, bool real = false)
    {
        const std::string dir = real ? copyOfDatabase("db-plain", relative) : temp.makeDir(relative);
        if (!real) {
            temp.write(relative + "/cert9.db", "not a database");
        }
        fs::last_write_time(dir + "/cert9.db", fs::file_time_type::clock::now() - age);
        return dir;
    }

    // Sets NSS up from the default locations and checks that it opened `expected`, the plain database.
    void expectDatabase(const std::string &expected)
    {
        NSSSignatureConfiguration::setNSSDir(GooString());
        EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), expected);
        NSSCryptoSignBackend backend;
        EXPECT_EQ(backend.getAvailableSigningCertificates().size(), 3u);
    }

    std::string home;
};

using std::chrono::hours;

TEST_F(NssDatabaseSearch, FirstRootWinsOverANewerProfileInTheSecond)
{
    const std::string chosen = profile("home/.config/mozilla/firefox/abc.default-release", hours(48), true);
    profile("home/.mozilla/firefox/new.default", hours(1));
    expectDatabase(chosen);
}

TEST_F(NssDatabaseSearch, NewestProfileOfTheRootWins)
{
    profile("home/.mozilla/firefox/old.default", hours(30));
    const std::string chosen = profile("home/.mozilla/firefox/abc.default-release", hours(20), true);
    // Newer, but not profiles: no "default" in the path, or no cert9.db file.
    profile("home/.mozilla/firefox/work", hours(1));
    temp.makeDir("home/.mozilla/firefox/dir.default/cert9.db");
    temp.write("home/.mozilla/firefox/file.default", "a file");
    expectDatabase(chosen);
}

TEST_F(NssDatabaseSearch, LegacyHomeSearchesOnlyTheOldRoot)
{
    setenv("MOZ_LEGACY_HOME", "1", 1);
    profile("home/.config/mozilla/firefox/abc.default", hours(1));
    expectDatabase(profile("home/.mozilla/firefox/xyz.default", hours(10), true));
}

TEST_F(NssDatabaseSearch, XdgConfigHomeReplacesDotConfig)
{
    setenv("XDG_CONFIG_HOME", (temp.path() + "/xdg").c_str(), 1);
    profile("home/.config/mozilla/firefox/abc.default", hours(1));
    expectDatabase(profile("xdg/mozilla/firefox/xyz.default", hours(10), true));
}

TEST_F(NssDatabaseSearch, DefaultInTheHomePathQualifiesEveryProfile)
{
    const std::string defaultHome = temp.makeDir("default-home");
    setenv("HOME", defaultHome.c_str(), 1);
    expectDatabase(profile("default-home/.mozilla/firefox/work", hours(1), true));
}

TEST_F(NssDatabaseSearch, SymbolicLinksToProfilesAreFollowed)
{
    const std::string target = profile("elsewhere/profile", hours(1), true);
    temp.makeDir("home/.mozilla/firefox");
    const std::string link = home + "/.mozilla/firefox/linked.default";
    fs::create_directory_symlink(target, link);
    expectDatabase(link);
}

TEST_F(NssDatabaseSearch, UserDatabaseWithoutProfiles)
{
    if (fs::exists("/etc/pki/nssdb")) {
        GTEST_SKIP() << "this system has a database in /etc/pki/nssdb, which comes first";
    }
    copyOfDatabase("db-plain", "home/.pki/nssdb");
    expectDatabase(home + "/.pki/nssdb");
}

TEST_F(NssDatabaseSearch, NoDatabaseLeavesNssWithoutOne)
{
    if (fs::exists("/etc/pki/nssdb")) {
        GTEST_SKIP() << "this system has a database in /etc/pki/nssdb";
    }
    // Without HOME no profile is searched, and the user's database is looked for below the root.
    unsetenv("HOME");
    testing::internal::CaptureStderr();
    NSSSignatureConfiguration::setNSSDir(GooString());
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.rfind("NSS_Init failed: ", 0), 0u) << stderrText;
    EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), "/.pki/nssdb");
    EXPECT_TRUE(NSS_IsInitialized());
    NSSCryptoSignBackend backend;
    EXPECT_TRUE(backend.getAvailableSigningCertificates().empty());
    std::unique_ptr<CryptoSign::SigningInterface> handler = backend.createSigningHandler(
        "rsa2048", HashAlgorithm::Sha256, CryptoSign::SignatureType::adbe_pkcs7_detached);
    ASSERT_TRUE(handler->checkOk());
    EXPECT_EQ(handler->checkOk()->type, CryptoSign::SigningFailureKind::KeyMissing);
}

// A directory given once NSS is set up is refused, also when the set-up was implicit: here by the first signing
// handler of the process, which must still sign (NSS makes no digest before it is set up).
TEST_F(NssDatabaseSearch, ImplicitSetUpThenDirectoryIsRefused)
{
    const std::string chosen = profile("home/.mozilla/firefox/abc.default", hours(1), true);
    NSSCryptoSignBackend backend;
    std::unique_ptr<CryptoSign::SigningInterface> handler = backend.createSigningHandler(
        "ecp256", HashAlgorithm::Sha256, CryptoSign::SignatureType::adbe_pkcs7_detached);
    EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), chosen);
    EXPECT_FALSE(handler->checkOk());
    handler->addData(reinterpret_cast<const unsigned char *>("signed bytes"), 12);
    const auto result = handler->signDetached("");
    EXPECT_TRUE((std::holds_alternative<std::vector<unsigned char>>(result)));

    const std::string other = copyOfDatabase("db-password", "other");
    testsupport::ErrorCapture capture;
    NSSSignatureConfiguration::setNSSDir(GooString(other));
    EXPECT_EQ(capture.formatted(),
              std::vector<std::string>{
                  "7 0 You need to call setNSSDir before signature validation related operations happen"});
    EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), chosen);
    // An empty directory asks for nothing new and says nothing.
    NSSSignatureConfiguration::setNSSDir(GooString());
    EXPECT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), chosen);
}

TEST_F(NssDatabaseSearch, ExplicitDirectoryIsUsedAsGiven)
{
    // Profiles are not searched when a directory is given.
    profile("home/.mozilla/firefox/abc.default", hours(1));
    const std::string dir = openDatabase("db-plain");
    EXPECT_EQ(NSSSignatureConfiguration::getNSSDir(), dir);
    NSSCryptoSignBackend backend;
    EXPECT_EQ(backend.getAvailableSigningCertificates().size(), 3u);
    // With the system's root certificates beside the database.
    SECMODModule *roots = SECMOD_FindModule("Root Certs");
    EXPECT_NE(roots, nullptr);
    if (roots) {
        SECMOD_DestroyModule(roots);
    }
}

} // namespace
