// Single-page extraction: the numbering of the new file, the page's explicit boxes, annotations and form fields
// of other pages left out, the document left as it was, the result codes, a reference chain longer than any
// stack, encrypted sources, and a sample of what tools/extract-sweep.py checks with qpdf, PyMuPDF, mutool and
// pikepdf over whole documents.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/time.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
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
using testsupport::printObject;
using testsupport::StringOutStream;

namespace {

// Nineteen table entries (objects 1 to 18): the extract's catalog is 20, its page tree node 21, its page 22.
constexpr int catalogNum = 20;
// Rests on the source having 19 table entries, counting entry 0: 19 + 1 is the catalog, 19 + 2 the
// page tree node and 19 + 3 = 22 the page. A body added to threePages() moves both constants.
constexpr int pageNum = 22;

// Three pages with a widget each; page 2 also has an annotation that names page 1 as its owner, a dictionary
// that is no annotation, and a text annotation with its pop-up. The catalog has the entries an extract drops and
// a key with a blank in it.
std::string threePages()
{
    // Bodies take object numbers by position, starting at 1, so page 2 is object 4, the widgets
    // are 11 to 13 and the font is 14. Inserting or moving a body shifts the references inside the
    // others and the numbers the tests below expect, so new bodies belong at the end.
    PdfSpec spec;
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /OpenAction [4 0 R /Fit] /StructTreeRoot 10 0 R "
        "/AcroForm << /Fields [11 0 R 12 0 R 13 0 R] >> /Lang (en) /A#20B (spaced key) >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] "
        "/Resources << /Font << /F1 14 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Annots [11 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /CropBox [10 10 290 390] /TrimBox [20 20 280 380] /ArtBox [30 30 270 370] "
        "/Rotate 90 /Contents 6 0 R /Annots [12 0 R 15 0 R 16 0 R 17 0 R 18 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Annots [13 0 R] >>",
        "<< /Length 24 >>\nstream\nBT /F1 12 Tf (two) Tj ET\nendstream",
        "<< /Title (Three pages) >>",
        "<< /Unreached true >>",
        "<< /Type /Outlines /Count 0 >>",
        "<< /Type /StructTreeRoot >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (one) /P 3 0 R /Rect [0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (two) /P 4 0 R /Rect [0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (three) /P 5 0 R /Rect [0 0 10 10] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Text /P 3 0 R /Rect [0 0 5 5] >>",
        "<< /Rect [0 0 1 1] /Data 8 0 R >>",
        "<< /Type /Annot /Subtype /Text /P 4 0 R /Popup 18 0 R /Rect [5 5 9 9] >>",
        "<< /Type /Annot /Subtype /Popup /Parent 17 0 R /P 4 0 R /Rect [9 9 20 20] >>",
    };
    // The Info dictionary, object 7, is referred to by the trailer alone, so finding it in an
    // extract shows that the trailer's references are followed as well as the page's and the
    // catalog's.
    spec.trailerExtra = "/Info 7 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
    return buildPdf(spec);
}

// The number of the extract's page for a source of n table entries.
int pageNumFor(int n)
{
    // The entry count includes entry 0, so n is one past the source's highest object number.
    // Number n itself stays unused and the three new objects follow it: 19 entries give page 22,
    // 12 entries give page 15.
    return n + 3;
}

std::string print(const Object &obj)
{
    return printObject(obj);
}

// The numbers in use in a file's table.
std::set<int> objectsInUse(PDFDoc *doc)
{
    // A set lets a test compare the whole content of a file at once, so an object copied by
    // mistake fails it just as a missing one does. Entry 0, the head of the free list, does not
    // show up because its type is free.
    std::set<int> used;
    XRef *xref = doc->getXRef();
    for (int i = 0; i < xref->getEntryCount(); ++i) {
        if (xref->getEntry(i, false)->type != xrefEntryFree) {
            used.insert(i);
        }
    }
    return used;
}

std::unique_ptr<PDFDoc> openFile(const std::string &path, const std::optional<GooString> &password = {})
{
    // The one password goes into both password arguments, so a caller can try a user or an owner
    // password without saying which it is. With no argument both stay empty.
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(path), password, password);
}

