#ifndef CORVANE_DOCUMENT_PDFDOC_H
#define CORVANE_DOCUMENT_PDFDOC_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/GooString.h"
#include "base/gtypes.h"
#include "document/Page.h"
#include "objects/Decrypt.h"
#include "objects/ErrorCodes.h"

class AnnotColor;
class AnnotWidget;
class BaseStream;
class Catalog;
class Dict;
class FormFieldSignature;
class FormWidget;
class GooFile;
class HintTables;
class LinearizationParams;
class Outline;
class OutStream;
class OutputDev;
class SecurityHandler;
class Stream;
class XRef;

namespace CryptoSign {
struct SigningErrorMessage;
struct SigningOperationData;
} // namespace CryptoSign

// How PDFDoc::saveAs writes a document. Any other value writes an incremental update (the type is int-based so
// that such values are valid).
enum PDFWriteMode : int
{
    writeStandard = 0,        // an unchanged copy when nothing changed, else an incremental update
    writeForceRewrite = 1,    // every object anew, with a fresh cross-reference table
    writeForceIncremental = 2 // the file's bytes, then the changed objects and a new section
};

enum PDFSubtype
{
    subtypeNull,
    subtypePDFA,
    subtypePDFE,
    subtypePDFUA,
    subtypePDFVT,
    subtypePDFX,
    subtypeNone
};

enum PDFSubtypePart
{
    subtypePartNull,
    subtypePart1,
    subtypePart2,
    subtypePart3,
    subtypePart4,
    subtypePart5,
    subtypePart6,
    subtypePart7,
    subtypePart8,
    subtypePartNone
};

enum PDFSubtypeConformance
{
    subtypeConfNull,
    subtypeConfA,
    subtypeConfB,
    subtypeConfG,
    subtypeConfN,
    subtypeConfP,
    subtypeConfPG,
    subtypeConfU,
    subtypeConfNone
};

// What a higher layer keeps for a document's whole life and shares between the threads that use it (the fonts
// of its resources); the document only owns it.
class PDFDocCache
{
public:
    virtual ~PDFDocCache() = default;
};

// One open PDF document: its bytes, cross-reference table, security handler and catalog.
class PDFDoc
{
public:
    PDFDoc(std::unique_ptr<GooString> fileNameA, const std::optional<GooString> &ownerPassword = {},
           const std::optional<GooString> &userPassword = {},
           const std::function<void()> &xrefReconstructedCallback = {});
    explicit PDFDoc(std::unique_ptr<BaseStream> strA, const std::optional<GooString> &ownerPassword = {},
                    const std::optional<GooString> &userPassword = {},
                    const std::function<void()> &xrefReconstructedCallback = {});
    ~PDFDoc();
    PDFDoc(const PDFDoc &) = delete;
    PDFDoc &operator=(const PDFDoc &) = delete;

    // A document that only carries an error code and a file name.
    static std::unique_ptr<PDFDoc> ErrorPDFDoc(int errorCode, std::unique_ptr<GooString> fileNameA);

    bool isOk() const { return ok; }
    int getErrorCode() const { return errCode; }
    int getFopenErrno() const { return fopenErrno; }
    const GooString *getFileName() const { return fileName.get(); }
    GooFile *getFile() const { return file.get(); }
    BaseStream *getBaseStream() const { return str.get(); }
    XRef *getXRef() const { return xref.get(); }
    Catalog *getCatalog() const { return catalog.get(); }
    SecurityHandler *getSecurityHandler() const { return secHdlr.get(); }

    int getPDFMajorVersion() const { return pdfMajorVersion; }
    int getPDFMinorVersion() const { return pdfMinorVersion; }
    PDFSubtype getPDFSubtype() const { return pdfSubtype; }
    PDFSubtypePart getPDFSubtypePart() const { return pdfPart; }
    PDFSubtypeConformance getPDFSubtypeConformance() const { return pdfConformance; }

    // The linearization dictionary, read on first use.
    LinearizationParams *getLinearization();
    bool isLinearized(bool tryingToReconstruct = false);
    Goffset getStartXRef(bool tryingToReconstruct = false);
    unsigned int getMainXRefEntriesOffset(bool tryingToReconstruct = false);

    // The font cache `make` creates on the first call, the same one afterwards, from any thread.
    PDFDocCache *getFontCache(std::unique_ptr<PDFDocCache> (*make)());

    // Info[key] when Info is a dictionary and the value a string; the bytes as stored, not converted.
    std::optional<GooString> getDocInfoStringEntry(std::string_view key);
    // Sets Info[key]; a null, empty or bare byte-order-mark value removes it. Info is created when needed and
    // dropped from the trailer when its last entry goes.
    void setDocInfoStringEntry(const char *key, std::unique_ptr<GooString> value);
    // Appends the trailer's two identifiers as 32 lower-case hexadecimal digits each; either may be null.
    bool getID(GooString *permanentId, GooString *updateId) const;

