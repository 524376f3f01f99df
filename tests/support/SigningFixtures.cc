/*
 * Makes the signing material the tests need and checks the files they sign. Fixture folders live
 * in the build tree under a name that carries a hash of the generating script, and are built under
 * a private name and then renamed, so parallel test processes can share them. The test classes
 * claim the process, fetch the fixtures and point NSS at a copy in the test's own folder, so the
 * shared databases stay unchanged. The file checks take the last signature apart by its ByteRange
 * and put the parts to mutool, openssl and qpdf.
 */
#include "tests/support/SigningFixtures.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <unistd.h>

#include <plstr.h>

#include "base/GooString.h"
#include "forms/NSSCryptoSignBackend.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Runs `command` with the target folder appended and keeps the folder at `dir`, unless it is there already. Test
// processes run in parallel: each makes its own copy and the first to rename it into place wins.
bool makeOnce(const std::string &command, const std::string &dir, std::string *whyNot)
{
    if (fs::is_directory(dir)) {
        return true;
    }
    // The process id keeps parallel makers apart; leftovers of an earlier process with the same id
    // are removed before the command runs.
    const std::string partial = dir + ".partial-" + std::to_string(getpid());
    std::error_code ec;
    fs::remove_all(partial, ec);
    int status = 0;
    const std::string output = runCommand(command + " '" + partial + "' 2>&1", &status);
    if (status != 0) {
        fs::remove_all(partial, ec);
        *whyNot = command + " failed: " + output;
        return false;
    }
    // A rename onto a folder that already has content fails, which is what a process sees when
    // another finished first. Its own copy is then superfluous and is dropped.
    fs::rename(partial, dir, ec);
    if (ec) {
        fs::remove_all(partial, ec);
    }
    // The outcome hangs on the folder being there, not on the rename: losing the race still counts
    // as success.
    if (!fs::is_directory(dir)) {
        *whyNot = "cannot keep the fixtures in " + dir;
        return false;
    }
    return true;
}

} // namespace

// Only a success is remembered, so a call after a failure goes through all the checks again. The
// returned pointer belongs to the static and stays valid until the process ends.
const SigningFixtures *SigningFixtures::get(std::string *whyNot)
{
    static std::unique_ptr<SigningFixtures> fixtures;
    if (fixtures) {
        return fixtures.get();
    }
    for (const char *tool : {"openssl", "certutil", "pk12util"}) {
        if (!haveTool(tool)) {
            *whyNot = std::string(tool) + " is not installed";
            return nullptr;
        }
    }
    const std::string script = dataPath("forms/make-signing-fixtures.sh");
    const std::string scriptText = readFile(script);
    if (scriptText.empty()) {
        *whyNot = "cannot read " + script;
        return nullptr;
    }
    // A changed script makes new fixtures.
    const std::string dir = std::string(CORVANE_TEST_BINARY_DIR) + "/signing-fixtures-" +
                            std::to_string(std::hash<std::string>()(scriptText));
    if (!makeOnce("sh '" + script + "'", dir, whyNot)) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    fixtures.reset(new SigningFixtures(dir));
    return fixtures.get();
}

std::string SigningFixtures::signedDocuments(std::string *whyNot) const
{
    for (const char *tool : {"mutool", "openssl", "certutil", "pk12util"}) {
        if (!haveTool(tool)) {
            *whyNot = std::string(tool) + " is not installed";
            return {};
        }
    }
    if (!havePythonModules("pikepdf")) {
        *whyNot = "pikepdf is not installed";
        return {};
    }
    const std::string script = dataPath("forms/make-signed-documents.py");
    const std::string scriptText = readFile(script);
    if (scriptText.empty()) {
        *whyNot = "cannot read " + script;
        return {};
    }
    // The documents lie inside the fixtures' folder, so new fixtures also get new documents, even
    // when the Python script is unchanged.
    const std::string dir = folder + "/signed-documents-" + std::to_string(std::hash<std::string>()(scriptText));
    if (!makeOnce(std::string(systemPython()) + " '" + script + "' '" + folder + "'", dir, whyNot)) {
        return {};
    }
    return dir;
}

