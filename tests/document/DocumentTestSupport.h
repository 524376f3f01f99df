/*
 * Gathers the PDF building helpers of testsupport in the doctest namespace and adds one that opens
 * a small document with chosen catalog entries.
 */
#ifndef CORVANE_TESTS_DOCUMENT_DOCUMENTTESTSUPPORT_H
#define CORVANE_TESTS_DOCUMENT_DOCUMENTTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "tests/document/ErrorLog.h"
#include "tests/support/PdfBuilder.h"
#include "document/PDFDoc.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace doctest {

using testsupport::buildPagesPdf;
using testsupport::buildPdf;
using testsupport::openPdf;
using testsupport::PdfSpec;
using testsupport::plainPage;

// A one-page document whose catalog has the given extra entries; `extra` bodies are objects 4 onward.
inline std::unique_ptr<PDFDoc> openWithCatalog(const std::string &catalogEntries,
                                               const std::vector<std::string> &extra = {})
{
    PdfSpec spec;
    // The position in this list decides the object number: catalog 1, page tree 2, page 3. The
    // references 2 0 R and 3 0 R rely on it, so new bodies belong after these three.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage};
    spec.bodies.insert(spec.bodies.end(), extra.begin(), extra.end());
    return openPdf(buildPdf(spec));
}

} // namespace doctest

#endif
