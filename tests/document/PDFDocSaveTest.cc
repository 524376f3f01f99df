// Saving: the unchanged copy, the incremental update and the complete rewrite, their trailers and sections, the
// result codes (a file changed on disk, an output that fails), saving onto the document's own file, and a sample
// of real files checked by qpdf and pikepdf (tools/save-sweep.py runs the same checks over whole documents).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/StringOutStream.h"
#include "tests/support/TestSupport.h"

using namespace doctest;
using testsupport::StringOutStream;

namespace {

// Sixteen bytes in hexadecimal, placed first in the ID of plainFile. The incremental test compares
// them byte for byte, so a change here must be repeated there.
const std::string firstId = "<00112233445566778899aabbccddeeff>";

// Builds a one-page file of five objects whose numbers the tests rely on: 1 is the catalog, 4 the
// page's content stream and 5 the Info dictionary, so the table's Size is 6. `catalogExtra` lands
// inside the catalog dictionary, for instance "/Version /1.6". The stream's Length of 8 counts "0
// 0 m S" and the line feed after it.
std::string plainFile(const std::string &header = "%PDF-1.7\n", const std::string &catalogExtra = "")
{
    PdfSpec spec;
    spec.header = header;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                   "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream",
                   "<< /Title (Original) >>"};
    spec.trailerExtra = "/Info 5 0 R /ID [" + firstId + " <ffeeddccbbaa99887766554433221100>]";
    return buildPdf(spec);
}

std::string fixture(const char *name)
{
    return testsupport::readFile(testsupport::dataPath(std::string("document/") + name));
}

// Returns whatever reached the stream, even when the save failed. A caller that cares about the
// outcome passes `result`; the others judge the bytes themselves.
std::string saved(PDFDoc *doc, PDFWriteMode mode, int *result = nullptr)
{
    StringOutStream out;
    const int r = doc->saveAs(&out, mode);
    if (result) {
        *result = r;
    }
    return out.data;
}

// The first identifier of a file's ID, as bytes.
std::string idOf(PDFDoc *doc, int index)
{
    Object id = doc->getXRef()->getTrailer().dictLookupFetched("ID");
    // A bad ID becomes a marker text instead of a test failure. Two missing IDs would therefore
    // compare equal, which is why a test for equal identifiers also checks for 16 bytes: the
    // markers are 7 and 14 characters long.
    if (!id.isArray() || id.arrayGetLength() != 2) {
        return "<no ID>";
    }
    Object part = id.getArrayItem(index);
    return part.isString() ? std::string(*part.getString()) : std::string("<not a string>");
}

// The edit most tests use to make a document count as modified. In plainFile it touches object 5,
// so an incremental update has that object to append.
void changeTitle(PDFDoc *doc, const char *title)
{
    doc->setDocInfoStringEntry("Title", std::make_unique<GooString>(title));
}

std::string titleOf(PDFDoc *doc)
{
    std::optional<GooString> title = doc->getDocInfoStringEntry("Title");
    return title ? std::string(*title) : "<none>";
}

TEST(PDFDocSave, UnchangedCopiesStartAtTheHeader)
{
    const std::string file = plainFile();
    // Bytes before the header are not part of the document: offsets count from the "%".
    std::unique_ptr<PDFDoc> doc = openPdf("junk before the header\n" + file);
    ASSERT_TRUE(doc->isOk());
    // The cast 7 is none of the named modes. With nothing modified it has to behave like the other
    // two and copy the document.
    for (PDFWriteMode mode : {writeStandard, writeForceIncremental, static_cast<PDFWriteMode>(7)}) {
        int result = -1;
        // The expected text is `file` without the 23 bytes of junk, so the copy is shorter than
        // what was opened.
        EXPECT_EQ(saved(doc.get(), mode, &result), file) << mode;
        EXPECT_EQ(result, errNone);
    }
    StringOutStream copy;
    EXPECT_EQ(doc->saveWithoutChangesAs(&copy), errNone);
    EXPECT_EQ(copy.data, file);
}

