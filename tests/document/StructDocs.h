#ifndef CORVANE_TESTS_DOCUMENT_STRUCTDOCS_H
#define CORVANE_TESTS_DOCUMENT_STRUCTDOCS_H

// Small documents with a structure tree, for the tests of the tree and its attributes.

#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/StructElement.h"
#include "document/StructTreeRoot.h"
#include "tests/document/ErrorLog.h"
#include "tests/support/PdfBuilder.h"

namespace doctest {

// Object 1 the catalog, 2 the Pages node, 3 its one page, 4 the StructTreeRoot `root`, then `extra` from 5 on.
inline std::unique_ptr<PDFDoc> structDoc(const std::string &root, const std::vector<std::string> &extra = {},
                                         bool marked = false, const std::string &page = testsupport::plainPage)
{
    testsupport::PdfSpec spec;
    spec.bodies = {std::string("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R") +
                       (marked ? " /MarkInfo << /Marked true >>" : "") + " >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, root};
    spec.bodies.insert(spec.bodies.end(), extra.begin(), extra.end());
    return testsupport::openPdf(testsupport::buildPdf(spec));
}

// An element dictionary whose parent is object 4.
inline std::string elem(const std::string &type, const std::string &more = "")
{
    return "<< /Type /StructElem /S /" + type + " /P 4 0 R " + more + " >>";
}

// The one element below the root, built from `body` as object 5 (more objects from 6 on); `rootEntries` go
// into the StructTreeRoot dictionary.
struct OneElement
{
    explicit OneElement(const std::string &body, const std::vector<std::string> &more = {},
                        const std::string &rootEntries = "", const std::string &page = testsupport::plainPage)
    {
        std::vector<std::string> extra{body};
        extra.insert(extra.end(), more.begin(), more.end());
        doc = structDoc("<< /Type /StructTreeRoot /K [5 0 R] " + rootEntries + " >>", extra, false, page);
        root = doc->getCatalog()->getStructTreeRoot();
        element = root ? root->getChild(0) : nullptr;
        messages = log.all();
    }

    ErrorLog log;
    std::unique_ptr<PDFDoc> doc;
    StructTreeRoot *root = nullptr;
    StructElement *element = nullptr;
    std::vector<std::string> messages;
};

} // namespace doctest

#endif
