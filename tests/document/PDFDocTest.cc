/*
 * Opens documents built in memory, read from fixtures or named by path, and checks what the
 * constructor leaves behind: the error code, the version, the table, the catalog and the
 * linearization data. Most tests go through openPdf, whose optional callback counts how often the
 * cross-reference table is rebuilt, while an ErrorLog in the same scope collects the messages.
 * Together they show not just that a file opened but by which route. Expected failures are checked
 * for what stays available afterwards, since callers may still query a document that is not ok.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/Linearization.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;

namespace {

std::string onePagePdf()
{
    return buildPagesPdf({plainPage});
}

std::string fixture(const char *name)
{
    return testsupport::readFile(testsupport::dataPath(std::string("document/") + name));
}

// A source that cannot be positioned at its end, or cannot be rewound, as some devices behave.
class BrokenStream : public MemStream
{
public:
    BrokenStream(const std::string &bytes, bool seekableA)
        : MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)), seekable(seekableA)
    {
    }
    // A position of -1 after seeking to the end is how the document notices that it cannot seek.
    Goffset getPos() override { return seekable ? MemStream::getPos() : -1; }
    // Fails in both variants. With `seekable` false the document still reports the seek problem,
    // so the position is checked before the rewind.
    bool rewind() override { return false; }

private:
    bool seekable;
};

// Both failures give errFileIO; the message alone tells which of the two steps refused.
TEST(PDFDoc, UnreadableStreams)
{
    const std::string bytes = onePagePdf();
    {
        ErrorLog log;
        PDFDoc doc(std::make_unique<BrokenStream>(bytes, false));
        EXPECT_FALSE(doc.isOk());
        EXPECT_EQ(doc.getErrorCode(), errFileIO);
        EXPECT_TRUE(log.contains("Document base stream is not seekable"));
    }
    {
        ErrorLog log;
        PDFDoc doc(std::make_unique<BrokenStream>(bytes, true));
        EXPECT_FALSE(doc.isOk());
        EXPECT_EQ(doc.getErrorCode(), errFileIO);
        EXPECT_TRUE(log.contains("Document base stream rewind failure"));
    }
}

// Each block has its own ErrorLog and counter, so the exact counts below are not disturbed by the
// blocks before.
TEST(PDFDoc, ErrorCodes)
{
    {
        ErrorLog log;
        auto doc = openPdf("");
        EXPECT_FALSE(doc->isOk());
        EXPECT_EQ(doc->getErrorCode(), errDamaged);
        EXPECT_TRUE(log.contains("Document stream is empty"));
    }
    {
        ErrorLog log;
        PDFDoc doc(std::make_unique<GooString>("/nonexistent/dir/file.pdf"));
        EXPECT_FALSE(doc.isOk());
        EXPECT_EQ(doc.getErrorCode(), errOpenFile);
        // The errno of the failed open is kept in the document, so a caller can still tell a
        // missing file from a forbidden one after later system calls.
        EXPECT_EQ(doc.getFopenErrno(), ENOENT);
        EXPECT_TRUE(log.contains("Couldn't open file '/nonexistent/dir/file.pdf': No such file or directory."));
        EXPECT_EQ(doc.getXRef(), nullptr);
    }
    {
        // Nothing that reconstruction could use: both attempts at the table fail, reported once.
        ErrorLog log;
        int notices = 0;
        auto doc = openPdf("%PDF-1.4\nthis is not a PDF file at all\n", {}, {}, [&notices] { ++notices; });
        EXPECT_FALSE(doc->isOk());
        EXPECT_EQ(doc->getErrorCode(), errDamaged);
        EXPECT_EQ(log.count("Couldn't read xref table"), 1);
        EXPECT_EQ(notices, 2) << "the table's own rebuild and one more attempt";
        EXPECT_EQ(doc->getCatalog(), nullptr);
    }
    {
        // The catalog is a number: the table is rebuilt once, then the document is refused.
        PdfSpec spec;
        // Object 1 is where buildPdf's trailer finds the root, so the number 42 takes the
        // catalog's place while the rest of the file is sound.
        spec.bodies = {"42", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage};
        ErrorLog log;
        int notices = 0;
        auto doc = openPdf(buildPdf(spec), {}, {}, [&notices] { ++notices; });
        EXPECT_FALSE(doc->isOk());
        EXPECT_EQ(doc->getErrorCode(), errBadCatalog);
        EXPECT_EQ(log.count("Couldn't read page catalog"), 1);
        EXPECT_TRUE(log.contains("Catalog object is wrong type (integer)"));
        ASSERT_NE(doc->getCatalog(), nullptr) << "the invalid catalog stays";
        EXPECT_FALSE(doc->getCatalog()->isValid());
        // The table rebuilds itself when its root is no dictionary, once for each catalog read; between the
        // two reads the document forces exactly one rebuild of its own.
        EXPECT_EQ(notices, 3);
    }
    {
        ErrorLog log;
        auto doc = openPdf(fixture("enc-aes128.pdf"), GooString("wrong"), GooString("wrong"));
        EXPECT_FALSE(doc->isOk());
        EXPECT_EQ(doc->getErrorCode(), errEncrypted);
        EXPECT_NE(doc->getSecurityHandler(), nullptr) << "the handler stays for a later attempt";
        EXPECT_NE(doc->getXRef(), nullptr);
        // The catalog is not read until a password has been accepted, so it is null here although
        // the table and the handler exist.
        EXPECT_EQ(doc->getCatalog(), nullptr);
        EXPECT_TRUE(log.contains("Incorrect password"));
    }
}

// A null stream is reported like an empty one. The queries afterwards must cope without a stream:
// the linearization object exists with length 0, and asking again with `true` finds nothing.
TEST(PDFDoc, NoStreamAtAll)
{
    ErrorLog log;
    PDFDoc doc(std::unique_ptr<BaseStream>{});
    EXPECT_FALSE(doc.isOk());
    EXPECT_EQ(doc.getErrorCode(), errDamaged);
    EXPECT_TRUE(log.contains("Document stream is empty"));
    EXPECT_FALSE(doc.isLinearized(true));
    EXPECT_EQ(doc.getLinearization()->getLength(), 0u);
    EXPECT_FALSE(doc.checkFooter());
}

// A document that only carries an error and a file name, for callers that must return one without
// having opened anything.
TEST(PDFDoc, ErrorDocument)
{
    auto doc = PDFDoc::ErrorPDFDoc(errOpenFile, std::make_unique<GooString>("x.pdf"));
    EXPECT_FALSE(doc->isOk());
    EXPECT_EQ(doc->getErrorCode(), errOpenFile);
    EXPECT_EQ(doc->getFileName()->toStr(), "x.pdf");
    EXPECT_EQ(doc->getCatalog(), nullptr);
}

TEST(PDFDoc, OpensFromAFileName)
{
    testsupport::TempFile file(onePagePdf(), "doc.pdf");
    PDFDoc doc(std::make_unique<GooString>(file.path()));
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.getFileName()->toStr(), file.path());
    EXPECT_NE(doc.getFile(), nullptr);
    EXPECT_EQ(doc.getCatalog()->getNumPages(), 1);
}

// Covers how the version is read and when the warning appears. A file without a "%PDF-" header is
// still opened, with version 0.0 and a warning.
TEST(PDFDoc, Header)
{
    const struct
    {
        const char *what;
        std::string prefix; // bytes before the header
        std::string header;
        int major;
        int minor;
        bool warns;
    } cases[] = {
        {"plain", "", "%PDF-1.7\n", 1, 7, false},
        {"2.0", "", "%PDF-2.0\r\n", 2, 0, false},
        {"junk before the header", std::string(700, 'j') + "\n", "%PDF-1.4\n", 1, 4, false},
        {"blanks before the version", "", "%PDF-  1.5\n", 1, 5, false},
        // The version is the next token, wherever it is: here the "1" of the first object's header.
        {"no version on the line", "", "%PDF-   \n", 1, 0, false},
        {"no header", "", "%!PS-Adobe\n", 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PdfSpec spec;
        spec.header = c.header;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage};
        ErrorLog log;
        int notices = 0;
        // The prefix is added after buildPdf has written its offsets, so with 701 bytes of junk
        // every offset in the table is short by 701 when counted from the start of the file.
        auto doc = openPdf(c.prefix + buildPdf(spec), {}, {}, [&notices] { ++notices; });
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->getPDFMajorVersion(), c.major);
        EXPECT_EQ(doc->getPDFMinorVersion(), c.minor);
        EXPECT_EQ(log.contains("May not be a PDF file (continuing anyway)"), c.warns);
        // Offsets count from the "%" of the header, so junk in front needs no rebuilt table.
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(doc->getCatalog()->getNumPages(), 1);
    }
}

// Just blanks follow "%PDF-", so there is no token to take the version from. It stays 0.0 and the
// warning appears, unlike in the case above where the next token was the "1" of an object.
TEST(PDFDoc, HeaderWithNothingAfterIt)
{
    ErrorLog log;
    auto doc = openPdf("%PDF-  \t \r\n");
    EXPECT_EQ(doc->getPDFMajorVersion(), 0);
    EXPECT_EQ(doc->getPDFMinorVersion(), 0);
    EXPECT_TRUE(log.contains("May not be a PDF file (continuing anyway)"));
    EXPECT_FALSE(doc->isOk());
}

// The search for "startxref" runs backwards from the end and gives up after a fixed distance. The
// cases pin that limit to the byte, 25216 being found and 25217 not, and also the seam between two
// reads. The second table covers how the number after the word is parsed.
TEST(PDFDoc, StartXRefSearchWindow)
{
    const std::string base = onePagePdf();
    const std::string::size_type at = base.rfind("startxref");
    // Ten characters are skipped: "startxref" and its line feed.
    const Goffset xrefOffset = std::stoll(base.substr(at + 10));
    const std::string head = base.substr(0, at);
    const std::string tail = base.substr(at); // "startxref\nN\n%%EOF\n"

    // `distance` is how far before the end "startxref" begins; the file is padded after %%EOF to get it.
    auto withDistance = [&](size_t distance) {
        std::string file = head + tail;
        if (distance > tail.size()) {
            // The filler is a comment, so it adds nothing to the document. The "%" and the line
            // feed take the two bytes subtracted: for a tail of 20 bytes and a distance of 1000,
            // 978 letters give 980 bytes of filler, and 20 and 980 make 1000.
            file += "%" + std::string(distance - tail.size() - 2, 'p') + "\n";
        }
        return file;
    };
    const struct
    {
        size_t distance;
        bool found;
    } cases[] = {
        {0, true},      // as written
        {1000, true},   // within the last read
        {1028, true},   // crosses the lower edge of the last read, whole in the one before
        {25216, true},  // the very first byte of the oldest read
        {25217, false}, // one byte further
        {40000, false},
    };
    for (const auto &c : cases) {
        const std::string file = c.distance ? withDistance(c.distance) : base;
        if (c.distance) {
            // Checks the helper's own arithmetic, since one byte too many would turn the case at
            // the limit into a different one.
            ASSERT_EQ(file.size() - file.rfind("startxref"), c.distance);
        }
        ErrorLog log;
        auto doc = openPdf(file);
        // The document must open even when the word lies out of reach; the position is then
        // reported as 0.
        ASSERT_TRUE(doc->isOk()) << c.distance;
        EXPECT_EQ(doc->getStartXRef(), c.found ? xrefOffset : 0) << c.distance;
    }

    const struct
    {
        std::string text;
        Goffset expected;
    } values[] = {
        {"startxref\nabc\n%%EOF\n", 0},
        {"startxref \t\r\n\f\v 123\n%%EOF\n", 123},
        {"startxref\n123456789012345678901234567890\n%%EOF\n", 1234567890123456789LL},
        {"startxref\n5\n%%EOF\nstartxref\n77\n%%EOF\n", 77},
    };
    for (const auto &v : values) {
        ErrorLog log;
        auto doc = openPdf(head + v.text);
        // Whether the document opens is not asserted, because most of these offsets point nowhere
        // useful.
        EXPECT_EQ(doc->getStartXRef(), v.expected) << v.text;
    }
}

// Digits are read from the first character up to the first one that is not a digit, so a sign
// gives 0. On overflow the value is neither wrapped nor clamped: the digit that would not fit ends
// the number. For 9223372036854775808, one above the maximum, the last 8 is dropped and
// 922337203685477580 remains.
TEST(PDFDoc, StrToLongLong)
{
    const struct
    {
        const char *text;
        long long expected;
    } cases[] = {{"", 0},
                 {"x12", 0},
                 {"-5", 0},
                 {"0", 0},
                 {"12ab", 12},
                 {"9223372036854775807", 9223372036854775807LL},
                 {"9223372036854775808", 922337203685477580LL},
                 {"99999999999999999999", 999999999999999999LL}};
    for (const auto &c : cases) {
        EXPECT_EQ(PDFDoc::strToLongLong(c.text), c.expected) << c.text;
    }
}

// One rebuild has to be enough for either kind of damage. Fetching page 4, the last, shows that
// the rebuilt table reaches the whole page tree and not just its count.
TEST(PDFDoc, DamagedFilesAreRebuiltOnce)
{
    for (const char *name : {"damaged-startxref.pdf", "damaged-xref.pdf"}) {
        SCOPED_TRACE(name);
        ErrorLog log;
        int notices = 0;
        auto doc = openPdf(fixture(name), {}, {}, [&notices] { ++notices; });
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(doc->getCatalog()->getNumPages(), 4);
        EXPECT_NE(doc->getCatalog()->getPage(4), nullptr);
    }
}

TEST(PDFDoc, SecondTableAttemptFromTheFirstPageSection)
{
    // The rebuilt table finds no root; the document then reads the linearized first-page section.
    const std::string bytes = fixture("linearized-first-page-table.pdf");
    ErrorLog log;
    int notices = 0;
    auto doc = openPdf(bytes, {}, {}, [&notices] { ++notices; });
    ASSERT_TRUE(doc->isOk()) << doc->getErrorCode();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(log.count("Couldn't find trailer dictionary"), 1);
    // The message belongs to the final failure. The second attempt succeeded, so it must not be
    // logged.
    EXPECT_FALSE(log.contains("Couldn't read xref table"));
    EXPECT_FALSE(doc->isLinearized()) << "one byte longer than its L";
    // In a linearized file the linearization dictionary is the first object, and the first-page
    // section follows it. The first "endobj" plus its six letters, then any blanks, therefore
    // leads to the section's start.
    const size_t endobj = bytes.find("endobj") + 6;
    EXPECT_EQ(doc->getStartXRef(), static_cast<Goffset>(bytes.find_first_not_of(" \r\n", endobj)));
    EXPECT_EQ(doc->getCatalog()->getNumPages(), 4);
    EXPECT_NE(doc->getCatalog()->getPage(4), nullptr);
}

// An empty optional means that no password was given, which differs from giving an empty one. The
// aes256 case with "owner" in both places checks that a wrong user password does no harm when the
// owner password fits.
TEST(PDFDoc, Encryption)
{
    const struct
    {
        const char *file;
        std::optional<GooString> owner;
        std::optional<GooString> user;
    } cases[] = {
        {"enc-aes128.pdf", {}, GooString("user")},
        {"enc-aes128.pdf", GooString("owner"), {}},
        {"enc-aes256.pdf", {}, GooString("user")},
        {"enc-aes256.pdf", GooString("owner"), GooString("owner")},
        {"enc-rc4-empty-user.pdf", {}, {}},
        // The catalog cannot be read through the table as written; the table is rebuilt and must still
        // decrypt.
        {"enc-catalog-rebuild.pdf", {}, GooString("user")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ErrorLog log;
        auto doc = openPdf(fixture(c.file), c.owner, c.user);
        ASSERT_TRUE(doc->isOk()) << doc->getErrorCode();
        EXPECT_TRUE(doc->getXRef()->isEncryptedFile());
        Page *page = doc->getCatalog()->getPage(1);
        ASSERT_NE(page, nullptr);
        // make_fixtures.py stores this string on the first page; it reads back only when decrypted.
        Object secret = page->getDict()->lookup("Secret");
        ASSERT_TRUE(secret.isString());
        // A table that opens but has lost its key would return scrambled bytes here, so this
        // comparison is the real test of decryption, above all for the rebuilt table.
        EXPECT_EQ(secret.getString()->toStr(), "hidden text");
    }

    ErrorLog log;
    auto locked = openPdf(fixture("enc-aes256.pdf"));
    // "Incorrect password" is kept for a password that was actually given. Here the code alone
    // tells the caller to ask for one.
    EXPECT_EQ(locked->getErrorCode(), errEncrypted) << "no password, and the empty one is not the user's";
    EXPECT_FALSE(log.contains("Incorrect password"));
}

// The subtype comes from version keys in the Info dictionary. For PDF/X the part is that of the
// ISO standard, not the digit in the name: X-1a:2001 is part 1, X-1a:2003 part 4, X-3:2003 part 6
// and X-4 part 7. An unknown name such as X-9 keeps the family without a part. When keys for PDF/E
// and PDF/X are both present, PDF/E wins.
TEST(PDFDoc, Subtype)
{
    const struct
    {
        const char *entry;
        PDFSubtype subtype;
        PDFSubtypePart part;
        PDFSubtypeConformance conformance;
        bool warns;
    } cases[] = {
        {"/GTS_PDFXVersion (PDF/X-1a:2003)", subtypePDFX, subtypePart4, subtypeConfA, false},
        {"/GTS_PDFXVersion (PDF/X-1a:2001)", subtypePDFX, subtypePart1, subtypeConfA, false},
        {"/GTS_PDFXVersion (PDF/X-3:2003)", subtypePDFX, subtypePart6, subtypeConfNone, false},
        {"/GTS_PDFXVersion (PDF/X-4p)", subtypePDFX, subtypePart7, subtypeConfP, false},
        {"/GTS_PDFXVersion (PDF/X-9)", subtypePDFX, subtypePartNone, subtypeConfNone, false},
        {"/GTS_PDFA1Version (PDF/A-2u)", subtypePDFA, subtypePart2, subtypeConfU, false},
        {"/GTS_PDFA1Version (PDF/A-1)", subtypePDFA, subtypePart1, subtypeConfNone, false},
        {"/GTS_PDFA1Version (PDF/A-1q)", subtypePDFA, subtypePart1, subtypeConfNone, true},
        {"/GTS_PDFA1Version (PDF/A-3PG)", subtypePDFA, subtypePart3, subtypeConfPG, false},
        {"/GTS_PDFUAVersion (PDF/UA-1)", subtypePDFUA, subtypePart1, subtypeConfNone, false},
        {"/GTS_PDFEVersion (PDF/E-1) /GTS_PDFXVersion (PDF/X-4)", subtypePDFE, subtypePart1, subtypeConfNone, false},
        {"/GTS_PDFVTVersion (something)", subtypePDFVT, subtypePartNone, subtypeConfNone, false},
        {"/GTS_PDFA1Version /NotAString", subtypeNone, subtypePartNone, subtypeConfNone, false},
        {"/Title (plain)", subtypeNone, subtypePartNone, subtypeConfNone, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage,
                       std::string("<< ") + c.entry + " >>"};
        spec.trailerExtra = "/Info 4 0 R";
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->getPDFSubtype(), c.subtype);
        EXPECT_EQ(doc->getPDFSubtypePart(), c.part);
        EXPECT_EQ(doc->getPDFSubtypeConformance(), c.conformance);
        // The message names the letter that was not understood, so just the "PDF/A-1q" case can
        // match it. The part is still recognised there; the conformance alone is dropped.
        EXPECT_EQ(log.contains("Unexpected pdf subtype q"), c.warns);
    }
}

TEST(PDFDoc, Footer)
{
    // The marker need not be the last thing in the file: a hundred blanks after it are tolerated.
    auto doc = openPdf(onePagePdf() + std::string(100, ' '));
    EXPECT_TRUE(doc->checkFooter());
    EXPECT_EQ(doc->getErrorCode(), errNone);

    std::string noEof = onePagePdf();
    // The replacement has the same length, so offsets stay right and the document opens normally.
    noEof.replace(noEof.rfind("%%EOF"), 5, "%%EOX");
    ErrorLog log;
    auto broken = openPdf(noEof);
    ASSERT_TRUE(broken->isOk());
    // This query has a side effect: on failure it changes the error code of a document that opened
    // without error, so isOk is asserted first.
    EXPECT_FALSE(broken->checkFooter());
    EXPECT_EQ(broken->getErrorCode(), errDamaged);
    EXPECT_TRUE(log.contains("Document has not the mandatory ending %%EOF"));
}

TEST(PDFDoc, LinearizedFile)
{
    // Expected values from the file's own linearization dictionary as qpdf wrote it (qpdf --show-linearization).
    const std::string bytes = fixture("qpdf-linearized.pdf");
    int notices = 0;
    auto doc = openPdf(bytes, {}, {}, [&notices] { ++notices; });
    ASSERT_TRUE(doc->isOk());
    // The first-page section and the main one must be read as they stand, without a rebuild.
    EXPECT_EQ(notices, 0);
    ASSERT_TRUE(doc->isLinearized());
    LinearizationParams *lin = doc->getLinearization();
    EXPECT_EQ(lin->getLength(), bytes.size());
    EXPECT_EQ(lin->getNumPages(), 4);
    // The document passes on the offset given in the linearization dictionary when the file is
    // linearized.
    EXPECT_EQ(doc->getMainXRefEntriesOffset(), lin->getMainXRefEntriesOffset());
    const size_t endobj = bytes.find("endobj") + 6;
    EXPECT_EQ(doc->getStartXRef(), static_cast<Goffset>(bytes.find_first_not_of(" \r\n", endobj)));
    EXPECT_EQ(doc->getCatalog()->getNumPages(), 4);

    // One byte more and the length no longer matches: an ordinary file while opening.
    auto grown = openPdf(bytes + " ");
    ASSERT_TRUE(grown->isOk());
    EXPECT_FALSE(grown->isLinearized());
    // With `true` the same file counts as linearized in spite of the length, so the two forms of
    // the question can disagree about one document.
    EXPECT_TRUE(grown->isLinearized(true));
}

} // namespace