// Checks the extract twice: first its raw bytes, for the form in which the new objects are
// written, then by opening it again, for what a reader gets out of it.
TEST(PDFDocExtract, PageTwoOfThreeGetsTheNewNumbersAndExplicitBoxes)
{
    testsupport::TempDir dir;
    std::unique_ptr<PDFDoc> doc = openPdf(threePages());
    ASSERT_TRUE(doc->isOk());
    // catalogNum and pageNum hold only for this count, so a changed fixture stops here rather than
    // in a long row of puzzling mismatches further down.
    ASSERT_EQ(doc->getXRef()->getEntryCount(), 19);
    const std::string out = dir.path() + "/page2.pdf";
    ASSERT_EQ(doc->savePageAs(out, 2), errNone);

    const std::string bytes = testsupport::readFile(out);
    // The three new objects end their lines with a line feed alone, and keys are written as names.
    EXPECT_NE(bytes.find("20 0 obj\n<< /Type /Catalog /Pages 21 0 R"), std::string::npos);
    // The source page has no Resources of its own and inherits them from the page tree root. The
    // new node carries them, so the page still inherits its font in the extract.
    EXPECT_NE(bytes.find("21 0 obj\n<< /Type /Pages /Kids [ 22 0 R ] /Count 1 /Resources "), std::string::npos);
    EXPECT_NE(bytes.find("22 0 obj\n<< "), std::string::npos);
    EXPECT_NE(bytes.find("/A#20B (spaced key)"), std::string::npos);

    std::unique_ptr<PDFDoc> extract = openFile(out);
    ASSERT_TRUE(extract->isOk());
    // Entries 0 to 22 make 23. Number 19 lies between the source's last object and the new catalog
    // and is not in use.
    EXPECT_EQ(extract->getXRef()->getEntryCount(), 23);
    // Page 2's content, its font (through the root's resources), the Info dictionary, its own widget, the text
    // annotation and its pop-up; nothing of the other pages, the outline or the structure tree.
    EXPECT_EQ(objectsInUse(extract.get()), (std::set<int>{6, 7, 12, 14, 17, 18, 20, 21, 22}));
    EXPECT_EQ(extract->getXRef()->getRootRef(), (Ref{catalogNum, 0}));
    ASSERT_EQ(extract->getNumPages(), 1);

    Object catalog = extract->getXRef()->getCatalog();
    for (const char *gone : {"Outlines", "OpenAction", "StructTreeRoot"}) {
        EXPECT_FALSE(catalog.getDictPtr()->hasKey(gone)) << gone;
    }
    EXPECT_EQ(print(catalog.dictLookupFetched("Lang")), "(en)");
    // The file spells the key A#20B. Parsing turns #20 into a blank, so the lookup takes the
    // decoded name, while the byte check above sees the escaped one.
    EXPECT_EQ(print(catalog.dictLookupFetched("A B")), "(spaced key)");
    // The source lists fields 11, 12 and 13. Widgets 11 and 13 belong to pages 1 and 3, and a
    // reference to them left here would pull those objects into the copy.
    EXPECT_EQ(print(catalog.dictLookupFetched("AcroForm").dictLookupFetched("Fields")), "[12 0 R]");

    Object page = extract->getXRef()->fetch(pageNum, 0);
    EXPECT_EQ(print(page.dictLookupUnfetched("Parent")), "21 0 R");
    // Page 2 inherits this box from the old root, whose other entries are not all carried over, so
    // it has to stand in the page itself.
    EXPECT_EQ(print(page.dictLookupUnfetched("MediaBox")), "[0 0 300 400]");
    EXPECT_EQ(print(page.dictLookupUnfetched("CropBox")), "[10 10 290 390]");
    // The source's TrimBox was [20 20 280 380]. The extract's is set to the media box, and ArtBox
    // is removed rather than reset.
    EXPECT_EQ(print(page.dictLookupUnfetched("TrimBox")), "[0 0 300 400]");
    EXPECT_EQ(print(page.dictLookupUnfetched("Rotate")), "90");
    EXPECT_FALSE(page.getDictPtr()->hasKey("ArtBox"));
    // The annotation owned by page 1 leaves the array; the one that is no annotation stays but is not copied.
    EXPECT_EQ(print(page.dictLookupUnfetched("Annots")), "[12 0 R 16 0 R 17 0 R 18 0 R]");
    // In the source these name object 4, the old page, which is not in the extract. They have to
    // follow the page to its new number or they would point at nothing.
    for (int annot : {12, 17, 18}) {
        EXPECT_EQ(print(extract->getXRef()->fetch(annot, 0).dictLookupUnfetched("P")), "22 0 R") << annot;
    }
    EXPECT_EQ(extract->getPage(1)->getRotate(), 90);
}

