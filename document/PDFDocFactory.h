#ifndef CORVANE_DOCUMENT_PDFDOCFACTORY_H
#define CORVANE_DOCUMENT_PDFDOCFACTORY_H

#include <memory>
#include <optional>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDocBuilder.h"

class PDFDoc;

// Opens documents by location text through a list of builders. The built-in ones handle local files and open
// file descriptors (see PDFDocBuilder.h; a descriptor handed over through "fd://" is closed with its document).
// Builders are asked from the end of the list: those registered later first, then the built-in ones, then those
// handed to the constructor.
class PDFDocFactory
{
public:
    explicit PDFDocFactory(std::vector<std::unique_ptr<PDFDocBuilder>> pdfDocBuilders = {});
    ~PDFDocFactory();
    PDFDocFactory(const PDFDocFactory &) = delete;
    PDFDocFactory &operator=(const PDFDocFactory &) = delete;

    // The document of the first builder that handles the location, as that builder returned it (an error
    // document or null included); an error document of code 1 when none does.
    std::unique_ptr<PDFDoc> createPDFDoc(const GooString &uri, const std::optional<GooString> &ownerPassword = {},
                                         const std::optional<GooString> &userPassword = {});
    void registerPDFDocBuilder(std::unique_ptr<PDFDocBuilder> pdfDocBuilder);

private:
    std::vector<std::unique_ptr<PDFDocBuilder>> builders;
};

#endif