std::string SigningFixtures::databasePassword() const
{
    std::string text = readFile(path("password.txt"));
    // Strips line ends only at the end: "abc\r\n" gives "abc", while spaces stay part of the
    // password.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string SigningFixtures::copyDatabase(const std::string &name, const std::string &target) const
{
    fs::create_directories(target);
    for (const char *file : {"cert9.db", "key4.db", "pkcs11.txt"}) {
        fs::copy_file(path(name) + "/" + file, fs::path(target) / file, fs::copy_options::overwrite_existing);
    }
    return target;
}

// The callback captures `this`, so the object must stay where it is while installed; the
// destructor takes the callback out again before the members go.
ScriptedPasswords::ScriptedPasswords(std::vector<std::string> scripted) : answers(std::move(scripted))
{
    NSSSignatureConfiguration::setNSSPasswordCallback([this](const char *token) -> char * {
        // The name is recorded before the answer is chosen, so refused requests are counted too.
        // With one answer, the first request finds one token and gets answers[0]; the second finds
        // two and gets null.
        tokens.emplace_back(token ? token : "(null)");
        if (tokens.size() > answers.size()) {
            return nullptr;
        }
        // Hands out a separate copy, so the string in `answers` is unaffected when the receiver
        // frees or wipes what it got.
        return PL_strdup(answers[tokens.size() - 1].c_str());
    });
}

ScriptedPasswords::~ScriptedPasswords()
{
    NSSSignatureConfiguration::setNSSPasswordCallback({});
}

// The flag is never reset, so the first caller keeps its claim until the process ends.
bool claimProcessWideState()
{
    static bool claimed = false;
    if (claimed) {
        return false;
    }
    claimed = true;
    return true;
}

void NssDatabaseTest::SetUp()
{
    // GTEST_SKIP returns from the enclosing function, so the macro has to stand directly in SetUp.
    // The claim comes before the fixtures: a test that skips for want of a tool has used up the
    // process as well.
    CORVANE_CLAIM_PROCESS();
    std::string whyNot;
    fixtures = SigningFixtures::get(&whyNot);
    if (!fixtures) {
        GTEST_SKIP() << whyNot;
    }
}

void SignedDocumentsTest::SetUp()
{
    NssDatabaseTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the code below
    // would go on with `fixtures` still null.
    if (IsSkipped()) {
        return;
    }
    std::string whyNot;
    docs = fixtures->signedDocuments(&whyNot);
    if (docs.empty()) {
        GTEST_SKIP() << whyNot;
    }
}

std::string NssDatabaseTest::copyOfDatabase(const std::string &name, const std::string &relative) const
{
    return fixtures->copyDatabase(name, temp.path() + "/" + relative);
}

std::string NssDatabaseTest::openDatabase(const std::string &name)
{
    const std::string dir = copyOfDatabase(name);
    NSSSignatureConfiguration::setNSSDir(GooString(dir));
    return dir;
}

void NssDatabaseTest::setUpSigningWithOracles()
{
    // The qualified call bypasses virtual dispatch, so an overriding SetUp can call this method
    // without ending up in itself.
    NssDatabaseTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    for (const char *tool : {"mutool", "qpdf"}) {
        if (!haveTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    openDatabase("db-plain");
}

// Takes the last ByteRange in the file, which in a file signed by appending belongs to the newest
// signature. Without one, or with ranges that do not fit the file, the result has empty signature
// and range strings, which callers must check for.
SignedFile readSignedFile(const std::string &path)
{
    SignedFile file;
    file.bytes = readFile(path);
    const size_t at = file.bytes.rfind("/ByteRange [");
    if (at == std::string::npos) {
        return file;
    }
    const size_t open = file.bytes.find('[', at);
    file.byteRangeText = file.bytes.substr(open, file.bytes.find(']', open) + 1 - open);
    std::sscanf(file.byteRangeText.c_str(), "[%lld %lld %lld %lld", &file.ranges[0], &file.ranges[1], &file.ranges[2],
                &file.ranges[3]);
    const size_t sigStart = static_cast<size_t>(file.ranges[1]);
    const size_t sigEnd = static_cast<size_t>(file.ranges[2]);
    // The gap between the ranges must at least hold the "<" and ">" around the hex digits.
    if (sigEnd > file.bytes.size() || sigStart + 2 > sigEnd) {
        return file;
    }
    std::string bytes;
    // Steps over the delimiters and decodes two digits at a time. For a gap from 100 up to 108,
    // "<" is at 100 and ">" at 107, so i takes 101, 103 and 105 and yields three bytes.
    for (size_t i = sigStart + 1; i + 1 < sigEnd - 1; i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(file.bytes.substr(i, 2), nullptr, 16)));
    }
    file.signature = bytes;
    file.first = file.bytes.substr(0, sigStart);
    file.second = file.bytes.substr(sigEnd);
    return file;
}

// Cuts one signature's section out of the report, up to the next heading or the end. When the
// heading is not found the whole output comes back, so a failed expectation shows what mutool
// said.
std::string mutoolVerdict(const std::string &path, int fieldNum, const std::string &password)
{
    const std::string options = password.empty() ? "" : " -p '" + password + "'";
    const std::string out = runCommand("mutool sign -v" + options + " '" + path + "' 2>&1");
    const size_t at = out.find("Verifying signature " + std::to_string(fieldNum));
    if (at == std::string::npos) {
        return out;
    }
    const size_t next = out.find("Verifying signature", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

void expectSoundlySigned(const SigningFixtures &fixtures, const TempDir &temp, const std::string &original,
                         const std::string &signedPath, const std::string &qpdfPassword)
{
    const SignedFile file = readSignedFile(signedPath);
    EXPECT_EQ(file.bytes.compare(0, original.size(), original), 0) << "the original is not a prefix";
    // Three numbers left-aligned in ten columns each, the second range reaching the end of the file.
    ASSERT_EQ(file.byteRangeText.size(), 3U + 3 * 11 + 1) << file.byteRangeText;
    EXPECT_EQ(file.byteRangeText.substr(0, 3), "[0 ");
    for (int i = 0; i < 3; ++i) {
        // Columns start at 3, 14 and 25: three characters of "[0 ", then ten for each number and
        // one after it.
        const std::string column = file.byteRangeText.substr(3 + 11 * static_cast<size_t>(i), 10);
        const std::string number = std::to_string(file.ranges[i + 1]);
        EXPECT_EQ(column, number + std::string(10 - number.size(), ' '));
    }
    EXPECT_EQ(file.ranges[2] + file.ranges[3], static_cast<long long>(file.bytes.size()));
    // The gap has to be exactly the hex string with its delimiters: the first range ends just
    // before "<" and the second starts just after ">".
    EXPECT_EQ(file.bytes[static_cast<size_t>(file.ranges[1])], '<');
    EXPECT_EQ(file.bytes[static_cast<size_t>(file.ranges[2]) - 1], '>');
    // Stops here because the signed ranges are empty too when no signature was read.
    ASSERT_FALSE(file.signature.empty());

    const std::string der = temp.write("signature.der", file.signature);
    const std::string content = temp.write("content.bin", file.first + file.second);
    int status = -1;
    // The signature is detached, so the signed bytes go in through -content. With -binary openssl
    // leaves their line ends alone, and -purpose any lifts its demand for an e-mail signing
    // certificate.
    const std::string openssl =
        runCommand("openssl cms -verify -binary -inform DER -in '" + der + "' -content '" + content +
                       "' -CAfile '" + fixtures.path("root.pem") + "' -purpose any -out /dev/null 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << openssl;
    const std::string password = qpdfPassword.empty() ? "" : " --password='" + qpdfPassword + "'";
    const std::string qpdf = runCommand("qpdf --check" + password + " '" + signedPath + "' 2>&1", &status);
    // qpdf reports warnings with a non-zero status as well, so a file it merely warns about fails
    // here.
    EXPECT_EQ(status, 0) << qpdf;
}

} // namespace testsupport