TEST(PDFDocExtract, EachPageKeepsOnlyItsOwnWidget)
{
    struct Case
    {
        int page;
        const char *fields;
        int widget;
    };
    const Case cases[] = {{1, "[11 0 R]", 11}, {2, "[12 0 R]", 12}, {3, "[13 0 R]", 13}};
    testsupport::TempDir dir;
    // One open document serves the three extractions. If the first left its pruned Fields array or
    // its changed P entries behind, the second would find its own widget missing.
    std::unique_ptr<PDFDoc> doc = openPdf(threePages());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const std::string out = dir.path() + "/p" + std::to_string(c.page) + ".pdf";
        ASSERT_EQ(doc->savePageAs(out, c.page), errNone);
        std::unique_ptr<PDFDoc> extract = openFile(out);
        ASSERT_TRUE(extract->isOk());
        Object catalog = extract->getXRef()->getCatalog();
        EXPECT_EQ(print(catalog.dictLookupFetched("AcroForm").dictLookupFetched("Fields")), c.fields);
        EXPECT_EQ(print(extract->getXRef()->fetch(c.widget, 0).dictLookupUnfetched("P")), "22 0 R");
        // The Fields array could be right while a stray widget was still copied through some other
        // reference, so the table is checked too.
        for (int other : {11, 12, 13}) {
            if (other != c.widget) {
                EXPECT_EQ(objectsInUse(extract.get()).count(other), 0u) << other;
            }
        }
    }
}

// The boxes, the P entries, the pruned arrays and the dropped catalog entries are the extract's alone.
TEST(PDFDocExtract, TheDocumentIsLeftAsItWas)
{
    testsupport::TempDir dir;
    const std::string original = threePages();
    std::unique_ptr<PDFDoc> doc = openPdf(original);
    // Each page is extracted in turn over the same target, since a different widget, Annots array
    // and set of boxes is handled for each. The checks below then look for traces of any of the
    // three.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_EQ(doc->savePageAs(dir.path() + "/p.pdf", page), errNone);
    }
    // The flag covers only changes that were recorded in the table. An object altered in memory
    // without being recorded would get past it, which is why objects are also fetched and compared
    // below.
    EXPECT_FALSE(doc->getXRef()->hasChanges());
    StringOutStream copy;
    ASSERT_EQ(doc->saveAs(&copy, writeStandard), errNone);
    // With no change recorded, a standard save must give back the very bytes the document was
    // opened from.
    EXPECT_EQ(copy.data, original);

    XRef *xref = doc->getXRef();
    // These are the entries an extract of page 2 alters: ArtBox is dropped, P is redirected to 22
    // 0 R and 15 0 R leaves Annots. Each must still have its source value here.
    EXPECT_EQ(print(xref->fetch(4, 0).dictLookupUnfetched("ArtBox")), "[30 30 270 370]");
    EXPECT_EQ(print(xref->fetch(12, 0).dictLookupUnfetched("P")), "4 0 R");
    EXPECT_EQ(print(xref->fetch(4, 0).dictLookupUnfetched("Annots")), "[12 0 R 15 0 R 16 0 R 17 0 R 18 0 R]");
    Object catalog = xref->getCatalog();
    EXPECT_TRUE(catalog.getDictPtr()->hasKey("Outlines"));
    EXPECT_EQ(print(catalog.dictLookupFetched("AcroForm").dictLookupFetched("Fields")), "[11 0 R 12 0 R 13 0 R]");

    // A rewrite of the document after the extractions still has all of it.
    StringOutStream rewrite;
    // A forced rewrite writes out the objects instead of copying the source's bytes, so damage to
    // an object in memory would reach the file. Objects keep their numbers, so annotation 17 can
    // be fetched by number again.
    ASSERT_EQ(doc->saveAs(&rewrite, writeForceRewrite), errNone);
    std::unique_ptr<PDFDoc> reopened = openPdf(rewrite.data);
    ASSERT_TRUE(reopened->isOk());
    EXPECT_EQ(reopened->getNumPages(), 3);
    EXPECT_EQ(print(reopened->getXRef()->fetch(17, 0).dictLookupUnfetched("P")), "4 0 R");
}

