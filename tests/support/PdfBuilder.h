#ifndef CORVANE_TESTS_SUPPORT_PDFBUILDER_H
#define CORVANE_TESTS_SUPPORT_PDFBUILDER_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/Object.h"

class MemStream;
class XRef;

namespace testsupport {

// A classic PDF file in memory, made of object bodies written as PDF text, with a correct cross-reference
// table: for tests that need objects fetched through an XRef (references, streams) rather than parsed alone.
//
//     PdfBuilder pdf;
//     const int file = pdf.add(PdfBuilder::stream("", "program bytes"));
//     const int font = pdf.add("<< /Type /Font /FontFile " + PdfBuilder::ref(file) + " >>");
//     Object dict = pdf.fetch(font);
class PdfBuilder
{
public:
    PdfBuilder();
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder &) = delete;
    PdfBuilder &operator=(const PdfBuilder &) = delete;

    // Adds an object and returns its number (1, 2, ...). Only before the first xref() or fetch().
    int add(std::string body);
    // "N 0 R".
    static std::string ref(int num);
    // A stream body: the dictionary entries given (without "<<" and ">>") plus a Length of the data.
    static std::string stream(std::string_view dictEntries, std::string_view data);

    // The file's table, made on the first call.
    XRef *xref();
    Object fetch(int num);
    // The whole file.
    const std::string &bytes();

private:
    void finish();

    std::vector<std::string> bodies;
    std::string data;
    std::unique_ptr<MemStream> file;
    std::unique_ptr<XRef> table;
};

} // namespace testsupport

#endif
