/*
 * Opens a PDF from a file or a stream and gives access to its pages, outline and metadata. Setup
 * runs in a fixed order of header, cross-reference table, encryption and catalog, and rebuilds the
 * table once if a normally read one leads to no catalog. Linearization data, hint tables, the
 * outline and hinted pages are made on first request and kept, guarded by a mutex that is locked
 * again by calls made while it is held, so it must be recursive. Pages come from the hint tables
 * when these pass a check, otherwise from the catalog; display, link and signature calls reach
 * them through getPage.
 */
#include "document/PDFDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <unordered_set>

#include "base/Error.h"
#include "base/GooFile.h"
#include "document/Catalog.h"
#include "document/HintTables.h"
#include "document/JSInfo.h"
#include "document/Linearization.h"
#include "document/Outline.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Lexer.h"
#include "objects/Object.h"
#include "objects/SecurityHandler.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// A header that starts beyond this many bytes is not found, and the file is then read with offsets
// counted from its first byte.
constexpr int headerSearchSize = 1024;
constexpr int linearizationSearchSize = 1024;
// How far before the end "startxref" is looked for, in reads of 1024 bytes that overlap by 16.
constexpr int xrefSearchSize = 1024;
constexpr int xrefSearchStep = 1008;
constexpr int xrefSearchWindow = 24576;
constexpr int footerSearchSize = 1024;

// Up to n bytes from the stream's current position.
int readBytes(BaseStream *str, char *buf, int n)
{
    // A count below n means the stream ended. The buffer is not terminated, so a caller that needs
    // a string adds the zero itself and must leave room for it.
    int count = 0;
    while (count < n) {
        const int c = str->getChar();
        if (c == EOF) {
            break;
        }
        buf[count++] = static_cast<char>(c);
    }
    return count;
}

} // namespace

PDFDoc::PDFDoc() = default;

PDFDoc::PDFDoc(std::unique_ptr<GooString> fileNameA, const std::optional<GooString> &ownerPassword,
               const std::optional<GooString> &userPassword, const std::function<void()> &xrefReconstructedCallback)
    : fileName(std::move(fileNameA))
{
    file = GooFile::open(fileName ? fileName->toStr() : std::string());
    if (!file) {
        // Saved before error() runs, since later library calls may overwrite errno.
        fopenErrno = errno;
        error(errIO, -1, "Couldn't open file '{0:t}': {1:s}.", fileName.get(), strerror(fopenErrno));
        errCode = errOpenFile;
        return;
    }
    // The stream reads through a plain pointer to file, so file has to outlive it; the destructor
    // keeps to that order.
    str = std::make_unique<FileStream>(file.get(), 0, false, file->size(), Object(objNull));
    ok = setup(ownerPassword, userPassword, xrefReconstructedCallback);
}

PDFDoc::PDFDoc(std::unique_ptr<BaseStream> strA, const std::optional<GooString> &ownerPassword,
               const std::optional<GooString> &userPassword, const std::function<void()> &xrefReconstructedCallback)
    : str(std::move(strA))
{
    // A stream may come without a name, and fileName then stays null. A null stream gets as far as
    // setup, which reports it as damaged.
    if (const GooString *name = str ? str->getFileName() : nullptr) {
        fileName = std::make_unique<GooString>(*name);
    }
    ok = setup(ownerPassword, userPassword, xrefReconstructedCallback);
}

// Gives a document that carries only an error code and a name. Setup never runs, so there is no
// table or catalog: getNumPages returns 0 and getPage returns null.
std::unique_ptr<PDFDoc> PDFDoc::ErrorPDFDoc(int errorCode, std::unique_ptr<GooString> fileNameA)
{
    std::unique_ptr<PDFDoc> doc(new PDFDoc());
    doc->errCode = errorCode;
    doc->fileName = std::move(fileNameA);
    return doc;
}

// Members are released explicitly, users before what they use, instead of relying on the order of
// declaration.
PDFDoc::~PDFDoc()
{
    fontCache.reset();
    secHdlr.reset();
    // Pages may still reach the table and catalog while they go, as the catalog's own pages do.
    pageCache.clear();
    // The outline borrows the catalog's Outlines object.
    outline.reset();
    catalog.reset();
    xref.reset();
    // The hint tables were built with plain pointers to the stream and the linearization data, so
    // they go before both.
    hints.reset();
    linearization.reset();
    str.reset();
    file.reset();
    fileName.reset();
}