// replacePageDict on its own changes the document, as its callers ask.
TEST(PDFDocExtract, ReplacePageDictStoresThePageAsChanged)
{
    std::unique_ptr<PDFDoc> doc = openPdf(threePages());
    const PDFRectangle media(0, 0, 100, 200);
    // The null crop box removes the page's CropBox of [10 10 290 390] instead of keeping it. Page
    // numbers count from 1, so this is object 4.
    ASSERT_TRUE(doc->replacePageDict(2, 180, media, nullptr));
    EXPECT_TRUE(doc->getXRef()->hasChanges());
    Object page = doc->getXRef()->fetch(4, 0);
    EXPECT_EQ(print(page.dictLookupUnfetched("MediaBox")), "[0 0 100 200]");
    EXPECT_EQ(print(page.dictLookupUnfetched("TrimBox")), "[0 0 100 200]");
    EXPECT_EQ(print(page.dictLookupUnfetched("Rotate")), "180");
    EXPECT_FALSE(page.getDictPtr()->hasKey("CropBox"));
    EXPECT_FALSE(page.getDictPtr()->hasKey("ArtBox"));
    // The document has three pages, so page 4 has no dictionary to replace, and the call reports
    // that by its result.
    EXPECT_FALSE(doc->replacePageDict(4, 0, media, nullptr));
}

// A bad page number and a target that cannot be opened share one result code, so the message is
// checked as well to tell the two apart.
TEST(PDFDocExtract, ResultCodes)
{
    testsupport::TempDir dir;
    std::unique_ptr<PDFDoc> doc = openPdf(threePages());
    struct Case
    {
        int page;
        std::string target;
        int result;
        const char *message;
    };
    const std::vector<Case> cases = {
        {0, dir.path() + "/a.pdf", errOpenFile, "Illegal pageNo: 0(3)"},
        {4, dir.path() + "/a.pdf", errOpenFile, "Illegal pageNo: 4(3)"},
        {-1, dir.path() + "/a.pdf", errOpenFile, "Illegal pageNo: -1(3)"},
        {1, "/nonexistent-folder/a.pdf", errOpenFile, "Couldn't open file '/nonexistent-folder/a.pdf'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The log lives for one case, so a message from an earlier case cannot satisfy a later
        // one.
        ErrorLog log;
        EXPECT_EQ(doc->savePageAs(c.target, c.page), c.result);
        EXPECT_TRUE(log.contains(c.message));
    }
    // The page number is checked before the target is opened. Otherwise a refused call would leave
    // an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/a.pdf"));

    // This Linux device can be opened for writing, but writes to it fail as if the disk were full.
    // It separates the failed write from the failed open above, and systems without it leave the
    // check out.
    if (std::filesystem::exists("/dev/full")) {
        ErrorLog log;
        EXPECT_EQ(doc->savePageAs("/dev/full", 1), errFileIO);
        EXPECT_TRUE(log.contains("Couldn't write file '/dev/full'"));
    }
}

TEST(PDFDocExtract, AFileChangedOnDiskIsNotExtracted)
{
    testsupport::TempDir dir;
    // The document must be a real file here, because the change is noticed through the file's
    // modification time, which a document held in memory does not have.
    const std::string path = dir.write("doc.pdf", threePages());
    const std::string target = dir.write("target.pdf", "precious");
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    // Only the times are altered and the content stays the same. The second element is the
    // modification time, set to a fixed moment long past so that it differs from the one seen at
    // opening.
    const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    EXPECT_EQ(doc.savePageAs(target, 1), errFileChangedSinceOpen);
    // The test for a changed source comes before the target is opened, since opening would already
    // have emptied it.
    EXPECT_EQ(testsupport::readFile(target), "precious");
}

// Opening the target empties it: when that is the document's own file, the objects must still be readable.
TEST(PDFDocExtract, ExtractingOntoItsOwnFileReplacesIt)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("doc.pdf", threePages());
    {
        // The block closes the document before the file is looked at again, so the checks below
        // see what is left on disk once the source is gone.
        PDFDoc doc(std::make_unique<GooString>(path));
        ASSERT_TRUE(doc.isOk());
        ASSERT_EQ(doc.savePageAs(path, 2), errNone);
    }
    // Exactly one entry may remain in the folder, so an intermediate copy, if one is made there,
    // must be gone by now.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);
    std::unique_ptr<PDFDoc> extract = openFile(path);
    ASSERT_TRUE(extract->isOk());
    EXPECT_EQ(extract->getNumPages(), 1);
    // The same set as for an extract written to a separate file: no object was lost when the
    // source was emptied.
    EXPECT_EQ(objectsInUse(extract.get()), (std::set<int>{6, 7, 12, 14, 17, 18, 20, 21, 22}));
}