TEST(PDFDocSave, IncrementalUpdateAppendsTheChangedObjectsAndTheirRows)
{
    const std::string file = plainFile();
    std::unique_ptr<PDFDoc> doc = openPdf(file);
    ASSERT_TRUE(doc->isOk());
    changeTitle(doc.get(), "Changed");
    // Frees the content stream, so the update has to list a deleted object beside a changed one.
    // Objects 4 and 5 are neighbours and share one subsection, "4 2".
    doc->getXRef()->removeIndirectObject({4, 0});

    // All three saves come from the same modified document. Each must append to the original bytes
    // again, so a save may neither clear the pending changes nor build on the output of the save
    // before it.
    for (PDFWriteMode mode : {writeStandard, writeForceIncremental, static_cast<PDFWriteMode>(3)}) {
        const std::string out = saved(doc.get(), mode);
        ASSERT_EQ(out.compare(0, file.size(), file), 0) << mode;
        const std::string update = out.substr(file.size());
        // The changed Info is the first thing appended, so its offset is the length of the old
        // file. Its table row pads that number to ten digits: an offset of 700 would be written as
        // 0000000700.
        const size_t infoAt = file.size();
        // "startxref" ends in the same letters, but it follows the table, so the first match is
        // the table itself.
        const size_t xrefAt = file.size() + update.find("xref\r\n");
        // Entry 0 heads the chain of free entries (1, the first, is not written); 4 is freed with generation 1 and
        // the changed Info follows.
        const std::string rows = "xref\r\n0 1\r\n0000000001 65535 f\r\n4 2\r\n0000000000 00001 f\r\n" +
                                 std::string(10 - std::to_string(infoAt).size(), '0') + std::to_string(infoAt) +
                                 " 00000 n\r\ntrailer\r\n";
        EXPECT_EQ(update.compare(0, 21, "5 0 obj\r\n<</Title (Ch"), 0) << update;
        EXPECT_NE(update.find("\r\nendobj\r\n" + rows), std::string::npos) << update;
        // The ID holds raw string bytes, which may include line ends. `[\s\S]` matches those where
        // a dot would not. The two groups capture Prev and the startxref offset, and Size stays 6
        // because no object number was added.
        const std::regex trailer("trailer\r\n<</Size 6 /ID \\[[\\s\\S]*? \\] /Root 1 0 R /Prev ([0-9]+) /Info 5 0 R >> "
                                 "\r\nstartxref\r\n([0-9]+)\r\n%%EOF\r\n$");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(update, m, trailer)) << update;
        // Prev must lead back to the original table, or a reader would lose the objects that the
        // update does not repeat.
        EXPECT_EQ(m[1].str(), std::to_string(file.find("xref\n")));
        EXPECT_EQ(m[2].str(), std::to_string(xrefAt));

        std::unique_ptr<PDFDoc> reopened = openPdf(out);
        ASSERT_TRUE(reopened->isOk());
        EXPECT_EQ(titleOf(reopened.get()), "Changed");
        EXPECT_EQ(reopened->getXRef()->getEntry(4)->type, xrefEntryFree);
        EXPECT_EQ(reopened->getXRef()->getEntry(4)->gen, 1);
        // The explicit length is needed because the first byte is zero: built from the literal
        // alone, the string would be empty.
        EXPECT_EQ(idOf(reopened.get(), 0), std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16));
        // The first identifier names the document through all its versions, while the second
        // changes with the save.
        EXPECT_NE(idOf(reopened.get(), 1), idOf(doc.get(), 1));
    }
}

TEST(PDFDocSave, AFileEndingInAStreamSectionGetsItsUpdateAsAStream)
{
    const std::string file = fixture("qpdf-objstm.pdf");
    std::unique_ptr<PDFDoc> doc = openPdf(file);
    ASSERT_TRUE(doc->isOk());
    ASSERT_TRUE(doc->getXRef()->hasStreamSection());
    changeTitle(doc.get(), "In an object stream no more");
    // Taken before the save, because the update's own section becomes one more object. With 20
    // entries it would be object 20 and the Size would be 21.
    const int count = doc->getXRef()->getEntryCount();
    const std::string out = saved(doc.get(), writeStandard);
    ASSERT_EQ(out.compare(0, file.size(), file), 0);
    const std::string update = out.substr(file.size());
    // Numbered with the old object count, and counted in the Size.
    const std::string header = std::to_string(count) + " 0 obj\r\n<</Size " + std::to_string(count + 1);
    EXPECT_NE(update.find(header), std::string::npos) << update.substr(0, 400);
    EXPECT_NE(update.find("/Type /XRef"), std::string::npos);
    // A stream section carries the trailer's keys in its own dictionary, so the keyword must not
    // appear. The search covers the appended part alone, not the original bytes.
    EXPECT_EQ(update.find("trailer"), std::string::npos);

    std::unique_ptr<PDFDoc> reopened = openPdf(out);
    ASSERT_TRUE(reopened->isOk());
    EXPECT_EQ(titleOf(reopened.get()), "In an object stream no more");
    EXPECT_EQ(reopened->getXRef()->getEntryCount(), count + 1);
}

