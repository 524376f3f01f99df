#include "tests/support/SigningFixtures.h"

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
    fs::rename(partial, dir, ec);
    if (ec) {
        fs::remove_all(partial, ec);
    }
    if (!fs::is_directory(dir)) {
        *whyNot = "cannot keep the fixtures in " + dir;
        return false;
    }
    return true;
}

} // namespace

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
    const std::string dir = folder + "/signed-documents-" + std::to_string(std::hash<std::string>()(scriptText));
    if (!makeOnce(std::string(systemPython()) + " '" + script + "' '" + folder + "'", dir, whyNot)) {
        return {};
    }
    return dir;
}

std::string SigningFixtures::databasePassword() const
{
    std::string text = readFile(path("password.txt"));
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

ScriptedPasswords::ScriptedPasswords(std::vector<std::string> scripted) : answers(std::move(scripted))
{
    NSSSignatureConfiguration::setNSSPasswordCallback([this](const char *token) -> char * {
        tokens.emplace_back(token ? token : "(null)");
        if (tokens.size() > answers.size()) {
            return nullptr;
        }
        return PL_strdup(answers[tokens.size() - 1].c_str());
    });
}

ScriptedPasswords::~ScriptedPasswords()
{
    NSSSignatureConfiguration::setNSSPasswordCallback({});
}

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
    CORVANE_CLAIM_PROCESS();
    std::string whyNot;
    fixtures = SigningFixtures::get(&whyNot);
    if (!fixtures) {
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

} // namespace testsupport
