#ifndef CORVANE_TESTS_SUPPORT_SIGNINGFIXTURES_H
#define CORVANE_TESTS_SUPPORT_SIGNINGFIXTURES_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace testsupport {

// The keys, certificates and NSS databases that tests/data/forms/make-signing-fixtures.sh makes (see there),
// made once per build tree and version of the script, and shared by every test process after that.
class SigningFixtures
{
public:
    // The fixtures, made now when they are missing; null when the tools are missing or making them failed, with
    // the reason in `whyNot`.
    static const SigningFixtures *get(std::string *whyNot);

    const std::string &dir() const { return folder; }
    std::string path(const std::string &name) const { return folder + "/" + name; }
    // The database password of db-password.
    std::string databasePassword() const;
    // Copies the database `name` (db-plain or db-password) into `target`, made when missing, so that a test
    // cannot change the shared one; returns `target`.
    std::string copyDatabase(const std::string &name, const std::string &target) const;
    // The folder of the signed documents that tests/data/forms/make-signed-documents.py makes from these
    // fixtures (see there), made once like them; empty when the tools are missing or making them failed, with the
    // reason in `whyNot`.
    std::string signedDocuments(std::string *whyNot) const;

private:
    explicit SigningFixtures(std::string dir) : folder(std::move(dir)) {}
    std::string folder;
};

// The NSS password callback while it lives: it answers from a script, then null (NSS asks again for as long as
// the callback answers), and records the token names it was asked with.
class ScriptedPasswords
{
public:
    explicit ScriptedPasswords(std::vector<std::string> answers);
    ~ScriptedPasswords();
    ScriptedPasswords(const ScriptedPasswords &) = delete;
    ScriptedPasswords &operator=(const ScriptedPasswords &) = delete;

    const std::vector<std::string> &askedFor() const { return tokens; }

private:
    std::vector<std::string> answers;
    std::vector<std::string> tokens;
};

// NSS and the signature backend's choice are set up once per process, and ctest runs every test in a process of
// its own. A test that sets them up claims the process first; the second such test in one process (a test binary
// run by hand) gets false and skips.
bool claimProcessWideState();

// A test that sets NSS up over copies of the fixture databases: it claims the process and skips when the fixtures
// cannot be made.
class NssDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // A copy of the fixture database `name` below the test's temporary folder, at `relative` there.
    std::string copyOfDatabase(const std::string &name, const std::string &relative = "nssdb") const;
    // Sets NSS up from a copy of the fixture database `name`; returns the copy's folder.
    std::string openDatabase(const std::string &name);
    // The set-up of the tests that check what they sign with the oracles: skipped without mutool or qpdf, else
    // NSS over a copy of db-plain.
    void setUpSigningWithOracles();

    const SigningFixtures *fixtures = nullptr;
    TempDir temp;
};

// What a signed file says about its last signature: the ByteRange as written and the signature it holds.
struct SignedFile
{
    std::string bytes;
    std::string byteRangeText; // from "[" to "]"
    long long ranges[4] = {0, 0, 0, 0};
    std::string signature; // with its zero padding, which openssl reads past
    std::string first;     // the two signed ranges
    std::string second;
};

SignedFile readSignedFile(const std::string &path);

// What mutool sign -v says about the signature dictionary of the field object `fieldNum`.
std::string mutoolVerdict(const std::string &path, int fieldNum, const std::string &password = {});

// The checks every file signed as an incremental update of `original` passes: the original is a prefix, the
// ByteRange (three numbers in ten columns each) covers the whole file but the Contents, openssl cms -verify
// accepts the signature over those ranges against the fixtures' root, and qpdf --check the file.
void expectSoundlySigned(const SigningFixtures &fixtures, const TempDir &temp, const std::string &original,
                         const std::string &signedPath, const std::string &qpdfPassword = {});

// A test over the signed documents of make-signed-documents.py as well: it also skips when they cannot be made.
class SignedDocumentsTest : public NssDatabaseTest
{
protected:
    void SetUp() override;
    std::string doc(const std::string &name) const { return docs + "/" + name; }

    std::string docs;
};

} // namespace testsupport

// Skips the test unless it is the first of the process to set up NSS or the backend factory.
#define CORVANE_CLAIM_PROCESS()                                                                                      \
    do {                                                                                                             \
        if (!::testsupport::claimProcessWideState()) {                                                               \
            GTEST_SKIP() << "needs a process of its own: run it alone (ctest does)";                                  \
        }                                                                                                            \
    } while (0)

#endif