TEST(PDFDocSave, CompleteRewriteTakesObjectsOutOfObjectStreams)
{
    std::unique_ptr<PDFDoc> doc = openPdf(fixture("qpdf-objstm.pdf"));
    ASSERT_TRUE(doc->isOk());
    XRef *xref = doc->getXRef();
    std::vector<int> compressed;
    std::vector<int> objectStreams;
    for (int i = 0; i < xref->getEntryCount(); ++i) {
        const XRefEntry *e = xref->getEntry(i);
        if (e->type == xrefEntryCompressed) {
            compressed.push_back(i);
            // For a compressed entry the offset field holds the number of the object stream that
            // contains it. Objects that share a stream add its number repeatedly, which merely
            // repeats a check below.
            objectStreams.push_back(static_cast<int>(e->offset));
        }
    }
    ASSERT_FALSE(compressed.empty());
    const std::string out = saved(doc.get(), writeForceRewrite);
    // Fifteen bytes: nine for the version line, then a comment line of "%", four bytes above 127
    // and a line feed. Such bytes tell transfer programs that the file is binary.
    EXPECT_EQ(out.compare(0, 15, "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"), 0);
    for (int num : compressed) {
        // The leading line feed keeps a short number from matching the end of a longer one, as "5
        // 0 obj" would inside "15 0 obj".
        EXPECT_NE(out.find("\n" + std::to_string(num) + " 0 obj\r\n"), std::string::npos) << num;
    }
    EXPECT_EQ(out.find("/ObjStm"), std::string::npos);
    EXPECT_EQ(out.find("/XRef"), std::string::npos);

    std::unique_ptr<PDFDoc> reopened = openPdf(out);
    ASSERT_TRUE(reopened->isOk());
    EXPECT_FALSE(reopened->getXRef()->hasStreamSection());
    for (int num : objectStreams) {
        // Released with the generation raised.
        const XRefEntry *e = reopened->getXRef()->getEntry(num);
        EXPECT_EQ(e->type, xrefEntryFree) << num;
        EXPECT_EQ(e->gen, 1) << num;
    }
    for (int num : compressed) {
        const XRefEntry *e = reopened->getXRef()->getEntry(num);
        EXPECT_EQ(e->type, xrefEntryUncompressed) << num;
        // Objects in an object stream have generation 0 by definition, so references to them stay
        // valid only if the rewrite writes them with that generation.
        EXPECT_EQ(e->gen, 0) << num;
    }
    EXPECT_EQ(reopened->getNumPages(), doc->getNumPages());
    // A rewrite of a plain file makes both identifiers new and equal.
    EXPECT_EQ(idOf(reopened.get(), 0), idOf(reopened.get(), 1));
    // Rules out the marker texts of idOf, which would also have passed the comparison above.
    EXPECT_EQ(idOf(reopened.get(), 0).size(), 16u);
}

