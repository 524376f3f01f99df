#ifndef CORVANE_TESTS_SUPPORT_TESTSUPPORT_H
#define CORVANE_TESTS_SUPPORT_TESTSUPPORT_H

#include <string>
#include <vector>

namespace testsupport {

// Path of a committed fixture below tests/data.
std::string dataPath(const std::string &relative);

// Two lower-case hexadecimal digits per byte.
std::string hexOf(const std::string &bytes);

// Whole contents of a file; empty when it cannot be read.
std::string readFile(const std::string &path);

// The parts of a text between separators, e.g. the fields of a line of a table.
std::vector<std::string> split(const std::string &text, char sep);

// The numbers of a table field joined by `sep`; none for "-".
std::vector<double> numbersOf(const std::string &text, char sep);

// The paths of the files directly in a folder whose names end in `extension` (".otf"), sorted; empty when the
// folder cannot be read.
std::vector<std::string> filesWithExtension(const std::string &dir, const std::string &extension);

// A file in a fresh temporary directory that is removed with the object.
class TempFile
{
public:
    explicit TempFile(const std::string &contents, const std::string &name = "file.bin");
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return filePath; }

private:
    std::string dir;
    std::string filePath;
};

// A fresh temporary directory, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return dirPath; }
    // Writes a file at a path relative to the directory, making the folders on the way; returns its full path.
    std::string write(const std::string &relative, const std::string &contents) const;
    // Makes a folder (and its parents) relative to the directory; returns its full path.
    std::string makeDir(const std::string &relative) const;

private:
    std::string dirPath;
};

// A path in a fresh temporary directory for a file the test has written; removed with the object.
class TempOutputFile
{
public:
    explicit TempOutputFile(const std::string &name = "out.bin");
    const char *path() const { return file.path().c_str(); }
    std::string contents() const { return readFile(file.path()); }

private:
    TempFile file;
};

// Runs a shell command and returns its standard output; `status` receives the exit status.
std::string runCommand(const std::string &command, int *status = nullptr);

// True when an executable of that name is on PATH (oracles such as qpdf or mutool).
bool haveTool(const std::string &name);

// The system Python that has the fixture libraries (pikepdf, PyMuPDF, reportlab).
const char *systemPython();

// Whether the system Python imports the modules, given as Python writes them ("pikepdf, fitz").
bool havePythonModules(const std::string &modules);

} // namespace testsupport

#endif
