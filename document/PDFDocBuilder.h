#ifndef CORVANE_DOCUMENT_PDFDOCBUILDER_H
#define CORVANE_DOCUMENT_PDFDOCBUILDER_H

#include <memory>
#include <optional>

#include "base/GooString.h"

class PDFDoc;

// Opens the documents of one kind of location for PDFDocFactory.
class PDFDocBuilder
{
public:
    PDFDocBuilder() = default;
    virtual ~PDFDocBuilder();
    PDFDocBuilder(const PDFDocBuilder &) = delete;
    PDFDocBuilder &operator=(const PDFDocBuilder &) = delete;

    // A document that may carry an error code, or null when not even that can be made.
    virtual std::unique_ptr<PDFDoc> openPDFDoc(const GooString &uri, const std::optional<GooString> &ownerPassword,
                                               const std::optional<GooString> &userPassword) = 0;
    virtual bool handlesURI(const GooString &uri) = 0;
};

// Local files: "file://" followed by a path, or any location without "://". The path is used as written, with
// no escapes decoded.
class LocalPDFDocBuilder : public PDFDocBuilder
{
public:
    std::unique_ptr<PDFDoc> openPDFDoc(const GooString &uri, const std::optional<GooString> &ownerPassword,
                                       const std::optional<GooString> &userPassword) override;
    bool handlesURI(const GooString &uri) override;
};

// Open file descriptors: "fd://" followed by the descriptor's number, nothing after it. The descriptor may be a
// pipe or the standard input: its data are read whole into memory when the document opens. The document takes
// the descriptor over and closes it when it is destroyed (the standard input excepted, which stays open).
class FileDescriptorPDFDocBuilder : public PDFDocBuilder
{
public:
    std::unique_ptr<PDFDoc> openPDFDoc(const GooString &uri, const std::optional<GooString> &ownerPassword,
                                       const std::optional<GooString> &userPassword) override;
    bool handlesURI(const GooString &uri) override;
};

#endif