// Each case pairs a header with a catalog entry that may override it. Header 2.0 against catalog
// 1.9 shows that the major number is compared first: the minor numbers alone would pick 1.9. A
// catalog entry older than the header, such as 1.5 under 1.7, changes nothing.
TEST(PDFDocSave, RewriteTakesTheNewerOfTheHeaderAndCatalogVersions)
{
    struct Case
    {
        const char *header;
        const char *catalogVersion;
        const char *expected;
    };
    const Case cases[] = {
        {"%PDF-1.4\n", "/Version /1.6", "%PDF-1.6\n"}, {"%PDF-1.7\n", "/Version /1.5", "%PDF-1.7\n"},
        {"%PDF-2.0\n", "/Version /1.9", "%PDF-2.0\n"}, {"%PDF-1.3\n", "/Version /2.0", "%PDF-2.0\n"},
        {"%PDF-1.5\n", "", "%PDF-1.5\n"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<PDFDoc> doc = openPdf(plainFile(c.header, c.catalogVersion));
        ASSERT_TRUE(doc->isOk()) << c.header;
        const std::string out = saved(doc.get(), writeForceRewrite);
        // Every version line here is nine bytes with its line feed, so the binary comment starts
        // at offset 9.
        EXPECT_EQ(out.substr(0, 9), c.expected) << c.header << c.catalogVersion;
        EXPECT_EQ(out.substr(9, 6), "%\xe2\xe3\xcf\xd3\n");
    }
}

// Runs an incremental update and a rewrite over each encrypted fixture, then opens the result with
// the password that opened the source. This holds only if the encryption dictionary, the
// identifier and the newly encrypted strings still belong together.
TEST(PDFDocSave, EncryptedDocumentsKeepTheirPasswordsAndFirstIdentifier)
{
    struct Case
    {
        const char *file;
        const char *password;
    };
    const Case cases[] = {
        {"enc-aes128.pdf", "user"}, {"enc-aes256.pdf", "owner"}, {"enc-rc4-empty-user.pdf", ""}};
    ErrorLog log;
    for (const Case &c : cases) {
        for (PDFWriteMode mode : {writeStandard, writeForceRewrite}) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
            const GooString password(c.password);
            // The same text is given as owner and as user password, so a case need not say which
            // of the two it is.
            std::unique_ptr<PDFDoc> doc = openPdf(fixture(c.file), password, password);
            ASSERT_TRUE(doc->isOk());
            changeTitle(doc.get(), "Secret title");
            const std::string out = saved(doc.get(), mode);
            std::unique_ptr<PDFDoc> reopened = openPdf(out, password, password);
            ASSERT_TRUE(reopened->isOk());
            EXPECT_EQ(titleOf(reopened.get()), "Secret title");
            // The older standard security handlers mix the first identifier into the file key.
            // Unlike the rewrite of a plain file, a rewrite here must keep it, or the passwords
            // would stop working.
            EXPECT_EQ(idOf(reopened.get(), 0), idOf(doc.get(), 0));
            // The new string is stored encrypted.
            EXPECT_EQ(out.find("Secret title"), std::string::npos);
            // A file with an empty user password is left out: the refusal is tested where a
            // password is really required.
            if (*c.password) {
                EXPECT_FALSE(openPdf(out, GooString("wrong"), GooString("wrong"))->isOk());
            }
        }
    }
}

// Failing outputs come in two kinds: a memory stream with a byte limit and a device that refuses
// data. Both must give errFileIO, whether the failure hits the plain copy, the rewrite or the
// appended update.
TEST(PDFDocSave, AnOutputThatFailsGivesAnIOError)
{
    std::unique_ptr<PDFDoc> doc = openPdf(plainFile());
    ASSERT_TRUE(doc->isOk());
    ErrorLog log;
    for (PDFWriteMode mode : {writeStandard, writeForceRewrite, writeForceIncremental}) {
        // The stream takes 100 bytes and then fails, well before the end of the document.
        StringOutStream full(100);
        EXPECT_EQ(doc->saveAs(&full, mode), errFileIO) << mode;
    }
    StringOutStream full(100);
    EXPECT_EQ(doc->saveWithoutChangesAs(&full), errFileIO);
    EXPECT_EQ(full.data.size(), 100u);
    changeTitle(doc.get(), "Changed");
    // Room for the whole original and ten bytes more, so the copy succeeds and the failure falls
    // inside the update, just after "5 0 obj", its line end and one "<".
    StringOutStream fullAfterChange(plainFile().size() + 10);
    EXPECT_EQ(doc->saveAs(&fullAfterChange, writeStandard), errFileIO);

    // Linux's full device takes nothing: a save onto it reports the failure instead of success.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (PDFWriteMode mode : {writeStandard, writeForceRewrite, writeForceIncremental}) {
        EXPECT_EQ(doc->saveAs("/dev/full", mode), errFileIO) << mode;
    }
    EXPECT_EQ(doc->saveWithoutChangesAs("/dev/full"), errFileIO);
    EXPECT_TRUE(log.contains("Couldn't write file '/dev/full'"));
    // A path that cannot be opened has its own code, distinct from one that opens and then fails
    // while being written.
    EXPECT_EQ(doc->saveAs("/nonexistent-folder/out.pdf"), errOpenFile);
    EXPECT_TRUE(log.contains("Couldn't open file '/nonexistent-folder/out.pdf'"));
}