    // The bookmarks, built on first use and owned by the document; null when the document has no catalog.
    Outline *getOutline();

    int getNumPages();
    // Page `page` (from 1), owned by the document; null outside 1 to getNumPages(). A linearized file whose
    // hint tables check out gives its pages straight from them, without walking the page tree.
    Page *getPage(int page);
    // Whether the hint tables are valid and point every page at a page object; decided once.
    bool checkLinearization();
    // The hint tables, read on first use; null when the file is not linearized.
    HintTables *getHints();
    // A page built from the hint tables alone: it inherits nothing from the page tree.
    std::unique_ptr<Page> parsePage(int page);

    // The entry points that draw pages: each hands its arguments unchanged to Page::display or
    // Page::displaySlice. A page that does not exist draws nothing.
    void displayPage(OutputDev *out, int page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                     bool printing, PageAbortCheck abortCheck = nullptr, void *abortCheckData = nullptr,
                     PageAnnotDisplayDecide annotDisplayDecide = nullptr, void *annotDisplayDecideData = nullptr,
                     bool copyXRef = false);
    void displayPages(OutputDev *out, int firstPage, int lastPage, double hDPI, double vDPI, int rotate,
                      bool useMediaBox, bool crop, bool printing, PageAbortCheck abortCheck = nullptr,
                      void *abortCheckData = nullptr, PageAnnotDisplayDecide annotDisplayDecide = nullptr,
                      void *annotDisplayDecideData = nullptr);
    void displayPageSlice(OutputDev *out, int page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                          bool printing, int sliceX, int sliceY, int sliceW, int sliceH,
                          PageAbortCheck abortCheck = nullptr, void *abortCheckData = nullptr,
                          PageAnnotDisplayDecide annotDisplayDecide = nullptr, void *annotDisplayDecideData = nullptr,
                          bool copyXRef = false);

    // The link annotations of page `page`, owned by the caller; none for a page that does not exist.
    std::unique_ptr<Links> getLinks(int page);
    // Page::processLinks of page `page`; nothing for a page that does not exist.
    void processLinks(OutputDev *out, int page);
    // Whether any place a viewer runs scripts from holds JavaScript; the scan stops at the first.
    bool hasJavascript();
    // Every signature field of the form: those of its field trees depth first, then those that only the pages'
    // widgets reach (standalone fields), in page order. Owned by the form or the pages.
    std::vector<FormFieldSignature *> getSignatureFields();

    // A new signature field with its widget, made by createSignature. The field owns the form widget; the
    // widget annotation is shared with it.
    struct SignatureData
    {
        Ref ref = Ref::INVALID();
        std::shared_ptr<AnnotWidget> annotWidget;
        FormWidget *formWidget = nullptr;
        std::shared_ptr<FormFieldSignature> field;
    };

    // A new signature field on `page`, showing the texts (UTF-16BE with byte-order mark, either may be empty)
    // and the image file when `imagePath` is given. The field is added to the form but its widget is not put on
    // the page. Defined with the form code (forms/FormFieldSignatureSigning.cc), which it needs throughout.
    std::variant<SignatureData, CryptoSign::SigningErrorMessage>
    createSignature(Page *page, std::unique_ptr<GooString> &&partialFieldName, const PDFRectangle &rect,
                    const GooString &signatureText, const GooString &signatureTextLeft, double fontSize,
                    double leftFontSize, std::unique_ptr<AnnotColor> &&fontColor, double borderWidth,
                    std::unique_ptr<AnnotColor> &&borderColor, std::unique_ptr<AnnotColor> &&backgroundColor,
                    const std::string &imagePath);
    // Signs a new field on page `pageNumber` (from 1) into `saveFilename`, an incremental update of this
    // document; the field is taken out of this document again whatever the outcome, so that only the saved file
    // holds it. Nothing on success.
    std::optional<CryptoSign::SigningErrorMessage>
    sign(const std::string &saveFilename, const CryptoSign::SigningOperationData &data,
         std::unique_ptr<GooString> &&partialFieldName, int pageNumber, const PDFRectangle &rect,
         const GooString &signatureText, const GooString &signatureTextLeft, double fontSize, double leftFontSize,
         std::unique_ptr<AnnotColor> &&fontColor, double borderWidth, std::unique_ptr<AnnotColor> &&borderColor,
         std::unique_ptr<AnnotColor> &&backgroundColor, const GooString *reason, const GooString *location,
         const std::string &imagePath, const std::optional<GooString> &ownerPassword = {},
         const std::optional<GooString> &userPassword = {});