// A page whose resources come from a node below the root, which has other resources.
TEST(PDFDocExtract, InheritedResourcesComeFromTheNearestNode)
{
    // Object 2 is the root, 3 the node below it and 4 the page, which has no attributes of its
    // own. Rotate and CropBox come from node 3 and MediaBox from the root. Both nodes define F1,
    // as object 5 in the root and 6 in node 3, so the font's number tells which resources were
    // used.
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R "
                   ">> >> >>",
                   "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 270 /CropBox [5 5 150 150] "
                   "/Resources << /Font << /F1 6 0 R >> >> >>",
                   "<< /Type /Page /Parent 3 0 R >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
    testsupport::TempDir dir;
    std::unique_ptr<PDFDoc> doc = openPdf(buildPdf(spec));
    const std::string out = dir.path() + "/p.pdf";
    ASSERT_EQ(doc->savePageAs(out, 1), errNone);
    std::unique_ptr<PDFDoc> extract = openFile(out);
    ASSERT_TRUE(extract->isOk());
    Page *page = extract->getPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getRotate(), 270);
    EXPECT_TRUE(page->isCropped());
    EXPECT_EQ(print(page->getResourceDictObject()->getDictPtr()->lookup("Font").dictLookupUnfetched("F1")),
              "6 0 R");
}

// Runs `body` on a thread with a small stack, so that a walk that recursed once per reference would overflow it.
void onSmallStack(const std::function<void()> &body)
{
    // A failed ASSERT in here returns from this helper only, and the calling test goes on. Callers
    // must therefore be able to tell from their own variables that the body has not run.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 512 KiB spread over the 20000 links of the chain below is about 26 bytes a link, too little
    // for a call frame that handles an object.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create takes. The body travels through the untyped argument instead.
    auto run = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&body)), 0);
    // The thread uses the caller's function object by address, so it must finish before this
    // returns. The join also makes what the body wrote visible to the caller.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A chain of references longer than a recursive walk could follow on a thread's stack.
TEST(PDFDocExtract, ALongReferenceChainIsCopiedWhole)
{
    constexpr int chainLength = 20000;
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /PieceInfo 4 0 R >>"};
    // The chain starts at object 4. With i = 0 object 4 points to 5, and with i = 19999 object
    // 20003 is the closing string.
    for (int i = 0; i < chainLength; ++i) {
        spec.bodies.push_back(i + 1 < chainLength ? "<< /Next " + std::to_string(5 + i) + " 0 R >>" : "(end)");
    }
    testsupport::TempDir dir;
    std::unique_ptr<PDFDoc> doc = openPdf(buildPdf(spec));
    ASSERT_TRUE(doc->isOk());
    const std::string out = dir.path() + "/p.pdf";
    // Stays at -1 if the thread could not be started, so the assertion after the call fails
    // instead of passing on a body that did not run.
    int result = -1;
    onSmallStack([&] { result = doc->savePageAs(out, 1); });
    ASSERT_EQ(result, errNone);
    std::unique_ptr<PDFDoc> extract = openFile(out);
    ASSERT_TRUE(extract->isOk());
    const int last = 3 + chainLength;
    EXPECT_EQ(print(extract->getXRef()->fetch(last, 0)), "(end)");
    // The 20000 links plus the new catalog, page tree node and page. The source's own objects 1 to
    // 3 are replaced by these and are not copied.
    EXPECT_EQ(objectsInUse(extract.get()).size(), static_cast<size_t>(chainLength + 3));
}

// An object is descended into at most nine times however often it is reached.
TEST(PDFDocExtract, VisitCountsStopTheWalkAtTheTenthVisit)
{
    std::unique_ptr<PDFDoc> doc = openPdf(buildPagesPdf({plainPage}, "", {"<< /Next 5 0 R >>", "(leaf)"}));
    ASSERT_TRUE(doc->isOk());
    auto refs = std::make_unique<Array>(doc->getXRef());
    // Object 4 is reached twelve times through the array, and object 5 only through object 4, so
    // the count on 5 shows how often 4 was entered.
    for (int i = 0; i < 12; ++i) {
        refs->add(Object(Ref{4, 0}));
    }
    Object array(std::move(refs));
    XRef newTable;
    XRef countTable;
    ASSERT_TRUE(doc->markObject(&array, &newTable, &countTable, 0, 3, 99));
    // The gen field of this second table serves as the visit counter. Visits 10 to 12 of object 4
    // are still counted but no longer descend, so object 5 stops at 9. Both objects are marked for
    // copying in the first table all the same.
    EXPECT_EQ(countTable.getEntry(4)->gen, 12);
    EXPECT_EQ(countTable.getEntry(5)->gen, 9);
    EXPECT_EQ(newTable.getEntry(4)->type, xrefEntryUncompressed);
    EXPECT_EQ(newTable.getEntry(5)->type, xrefEntryUncompressed);
}