// The check for a changed source has to come before the target is opened for writing. Otherwise
// the target would already be truncated when the save is refused, and "precious" would be gone.
TEST(PDFDocSave, AFileChangedOnDiskIsNotSavedAndTheTargetIsLeftAlone)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("doc.pdf", plainFile());
    const std::string target = dir.write("target.pdf", "precious");
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    // Another program rewrote the file: its modification time moves.
    const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    // The content and size stay as they were, so the modification time alone has to be enough for
    // the refusal.
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    for (PDFWriteMode mode : {writeStandard, writeForceRewrite, writeForceIncremental}) {
        EXPECT_EQ(doc.saveAs(target, mode), errFileChangedSinceOpen);
        EXPECT_EQ(testsupport::readFile(target), "precious");
    }
    EXPECT_EQ(doc.saveWithoutChangesAs(target), errFileChangedSinceOpen);
    EXPECT_EQ(testsupport::readFile(target), "precious");
    StringOutStream out;
    // A save to a stream has no target file to protect, but it is refused just the same and writes
    // no byte.
    EXPECT_EQ(doc.saveAs(&out), errFileChangedSinceOpen);
    EXPECT_EQ(out.data, "");
}

TEST(PDFDocSave, SavingOntoItsOwnFileReplacesItWhole)
{
    testsupport::TempDir dir;
    const std::string original = plainFile();
    const std::string path = dir.write("doc.pdf", original);
    // An unusual mode, so that the check below can tell permissions carried over from the old file
    // from default ones.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    changeTitle(&doc, "Saved in place");
    // The same rewrite into memory serves as the reference for the one onto the file.
    StringOutStream expected;
    ASSERT_EQ(doc.saveAs(&expected, writeForceRewrite), errNone);

    ASSERT_EQ(doc.saveAs(path, writeForceRewrite), errNone);
    const std::string now = testsupport::readFile(path);
    // The identifier digests the time: compare up to the trailer.
    EXPECT_EQ(now.substr(0, now.find("trailer")), expected.data.substr(0, expected.data.find("trailer")));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left, and the document still reads the bytes it opened.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(doc.getXRef()->fetch(4, 0).isStream());
    StringOutStream again;
    // The path now holds newer content, yet this is not reported as a file changed on disk: the
    // document's own save does not count as a foreign change. The copy is the file as first
    // opened, with the old title.
    ASSERT_EQ(doc.saveWithoutChangesAs(&again), errNone);
    EXPECT_EQ(again.data, original);

    PDFDoc rereadDoc(std::make_unique<GooString>(path));
    ASSERT_TRUE(rereadDoc.isOk());
    EXPECT_EQ(titleOf(&rereadDoc), "Saved in place");
}

// One stream collects the output of four calls, so the last check covers them all. Two of the
// calls return nothing, and their silence can be seen only in the empty output.
TEST(PDFDocSave, ADocumentThatDidNotOpenIsNotSaved)
{
    ErrorLog log;
    std::unique_ptr<PDFDoc> doc = openPdf("not a PDF file at all");
    ASSERT_FALSE(doc->isOk());
    StringOutStream out;
    EXPECT_EQ(doc->saveAs(&out), errFileIO);
    EXPECT_EQ(doc->saveWithoutChangesAs(&out), errFileIO);
    doc->saveIncrementalUpdate(&out);
    doc->saveCompleteRewrite(&out);
    EXPECT_EQ(out.data, "");
}

// The table stays locked for a whole save: edits from another thread land before or after it, never between the
// objects and the section that lists them.
TEST(PDFDocSaveConcurrency, EditsDuringASaveLeaveItConsistent)
{
    std::unique_ptr<PDFDoc> doc = openPdf(plainFile());
    ASSERT_TRUE(doc->isOk());
    // Atomic because the editor reads it while the test thread writes it; with a plain bool that
    // would be a data race.
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int i = 0; !done; ++i) {
            // An edit changes the Info dictionary in place: editors hold the table's lock as savers do.
            std::scoped_lock tableLock(*doc->getXRef());
            changeTitle(doc.get(), i % 2 ? "odd" : "even");
            Object extra(i);
            const Ref ref = doc->getXRef()->addIndirectObject(extra);
            doc->getXRef()->removeIndirectObject(ref);
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Even rounds append to the original and odd ones write the whole file anew, so both ways
        // of saving meet the running edits.
        const std::string out = saved(doc.get(), round % 2 ? writeForceRewrite : writeForceIncremental);
        std::unique_ptr<PDFDoc> reopened = openPdf(out);
        ASSERT_TRUE(reopened->isOk()) << round;
        const std::string title = titleOf(reopened.get());
        // "Original" is possible when a save gets the lock before the first edit. Anything else
        // would be a title caught half changed.
        EXPECT_TRUE(title == "odd" || title == "even" || title == "Original") << title;
    }
    done = true;
    editor.join();
}

