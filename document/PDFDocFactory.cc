/*
 * Chooses, for a location text, the builder that opens the document: the constructor and later
 * registrations only append to one list, and opening walks it backwards, handing over to the first
 * builder that accepts.
 */
#include "document/PDFDocFactory.h"

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "objects/ErrorCodes.h"

PDFDocFactory::PDFDocFactory(std::vector<std::unique_ptr<PDFDocBuilder>> pdfDocBuilders)
    : builders(std::move(pdfDocBuilders))
{
    builders.push_back(std::make_unique<LocalPDFDocBuilder>());
    builders.push_back(std::make_unique<FileDescriptorPDFDocBuilder>());
}

PDFDocFactory::~PDFDocFactory() = default;

std::unique_ptr<PDFDoc> PDFDocFactory::createPDFDoc(const GooString &uri, const std::optional<GooString> &ownerPassword,
                                                    const std::optional<GooString> &userPassword)
{
    for (auto it = builders.rbegin(); it != builders.rend(); ++it) {
        // The null test matters for a list handed to the constructor, which is not checked there;
        // registration drops null builders itself.
        if (*it && (*it)->handlesURI(uri)) {
            return (*it)->openPDFDoc(uri, ownerPassword, userPassword);
        }
    }
    error(errInternal, -1, "Cannot handle URI '{0:t}'.", &uri);
    return PDFDoc::ErrorPDFDoc(errOpenFile, std::make_unique<GooString>(uri));
}

void PDFDocFactory::registerPDFDocBuilder(std::unique_ptr<PDFDocBuilder> pdfDocBuilder)
{
    if (pdfDocBuilder) {
        builders.push_back(std::move(pdfDocBuilder));
    }
}