TEST(PDFDocExtract, EncryptedSourcesGiveExtractsWithTheirKeyAndID)
{
    struct Case
    {
        const char *file;
    };
    const Case cases[] = {{"document/extract/enc-form-aes128.pdf"}, {"document/extract/enc-form-aes256.pdf"}};
    testsupport::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<PDFDoc> doc = openFile(testsupport::dataPath(c.file), GooString("u"));
        ASSERT_TRUE(doc->isOk());
        const std::string out = dir.path() + "/p.pdf";
        ASSERT_EQ(doc->savePageAs(out, 2), errNone);
        const std::string bytes = testsupport::readFile(out);
        // Strings of the new catalog and page are encrypted like every other.
        EXPECT_EQ(bytes.find("de-CH"), std::string::npos);
        // The start of the page's LastModified value, which is read back in full below. It may
        // appear in the file only in encrypted form.
        EXPECT_EQ(bytes.find("D:2026120"), std::string::npos);
        // The extract must open with either of the source's passwords, though the source was
        // opened with just one of them.
        for (const char *password : {"u", "o"}) {
            std::unique_ptr<PDFDoc> extract = openFile(out, GooString(password));
            ASSERT_TRUE(extract->isOk()) << password;
            EXPECT_EQ(print(extract->getXRef()->getCatalog().dictLookupFetched("Lang")), "(de-CH)");
            // The page's number depends on the size of the source's table, which is not fixed in
            // this test, so it is taken from the catalog.
            Object page = extract->getXRef()->fetch(extract->getCatalog()->getPageRef(1)->num, 0);
            EXPECT_EQ(print(page.dictLookupFetched("LastModified")), "(D:20261202120000Z)");
            GooString sourceId;
            GooString extractId;
            ASSERT_TRUE(doc->getID(&sourceId, nullptr));
            ASSERT_TRUE(extract->getID(&extractId, nullptr));
            // In the AES-128 file the key is derived from the first part of the ID among other
            // things, so an extract with a new ID could not be decrypted with the old password
            // entries.
            EXPECT_EQ(std::string(extractId), std::string(sourceId));
        }
        // Shows that a password is really required, so the successful openings above are not those
        // of an unprotected file.
        EXPECT_FALSE(openFile(out, GooString("wrong"))->isOk());
    }
}