// A sample of what tools/save-sweep.py checks over whole documents: qpdf --check is clean, an incremental update
// starts with the original bytes, every object reads the same through pikepdf, passwords and ID[0] are kept.
class SaveOracle : public ::testing::Test
{
protected:
    // A skip in SetUp also keeps the test body from running, so machines without the tools report
    // a skip rather than a failure.
    void SetUp() override
    {
        if (!testsupport::haveTool("qpdf")) {
            GTEST_SKIP() << "qpdf is not installed";
        }
        if (!testsupport::havePythonModules("pikepdf")) {
            GTEST_SKIP() << "the system Python with pikepdf is missing";
        }
    }

    // Saves `in` with the harness and has the sweep's checks compare the result; empty when it passes.
    std::string check(const std::string &in, int mode, bool change, const char *password = nullptr)
    {
        // The counter gives every save in a test its own file: saved-0.pdf, saved-1.pdf and so on.
        const std::string out = dir.path() + "/saved-" + std::to_string(count++) + ".pdf";
        std::string command = std::string(CORVANE_SAVE_TOOL) + (password ? std::string(" --password ") + password : "") +
                              (change ? " --change" : "") + " '" + in + "' '" + out + "' " + std::to_string(mode);
        int status = 0;
        // Error output is merged in, so the reason for a failure ends up in the returned text. The
        // prefix below separates a save that failed from a comparison that found differences.
        const std::string harness = testsupport::runCommand(command + " 2>&1", &status);
        if (status != 0) {
            return "harness: " + harness;
        }
        command = std::string(testsupport::systemPython()) + " " + CORVANE_SOURCE_DIR + "/tools/save-sweep.py --compare '" +
                  in + "' '" + out + "' " + std::to_string(mode) + (change ? " --changed" : "") +
                  (password ? std::string(" --password ") + password : "");
        // The script's output is the verdict: callers compare it with an empty string, and
        // whatever it prints appears in the test's message.
        return testsupport::runCommand(command + " 2>&1", &status);
    }

    // Has qpdf rewrite `in` with the given options and returns the new path, or an empty string
    // when that failed.
    std::string variant(const std::string &in, const std::string &name, const std::string &qpdfOptions)
    {
        const std::string out = dir.path() + "/" + name + ".pdf";
        int status = 0;
        testsupport::runCommand("qpdf " + qpdfOptions + " '" + in + "' '" + out + "' 2>&1", &status);
        // qpdf exits with 3 when it had warnings but still wrote its output, so that counts as
        // success.
        return status == 0 || status == 3 ? out : std::string();
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own directory and
    // counts from 0.
    testsupport::TempDir dir;
    int count = 0;
};

// Six runs for a file: three modes, each with and without a change. The manual is used where the
// system has it installed, which doubles the runs to twelve.
TEST_F(SaveOracle, RealFilesInEveryMode)
{
    std::vector<std::string> files = {testsupport::dataPath("document/reportlab-boxes.pdf")};
    const char *manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
    if (std::filesystem::exists(manual)) {
        files.emplace_back(manual);
    }
    for (const std::string &file : files) {
        for (int mode : {0, 1, 2}) {
            for (bool change : {false, true}) {
                EXPECT_EQ(check(file, mode, change), "") << file << " mode " << mode << (change ? " changed" : "");
            }
        }
    }
}

TEST_F(SaveOracle, QpdfVariantsChangedAndSaved)
{
    const std::string source = testsupport::dataPath("document/reportlab-boxes.pdf");
    struct Case
    {
        const char *name;
        const char *options;
        const char *password;
    };
    // In the encryption options, u is the user password, o the owner password and the number the
    // key length in bits; the lone "--" ends that group. The cases open with the owner password.
    // R6 also asks for object streams, so encryption and compressed objects are met together.
    const Case cases[] = {
        {"objstm", "--object-streams=generate", nullptr},
        {"linearized", "--linearize", nullptr},
        {"R2", "--allow-weak-crypto --encrypt u o 40 --", "o"},
        {"R3", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --", "o"},
        {"R4", "--encrypt u o 128 --use-aes=y --", "o"},
        {"R5", "--encrypt u o 256 --force-R5 --", "o"},
        {"R6", "--object-streams=generate --encrypt u o 256 --", "o"},
    };
    for (const Case &c : cases) {
        const std::string in = variant(source, c.name, c.options);
        // A variant that could not be made fails the test instead of quietly dropping out of it.
        ASSERT_FALSE(in.empty()) << c.name;
        for (int mode : {1, 2}) {
            EXPECT_EQ(check(in, mode, true, c.password), "") << c.name << " mode " << mode;
        }
    }
}

} // namespace