// Returns true only with a valid table, accepted encryption and a valid catalog; each failure sets
// errCode first. The result becomes ok in the constructors.
bool PDFDoc::setup(const std::optional<GooString> &ownerPassword, const std::optional<GooString> &userPassword,
                   const std::function<void()> &xrefReconstructedCallback)
{
    std::scoped_lock locker(mutex);

    if (!str || str->getLength() <= 0) {
        error(errSyntaxError, -1, "Document stream is empty");
        errCode = errDamaged;
        return false;
    }
    // Moving to the end and asking for the position shows whether the stream can seek at all; the
    // searches for the table depend on it.
    str->setPos(0, -1);
    if (str->getPos() < 0) {
        error(errSyntaxError, -1, "Document base stream is not seekable");
        errCode = errFileIO;
        return false;
    }
    if (!str->rewind()) {
        error(errSyntaxError, -1, "Document base stream rewind failure");
        errCode = errFileIO;
        return false;
    }

    // Must come before the table is read, because it moves the start of the stream to the header
    // and all offsets count from there.
    checkHeader();

    bool wasReconstructed = false;
    // The flag reports whether the table had to be rebuilt while being read. It decides both the
    // second attempt below and whether a missing catalog is worth another rebuild.
    xref = std::make_unique<XRef>(str.get(), getStartXRef(false), getMainXRefEntriesOffset(false), &wasReconstructed,
                                  false, xrefReconstructedCallback);
    if (!xref->isValid()) {
        if (wasReconstructed) {
            // The rebuilt table may still be unusable when a linearized file lost its tail: try once more from
            // the first-page section.
            xref.reset();
            // Clears the remembered position; otherwise getStartXRef would return the old one
            // without looking at the first-page section.
            startXRefPos = -1;
            xref = std::make_unique<XRef>(str.get(), getStartXRef(true), getMainXRefEntriesOffset(true),
                                          &wasReconstructed, false, xrefReconstructedCallback);
        }
        if (!xref->isValid()) {
            error(errSyntaxError, -1, "Couldn't read xref table");
            errCode = xref->getErrorCode();
            return false;
        }
    }

    // Done before the catalog is read, so that strings and streams loaded from here on can be
    // decrypted.
    if (!checkEncryption(ownerPassword, userPassword)) {
        errCode = errEncrypted;
        return false;
    }

    if (readCatalog()) {
        return true;
    }
    // The table in use already comes from a rebuild, so another one would scan the same bytes for
    // nothing.
    if (wasReconstructed) {
        error(errSyntaxError, -1, "Couldn't read page catalog");
        errCode = errBadCatalog;
        return false;
    }

    // The table read normally but led to no catalog: rebuild it from the file once.
    catalog.reset();
    xref.reset();
    // No start position is passed this time; the true asks for a rebuild straight away.
    xref = std::make_unique<XRef>(str.get(), 0, 0, nullptr, true, xrefReconstructedCallback);
    // The rebuilt table knows nothing of the encryption the first one was given; without it every string and
    // stream of an encrypted file would be read as if it were plain.
    if (secHdlr && !secHdlr->isUnencrypted()) {
        // The password was accepted the first time, so the handler's key is handed to the new
        // table without checking it again. The other branch covers a first table that showed no
        // Encrypt entry, where the rebuilt one may have it.
        applyEncryption();
    } else if (!checkEncryption(ownerPassword, userPassword)) {
        errCode = errEncrypted;
        return false;
    }
    if (readCatalog()) {
        return true;
    }
    error(errSyntaxError, -1, "Couldn't read page catalog");
    errCode = errBadCatalog;
    return false;
}

// Leaves an invalid catalog in place; setup replaces it or gives up. The subtype is taken from the
// document information, so it is read only after the table and its encryption are settled.
bool PDFDoc::readCatalog()
{
    catalog = std::make_unique<Catalog>(this);
    if (!catalog->isValid()) {
        return false;
    }
    extractPDFSubtype();
    return true;
}