    // Requires the "%%EOF" marker within the last 1024 bytes.
    bool checkFooter();

    static long long strToLongLong(const char *s);

    // Saving. The results are document error codes: errNone; errOpenFile when the named output cannot be opened;
    // errFileIO when the document's bytes cannot be read or the output takes them only in part (a full disk);
    // errFileChangedSinceOpen, with nothing written, when the file changed on disk after it was opened. A target
    // that is the document's own file is written beside it and renamed over it once complete.
    int saveAs(const std::string &name, PDFWriteMode mode = writeStandard);
    int saveAs(OutStream *outStr, PDFWriteMode mode = writeStandard);
    // The file's bytes from the header on, unchanged.
    int saveWithoutChangesAs(const std::string &name);
    int saveWithoutChangesAs(OutStream *outStr);
    // The file's bytes followed by the changed objects and a cross-reference section for them.
    void saveIncrementalUpdate(OutStream *outStr);
    // Every object under its own number, with a fresh cross-reference table.
    void saveCompleteRewrite(OutStream *outStr);

    // Single-page extraction. Writes page pageNo (from 1) as a complete one-page file: the objects that the page,
    // its resources and annotations, the form, the document information and the trailer reach keep their numbers
    // and generations; the catalog, the page tree node and the page become the objects n+1, n+2 and n+3 of a
    // source with n objects. An encrypted source gives a file encrypted with its key. The document itself is not
    // changed. Results: errNone, errOpenFile for a page that does not exist, an output that cannot be opened or a
    // catalog, page tree or page that is not a dictionary, errDamaged when the walk over the objects fails,
    // errFileIO when the output takes the file only in part and errFileChangedSinceOpen. A target that is the
    // document's own file is written beside it and renamed over it once complete.
    int savePageAs(const std::string &name, int pageNo);
    // Gives page pageNo explicit MediaBox, CropBox (when cropBox is given), TrimBox (the media box) and Rotate
    // entries in place of its own and inherited ones, and stores it as changed in the document's table.
    bool replacePageDict(int pageNo, int rotate, const PDFRectangle &mediaBox, const PDFRectangle *cropBox) const;
    // The walkers of an extraction. They enter every object number they reach into newTable (its generation, and
    // the compressed type when the source entry is compressed) and count the visits in countTable: an object is
    // descended into at most nine times. Annotations of pages other than oldRefNum are dropped from the
    // annotation arrays and form fields they walk; annotations of oldRefNum get P = (newRefNum, 0). Every such
    // change is made on a private copy that newTable holds and writePageObjects writes: the document is left as
    // it was. markPageObjects removes OpenAction, Outlines and StructTreeRoot from `dict` itself and does not
    // follow P, Root, Pages, Parent, Annots or AcroForm. False when newTable cannot take an entry.
    bool markPageObjects(Dict *dict, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                         int newRefNum, std::set<Dict *> *alreadyMarkedDicts = nullptr);
    bool markDictionary(Dict *dict, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                        int newRefNum, std::set<Dict *> *alreadyMarkedDicts = nullptr);
    bool markObject(Object *obj, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                    int newRefNum, std::set<Dict *> *alreadyMarkedDicts = nullptr);
    // Whether the annotation array lost elements. A direct array is replaced in *annots by its pruned copy.
    bool markAnnotations(Object *annots, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                         int newRefNum, std::set<Dict *> *alreadyMarkedDicts = nullptr);
    // A direct form dictionary whose Fields lost elements is replaced in *acroForm by its pruned copy.
    void markAcroForm(Object *acroForm, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                      int newRefNum);
    // Writes every object that newTable lists, in number order, and enters its position; the number written.
    int writePageObjects(OutStream *outStr, XRef *newTable, unsigned int numOffset, bool combine);

    // The header line and the binary comment line.
    static void writeHeader(OutStream *outStr, int major, int minor);
    // A trailer for a section written by the savers: an incremental update or an encrypted document keeps the
    // first identifier of the file's ID.
    static Object createTrailerDict(int uxrefSize, bool incrUpdate, Goffset startxRef, Ref *root, XRef *xRef,
                                    const char *fileName, Goffset fileSize);
    // The classic table of uxref, the trailer, "startxref" and "%%EOF".
    static void writeXRefTableTrailer(Object &&trailerDict, XRef *uxref, bool writeAllEntries, Goffset uxrefOffset,
                                      OutStream *outStr, XRef *xRef);
    // The rows of uxref as a cross-reference stream object, "startxref" and "%%EOF".
    static void writeXRefStreamTrailer(Object &&trailerDict, XRef *uxref, Ref *uxrefStreamRef, Goffset uxrefOffset,
                                       OutStream *outStr, XRef *xRef);
    // The same with a trailer made from this document.
    void writeXRefTableTrailer(Goffset uxrefOffset, XRef *uxref, bool writeAllEntries, int uxrefSize,
                               OutStream *outStr, bool incrUpdate);

