#ifndef CORVANE_TESTS_DOCUMENT_DOCUMENTTESTSUPPORT_H
#define CORVANE_TESTS_DOCUMENT_DOCUMENTTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "tests/document/ErrorLog.h"
#include "document/PDFDoc.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace doctest {

// A PDF file put together from object bodies: object i+1 is bodies[i]; the cross-reference table, trailer
// and startxref are computed so that the file is well formed unless a test damages it afterwards.
struct PdfSpec
{
    std::vector<std::string> bodies;
    std::string header = "%PDF-1.7\n";
    std::string trailerExtra; // more trailer entries, e.g. "/Info 5 0 R"
    int root = 1;             // object number of the catalog
};

inline std::string buildPdf(const PdfSpec &spec)
{
    std::string out = spec.header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < spec.bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + spec.bodies[i] + "\nendobj\n";
    }
    const size_t xrefPos = out.size();
    out += "xref\n0 " + std::to_string(spec.bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char row[32];
        snprintf(row, sizeof row, "%010zu 00000 n \n", off);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(spec.bodies.size() + 1) + " /Root " + std::to_string(spec.root) +
           " 0 R " + spec.trailerExtra + " >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    return out;
}

// A page whose parent is object 2, the Pages root of these files.
inline const char *const plainPage = "<< /Type /Page /Parent 2 0 R >>";

// A catalog and a flat Pages node over the given page dictionaries (objects 3 onward).
inline std::string buildPagesPdf(const std::vector<std::string> &pageBodies, const std::string &pagesExtra = "")
{
    PdfSpec spec;
    spec.bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pageBodies.size(); ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
    }
    spec.bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageBodies.size()) + " " +
                          pagesExtra + " >>");
    for (const std::string &body : pageBodies) {
        spec.bodies.push_back(body);
    }
    return buildPdf(spec);
}

inline std::unique_ptr<PDFDoc> openPdf(const std::string &bytes, const std::optional<GooString> &owner = {},
                                       const std::optional<GooString> &user = {},
                                       const std::function<void()> &notice = {})
{
    std::vector<char> data(bytes.begin(), bytes.end());
    return std::make_unique<PDFDoc>(std::make_unique<AutoFreeMemStream>(std::move(data), Object(objNull)), owner, user,
                                    notice);
}

} // namespace doctest

#endif
