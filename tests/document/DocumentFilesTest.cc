/*
 * Tests how file specifications and the files embedded in them are read, saved and created. Small
 * specs go to the name lookups as parsed text, while specs with an embedded stream are built with
 * PdfBuilder and fetched into a FileSpec, which hands out an EmbFile for its parameters and for
 * saving. One test goes the other way: newFileSpecObject makes a dictionary, and the reader then
 * takes it apart. The last test compares attachments made by other tools with a recorded listing.
 * Where an ErrorLog is alive, the warnings are part of the expected result.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooFile.h"
#include "base/UTF.h"
#include "document/DocumentFiles.h"
#include "document/PDFDoc.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;
using testsupport::PdfBuilder;

namespace {

// Turns a lookup result into text that a table row can state. A result that is not a string, such
// as null, becomes "none", so a row cannot use that word as a real file name.
std::string nameOf(const Object &obj)
{
    return obj.isString() ? obj.getString()->toStr() : "none";
}

// The rows fix two orders. The general lookup takes UF before F, F before Unix, and DOS before Mac
// and Unix. The platform lookup also takes UF and then F, and after them Unix, but finds nothing
// in a spec that has only Mac or DOS. An entry of the wrong type counts as absent: /UF 3 falls
// through to /F.
TEST(FileSpec, NameLookupsTryTheirKeysInOrder)
{
    const struct
    {
        const char *spec;
        const char *name;
        const char *platformName;
    } cases[] = {
        {"(a.pdf)", "a.pdf", "a.pdf"},
        {"<< /F (x) /UF (y) >>", "y", "y"},
        {"<< /Unix (u) /F (x) >>", "x", "x"},
        {"<< /UF 3 /F (x) >>", "x", "x"},
        {"<< /DOS (d) /Mac (m) /Unix (u) >>", "d", "u"},
        {"<< /Mac (m) >>", "m", "none"},
        {"<< /DOS (d) >>", "d", "none"},
        {"<< /F /name >>", "none", "none"},
        {"/a.pdf", "none", "none"},
        {"7", "none", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        Object spec = testsupport::parseObject(c.spec);
        ErrorLog log;
        EXPECT_EQ(nameOf(getFileSpecNameObject(spec)), c.name);
        // The general lookup stays silent even when it finds nothing. Checking before the platform
        // lookup runs ties the message expected below to that second call.
        EXPECT_TRUE(log.all().empty());
        EXPECT_EQ(nameOf(getFileSpecNameForPlatform(spec)), c.platformName);
        const bool found = std::string(c.platformName) != "none";
        EXPECT_EQ(log.all(), found ? std::vector<std::string>{} : std::vector<std::string>{"Illegal file spec"});
    }
}

TEST(FileSpec, ReadsNamesDescriptionAndEmbeddedStreamReference)
{
    PdfBuilder pdf;
    const int file = pdf.add(PdfBuilder::stream("/Type /EmbeddedFile", "hello"));
    const int withEF = pdf.add("<< /Type /Filespec /F (x) /UF (y) /Desc (about) /EF << /F " + PdfBuilder::ref(file) +
                               " >> >>");
    // Here the stream dictionary stands directly inside EF instead of behind a reference, which
    // makes the whole spec invalid.
    const int direct = pdf.add("<< /F (x) /Desc (lost) /EF << /F << /Length 0 >> >> >>");
    const int noName = pdf.add("<< /EF << /F " + PdfBuilder::ref(file) + " >> /Desc (d) >>");
    const int dosOnly = pdf.add("<< /DOS (d) /Desc 5 >>");

    {
        FileSpec spec(pdf.fetch(withEF));
        EXPECT_TRUE(spec.isOk());
        EXPECT_EQ(spec.getFileName()->toStr(), "y");
        EXPECT_EQ(spec.getDescription()->toStr(), "about");
        EmbFile *emb = spec.getEmbeddedFile();
        ASSERT_NE(emb, nullptr);
        EXPECT_TRUE(emb->isOk());
        // A second request gives the same pointer: the spec keeps the EmbFile and hands it out
        // again, so a caller must not delete it.
        EXPECT_EQ(spec.getEmbeddedFile(), emb);
        // -1 means that the stream states no size; the 5 bytes of data are not counted in its
        // place.
        EXPECT_EQ(emb->getSize(), -1);
    }
    {
        ErrorLog log;
        FileSpec spec(pdf.fetch(direct));
        EXPECT_FALSE(spec.isOk());
        // The dictionary does have /Desc (lost), but a spec that fails on its embedded file gives
        // out no description.
        EXPECT_EQ(spec.getDescription(), nullptr);
        EXPECT_EQ(spec.getEmbeddedFile(), nullptr);
        EXPECT_EQ(log.all(),
                  std::vector<std::string>{"Invalid FileSpec: Embedded file stream is not an indirect reference"});
    }
    {
        ErrorLog log;
        FileSpec spec(pdf.fetch(noName));
        EXPECT_FALSE(spec.isOk());
        EXPECT_EQ(spec.getFileName(), nullptr);
        EXPECT_EQ(spec.getEmbeddedFile(), nullptr);
        EXPECT_EQ(log.all(), std::vector<std::string>{"Invalid FileSpec"});
    }
    {
        ErrorLog log;
        FileSpec spec(pdf.fetch(dosOnly));
        EXPECT_TRUE(spec.isOk());
        EXPECT_EQ(spec.getFileName()->toStr(), "d");
        EXPECT_EQ(spec.getDescription(), nullptr);
        // Not found is not cached: each request looks again.
        EXPECT_EQ(spec.getFileNameForPlatform(), nullptr);
        EXPECT_EQ(spec.getFileNameForPlatform(), nullptr);
        EXPECT_EQ(log.count("Illegal file spec"), 2);
        // Without EF the embedded file is there but holds no stream.
        ASSERT_NE(spec.getEmbeddedFile(), nullptr);
        EXPECT_FALSE(spec.getEmbeddedFile()->isOk());
        EXPECT_EQ(spec.getEmbeddedFile()->getStream(), nullptr);
        // stdout can be written to, so the false result comes from the absent stream and not from
        // the target.
        EXPECT_FALSE(spec.getEmbeddedFile()->save2(stdout));
    }
    {
        FileSpec spec(testsupport::parseObject("(a.pdf)"));
        EXPECT_TRUE(spec.isOk());
        EXPECT_EQ(spec.getFileName()->toStr(), "a.pdf");
        EXPECT_EQ(spec.getFileNameForPlatform()->toStr(), "a.pdf");
        // A plain string has no place for EF, so there is no EmbFile at all, unlike the dictionary
        // without EF above, which gives an empty one.
        EXPECT_EQ(spec.getEmbeddedFile(), nullptr);
    }
}

// Each row holds the entries of an embedded file's stream dictionary and what EmbFile reads from
// them. #2F in a PDF name is the escape for a slash, so /text#2Fplain reads as text/plain. The
// data is the same 5 bytes in every row, yet the row without entries expects -1, because the size
// comes from Params alone.
TEST(FileSpec, EmbeddedFileParameters)
{
    const struct
    {
        const char *entries;
        int size;
        // A "-" in these columns means that the getter returns null.
        const char *mime, *created, *modified, *checksum;
    } cases[] = {
        {"/Params << /Size 5 >>", 5, "-", "-", "-", "-"},
        {"", -1, "-", "-", "-", "-"},
        {"/Subtype /text#2Fplain /Params << /CreationDate (D:2024) /ModDate (D:2025) /CheckSum <0a0b> >>", -1,
         "text/plain", "D:2024", "D:2025", "\x0a\x0b"},
        // A Size beyond the int is not taken, nor one of the wrong type.
        {"/Params << /Size 5000000000 >>", -1, "-", "-", "-", "-"},
        {"/Params << /Size 5.0 /ModDate 7 >> /Subtype (text)", -1, "-", "-", "-", "-"},
        {"/Params 3", -1, "-", "-", "-", "-"},
    };
    auto text = [](const GooString *s) { return s ? s->toStr() : std::string("-"); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        PdfBuilder pdf;
        const int num = pdf.add(PdfBuilder::stream(c.entries, "hello"));
        EmbFile emb(pdf.fetch(num));
        EXPECT_TRUE(emb.isOk());
        EXPECT_EQ(emb.getSize(), c.size);
        EXPECT_EQ(text(emb.getMimeType()), c.mime);
        EXPECT_EQ(text(emb.getCreateDate()), c.created);
        EXPECT_EQ(text(emb.getModDate()), c.modified);
        EXPECT_EQ(text(emb.getChecksum()), c.checksum);
    }
}

TEST(FileSpec, SavingWritesTheDecodedBytesAndReportsFailures)
{
    PdfBuilder pdf;
    // The hex pairs decode to hello, a zero byte and ff, and > ends the data. A save that wrote
    // the undecoded stream would give 15 characters instead of 7 bytes.
    const int num = pdf.add(PdfBuilder::stream("/Filter /ASCIIHexDecode", "68656c6c6f00ff>"));
    EmbFile emb(pdf.fetch(num));
    // The length is passed because the constructor would otherwise stop at the zero byte and
    // expect only "hello".
    const std::string expected("hello\0\xff", 7);

    testsupport::TempOutputFile out("attachment.bin");
    ASSERT_TRUE(emb.save(out.path()));
    EXPECT_EQ(out.contents(), expected);
    // Saving rewinds: a second save gives the same bytes.
    ASSERT_TRUE(emb.save(out.path()));
    EXPECT_EQ(out.contents(), expected);

    testsupport::TempDir dir;
    const std::string missing = dir.path() + "/no/such/dir/a.bin";
    EXPECT_FALSE(emb.save(missing));
    EXPECT_TRUE(testsupport::readFile(missing).empty());

    // A full device accepts the buffered write and fails only when the bytes are flushed.
    if (FILE *full = std::fopen("/dev/full", "wb")) {
        // The 7 bytes fit in the stdio buffer, so save2 has to flush before it returns; otherwise
        // the error would appear only in the fclose below, whose result is not checked.
        EXPECT_FALSE(emb.save2(full));
        std::fclose(full);
        EXPECT_FALSE(emb.save("/dev/full"));
    }
    // A stream that is not writable fails on the first write.
    FILE *readOnly = std::fopen(out.path(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(emb.save2(readOnly));
    std::fclose(readOnly);
}

TEST(FileSpec, NewFileSpecObjectEmbedsTheFile)
{
    PdfBuilder pdf;
    pdf.add("<< /Type /Catalog >>");
    XRef *xref = pdf.xref();
    // Taken before the call, so that the count afterwards shows just one new object: the stream.
    // The spec dictionary itself is returned directly and gets no entry.
    const int entriesBefore = xref->getEntryCount();

    // 14 is 8 bytes of "attached", the zero byte and 5 bytes of "bytes"; the same number is
    // expected for Length and Size below.
    testsupport::TempFile source(std::string("attached\0bytes", 14), "notes.txt");
    std::unique_ptr<GooFile> file = GooFile::open(source.path());
    ASSERT_NE(file, nullptr);
    Object spec = FileSpec::newFileSpecObject(xref, file.get(), "notes.txt");

    ASSERT_TRUE(spec.isDictObject());
    const Dict *dict = spec.getDictPtr();
    // The keys are checked by position, so this test fixes their order (Type, UF, EF) as well as
    // their values.
    ASSERT_EQ(dict->getLength(), 3);
    EXPECT_STREQ(dict->getKey(0), "Type");
    EXPECT_TRUE(dict->lookup("Type").isNameEqual("Filespec"));
    EXPECT_STREQ(dict->getKey(1), "UF");
    EXPECT_EQ(dict->lookup("UF").getString()->toStr(), "notes.txt");
    EXPECT_STREQ(dict->getKey(2), "EF");
    EXPECT_FALSE(dict->hasKey("F"));
    EXPECT_TRUE(xref->hasChanges());
    EXPECT_EQ(xref->getEntryCount(), entriesBefore + 1);

    // lookupNF returns the entry without following it, which is what lets the next line see that
    // the stream is held by reference.
    const Object &streamRef = dict->lookup("EF").getDictPtr()->lookupNF("F");
    ASSERT_TRUE(streamRef.isRefObject());
    Object stream = xref->fetch(streamRef.getRefValue());
    ASSERT_TRUE(stream.isStream());
    // The stream has to read from the opened file; a copy of the bytes held in memory would be
    // another stream class and fail this cast.
    auto *fileStream = dynamic_cast<FileStream *>(stream.getStream()->getBaseStream());
    ASSERT_NE(fileStream, nullptr);
    EXPECT_TRUE(fileStream->getNeedsEncryptionOnSave());
    const Dict *streamDict = stream.streamGetDict();
    // The integer type matters here, not only the value: 14 would fit an int but is stored as a
    // 64-bit integer.
    EXPECT_TRUE(streamDict->lookup("Length").isInt64());
    EXPECT_EQ(streamDict->lookup("Length").getInt64(), 14);
    Object params = streamDict->lookup("Params");
    EXPECT_EQ(params.getDictPtr()->lookup("Size").getInt64(), 14);
    EXPECT_FALSE(streamDict->hasKey("Subtype"));

    // Read back through the reader: the name, and the file's bytes. The 64-bit Size is not the reader's.
    FileSpec readBack(spec);
    ASSERT_TRUE(readBack.isOk());
    EXPECT_EQ(readBack.getFileName()->toStr(), "notes.txt");
    EmbFile *emb = readBack.getEmbeddedFile();
    ASSERT_TRUE(emb && emb->isOk());
    EXPECT_EQ(emb->getSize(), -1);
    testsupport::TempOutputFile out;
    ASSERT_TRUE(emb->save(out.path()));
    EXPECT_EQ(out.contents(), std::string("attached\0bytes", 14));
}

// Writes two lower-case digits for each byte, so "\x0a\x0b" becomes "0a0b", and "-" for no bytes.
// The loop variable is unsigned because a negative char would index before the digits table.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// Null and an empty string both become "-", so a comparison through this function cannot tell an
// absent entry from an empty one.
std::string hexOrDash(const GooString *s)
{
    return s ? hex(s->toStr()) : "-";
}

// The file entry at a path of keys and array indices from the catalog.
Object followPath(PDFDoc *doc, const std::string &path)
{
    Object node = doc->getXRef()->getCatalog();
    std::istringstream in(path);
    std::string step;
    // A step that starts with a digit is an array index and any other step is a dictionary key:
    // "Names/1" would take the Names entry and then its second element. An empty path returns the
    // catalog itself.
    while (std::getline(in, step, '/')) {
        if (!step.empty() && std::isdigit(static_cast<unsigned char>(step[0]))) {
            // A step that does not suit the node gives null, and null then stays null through the
            // remaining steps, so a wrong path shows up as a FileSpec that is not ok.
            node = node.isArray() ? node.getArrayItem(std::stoi(step)) : Object(objNull);
        } else {
            node = node.isDictObject() ? node.dictLookupFetched(step) : Object(objNull);
        }
    }
    return node;
}

// embedded-fitz.pdf and embedded-pikepdf.pdf hold attachments made by PyMuPDF's embfile_add and by pikepdf;
// embedded-files.txt (make_embedded_files.py) records what those tools read of them.
TEST(FileSpec, AttachmentsMadeByPyMuPDFAndPikepdf)
{
    std::istringstream lines(testsupport::readFile(testsupport::dataPath("document/embedded-files.txt")));
    // Opened documents are kept by file name, so several attachments of one file share a single
    // PDFDoc.
    std::map<std::string, std::unique_ptr<PDFDoc>> docs;
    std::string line;
    int files = 0;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> expected;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) {
            // Splits at the first space only, so a value may contain spaces: "desc My file" gives
            // the key desc and the value "My file". Without a space, both key and value would be
            // the whole field.
            const size_t space = field.find(' ');
            expected[field.substr(0, space)] = field.substr(space + 1);
        }
        SCOPED_TRACE(expected["file"] + " " + expected["name"]);
        // This is a reference into the map, so the assignment below also stores the document for
        // later lines.
        std::unique_ptr<PDFDoc> &doc = docs[expected["file"]];
        if (!doc) {
            doc = openPdf(testsupport::readFile(testsupport::dataPath("document/" + expected["file"])));
            ASSERT_TRUE(doc->isOk());
        }
        FileSpec spec(followPath(doc.get(), expected["path"]));
        ASSERT_TRUE(spec.isOk());
        EXPECT_EQ(TextStringToUtf8(spec.getFileName()->toStr()), expected["name"]);
        EXPECT_EQ(spec.getDescription() ? TextStringToUtf8(spec.getDescription()->toStr()) : "-", expected["desc"]);
        EmbFile *emb = spec.getEmbeddedFile();
        ASSERT_TRUE(emb && emb->isOk());
        EXPECT_EQ(std::to_string(emb->getSize()), expected["size"]);
        EXPECT_EQ(hexOrDash(emb->getCreateDate()), expected["created"]);
        EXPECT_EQ(hexOrDash(emb->getModDate()), expected["modified"]);
        EXPECT_EQ(hexOrDash(emb->getChecksum()), expected["checksum"]);
        EXPECT_EQ(emb->getMimeType() ? emb->getMimeType()->toStr() : "-", expected["mime"]);
        testsupport::TempOutputFile out;
        ASSERT_TRUE(emb->save(out.path()));
        EXPECT_EQ(hex(out.contents()), expected["data"]);
        ++files;
    }
    // Without this count, an empty or unreadable listing would pass, since the loop would not run
    // at all.
    EXPECT_EQ(files, 5);
}

} // namespace