// A missing or odd header only causes a warning, and the version then stays 0.0. Setup goes on in
// every case.
void PDFDoc::checkHeader()
{
    pdfMajorVersion = 0;
    pdfMinorVersion = 0;

    char hdrBuf[headerSearchSize + 1];
    const int n = readBytes(str.get(), hdrBuf, headerSearchSize);
    hdrBuf[n] = '\0';
    if (n < 6) {
        error(errSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    int j = -1;
    // Takes the first match. The limit n - 6 keeps the five compared bytes inside the buffer, with
    // at least one byte left after them.
    for (int i = 0; i <= n - 6; ++i) {
        if (memcmp(&hdrBuf[i], "%PDF-", 5) == 0) {
            j = i;
            break;
        }
    }
    if (j < 0) {
        error(errSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    // Offsets in the file count from the header, whatever junk precedes it.
    str->moveStart(j);

    auto isSep = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    int p = j + 5;
    // Separators between the marker and the version are skipped, so "%PDF- 1.4" still reads as
    // 1.4.
    while (p < n && isSep(hdrBuf[p])) {
        ++p;
    }
    int end = p;
    while (end < n && !isSep(hdrBuf[end])) {
        ++end;
    }
    if (end == p) {
        error(errSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    const std::string token(&hdrBuf[p], end - p);
    int major = 0, minor = 0;
    // "1.7" gives 2 fields and sets 1 and 7. "2" gives 1 field and leaves the minor version 0. A
    // token that starts with a letter gives none and leaves both at 0.
    const int read = sscanf(token.c_str(), "%d.%d", &major, &minor);
    if (read >= 1) {
        pdfMajorVersion = major;
    }
    if (read >= 2) {
        pdfMinorVersion = minor;
    }
}

LinearizationParams *PDFDoc::getLinearization()
{
    std::scoped_lock locker(mutex);
    if (!linearization) {
        // Read from the stream once and then kept, also for a file that is not linearized;
        // isLinearized judges by the length it holds.
        linearization = std::make_unique<LinearizationParams>(str.get());
    }
    return linearization.get();
}

bool PDFDoc::isLinearized(bool tryingToReconstruct)
{
    if (!str) {
        return false;
    }
    const unsigned int length = getLinearization()->getLength();
    // The stored length must equal the stream's length exactly. A file extended by an incremental
    // update therefore counts as not linearized and is read from its end, where the newest table
    // is.
    if (str->getLength() && static_cast<Goffset>(length) == str->getLength()) {
        return true;
    }
    // A file that lost or gained bytes no longer matches L; while rebuilding, its first-page table still helps.
    return tryingToReconstruct && length != 0;
}

unsigned int PDFDoc::getMainXRefEntriesOffset(bool tryingToReconstruct)
{
    return isLinearized(tryingToReconstruct) ? getLinearization()->getMainXRefEntriesOffset() : 0;
}

// Finds the position of the cross-reference table and remembers it. -1 means not searched yet and
// 0 means searched without success, so a fruitless search is not repeated.
Goffset PDFDoc::getStartXRef(bool tryingToReconstruct)
{
    if (startXRefPos != -1) {
        return startXRefPos;
    }

    // In a linearized file the first object is the linearization dictionary and the first-page
    // table follows it, so the position wanted is the first non-space byte after the first
    // "endobj".
    if (isLinearized(tryingToReconstruct)) {
        char buf[linearizationSearchSize];
        str->setPos(0);
        const int n = readBytes(str.get(), buf, linearizationSearchSize);
        startXRefPos = 0;
        for (int i = 0; i + 6 <= n; ++i) {
            if (memcmp(&buf[i], "endobj", 6) == 0) {
                // If "endobj" starts at byte 120 and is followed by CR LF, i goes to 126, the loop
                // skips two bytes, and the result is 128.
                i += 6;
                while (i < n && Lexer::isSpace(static_cast<unsigned char>(buf[i]))) {
                    ++i;
                }
                startXRefPos = i;
                break;
            }
        }
        return startXRefPos;
    }

    const Goffset length = str->getLength();
    if (length <= 0) {
        return startXRefPos;
    }
    const Goffset window = std::min<Goffset>(xrefSearchWindow, length);
    char buf[xrefSearchSize + 1];
    // Reads backwards from the end: the first block starts 1024 bytes before it, the next 2032,
    // and so on. With the full window the steps run from 0 to 24, since 1008 * 24 = 24192 is still
    // below 24576. A keyword cut by the start of one block lies whole in the next one, thanks to
    // the overlap.
    for (Goffset step = 0; xrefSearchStep * step < window; ++step) {
        str->setPos(xrefSearchSize + xrefSearchStep * step, -1);
        const int n = readBytes(str.get(), buf, xrefSearchSize);
        // Too short to hold the nine letters of the keyword; this also keeps the start index below
        // from being negative.
        if (n < 9) {
            continue;
        }
        buf[n] = '\0';
        // Searching from the back finds the last keyword in the file, which belongs to the most
        // recent update.
        for (int i = n - 9; i >= 0; --i) {
            if (memcmp(&buf[i], "startxref", 9) == 0) {
                const char *p = &buf[i + 9];
                while ((*p >= 9 && *p <= 13) || *p == ' ') {
                    ++p;
                }
                startXRefPos = strToLongLong(p);
                return startXRefPos;
            }
        }
    }
    startXRefPos = 0;
    return startXRefPos;
}

// Reads leading digits only and stops at the first other character, so text without digits gives
// 0. Signs and leading spaces are not accepted; the caller skips the spaces.
long long PDFDoc::strToLongLong(const char *s)
{
    constexpr long long maxValue = 9223372036854775807LL;
    long long x = 0;
    for (const char *p = s; *p >= '0' && *p <= '9'; ++p) {
        const int d = *p - '0';
        // Tests before multiplying, so x never overflows. 9223372036854775807 is read in full,
        // while for 9223372036854775808 the last digit is refused and the result is
        // 922337203685477580.
        if (x > (maxValue - d) / 10) {
            break;
        }
        x = 10 * x + d;
    }
    return x;
}

// True means reading can go on: there is no Encrypt dictionary, the handler says the content is
// plain, or a password was accepted. False means no handler could be made or the passwords were
// refused.
bool PDFDoc::checkEncryption(const std::optional<GooString> &ownerPassword,
                             const std::optional<GooString> &userPassword)
{
    Object *trailer = xref->getTrailerDict();
    if (!trailer->isDictObject()) {
        return true;
    }
    Object encrypt = trailer->dictLookupFetched("Encrypt");
    if (!encrypt.isDictObject()) {
        return true;
    }
    secHdlr = SecurityHandler::make(xref.get(), encrypt);
    if (!secHdlr) {
        return false;
    }
    // The handler is kept but the table gets no key. Setup asks the same question again before it
    // passes a key to a rebuilt table.
    if (secHdlr->isUnencrypted()) {
        return true;
    }
    if (!secHdlr->checkEncryption(ownerPassword, userPassword)) {
        return false;
    }
    applyEncryption();
    return true;
}

// The key lives in the table, not in the document, so this has to be repeated for every new XRef.
void PDFDoc::applyEncryption()
{
    xref->setEncryption(secHdlr->getPermissionBits(), secHdlr->isOwnerPasswordAccepted(), secHdlr->getFileKeyBytes(),
                        secHdlr->getFileKeyLength(), secHdlr->getEncryptionVersion(), secHdlr->getEncryptionRevision(),
                        secHdlr->getCipherAlgorithm(), secHdlr->isMetadataEncrypted());
}

PDFDocCache *PDFDoc::getFontCache(std::unique_ptr<PDFDocCache> (*make)())
{
    // Only the first call runs make, even with several threads asking at once. Later calls get the
    // same cache, whatever function they pass.
    std::call_once(fontCacheOnce, [&] { fontCache = make(); });
    return fontCache.get();
}

std::optional<GooString> PDFDoc::getDocInfoStringEntry(std::string_view key)
{
    if (!xref) {
        return std::nullopt;
    }
    Object info = xref->getDocInfo();
    if (!info.isDictObject()) {
        return std::nullopt;
    }
    Object entry = info.dictLookupFetched(key);
    // An entry that is missing and one of another type look the same to the caller.
    if (!entry.isString()) {
        return std::nullopt;
    }
    return GooString(*entry.getString());
}

void PDFDoc::setDocInfoStringEntry(const char *key, std::unique_ptr<GooString> value)
{
    if (!xref) {
        return;
    }
    // A byte-order mark alone is an empty UTF-16 text.
    const bool remove = !value || value->empty() || *value == "\xFE\xFF";
    // Nothing to remove, and going on would create an information dictionary just to delete an
    // entry from it.
    if (remove && xref->getDocInfo().isNullObject()) {
        return;
    }
    Ref infoRef;
    Object info = xref->createDocInfoIfNeeded(&infoRef);
    if (!info.isDictObject()) {
        return;
    }
    info.getDictPtr()->set(key, remove ? Object(objNull) : Object(objString, std::move(*value)));
    // When the last entry is gone, the whole information dictionary is dropped instead of being
    // saved empty.
    if (info.getDictPtr()->getLength() > 0) {
        xref->setModifiedObject(&info, infoRef);
    } else {
        xref->removeDocInfo();
    }
}

// Writes two lowercase hex digits per byte, so the 16 bytes become 32 characters and 0x0A becomes
// "0a". The text is appended, so out should be empty on entry. Other lengths are refused before
// anything is written.
bool PDFDoc::formatID(const GooString *id, GooString *out)
{
    constexpr size_t idLength = 16;
    if (id->size() != idLength) {
        return false;
    }
    for (char c : *id) {
        // The cast keeps bytes from 0x80 up from turning into negative numbers where char is
        // signed.
        GooString::appendf(*out, "{0:02x}", static_cast<unsigned char>(c));
    }
    return true;
}

// Either pointer may be null, and that part is then neither checked nor written. The parts are
// handled in order, so after a failure on the update ID the permanent ID may already be filled in.
bool PDFDoc::getID(GooString *permanentId, GooString *updateId) const
{
    if (!xref) {
        return false;
    }
    const Object trailer = xref->getTrailer();
    if (!trailer.isDictObject()) {
        return false;
    }
    Object id = trailer.dictLookupFetched("ID");
    if (!id.isArray() || id.arrayGetLength() != 2) {
        return false;
    }
    const struct
    {
        GooString *out;
        int index;
        const char *message;
    } parts[] = {{permanentId, 0, "Invalid permanent ID"}, {updateId, 1, "Invalid update ID"}};
    for (const auto &part : parts) {
        if (!part.out) {
            continue;
        }
        Object value = id.getArrayItem(part.index);
        if (!value.isString()) {
            error(errSyntaxError, -1, part.message);
            return false;
        }
        if (!formatID(value.getString(), part.out)) {
            return false;
        }
    }
    return true;
}

namespace {

// Finds the part number in a version text. For subtypes other than PDF/X the digit is the part, so
// "PDF/A-2b" gives 2; this relies on the enumerators having the values of their parts. PDF/X needs
// the table below, because the year can matter too.
PDFSubtypePart pdfPartFromText(PDFSubtype subtype, const std::string &text)
{
    static const std::regex partRegex("PDF/(?:A|X|VT|E|UA)-([[:digit:]])(?:[[:alpha:]]{1,2})?:?([[:digit:]]{4})?");
    std::smatch match;
    if (!std::regex_search(text, match, partRegex)) {
        return subtypePartNone;
    }
    const int digit = match.str(1)[0] - '0';
    if (subtype != subtypePDFX) {
        return static_cast<PDFSubtypePart>(digit);
    }
    // "PDF/X-1a:2003" gives digit 1 and year 2003, hence subtypePart4, while "PDF/X-1a:2001" gives
    // subtypePart1. A text without a year is treated like any year other than 2003.
    const bool year2003 = match[2].matched && match.str(2) == "2003";
    switch (digit) {
    case 1:
        return year2003 ? subtypePart4 : subtypePart1;
    case 2:
        return subtypePart5;
    case 3:
        return year2003 ? subtypePart6 : subtypePart3;
    case 4:
        return subtypePart7;
    case 5:
        return subtypePart8;
    default:
        return subtypePartNone;
    }
}

// Takes the letters right after the part digit: "PDF/A-1b" gives b and "PDF/X-5pg" gives pg.
// Without letters, as in "PDF/X-4", the result is none and no warning is given.
PDFSubtypeConformance pdfConformanceFromText(const std::string &text)
{
    static const std::regex confRegex("PDF/(?:A|X|VT|E|UA)-[[:digit:]]([[:alpha:]]{1,3})");
    std::smatch match;
    if (!std::regex_search(text, match, confRegex)) {
        return subtypeConfNone;
    }
    std::string conf = match.str(1);
    for (char &c : conf) {
        // Upper and lower case are treated alike. The cast matters because tolower is undefined
        // for negative values other than EOF.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (conf == "pg") {
        return subtypeConfPG;
    }
    if (conf.size() == 1) {
        switch (conf[0]) {
        case 'a':
            return subtypeConfA;
        case 'b':
            return subtypeConfB;
        case 'g':
            return subtypeConfG;
        case 'n':
            return subtypeConfN;
        case 'p':
            return subtypeConfP;
        case 'u':
            return subtypeConfU;
        default:
            break;
        }
    }
    // Reached by a single letter outside the list and by longer combinations other than pg.
    const GooString confText(conf);
    error(errSyntaxWarning, -1, "Unexpected pdf subtype {0:r}", &confText);
    return subtypeConfNone;
}

} // namespace

// Sets all three fields on every path. The key found decides the subtype; the part and the
// conformance are then parsed from that key's text alone.
void PDFDoc::extractPDFSubtype()
{
    pdfSubtype = subtypeNull;
    pdfPart = subtypePartNull;
    pdfConformance = subtypeConfNull;

    static const struct
    {
        const char *key;
        PDFSubtype subtype;
    } keys[] = {{"GTS_PDFA1Version", subtypePDFA},
                {"GTS_PDFEVersion", subtypePDFE},
                {"GTS_PDFUAVersion", subtypePDFUA},
                {"GTS_PDFVTVersion", subtypePDFVT},
                {"GTS_PDFXVersion", subtypePDFX}};
    std::optional<GooString> version;
    // The first key that holds a string wins, so a document with both the PDF/VT and the PDF/X
    // entry is reported as PDF/VT.
    for (const auto &k : keys) {
        version = getDocInfoStringEntry(k.key);
        if (version) {
            pdfSubtype = k.subtype;
            break;
        }
    }
    if (!version) {
        pdfSubtype = subtypeNone;
        pdfPart = subtypePartNone;
        pdfConformance = subtypeConfNone;
        return;
    }
    const std::string text(version->c_str(), version->size());
    pdfPart = pdfPartFromText(pdfSubtype, text);
    pdfConformance = pdfConformanceFromText(text);
}

// Looks for the end marker in the last 1024 bytes only, so up to 1019 bytes may follow it. A miss
// sets errCode but leaves ok as it was.
bool PDFDoc::checkFooter()
{
    if (!str) {
        errCode = errDamaged;
        return false;
    }
    // Remembered so that a successful check does not disturb whoever was reading the stream.
    const Goffset pos = str->getPos();
    char buf[footerSearchSize];
    str->setPos(footerSearchSize, -1);
    const int n = readBytes(str.get(), buf, footerSearchSize);
    bool found = false;
    for (int i = n - 5; i >= 0; --i) {
        if (memcmp(&buf[i], "%%EOF", 5) == 0) {
            found = true;
            break;
        }
    }
    if (!found) {
        error(errSyntaxError, -1, "Document has not the mandatory ending %%EOF");
        errCode = errDamaged;
        return false;
    }
    str->setPos(pos);
    return true;
}

//------------------------------------------------------------------------
// Pages
//------------------------------------------------------------------------

Outline *PDFDoc::getOutline()
{
    // Once the outline exists, callers get it here without taking the lock. The acquire pairs with
    // the release below, so a thread that sees the pointer also sees the finished outline.
    if (Outline *built = outlineReady.load(std::memory_order_acquire)) {
        return built;
    }
    std::scoped_lock locker(mutex);
    // Asked again under the lock: a second first caller must not replace the outline the first one holds.
    if (!outline && catalog && xref) {
        outline = std::make_unique<Outline>(catalog->getOutline(), xref.get(), this);
        // Published only after construction is complete. Without a catalog or table nothing is
        // stored, and the next call tries again.
        outlineReady.store(outline.get(), std::memory_order_release);
    }
    return outline.get();
}

int PDFDoc::getNumPages()
{
    if (!xref || !catalog) {
        return 0;
    }
    // The linearization dictionary's count is used if it is plausible; otherwise the catalog's
    // count decides.
    if (isLinearized()) {
        const int n = getLinearization()->getNumPages();
        // Every page needs an object of its own. A larger count is forged, and callers loop over the count.
        if (n > 0 && n <= xref->getEntryCount()) {
            return n;
        }
    }
    return catalog->getNumPages();
}

Page *PDFDoc::getPage(int page)
{
    // Pages count from 1. This also covers a document without a table or catalog, since
    // getNumPages is 0 then, so catalog can be used below without a test.
    if (page < 1 || page > getNumPages()) {
        return nullptr;
    }
    // The order matters: isLinearized loads the linearization data, and checkLinearization returns
    // false as long as they are not loaded.
    if (isLinearized() && checkLinearization()) {
        std::scoped_lock locker(mutex);
        if (pageCache.empty()) {
            // Sized once, on first use. Should the page count grow later, pages beyond the cache
            // are taken from the catalog.
            pageCache.resize(static_cast<size_t>(getNumPages()));
        }
        if (static_cast<size_t>(page) <= pageCache.size()) {
            std::unique_ptr<Page> &slot = pageCache[page - 1];
            if (!slot) {
                // The cache owns the page, and the pointer stays good until the document is
                // destroyed. A page that fails to parse leaves the slot empty, so the next call
                // tries again and this one falls back to the catalog.
                slot = parsePage(page);
            }
            if (slot) {
                return slot.get();
            }
        }
        error(errSyntaxWarning, -1, "Failed parsing page {0:d} using hint tables", page);
    }
    return catalog->getPage(page);
}

namespace {

// The generation a reference to the entry's object carries: an object in an object stream has generation 0,
// while its entry holds its index there.
int entryGeneration(XRef *xref, int num)
{
    // Type and generation are read under one lock, so they describe the same state of the entry.
    std::scoped_lock tableLock(*xref);
    const XRefEntry *entry = xref->getEntry(num);
    return entry->type == xrefEntryCompressed ? 0 : entry->gen;
}

bool isPageDict(const Object &obj)
{
    return obj.isDictObject() && obj.getDictPtr()->is("Page");
}

} // namespace

// Tests once whether the hint tables lead to a page dictionary for every page, and remembers the
// answer. One bad page turns off the hints for the whole document, and getPage then relies on the
// catalog alone.
bool PDFDoc::checkLinearization()
{
    std::scoped_lock locker(mutex);
    if (!linearization || !xref) {
        return false;
    }
    if (linearizationState != LinearizationCheck::notChecked) {
        return linearizationState == LinearizationCheck::passed;
    }
    if (!hints) {
        hints = std::make_unique<HintTables>(str.get(), linearization.get(), xref.get(), secHdlr.get());
    }
    // Assumed failed from the start, so each early return below leaves the right answer behind.
    linearizationState = LinearizationCheck::failed;
    if (!hints->isValid()) {
        return false;
    }
    const int numPages = linearization->getNumPages();
    for (int page = 1; page <= numPages; ++page) {
        const int num = hints->firstObjectOfPage(page);
        // The range is tested first because entryGeneration looks the number up in the table
        // without checking it.
        if (num <= 0 || num >= xref->getEntryCount() ||
            !isPageDict(xref->fetch(num, entryGeneration(xref.get(), num)))) {
            return false;
        }
    }
    linearizationState = LinearizationCheck::passed;
    return true;
}

HintTables *PDFDoc::getHints()
{
    std::scoped_lock locker(mutex);
    // Null when the file is not linearized, and parsePage then reports that it has no object
    // number.
    if (!hints && xref && isLinearized()) {
        hints = std::make_unique<HintTables>(str.get(), getLinearization(), xref.get(), secHdlr.get());
    }
    return hints.get();
}

// Builds a page directly from the object the hint tables name, without going through the catalog.
// Every failure returns null, which getPage answers by asking the catalog.
std::unique_ptr<Page> PDFDoc::parsePage(int page)
{
    HintTables *hintTables = getHints();
    const int num = hintTables ? hintTables->firstObjectOfPage(page) : 0;
    if (num == 0) {
        error(errSyntaxWarning, -1, "Failed to get object num from hint tables for page {0:d}", page);
        return nullptr;
    }
    if (num < 0 || num >= xref->getEntryCount()) {
        error(errSyntaxWarning, -1, "Invalid object num ({0:d}) for page {1:d}", num, page);
        return nullptr;
    }
    const int gen = entryGeneration(xref.get(), num);
    Object pageDict = xref->fetch(num, gen);
    if (!isPageDict(pageDict)) {
        error(errSyntaxWarning, -1, "Object ({0:d} {1:d}) is not a pageDict", num, gen);
        return nullptr;
    }
    // Built in a statement of its own because it reads the dictionary, and the next line moves
    // pageDict away.
    auto attrs = std::make_unique<PageAttrs>(nullptr, pageDict.getDictPtr());
    auto result = std::make_unique<Page>(this, page, std::move(pageDict), Ref{num, gen}, std::move(attrs));
    // A page the page tree would refuse is no better for coming from the hint tables.
    return result->isValid() ? std::move(result) : nullptr;
}

//------------------------------------------------------------------------
// Display
//------------------------------------------------------------------------

void PDFDoc::displayPage(OutputDev *out, int page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                         bool printing, PageAbortCheck abortCheck, void *abortCheckData,
                         PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData, bool copyXRef)
{
    if (globalParams && globalParams->getPrintCommands()) {
        printf("***** page %d *****\n", page);
    }
    // A page that cannot be had is skipped without an error, so displayPages carries on past it.
    if (Page *p = getPage(page)) {
        p->display(out, hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheck, abortCheckData, annotDisplayDecide,
                   annotDisplayDecideData, copyXRef);
    }
}

void PDFDoc::displayPages(OutputDev *out, int firstPage, int lastPage, double hDPI, double vDPI, int rotate,
                          bool useMediaBox, bool crop, bool printing, PageAbortCheck abortCheck, void *abortCheckData,
                          PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData)
{
    // Both ends are included, and a range whose first page lies after the last draws nothing.
    for (int page = firstPage; page <= lastPage; ++page) {
        displayPage(out, page, hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheck, abortCheckData,
                    annotDisplayDecide, annotDisplayDecideData, false);
    }
}

void PDFDoc::displayPageSlice(OutputDev *out, int page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                              bool crop, bool printing, int sliceX, int sliceY, int sliceW, int sliceH,
                              PageAbortCheck abortCheck, void *abortCheckData,
                              PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData, bool copyXRef)
{
    if (Page *p = getPage(page)) {
        // The slice comes before the printing flag here, unlike in this method's own parameter
        // list; since bool and int convert silently, a mix-up would still compile.
        p->displaySlice(out, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing,
                        abortCheck, abortCheckData, annotDisplayDecide, annotDisplayDecideData, copyXRef);
    }
}

std::unique_ptr<Links> PDFDoc::getLinks(int page)
{
    if (Page *p = getPage(page)) {
        return p->getLinks();
    }
    // An empty list rather than null, so callers need no test for a page that does not exist.
    return std::make_unique<Links>(std::vector<std::shared_ptr<AnnotLink>>());
}

void PDFDoc::processLinks(OutputDev *out, int page)
{
    if (Page *p = getPage(page)) {
        p->processLinks(out);
    }
}

bool PDFDoc::hasJavascript()
{
    // The scan is done anew on each call, since the result is not kept.
    JSInfo jsInfo(this, 0);
    jsInfo.scanJS(getNumPages(), true);
    return jsInfo.containsJS();
}

// Collects the form's fields first and then those found only on pages, in page order. The result
// is empty when the form services are not available or the catalog is not valid.
std::vector<FormFieldSignature *> PDFDoc::getSignatureFields()
{
    PageFormServices *forms = Page::getFormServices();
    if (!forms || !catalog || !catalog->isValid()) {
        return {};
    }
    std::vector<FormFieldSignature *> fields;
    if (Form *form = forms->getForm(this)) {
        fields = forms->getSignatureFields(form);
    }
    // Starts with the form's fields, so a field that is also found on a page is not listed twice.
    // Fields are compared by address.
    std::unordered_set<const FormFieldSignature *> listed(fields.begin(), fields.end());
    const int pages = getNumPages();
    for (int i = 1; i <= pages; ++i) {
        Page *page = getPage(i);
        if (!page) {
            continue;
        }
        for (FormFieldSignature *field : forms->getPageSignatureFields(page)) {
            if (listed.insert(field).second) {
                fields.push_back(field);
            }
        }
    }
    return fields;
}
