#ifndef CORVANE_TESTS_SUPPORT_PDFBUILDER_H
#define CORVANE_TESTS_SUPPORT_PDFBUILDER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/GooString.h"
#include "objects/Object.h"

class MemStream;
class PDFDoc;
class XRef;

namespace testsupport {

// A PDF file put together from object bodies: object i+1 is bodies[i]; the cross-reference table, trailer
// and startxref are computed so that the file is well formed unless a test damages it afterwards.
struct PdfSpec
{
    std::vector<std::string> bodies;
    std::string header = "%PDF-1.7\n";
    std::string trailerExtra; // more trailer entries, e.g. "/Info 5 0 R"
    int root = 1;             // object number of the catalog
};

// The file; xrefPos, when given, receives the offset of its cross-reference table.
std::string buildPdf(const PdfSpec &spec, std::size_t *xrefPos = nullptr);

// A page whose parent is object 2, the Pages root of these files.
inline const char *const plainPage = "<< /Type /Page /Parent 2 0 R >>";

// A catalog and a flat Pages node over the given page dictionaries (objects 3 onward), then `extra` bodies.
std::string buildPagesPdf(const std::vector<std::string> &pageBodies, const std::string &pagesExtra = "",
                          const std::vector<std::string> &extra = {});

// One object written as PDF text, parsed without a document (references stay unresolved).
Object parseObject(const std::string &text);

// An object as PDF text, for comparing what the library wrote: numbers with %g, strings as (text) when every
// byte is printable and <hex> otherwise, references unresolved, streams as "stream" and their dictionary.
std::string printObject(const Object &obj);

// The canonical form of an object that the oracle scripts print for what qpdf and pikepdf read
// (tests/data/objects/parser/dump_objects.py, tests/data/annotations/saved_annotations.py): null, true, false;
// integers in decimal; reals with "%.9g"; strings as (hex); names as /hex; arrays [a b]; dictionaries <</key
// value ...>> with keys sorted by their bytes; references "R num gen"; streams as stream<<dict>> followed by the
// length and CRC-32 of their raw (undecoded) data.
std::string canonicalObject(const Object &obj);

// A document over the bytes of a file, held in memory.
std::unique_ptr<PDFDoc> openPdf(const std::string &bytes, const std::optional<GooString> &owner = {},
                                const std::optional<GooString> &user = {}, const std::function<void()> &notice = {});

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