// Entries of the wrong type, self-references and annotations owned by things that are no page are walked without
// harm, and the page still comes out.
TEST(PDFDocExtract, MalformedEntriesAreWalkedWithoutHarm)
{
    struct Case
    {
        const char *name;
        const char *catalogExtra;
        const char *pageExtra;
        const char *annots; // the page's Annots after extraction
    };
    // Object numbers refer to the bodies built below. Annotation 7 is owned by a string and 8 by a
    // number, and both leave the array. Annotation 9 names itself, a dictionary, and stays.
    // Elements that are no annotation stay as they are, even the reference to the missing object
    // 99.
    const Case cases[] = {
        {"Annots a number", "", "/Annots 5", "5"},
        {"Annots a reference to a number", "", "/Annots 6 0 R", "6 0 R"},
        {"elements of every kind", "", "/Annots [7 0 R 3 0 R 1 (text) null 99 0 R]", "[3 0 R 1 (text) null 99 0 R]"},
        {"an annotation owned by a number", "", "/Annots [8 0 R]", "[]"},
        {"an annotation owned by itself", "", "/Annots [9 0 R]", "[9 0 R]"},
        {"AcroForm a number", "/AcroForm 5", "", nullptr},
        {"Fields holding itself", "/AcroForm << /Fields 10 0 R >>", "", nullptr},
        {"objects that refer to themselves", "/Extra 11 0 R", "/PieceInfo 11 0 R", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfSpec spec;
        spec.bodies = {std::string("<< /Type /Catalog /Pages 2 0 R ") + c.catalogExtra + " >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 50 50] >>",
                       std::string("<< /Type /Page /Parent 2 0 R ") + c.pageExtra + " >>",
                       "(unused)",
                       "(unused)",
                       "42",
                       "<< /Type /Annot /Subtype /Text /P 5 0 R >>",
                       "<< /Type /Annot /Subtype /Text /P 6 0 R >>",
                       "<< /Type /Annot /Subtype /Text /P 9 0 R >>",
                       "[10 0 R 10 0 R]",
                       "<< /Self 11 0 R /Again [11 0 R << /Deeper 11 0 R >>] >>"};
        testsupport::TempDir dir;
        std::unique_ptr<PDFDoc> doc = openPdf(buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
        ErrorLog log;
        const std::string out = dir.path() + "/p.pdf";
        ASSERT_EQ(doc->savePageAs(out, 1), errNone);
        std::unique_ptr<PDFDoc> extract = openFile(out);
        ASSERT_TRUE(extract->isOk());
        ASSERT_EQ(extract->getNumPages(), 1);
        // Cases without an expected array are about the walk ending at all: object 10 is an array
        // of references to itself, and 11 is reached from both the catalog and the page and refers
        // to itself at three depths.
        if (c.annots) {
            // Eleven bodies and entry 0 make 12 entries, so the page is object 15.
            EXPECT_EQ(print(extract->getXRef()->fetch(pageNumFor(12), 0).dictLookupUnfetched("Annots")), c.annots);
        }
        EXPECT_FALSE(doc->getXRef()->hasChanges());
    }
}

// A sample of tools/extract-sweep.py: every page of the fixtures and the first pages of a Debian manual.
TEST(PDFDocExtractOracle, ExtractsReadAndDrawAsTheirSourcePages)
{
    // The comparison needs outside programs, so a machine without them skips this test instead of
    // failing it. PyMuPDF is asked for below under its import name, fitz.
    if (!testsupport::haveTool("qpdf") || !testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "qpdf or mutool is not installed";
    }
    if (!testsupport::havePythonModules("pikepdf, fitz")) {
        GTEST_SKIP() << "the system Python with pikepdf and PyMuPDF is missing";
    }
    struct Case
    {
        std::string file;
        int pages;
        const char *password;
    };
    std::vector<Case> cases = {{testsupport::dataPath("document/extract/reportlab-form.pdf"), 3, nullptr},
                               {testsupport::dataPath("document/extract/pikepdf-inherited-resources.pdf"), 3, nullptr},
                               {testsupport::dataPath("document/extract/enc-form-aes256.pdf"), 3, "u"},
                               {testsupport::dataPath("document/reportlab-boxes.pdf"), 4, nullptr}};
    const char *manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
    // The manual is not part of the test data but of an installed package, so it is added only
    // where it is found.
    if (std::filesystem::exists(manual)) {
        cases.push_back({manual, 3, nullptr});
    }
    testsupport::TempDir dir;
    for (const Case &c : cases) {
        // Both branches have to be spelled as the same optional type, and the empty one stands for
        // a file that needs no password.
        std::unique_ptr<PDFDoc> doc = openFile(c.file, c.password ? std::optional<GooString>(c.password)
                                                                  : std::optional<GooString>());
        ASSERT_TRUE(doc->isOk()) << c.file;
        for (int page = 1; page <= c.pages; ++page) {
            const std::string out = dir.path() + "/p" + std::to_string(page) + ".pdf";
            ASSERT_EQ(doc->savePageAs(out, page), errNone) << c.file << " page " << page;
            // The script gets the source, the page number and the extract. Error output is merged
            // into standard output, so a Python traceback is caught along with the differences it
            // prints.
            const std::string command = std::string(testsupport::systemPython()) + " " + CORVANE_SOURCE_DIR +
                                        "/tools/extract-sweep.py --compare '" + c.file + "' " + std::to_string(page) +
                                        " '" + out + "'" +
                                        (c.password ? std::string(" --password ") + c.password : "") + " 2>&1";
            int status = 0;
            // Empty output means that source page and extract agree. Anything printed fails the
            // check and appears in the test's message, and the loop goes on to the next page.
            EXPECT_EQ(testsupport::runCommand(command, &status), "") << c.file << " page " << page;
        }
    }
}

} // namespace
