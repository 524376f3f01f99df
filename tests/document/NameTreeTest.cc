/*
 * Checks reading of PDF name trees, the Catalog lookups built on them (destinations, scripts,
 * embedded files) and the adding of embedded files. The first tests give NameTree hand-made nodes,
 * including loops and malformed pairs; the later ones open whole documents and go through Catalog.
 * The numbers in the literal PDF text, such as 4 0 R, depend on the order in which bodies are
 * listed. Tests that add files go through attach, which checks each file at once, and then compare
 * names and contents in sorted order. The last one saves to disk and has outside tools read the
 * result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/GooFile.h"
#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/DocumentFiles.h"
#include "document/Link.h"
#include "document/NameTree.h"
#include "document/PDFDoc.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;
using testsupport::PdfBuilder;

namespace {

// Lists the names in index order, which is the tree's sorted order. The strings keep embedded zero
// bytes, so they can be compared with names such as a followed by a zero.
std::vector<std::string> namesOf(const NameTree &tree)
{
    std::vector<std::string> names;
    for (int i = 0; i < tree.entryCount(); ++i) {
        names.push_back(tree.getName(i)->toStr());
    }
    return names;
}

TEST(NameTree, ReadsEveryNodeOnceAndSortsByName)
{
    PdfBuilder pdf;
    const int leafA = pdf.add("<< /Names [(b) 1 (a) 2] >>");
    // The doubled backslash leaves \000 in the PDF text, where the PDF parser turns it into one
    // zero byte; a C++ zero byte here would be something else to test.
    const int leafB = pdf.add("<< /Names [(ab) 3 (\\000z) 4 (a\\000) 5] >>");
    const int mid = pdf.add("<< /Kids [" + PdfBuilder::ref(leafB) + "] >>");
    // The root has both an array of its own and kids; leafB is reached twice, once through mid.
    const int root =
        pdf.add("<< /Names [(c) " + PdfBuilder::ref(leafA) + "] /Kids [" + PdfBuilder::ref(leafA) + " " +
                PdfBuilder::ref(mid) + " " + PdfBuilder::ref(leafB) + " " + PdfBuilder::ref(leafA) + "] >>");
    ErrorLog log;
    NameTree tree;
    tree.init(pdf.xref(), pdf.fetch(root));

    // Byte order: the zero byte first, a name before its extensions.
    EXPECT_EQ(namesOf(tree),
              (std::vector<std::string>{std::string("\0z", 2), "a", std::string("a\0", 2), "ab", "b", "c"}));
    // leafB is read through mid first, so its direct listing in the root is the repeat. leafA is
    // listed twice among the kids and is also reported once; its use as the value of c is not a
    // visit.
    EXPECT_EQ(log.count("loop in NameTree (numObj: " + std::to_string(leafB) + ")"), 1);
    EXPECT_EQ(log.count("loop in NameTree (numObj: " + std::to_string(leafA) + ")"), 1);

    // Values stay as stored; lookup resolves them.
    const Object *value = tree.getValue(5);
    // Sorted index 5 is "c", the last of the six names, whose stored value is the reference to
    // leafA.
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(value->isRefObject());
    EXPECT_EQ(value->getRefNumber(), leafA);
    GooString c("c");
    EXPECT_TRUE(tree.lookup(&c).isDictObject());
    GooString a("a");
    EXPECT_EQ(tree.lookup(&a).getInt(), 2);
    // Both ends are checked: -1 and 6 lie just outside the valid indexes 0 to 5 and must give
    // null.
    EXPECT_EQ(tree.getName(-1), nullptr);
    EXPECT_EQ(tree.getName(6), nullptr);
    EXPECT_EQ(tree.getValue(6), nullptr);
}

TEST(NameTree, KeepsEntriesWhoseNameIsNoStringAndPairsPastTheEnd)
{
    PdfBuilder pdf;
    const int name = pdf.add("(indirect)");
    // Three odd cases share one array: a name given by reference, which is resolved; a name object
    // in place of a string, which is kept under the empty string; and a last name without a value.
    const int root = pdf.add("<< /Names [" + PdfBuilder::ref(name) + " 1 /NotAString 2 (odd)] >>");
    ErrorLog log;
    NameTree tree;
    tree.init(pdf.xref(), pdf.fetch(root));

    // The empty string sorts first, so the /NotAString entry moves from second place to index 0,
    // and its value 2 is expected there.
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"", "indirect", "odd"}));
    EXPECT_EQ(log.count("Invalid page tree"), 1);
    EXPECT_EQ(tree.getValue(0)->getInt(), 2);
    // The unpaired name is kept with a null value, not dropped, and nothing is read past the end
    // of the array.
    EXPECT_TRUE(tree.getValue(2)->isNullObject()) << "the last name of an odd-length array";

    GooString missing("missing");
    EXPECT_TRUE(tree.lookup(&missing).isNullObject());
    EXPECT_TRUE(log.contains("failed to look up (missing)"));
}

TEST(NameTree, LoopThroughTheKidsEntryItself)
{
    PdfBuilder pdf;
    // Becomes object 1, the shared Kids array. It names object 3 before that exists, which is why
    // the number is written out and asserted below.
    const int kids = pdf.add("[3 0 R]");
    pdf.add("<< /Names [(one) 1] /Kids 1 0 R >>");
    const int node = pdf.add("<< /Names [(two) 2] /Kids " + PdfBuilder::ref(kids) + " >>");
    ASSERT_EQ(node, 3);
    ErrorLog log;
    NameTree tree;
    // Starting from object 2, the reader goes through array 1 to node 3, whose Kids is array 1
    // again. Neither node repeats, so tracking nodes by their place in an array would not be
    // enough: the reference held by Kids itself must be remembered too.
    tree.init(pdf.xref(), pdf.fetch(2));
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(log.count("loop in NameTree (numObj: 1)"), 1);
}

// Kids nested far deeper than the stack could follow with one call per level: under AddressSanitizer a
// recursive reader overflows well before this depth.
TEST(NameTree, ChainOfHundredThousandNestedKids)
{
    constexpr int depth = 100000;
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage};
    // Object 4, the root of the tree. It has a name of its own so that both ends of the chain can
    // be seen in the result.
    spec.bodies.push_back("<< /Names [(first) [3 0 R /FitB]] /Kids [5 0 R] >>");
    // Writes objects 5 to 100002, each pointing to the next. The node pushed after the loop is
    // 100003, so nodes 4 to 100003 make exactly 100000.
    for (int num = 5; num < 4 + depth - 1; ++num) {
        spec.bodies.push_back("<< /Kids [" + std::to_string(num + 1) + " 0 R] >>");
    }
    // The deepest node leads back to the second.
    spec.bodies.push_back("<< /Names [(last) [3 0 R /Fit]] /Kids [5 0 R] >>");
    auto doc = openPdf(buildPdf(spec));
    ASSERT_TRUE(doc->isOk());
    ErrorLog log;
    EXPECT_EQ(namesOf(*doc->getCatalog()->getDestNameTree()), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(log.count("loop in NameTree (numObj: 5)"), 1);
    GooString last("last");
    // Also looks the name up through the catalog, so the entry from the deepest node has to be
    // usable and not just listed.
    std::unique_ptr<LinkDest> dest = doc->getCatalog()->findDest(&last);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->getKind(), destFit);
}

TEST(CatalogNames, DestsDictionaryComesBeforeTheTree)
{
    auto doc = openWithCatalog(
        "/Dests << /inDict [3 0 R /FitH 500] /notADest 5 /viaD << /D [3 0 R /Fit] >> /both [3 0 R /FitV 7] >> "
        "/Names << /Dests << /Names [(both) [3 0 R /XYZ 1 2 3] (notADest) [3 0 R /Fit] (onlyTree) 4 0 R] >> >>",
        {"<< /D [0 /FitR 1 2 3 4] >>"});
    ASSERT_TRUE(doc->isOk());
    Catalog *catalog = doc->getCatalog();
    ErrorLog log;

    // Wraps the name in a GooString, because findDest takes a pointer to one; the local lives
    // until the call has returned.
    const auto find = [&](const char *name) {
        GooString n(name);
        return catalog->findDest(&n);
    };
    std::unique_ptr<LinkDest> inDict = find("inDict");
    ASSERT_NE(inDict, nullptr);
    EXPECT_EQ(inDict->getKind(), destFitH);
    EXPECT_EQ(inDict->getTop(), 500);
    EXPECT_EQ(find("viaD")->getKind(), destFit);
    EXPECT_EQ(find("both")->getKind(), destFitV) << "the dictionary wins";
    EXPECT_EQ(log.count("failed to look up (notADest)"), 0);

    // The tree does hold a good notADest entry. The dictionary's value 5 still ends the search, so
    // the result is null.
    EXPECT_EQ(find("notADest"), nullptr) << "a bad value in the dictionary is not looked for in the tree";
    EXPECT_EQ(log.count("Bad named destination value"), 1);
    EXPECT_EQ(log.count("failed to look up (notADest)"), 0);

    std::unique_ptr<LinkDest> onlyTree = find("onlyTree");
    ASSERT_NE(onlyTree, nullptr);
    EXPECT_EQ(onlyTree->getKind(), destFitR);
    EXPECT_FALSE(onlyTree->isPageRef());
    // The destination gives its page as the integer 0, counted from zero, while getPageNum counts
    // from 1.
    EXPECT_EQ(onlyTree->getPageNum(), 1);

    EXPECT_EQ(find("nowhere"), nullptr);
    EXPECT_TRUE(log.contains("failed to look up (nowhere)"));
    // The count runs over the whole test: one for notADest and now one more, as a name found
    // nowhere ends in the same message.
    EXPECT_EQ(log.count("Bad named destination value"), 2);

    // The dictionary's entries by index, the tree's by sorted index.
    ASSERT_EQ(catalog->numDests(), 4);
    EXPECT_STREQ(catalog->getDestsName(0), "inDict");
    EXPECT_EQ(catalog->getDestsDest(2)->getKind(), destFit);
    EXPECT_EQ(catalog->getDestsName(4), nullptr);
    EXPECT_EQ(catalog->getDestsDest(-1), nullptr);
    ASSERT_EQ(catalog->getDestNameTree()->entryCount(), 3);
    // The sorted order is both, notADest, onlyTree. Access by index goes straight to the tree, so
    // "both" gives the tree's XYZ here although findDest returned the dictionary's FitV.
    EXPECT_EQ(catalog->getDestNameTreeDest(0)->getKind(), destXYZ);
    EXPECT_EQ(catalog->getDestNameTreeDest(2)->getKind(), destFitR);
    EXPECT_EQ(catalog->getDestNameTreeDest(3), nullptr);
    EXPECT_EQ(log.count("Bad named destination value"), 3);
}

TEST(CatalogNames, TreesAreReadOnceAndEmptyWhenAbsent)
{
    auto doc = openWithCatalog("");
    Catalog *catalog = doc->getCatalog();
    EXPECT_TRUE(catalog->getNames()->isNullObject());
    EXPECT_EQ(catalog->numDests(), 0);
    EXPECT_EQ(catalog->getDestsName(0), nullptr);
    NameTree *tree = catalog->getEmbeddedFileNameTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->entryCount(), 0);
    // The same address on the second call shows that the tree is kept after the first request
    // instead of being built again.
    EXPECT_EQ(catalog->getEmbeddedFileNameTree(), tree);
    EXPECT_EQ(catalog->getJSNameTree()->entryCount(), 0);
    EXPECT_EQ(catalog->getJS(0), "");
    EXPECT_FALSE(catalog->hasEmbeddedFile("anything"));
}

TEST(CatalogNames, DocumentScripts)
{
    // The names are already sorted, so indexes 0 to 4 follow the letters a to e. Entry b is the
    // longest path: a reference to an action whose JS is itself a reference to a stream, object 6.
    auto doc = openWithCatalog("/Names << /JavaScript << /Names [(a) << /S /JavaScript /JS (app.alert(1)) >> "
                               "(b) 4 0 R (c) << /S /Launch /JS (no) >> (d) << /S /JavaScript /JS 12 >> "
                               "(e) 5 0 R] >> >>",
                               {"<< /S /JavaScript /JS 6 0 R >>", "(direct string value)",
                                "<< /Length 18 >>\nstream\nthis.print(false);\nendstream"});
    Catalog *catalog = doc->getCatalog();
    ASSERT_EQ(catalog->getJSNameTree()->entryCount(), 5);
    EXPECT_EQ(catalog->getJS(0), "app.alert(1)");
    EXPECT_EQ(catalog->getJS(1), "this.print(false);");
    EXPECT_EQ(catalog->getJS(2), "") << "not a JavaScript action";
    EXPECT_EQ(catalog->getJS(3), "") << "JS is a number";
    EXPECT_EQ(catalog->getJS(4), "") << "not an action";
    // Outside the five entries, on either side, the result is an empty string, the same as for an
    // unusable action.
    EXPECT_EQ(catalog->getJS(5), "");
    EXPECT_EQ(catalog->getJS(-1), "");
}

TEST(CatalogNames, EmbeddedFilesByIndexAndName)
{
    // The four values differ in form: a reference to a file specification, a direct one, a number,
    // and a reference to a plain string, which serves as the file name.
    auto doc = openWithCatalog("/Names << /EmbeddedFiles << /Names [(ref) 4 0 R (direct) << /Type /Filespec /F "
                               "(d.txt) >> (bad) 7 (strref) 5 0 R] >> >>",
                               {"<< /Type /Filespec /UF (r.txt) >>", "(plain.txt)"});
    Catalog *catalog = doc->getCatalog();
    ASSERT_EQ(catalog->getEmbeddedFileNameTree()->entryCount(), 4);
    // Sorted: bad, direct, ref, strref.
    EXPECT_FALSE(catalog->embeddedFile(0)->isOk());
    EXPECT_EQ(catalog->embeddedFile(1)->getFileName()->toStr(), "d.txt");
    EXPECT_EQ(catalog->embeddedFile(2)->getFileName()->toStr(), "r.txt");
    EXPECT_EQ(catalog->embeddedFile(3)->getFileName()->toStr(), "plain.txt");
    // An index past the end still gives an object whose isOk is false, not a null pointer, so
    // callers can ask it directly.
    EXPECT_FALSE(catalog->embeddedFile(4)->isOk());
    EXPECT_TRUE(catalog->hasEmbeddedFile("strref"));
    // Names must match in full; "str" is only the beginning of an existing one.
    EXPECT_FALSE(catalog->hasEmbeddedFile("str"));
}

struct AddedFile
{
    std::string name;
    std::string contents;
};

// Attaches each file in turn and checks that the embedded-file list is read anew from the changed objects.
void attach(Catalog *catalog, const std::vector<AddedFile> &files, std::vector<std::unique_ptr<GooFile>> *open,
            std::vector<std::unique_ptr<testsupport::TempFile>> *sources)
{
    // Both vectors belong to the caller, so the temporary files and the open handles outlast this
    // function and are still there when a test reads the contents or saves the document.
    for (const AddedFile &f : files) {
        sources->push_back(std::make_unique<testsupport::TempFile>(f.contents, "source.bin"));
        open->push_back(GooFile::open(sources->back()->path()));
        // An ASSERT leaves only this function, which is why it returns void; the calling test goes
        // on to its own checks.
        ASSERT_NE(open->back(), nullptr);
        catalog->addEmbeddedFile(open->back().get(), f.name);
        ASSERT_TRUE(catalog->hasEmbeddedFile(f.name)) << f.name;
    }
}

std::string embeddedContents(Catalog *catalog, int i)
{
    std::unique_ptr<FileSpec> spec = catalog->embeddedFile(i);
    EmbFile *emb = spec->getEmbeddedFile();
    if (!emb || !emb->getStream()) {
        return "<none>";
    }
    std::string data;
    emb->getStream()->readAllIntoString(&data);
    return data;
}

TEST(CatalogNames, AddEmbeddedFileReplacesOrInsertsInByteOrder)
{
    // The existing tree has two levels and an indirect Names dictionary.
    auto doc = openWithCatalog("/Names 4 0 R", {"<< /EmbeddedFiles 5 0 R >>", "<< /Kids [6 0 R 7 0 R] >>",
                                                "<< /Names [(b) 8 0 R] >>", "<< /Names [(d) 9 0 R] >>",
                                                "<< /Type /Filespec /UF (b) >>", "<< /Type /Filespec /UF (d) >>"});
    ASSERT_TRUE(doc->isOk());
    Catalog *catalog = doc->getCatalog();
    XRef *xref = doc->getXRef();
    ASSERT_EQ(catalog->getEmbeddedFileNameTree()->entryCount(), 2);

    std::vector<std::unique_ptr<GooFile>> files;
    std::vector<std::unique_ptr<testsupport::TempFile>> sources;
    // The order is chosen to insert in the middle, at the front and at the end, and to replace d
    // in between.
    attach(catalog, {{"c", "third"}, {"a", "first"}, {"d", "replaced"}, {"e", "last"}}, &files, &sources);

    NameTree *tree = catalog->getEmbeddedFileNameTree();
    EXPECT_EQ(namesOf(*tree), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(embeddedContents(catalog, 0), "first");
    EXPECT_EQ(embeddedContents(catalog, 2), "third");
    EXPECT_EQ(embeddedContents(catalog, 3), "replaced");
    // Entry b was not touched and must still be the reference to object 8, not a resolved or newly
    // written copy.
    EXPECT_EQ(tree->getValue(1)->getRefNumber(), 8) << "an old entry keeps its value as stored";

    // One flat node, reached from the Names dictionary recorded under its own reference; the catalog itself
    // is unchanged.
    Object names = xref->fetch(Ref{4, 0});
    // Looked up without resolving, since the point is whether the entry is a reference. The result
    // is a reference into names, so names has to stay alive.
    const Object &root = names.getDictPtr()->lookupNF("EmbeddedFiles");
    ASSERT_TRUE(root.isRefObject());
    Object rootDict = xref->fetch(root.getRefValue());
    EXPECT_FALSE(rootDict.getDictPtr()->hasKey("Kids"));
    // The array alternates name and value, so five entries give a length of 10.
    EXPECT_EQ(rootDict.getDictPtr()->lookup("Names").arrayGetLength(), 10);
    EXPECT_TRUE(xref->getCatalog().getDictPtr()->lookupNF("Names").isRefObject());
}

TEST(CatalogNames, AddEmbeddedFileWithoutNamesMakesADirectNamesDictionary)
{
    auto doc = openWithCatalog("/Dests << /d [3 0 R /Fit] >>");
    Catalog *catalog = doc->getCatalog();
    EXPECT_TRUE(catalog->getNames()->isNullObject());
    std::vector<std::unique_ptr<GooFile>> files;
    std::vector<std::unique_ptr<testsupport::TempFile>> sources;
    // The second file takes another path than the first: by then the Names dictionary exists, so
    // it must be extended and not replaced.
    attach(catalog, {{"one.txt", "1"}, {"two.txt", "22"}}, &files, &sources);

    Object catDict = doc->getXRef()->getCatalog();
    const Object &names = catDict.getDictPtr()->lookupNF("Names");
    ASSERT_TRUE(names.isDictObject()) << "a direct Names dictionary in the catalog";
    EXPECT_TRUE(names.getDictPtr()->lookupNF("EmbeddedFiles").isRefObject());
    EXPECT_TRUE(catalog->getNames()->isDictObject());
    EXPECT_EQ(embeddedContents(catalog, 1), "22");
    EXPECT_NE(catalog->numDests(), 0) << "the rest of the catalog stays";
}

// A direct Names dictionary that exists already: the new file must show before the document is reopened, although
// the Names entry was read (and kept) before it was added.
TEST(CatalogNames, AddEmbeddedFileIsSeenThroughACachedDirectNames)
{
    auto doc = openWithCatalog("/Names << /EmbeddedFiles << /Names [(old) << /Type /Filespec /F (old) >>] >> >>");
    Catalog *catalog = doc->getCatalog();
    ASSERT_TRUE(catalog->getNames()->isDictObject());
    // Makes the embedded-file tree be read as well, so both it and the Names entry are loaded
    // before the new file is added.
    ASSERT_TRUE(catalog->hasEmbeddedFile("old"));
    std::vector<std::unique_ptr<GooFile>> files;
    std::vector<std::unique_ptr<testsupport::TempFile>> sources;
    attach(catalog, {{"new", "fresh"}}, &files, &sources);
    EXPECT_EQ(namesOf(*catalog->getEmbeddedFileNameTree()), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(embeddedContents(catalog, 0), "fresh");
}

// The attachment list as the oracle script prints it: names as text in UTF-8, then the bytes, in hexadecimal.
std::vector<std::string> attachmentLines(Catalog *catalog, const std::string &reader)
{
    std::vector<std::string> lines;
    const NameTree *tree = catalog->getEmbeddedFileNameTree();
    for (int i = 0; i < tree->entryCount(); ++i) {
        // The tree stores raw PDF text strings, and sorting was done on those bytes; the
        // conversion happens only for output and does not change the order.
        const std::string name = TextStringToUtf8(tree->getName(i)->toStr());
        const std::string data = embeddedContents(catalog, i);
        // An empty name or empty data is written as "-", so a line always has three tab-separated
        // fields.
        lines.push_back(reader + "\t" + (name.empty() ? "-" : testsupport::hexOf(name)) + "\t" +
                        (data.empty() ? "-" : testsupport::hexOf(data)));
    }
    return lines;
}

// Per file the lines of one reader ("fitz" or "pikepdf") of tests/data/document/saved_attachments.py.
std::map<std::string, std::vector<std::string>> oracleLines(const std::string &output, const std::string &reader)
{
    std::map<std::string, std::vector<std::string>> files;
    std::string current;
    for (const std::string &line : testsupport::split(output, '\n')) {
        // rfind with position 0 tests only the start of the line. A line starting with "#" and a
        // tab opens the section of the file named after it.
        if (line.rfind("#\t", 0) == 0) {
            current = line.substr(2);
            // Creates the entry even if no attachment line follows, so a file with no attachments
            // differs from one that was never reported.
            files[current];
        } else if (line.rfind(reader + "\t", 0) == 0) {
            files[current].push_back(line);
        }
    }
    return files;
}

// Attachments added and saved as an incremental update read back the same through PyMuPDF's embfile_names and
// embfile_get, through a pikepdf walk of the EmbeddedFiles tree and through the library, and qpdf --check finds
// nothing wrong. The files: PyMuPDF's attachments, pikepdf's deep tree with a name listed twice, a document in
// object streams without a Names dictionary, an indirect Names dictionary with a two-level tree, and the first
// again encrypted.
TEST(CatalogNames, AddedAttachmentsSurviveAnIncrementalSave)
{
    if (!testsupport::haveTool("qpdf") || !testsupport::havePythonModules("fitz, pikepdf")) {
        GTEST_SKIP() << "qpdf or the system Python with PyMuPDF and pikepdf is missing";
    }
    testsupport::TempDir dir;
    // Built by hand so that Names is object 4 and the tree below it has two leaves; objects 10 and
    // 11 are the six-byte streams that hold the contents.
    PdfSpec indirectNames;
    indirectNames.bodies = {"<< /Type /Catalog /Pages 2 0 R /Names 4 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage,
                            "<< /EmbeddedFiles 5 0 R >>", "<< /Kids [6 0 R 7 0 R] >>",
                            "<< /Limits [(b) (b)] /Names [(b) 8 0 R] >>", "<< /Limits [(d) (d)] /Names [(d) 9 0 R] >>",
                            "<< /Type /Filespec /UF (b) /EF << /F 10 0 R >> >>",
                            "<< /Type /Filespec /UF (d) /EF << /F 11 0 R >> >>",
                            "<< /Length 6 >>\nstream\nfile b\nendstream", "<< /Length 6 >>\nstream\nfile d\nendstream"};
    int status = 0;
    const std::string encrypted = dir.path() + "/encrypted.pdf";
    testsupport::runCommand("qpdf --encrypt u o 256 -- '" + testsupport::dataPath("document/names-attachments-fitz.pdf") +
                                "' '" + encrypted + "' 2>&1",
                            &status);
    ASSERT_EQ(status, 0);

    struct Case
    {
        std::string name;
        std::string source;
        const char *password;
        std::vector<AddedFile> added;
    };
    // The first contents contain a zero byte and so need the explicit length of 10. The rows mix
    // new names with replaced ones (data-9, a05.txt), a name before the existing ones, one between
    // them and an empty one.
    const std::vector<Case> cases = {
        {"fitz", testsupport::dataPath("document/names-attachments-fitz.pdf"), nullptr,
         {{"added.bin", std::string("\0\x01\xff added\n", 10)}, {"data-9", "replaced"}}},
        {"pikepdf", testsupport::dataPath("document/names-attachments-pikepdf.pdf"), nullptr,
         {{"a05.txt", "one file for the name listed twice"}, {"b-last.txt", "after every other name"}}},
        {"no-names", testsupport::dataPath("document/catalog-entries.pdf"), nullptr, {{"first.txt", "first"}}},
        {"indirect-names", dir.write("indirect-names.pdf", buildPdf(indirectNames)), nullptr,
         {{"c", "between b and d"}, {"", "empty name"}}},
        {"encrypted", encrypted, "o", {{"secret.txt", "written encrypted"}}},
    };

    std::map<std::string, std::vector<std::string>> expected;
    // One command line collects the saved files, each added at the end of its turn in the loop, so
    // the script runs once for the whole set.
    std::string command = std::string(testsupport::systemPython()) + " '" +
                          testsupport::dataPath("document/saved_attachments.py") + "'";
    // Declared outside the loop so that the source files stay open until the test ends, beyond the
    // save of the document they were added to.
    std::vector<std::unique_ptr<GooFile>> files;
    std::vector<std::unique_ptr<testsupport::TempFile>> sources;
    for (const Case &c : cases) {
        const std::optional<GooString> password =
            c.password ? std::optional<GooString>(GooString(c.password)) : std::nullopt;
        // The same password is passed in both places, so it does not matter to this test which of
        // the two it is; documents without encryption get none.
        PDFDoc doc(std::make_unique<GooString>(c.source), password, password);
        ASSERT_TRUE(doc.isOk()) << c.name;
        attach(doc.getCatalog(), c.added, &files, &sources);
        const std::string out = dir.path() + "/" + c.name + "-saved.pdf";
        ASSERT_EQ(doc.saveAs(out, writeForceIncremental), 0) << c.name;
        // Taken from the document still in memory. It becomes the reference for the reopened copy
        // and for both outside readers.
        expected[out] = attachmentLines(doc.getCatalog(), "fitz");
        for (const AddedFile &f : c.added) {
            const std::string line = "fitz\t" + (f.name.empty() ? "-" : testsupport::hexOf(f.name)) + "\t" +
                                     testsupport::hexOf(f.contents);
            // A name the tree lists twice is replaced in both places.
            EXPECT_GE(std::count(expected[out].begin(), expected[out].end(), line), 1) << c.name << " " << f.name;
        }

        PDFDoc reopened(std::make_unique<GooString>(out), password, password);
        ASSERT_TRUE(reopened.isOk()) << c.name;
        EXPECT_EQ(attachmentLines(reopened.getCatalog(), "fitz"), expected[out]) << c.name;

        // Standard error is merged into the output, so that the failure message shows what qpdf
        // reported along with the status.
        const std::string check = testsupport::runCommand(
            "qpdf --check " + (c.password ? std::string("--password=") + c.password + " " : "") + "'" + out + "' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << c.name << ": " << check;
        command += (c.password ? std::string(" --password ") + c.password : "") + " '" + out + "'";
    }

    const std::string output = testsupport::runCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    const auto fitzRead = oracleLines(output, "fitz");
    const auto pikepdfRead = oracleLines(output, "pikepdf");
    for (const auto &[file, lines] : expected) {
        // Must be an ASSERT: at() on the next line throws if the script said nothing about this
        // file.
        ASSERT_EQ(fitzRead.count(file), 1u) << file;
        EXPECT_EQ(fitzRead.at(file), lines) << file;
        std::vector<std::string> walked = pikepdfRead.at(file);
        for (std::string &line : walked) {
            // Swaps only the reader's name at the start of the line and leaves the tab and the
            // fields, so both readers can be compared with the same expected lines, order
            // included.
            line.replace(0, std::string("pikepdf").size(), "fitz");
        }
        EXPECT_EQ(walked, lines) << file;
    }
}

} // namespace
