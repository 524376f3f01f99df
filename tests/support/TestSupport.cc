/*
 * Common helpers of the tests: reading and parsing data files, temporary files and folders that go
 * away with their objects, and running shell commands. Failures mostly show as empty results or a
 * status rather than exceptions, so tests can skip or report. The checks for installed tools and
 * Python modules are built on the command runner.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string dataPath(const std::string &relative)
{
    return std::string(CORVANE_TEST_DATA_DIR) + "/" + relative;
}

std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would index outside the digits; 0xaf gives "af".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A file that cannot be opened reads as empty, just like one without content.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    // Empty parts inside the text are kept but not one after a final separator: "a,,b," gives "a",
    // "" and "b". An empty text gives no parts.
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    return parts;
}

std::vector<double> numbersOf(const std::string &text, char sep)
{
    std::vector<double> values;
    // "-" stands for an empty list. A part that does not start with a number makes std::stod
    // throw.
    if (text != "-") {
        for (const std::string &v : split(text, sep)) {
            values.push_back(std::stod(v));
        }
    }
    return values;
}

std::vector<std::string> filesWithExtension(const std::string &dir, const std::string &extension)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == extension) {
            paths.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting makes runs repeatable. A folder that cannot be read
    // gives an empty list.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TempFile::TempFile(const std::string &contents, const std::string &name)
{
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    const char *made = mkdtemp(tmpl);
    dir = made ? made : "/tmp";
    filePath = dir + "/" + name;
    std::ofstream out(filePath, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

TempFile::~TempFile()
{
    std::remove(filePath.c_str());
    // rmdir removes the folder only when it is empty, so files a test left beside this one keep it
    // in place.
    if (dir != "/tmp") {
        rmdir(dir.c_str());
    }
}

TempDir::TempDir()
{
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    const char *made = mkdtemp(tmpl);
    dirPath = made ? made : "";
}

TempDir::~TempDir()
{
    // The path is empty when mkdtemp failed, and then there is nothing to remove.
    if (!dirPath.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dirPath, ec);
    }
}

std::string TempDir::write(const std::string &relative, const std::string &contents) const
{
    const std::filesystem::path full = std::filesystem::path(dirPath) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return full.string();
}

std::string TempDir::makeDir(const std::string &relative) const
{
    const std::filesystem::path full = std::filesystem::path(dirPath) / relative;
    std::filesystem::create_directories(full);
    return full.string();
}

TempOutputFile::TempOutputFile(const std::string &name) : file("", name)
{
    // Frees the path for the code under test to create, while its folder already exists.
    std::remove(file.path().c_str());
}

// Captures standard output alone; callers who want the error text add 2>&1. The status is the exit
// code, or -1 when the command could not be started or did not exit normally.
std::string runCommand(const std::string &command, int *status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) {
            *status = -1;
        }
        return output;
    }
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, so a command with much output is not cut off or blocked on a
    // full pipe.
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        output.append(buf, n);
    }
    int rc = pclose(pipe);
    if (status) {
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return output;
}

bool haveTool(const std::string &name)
{
    int status = 0;
    runCommand("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

const char *systemPython()
{
    return "/usr/bin/python3";
}

// The text goes into an import statement, so several modules can be given separated by commas; one
// that is missing makes the whole check fail.
bool havePythonModules(const std::string &modules)
{
    int status = 0;
    runCommand(std::string(systemPython()) + " -c 'import " + modules + "' 2>/dev/null", &status);
    return status == 0;
}

} // namespace testsupport