    // The object writers. Every value ends with its own separator. References get numOffset added; with a file
    // key, strings and streams are encrypted for `ref`. alreadyWrittenDicts holds the dictionaries on the way
    // down: one that holds itself is written as null. The writers may set Length, Filter and DecodeParms in the
    // dictionaries of the streams they write.
    static void writeObject(Object *obj, OutStream *outStr, XRef *xref, unsigned int numOffset,
                            const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, Ref ref,
                            std::set<Dict *> *alreadyWrittenDicts = nullptr);
    static void writeObject(Object *obj, OutStream *outStr, XRef *xref, unsigned int numOffset,
                            const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum,
                            int objGen, std::set<Dict *> *alreadyWrittenDicts = nullptr);
    static void writeDictionary(Dict *dict, OutStream *outStr, XRef *xref, unsigned int numOffset,
                                const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, Ref ref,
                                std::set<Dict *> *alreadyWrittenDicts = nullptr);
    static void writeString(const GooString *s, OutStream *outStr, const unsigned char *fileKey,
                            CryptAlgorithm encAlgorithm, int keyLength, Ref ref);
    // The name with every byte that cannot stand in a name written as "#" and two hexadecimal digits.
    static GooString sanitizedName(std::string_view name);
    // "stream", the decoded bytes, "endstream".
    static void writeStream(Stream *str, OutStream *outStr);
    // "stream", Length bytes as stored, "endstream".
    static void writeRawStream(Stream *str, OutStream *outStr);
    static void writeObjectHeader(Ref *ref, OutStream *outStr);
    static void writeObjectFooter(OutStream *outStr);

private:
    PDFDoc();

    bool setup(const std::optional<GooString> &ownerPassword, const std::optional<GooString> &userPassword,
               const std::function<void()> &xrefReconstructedCallback);
    // Builds the catalog; when it is valid, also the subtype from the Info entries.
    bool readCatalog();
    void checkHeader();
    bool checkEncryption(const std::optional<GooString> &ownerPassword, const std::optional<GooString> &userPassword);
    // Hands the authorised handler's key and permissions to the table.
    void applyEncryption();
    void extractPDFSubtype();
    static bool formatID(const GooString *id, GooString *out);

    // Whether the document opened far enough to be saved; reports it when not.
    bool canSave() const;
    bool changedOnDisk() const;
    // The bytes of the base stream from the header on, in 4096-byte pieces: errNone or errFileIO.
    int copyDocumentBytes(OutStream *outStr);
    // Opens the named output (a temporary file beside it when it is the document's own file), runs `write` on
    // it and finishes the file.
    int saveToFile(const std::string &name, const std::function<int(OutStream *)> &write);
    bool isOwnFile(const std::string &name) const;
    // The newer of the header's version and the catalog's, which a rewritten file declares.
    void rewriteVersion(int *major, int *minor) const;
    // The body of savePageAs once the page and its private copy are known.
    int writePage(OutStream *outStr, const std::string &name, Ref pageRef, Object *pageObj, Page *page);

    enum class LinearizationCheck
    {
        notChecked,
        passed,
        failed
    };

    std::unique_ptr<GooString> fileName;
    std::unique_ptr<GooFile> file;
    std::unique_ptr<BaseStream> str;
    int pdfMajorVersion = 0;
    int pdfMinorVersion = 0;
    PDFSubtype pdfSubtype = subtypeNull;
    PDFSubtypePart pdfPart = subtypePartNull;
    PDFSubtypeConformance pdfConformance = subtypeConfNull;
    std::unique_ptr<LinearizationParams> linearization;
    std::unique_ptr<XRef> xref;
    std::unique_ptr<SecurityHandler> secHdlr;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<HintTables> hints;
    std::unique_ptr<Outline> outline;
    // Published once the outline is complete, so that later callers skip the lock.
    std::atomic<Outline *> outlineReady{nullptr};
    LinearizationCheck linearizationState = LinearizationCheck::notChecked;
    // Pages built through the hint tables, by page number minus 1.
    std::vector<std::unique_ptr<Page>> pageCache;
    bool ok = false;
    int errCode = errNone;
    int fopenErrno = 0;
    Goffset startXRefPos = -1;
    std::recursive_mutex mutex;
    std::once_flag fontCacheOnce;
    std::unique_ptr<PDFDocCache> fontCache;
};

#endif
