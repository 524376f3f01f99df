// Annotations changed, added and removed on files read from disk, saved incrementally and read back by pikepdf,
// PyMuPDF and qpdf: every dictionary as written, the values PyMuPDF reads, and no reference left dangling.
// tests/data/annotations/saved_annotations.py prints what the two read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotInk.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/Annots.h"
#include "base/UTF.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::hexOf;
using testsupport::split;

// The /Annots entries of every page as the document holds them now: what a save writes.
std::vector<std::string> writtenDictionaries(PDFDoc &doc)
{
    // The lines come out in page order and, within a page, in array order. saveAndCompare compares
    // them as a whole vector with the script's, so a reordered, lost or extra entry fails as much
    // as a changed one.
    std::vector<std::string> lines;
    for (int p = 1; p <= doc.getNumPages(); ++p) {
        // A page without an /Annots array yields no lines: isArray() is tested before the length
        // is asked for.
        const Object annots = doc.getPage(p)->getAnnotsObject(doc.getXRef());
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
            // The entry is taken unfetched because fetching would lose the object number. An
            // annotation written directly into the array has none and gets "-" in that column.
            const Object &entry = annots.getArrayItemUnfetched(i);
            const std::string num = entry.isRefObject() ? std::to_string(entry.getRefNumber()) : "-";
            lines.push_back("pikepdf\t" + std::to_string(p) + "\t" + num + "\t" +
                            testsupport::canonicalObject(entry.isRefObject() ? doc.getXRef()->fetch(entry.getRefValue())
                                                                             : entry.copy()));
        }
    }
    return lines;
}

// Four significant digits joined by commas: 0.25, 0.5 and 0.75 give "0.25,0.5,0.75", a single -1
// gives "-1", and no values give "-". The result is compared as text with the script's column, so
// the precision and the "-" can change only together with the script.
std::string numbers(const double *values, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4g", values[i]);
        out += (i ? "," : "") + std::string(buf);
    }
    return out.empty() ? "-" : out;
}

// Text goes out as the hex of its UTF-8 form, so a tab or line break inside a note cannot split a
// column or a line. A null string and an empty one both become "-".
std::string textHex(const GooString *s)
{
    const std::string utf8 = s ? TextStringToUtf8(s->toStr()) : std::string();
    return utf8.empty() ? "-" : hexOf(utf8);
}

// Two fixed decimals, so 470.5 prints as "470.50". The script's coordinates have to be printed the
// same way, as the comparison is textual.
std::string point(double x, double y)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f,%.2f", x, y);
    return buf;
}

// Points are separated by a blank: (50, 50) and (120.5, 90) give "50.00,50.00 120.50,90.00". An
// empty path gives an empty string, which readBack turns into "-".
std::string pathText(const AnnotPath &path)
{
    std::string out;
    for (int i = 0; i < path.getCoordsLength(); ++i) {
        out += (i ? " " : "") + point(path.getX(i), path.getY(i));
    }
    return out;
}

// The subtypes PyMuPDF reads as this library does; the others it reads by its own defaults.
const std::set<std::string> &comparedSubtypes()
{
    // A subtype missing here is only skipped in the comparison of the fitz lines. Its dictionary
    // is still compared through the pikepdf lines, and its references are still checked.
    static const std::set<std::string> subtypes = {"Text",      "Square",    "Circle",   "Polygon",
                                                   "PolyLine",  "Ink",       "Caret",    "Stamp",
                                                   "Highlight", "Underline", "Squiggly", "StrikeOut"};
    return subtypes;
}

// What this library reads of an annotation, in the columns of the script's fitz lines.
std::string readBack(const Annot &annot, int page)
{
    const Object &dict = annot.getAnnotObj();
    // The name comes from the dictionary, not from the C++ type of the annotation, so a change of
    // type is seen only if it reached /Subtype.
    const std::string subtype =
        dict.dictLookupFetched("Subtype").isName() ? dict.dictLookupFetched("Subtype").getName() : "";
    // The order of the columns is a contract with the script and with the tests, which index them
    // by number: 3 subtype, 6 flags, 11 modification date, 13 popup, 14 vertices, 15 line endings.
    // A new column belongs at the end, or those indices shift.
    std::vector<std::string> f = {"fitz", std::to_string(page), std::to_string(annot.getRef().num), subtype};
    const AnnotColor *color = annot.getColor();
    f.push_back(color ? numbers(color->getValues(), color->getCount()) : "-");
    // The interior colour is declared separately by the geometry and the polygon classes, hence
    // the two casts. Other annotations leave the pointer null and print "-".
    const AnnotColor *interior = nullptr;
    if (const auto *geometry = dynamic_cast<const AnnotGeometry *>(&annot)) {
        interior = geometry->getInteriorColor();
    } else if (const auto *polygon = dynamic_cast<const AnnotPolygon *>(&annot)) {
        interior = polygon->getInteriorColor();
    }
    f.push_back(interior ? numbers(interior->getValues(), interior->getCount()) : "-");
    f.push_back(std::to_string(annot.getFlags()));
    // PyMuPDF gives -1 and no dashes where the dictionary has no border, where this library uses a default one.
    const bool bordered = dict.dictLookupFetched("BS").isDictObject() || dict.dictLookupFetched("Border").isArray();
    const AnnotBorder *border = bordered ? annot.getBorder() : nullptr;
    // With no border the width column reads "-1" and the dash column "-". A border without dashes
    // also gives "-" for the dashes but keeps its real width.
    const double width = border ? border->getWidth() : -1;
    f.push_back(numbers(&width, 1));
    f.push_back(border ? numbers(border->getDash().data(), border->getDash().size()) : "-");
    f.push_back(textHex(annot.getContents()));
    f.push_back(textHex(annot.getName()));
    f.push_back(annot.getModified() && !annot.getModified()->empty() ? annot.getModified()->toStr() : "-");
    // Opacity is read from the dictionary so that a missing /CA stays distinguishable, as -1, from
    // one that is written out as 1.
    const Object opacity = dict.dictLookupFetched("CA");
    const double ca = opacity.isNum() ? opacity.getNumber() : -1;
    f.push_back(numbers(&ca, 1));
    const auto *markup = dynamic_cast<const AnnotMarkup *>(&annot);
    // "0" stands for no popup. It cannot be mistaken for a real one, since object 0 heads the free
    // list and is never an annotation.
    f.push_back(markup && markup->getPopup() ? std::to_string(markup->getPopup()->getRef().num) : "0");

    // Both columns start as "-" for annotations without such geometry. The branches that append
    // clear vertices first, or the text would begin with the dash; one that then adds nothing gets
    // its "-" back when the column is pushed.
    std::string vertices = "-", ends = "-";
    if (const auto *textMarkup = dynamic_cast<const AnnotTextMarkup *>(&annot)) {
        const AnnotQuadrilaterals *quads = textMarkup->getQuadrilaterals();
        vertices.clear();
        for (int q = 0; quads && q < quads->getQuadrilateralsLength(); ++q) {
            // Each quadrilateral is four points in stored order, with no mark between one
            // quadrilateral and the next: two of them read as eight points in a row.
            vertices += (q ? " " : "") + point(quads->getX1(q), quads->getY1(q)) + " " +
                        point(quads->getX2(q), quads->getY2(q)) + " " + point(quads->getX3(q), quads->getY3(q)) + " " +
                        point(quads->getX4(q), quads->getY4(q));
        }
    } else if (const auto *polygon = dynamic_cast<const AnnotPolygon *>(&annot)) {
        // AnnotPolygon serves both Polygon and PolyLine, so both fill the line ending column, with
        // the start style first.
        vertices = pathText(*polygon->getVertices());
        ends = std::string(lineEndingStyleName(polygon->getStartStyle())) + " " +
               lineEndingStyleName(polygon->getEndStyle());
    } else if (const auto *ink = dynamic_cast<const AnnotInk *>(&annot)) {
        vertices.clear();
        for (size_t i = 0; i < ink->getInkList().size(); ++i) {
            // Strokes are parted by " | ", since blanks already part the points. Without it, two
            // strokes of two points would read like one of four.
            vertices += (i ? " | " : "") + pathText(*ink->getInkList()[i]);
        }
    }
    f.push_back(vertices.empty() ? "-" : vertices);
    f.push_back(ends);
    std::string line;
    for (size_t i = 0; i < f.size(); ++i) {
        line += (i ? "\t" : "") + f[i];
    }
    return line;
}

// Searches the annotations the library parsed, not the raw /Annots array, so an entry the parsed
// list leaves out is not found. The result is then null and pageOut keeps its old value. The
// shared pointer keeps the annotation alive while a change removes it from its page.
std::shared_ptr<Annot> annotByObject(PDFDoc &doc, int num, int *pageOut = nullptr)
{
    for (int p = 1; p <= doc.getNumPages(); ++p) {
        for (const std::shared_ptr<Annot> &annot : doc.getPage(p)->getAnnots()->getAnnots()) {
            if (annot->getRef().num == num) {
                if (pageOut) {
                    *pageOut = p;
                }
                return annot;
            }
        }
    }
    return nullptr;
}

// Text beyond PDFDocEncoding, such as the check mark used below, has to be stored as UTF-16 with a
// byte order mark. Without the mark a reader would take the bytes for PDFDocEncoding.
std::string utf16(const std::string &utf8)
{
    return utf8ToUtf16WithBom(utf8);
}

std::unique_ptr<AnnotBorder> dashedBorder(double width, std::vector<double> dash)
{
    auto border = std::make_unique<AnnotBorderBS>();
    border->setWidth(width);
    // The array holds only direct numbers, so it needs no XRef to resolve anything.
    auto array = std::make_unique<Array>(nullptr);
    for (double d : dash) {
        array->add(Object(d));
    }
    const Object dashObj(std::move(array));
    border->parseDashArray(&dashObj);
    return border;
}

// One change to an annotation of a file, by object number.
struct Change
{
    // The number in the source file. An incremental save keeps existing numbers, so the same one
    // finds the annotation again in the saved file.
    int object;
    // The page is the 1-based one annotByObject found; removal needs it, as it goes through the
    // page.
    std::function<void(PDFDoc &, const std::shared_ptr<Annot> &, int page)> apply;
};

struct SavedFile
{
    // Becomes part of the saved file's name, so it has to be unique within one call, and it labels
    // the failures.
    std::string name;
    std::string source;
    // Applied in this order to one open document, before a single save.
    std::vector<Change> changes;
    std::set<int> gone; // objects a save must have dropped
    std::set<int> kept; // objects it must keep
};

struct Saved
{
    // Also the key under which the script's lines for this file are looked up.
    std::string path;
    std::vector<std::string> written;
    std::map<int, std::string> readBack; // our reading of the saved file, by object number
    // The /M each annotation had before its change, or an empty string where it had none.
    std::map<int, std::string> modifiedBefore;
};

using Lines = std::map<std::string, std::vector<std::string>>;

// The script's lines per file, by their first column.
std::map<std::string, Lines> oracleLines(const std::string &output)
{
    // A line "#", tab, path opens a file's section, and the lines after it are filed under that
    // path by their first column. After such a header, "live", tab, "4 5 6" lands in
    // files[path]["live"]. Lines before the first header are dropped, and the order within a
    // column is kept.
    std::map<std::string, Lines> files;
    std::istringstream in(output);
    std::string line, current;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() == 2 && f[0] == "#") {
            current = f[1];
        } else if (!f.empty() && !current.empty()) {
            files[current][f[0]].push_back(line);
        }
    }
    return files;
}

// Applies the changes, saves incrementally, reads the result back with this library, qpdf, pikepdf and
// PyMuPDF, and checks that all of them agree with what was written.
std::vector<Saved> saveAndCompare(const std::vector<SavedFile> &files, const testsupport::TempDir &dir,
                                  std::map<std::string, Lines> *oracle)
{
    std::vector<Saved> saved;
    std::string command = std::string(testsupport::systemPython()) + " '" +
                          testsupport::dataPath("annotations/saved_annotations.py") + "'";
    int status = 0;
    for (const SavedFile &file : files) {
        PDFDoc doc(std::make_unique<GooString>(file.source));
        EXPECT_TRUE(doc.isOk()) << file.name;
        if (!doc.isOk()) {
            continue;
        }
        Saved result{dir.path() + "/" + file.name + "-saved.pdf", {}, {}, {}};
        for (const Change &change : file.changes) {
            int page = 0;
            const std::shared_ptr<Annot> annot = annotByObject(doc, change.object, &page);
            // Only EXPECT_ checks are used in this function: the ASSERT_ ones return without a
            // value, which a function returning a vector does not allow. Hence the explicit tests
            // that follow the checks.
            EXPECT_TRUE(annot) << file.name << " object " << change.object;
            if (annot) {
                // Taken before the change is applied, because the change stamps a new date over
                // it.
                result.modifiedBefore[change.object] = annot->getModified() ? annot->getModified()->toStr() : "";
                change.apply(doc, annot, page);
            }
        }
        EXPECT_EQ(doc.saveAs(result.path, writeForceIncremental), 0) << file.name;
        result.written = writtenDictionaries(doc);

        // A second document is parsed from the saved file, so what follows is read from disk and
        // not from the objects still held in memory by doc.
        PDFDoc reopened(std::make_unique<GooString>(result.path));
        EXPECT_TRUE(reopened.isOk()) << file.name;
        if (reopened.isOk()) {
            EXPECT_EQ(writtenDictionaries(reopened), result.written) << file.name;
            for (int p = 1; p <= reopened.getNumPages(); ++p) {
                for (const std::shared_ptr<Annot> &annot : reopened.getPage(p)->getAnnots()->getAnnots()) {
                    // Keyed by object number, so the script's lines can be matched without relying
                    // on the order of the annotations.
                    result.readBack[annot->getRef().num] = readBack(*annot, p);
                }
            }
        }
        // qpdf's error output is folded into its normal output so that a failure shows the reason.
        const std::string check = testsupport::runCommand("qpdf --check '" + result.path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << file.name << ": " << check;
        // The paths are collected here and the script runs once, after the loop, for all the
        // files.
        command += " '" + result.path + "'";
        saved.push_back(std::move(result));
    }

    // The error output is discarded, so warnings from the Python libraries do not mix with the
    // lines to be parsed.
    const std::string output = testsupport::runCommand(command + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << output;
    *oracle = oracleLines(output);
    for (size_t i = 0; i < saved.size(); ++i) {
        const Saved &s = saved[i];
        const SavedFile &file = files[i];
        // If the script printed nothing for this path, this creates an empty entry, and the checks
        // below fail instead of throwing.
        Lines &read = (*oracle)[s.path];
        EXPECT_EQ(read["pikepdf"], s.written) << file.name;

        std::set<int> live;
        EXPECT_EQ(read["live"].size(), 1u) << file.name;
        // The first "live" line is indexed next, so a missing one has to end the checks for this
        // file here.
        if (read["live"].size() != 1) {
            continue;
        }
        // The second column lists the object numbers still present in the saved file, parted by
        // blanks.
        for (const std::string &num : split(split(read["live"][0], '\t').at(1), ' ')) {
            live.insert(std::stoi(num));
        }
        for (int num : file.gone) {
            EXPECT_EQ(live.count(num), 0u) << file.name << ": object " << num << " should be gone";
        }
        for (int num : file.kept) {
            EXPECT_EQ(live.count(num), 1u) << file.name << ": object " << num << " should stay";
        }
        // Nothing the annotations still refer to may have been removed.
        for (const std::string &line : s.written) {
            // In the canonical form a reference is the word R followed by its object number, so "R
            // 9" requires 9 to be among the live objects. Reading by words also steps over the
            // tabs between the columns.
            std::istringstream words(line);
            std::string word;
            while (words >> word) {
                if (word == "R") {
                    int num = 0;
                    words >> num;
                    EXPECT_EQ(live.count(num), 1u) << file.name << ": dangling " << num << " in " << line;
                }
            }
        }

        // Counts the comparisons made, so that a file where no line qualifies fails rather than
        // passes unexamined.
        size_t compared = 0;
        for (const std::string &line : read["fitz"]) {
            const std::vector<std::string> f = split(line, '\t');
            const int num = std::stoi(f.at(2));
            if (comparedSubtypes().count(f.at(3)) && s.readBack.count(num)) {
                std::vector<std::string> fitzRead = f;
                if (f.at(3) == "Text") {
                    // This library reads text notes as no-zoom and no-rotate whatever /F says.
                    fitzRead.at(6) = std::to_string(std::stoul(f.at(6)) | Annot::flagNoZoom | Annot::flagNoRotate);
                }
                // The columns are joined again because one of them may have been adjusted.
                // Comparing whole lines shows both readings in full when they differ.
                std::string joined;
                for (size_t k = 0; k < fitzRead.size(); ++k) {
                    joined += (k ? "\t" : "") + fitzRead[k];
                }
                EXPECT_EQ(joined, s.readBack.at(num)) << file.name;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0u) << file.name;
    }
    return saved;
}

// The /M a change stamps: a fresh date string, not the one read.
void expectStamped(const Saved &saved, int num, const std::string &context)
{
    ASSERT_EQ(saved.readBack.count(num), 1u) << context << " object " << num;
    const std::string modified = split(saved.readBack.at(num), '\t').at(11);
    // rfind with position 0 tests for a prefix. An annotation without /M reads back as "-" and
    // fails here.
    EXPECT_EQ(modified.rfind("D:", 0), 0u) << context << " object " << num;
    EXPECT_NE(modified, saved.modifiedBefore.at(num)) << context << " object " << num;
}

std::string unlistedSharers()
{
    using testsupport::PdfBuilder;
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    // The page is object 3 and the strings after it become objects 4 to 13 in order: annotations 4
    // to 8, then streams 9 to 13. Both the references in the strings and the numbers the test
    // expects rest on this, so a new object belongs at the end. Square 4 shares stream 9 with 5,
    // 10 with 6 and 11 with popup 8, while 12 is used by 4 alone.
    return testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>"}, "",
        {"<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /P 3 0 R "
         "/AP << /N 9 0 R /R 10 0 R /D << /On 11 0 R /Off 12 0 R >> >> /AS /On >>",
         "<< /Type /Annot /Subtype /Square /Rect [0 0 1] /AP << /N 9 0 R >> >>",
         "<< /Type /Annot /Rect [60 60 90 90] /AP << /N 10 0 R >> >>",
         "<< /Type /Annot /Subtype /Square /Rect [100 100 140 140] /Popup 8 0 R /AP << /N 13 0 R >> >>",
         "<< /Type /Annot /Subtype /Popup /Parent 7 0 R /Rect [100 150 190 190] /AP << /N 11 0 R >> >>",
         PdfBuilder::stream(form, "0 0 10 10 re f"), PdfBuilder::stream(form, "1 0 0 rg 0 0 10 10 re f"),
         PdfBuilder::stream(form, "0 1 0 rg 0 0 10 10 re f"), PdfBuilder::stream(form, "0 0 1 rg 0 0 10 10 re f"),
         PdfBuilder::stream(form, "0 0 5 5 re f")});
}

bool haveOracles()
{
    return testsupport::haveTool("qpdf") && testsupport::havePythonModules("fitz, pikepdf");
}

TEST(AnnotSave, ChangedAddedAndRemovedAnnotationsSurviveAnIncrementalSave)
{
    if (!haveOracles()) {
        GTEST_SKIP() << "qpdf or the system Python with PyMuPDF and pikepdf is missing";
    }
    GlobalParamsIniter params(nullptr);
    testsupport::TempDir dir;
    const auto remove = [](PDFDoc &doc, const std::shared_ptr<Annot> &annot, int page) {
        doc.getPage(page)->removeAnnot(annot);
    };
    // Works for markup annotations only, as only they carry a popup. The ASSERT_ is allowed here
    // because the lambda returns nothing.
    const auto addPopup = [](PDFDoc &doc, const std::shared_ptr<Annot> &annot, int) {
        auto *markup = dynamic_cast<AnnotMarkup *>(annot.get());
        ASSERT_TRUE(markup);
        markup->setPopup(std::make_shared<AnnotPopup>(&doc, PDFRectangle(300, 300, 450, 400)));
    };
    // In each entry the changes are followed by the objects that must be gone and then those that
    // must stay. The numbers belong to the data files, so regenerating one of those means
    // renumbering here.
    const std::vector<SavedFile> files = {
        {"fitz",
         testsupport::dataPath("annotations/fitz-annots.pdf"),
         {
             {21, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                     int) { a->setContents(std::make_unique<GooString>(utf16("Changed note \xe2\x9c\x93"))); }},
             {25, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                     int) { a->setColor(std::make_unique<AnnotColor>(0.25, 0.5, 0.75)); }},
             // No components: the colour goes.
             {26, [](PDFDoc &, const std::shared_ptr<Annot> &a, int) { a->setColor(std::make_unique<AnnotColor>()); }},
             {29, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                     int) { a->setColor(std::make_unique<AnnotColor>(0.1, 0.2, 0.3, 0.4)); }},
             {23, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                     int) { a->setFlags(Annot::flagHidden | Annot::flagPrint | Annot::flagNoZoom); }},
             {27,
              [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
                  // Reads back as width "2.5" and dashes "3,1".
                  a->setBorder(dashedBorder(2.5, {3, 1}));
              }},
             {35, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                     int) { a->setBorder(std::make_unique<AnnotBorderArray>()); }},
             {37,
              [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
                  const GooString name("renamed caret");
                  a->setName(&name);
              }},
             // A first popup, and one that replaces another, whose object then goes.
             {53, addPopup},
             {54, addPopup},
             // A line with its unshared appearance, and a file attachment with its popup.
             {24, remove},
             {38, remove},
         },
         {24, 58, 38, 39, 71, 55},
         {21, 22, 56, 57}},
        {"pikepdf",
         testsupport::dataPath("annotations/pikepdf-cases.pdf"),
         {
             // Appearances other annotations share stay; the stamp's own goes.
             {14, remove},
             {25, remove},
             {16, remove},
             // The last listed users of a stream that annotations the list leaves out still use.
             {11, remove},
             {13, remove},
             {17, remove},
             {19, remove},
             // A popup taken away: it leaves the page, and its parent no longer refers to it.
             {9, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                    int) { dynamic_cast<AnnotMarkup &>(*a).setPopup(nullptr); }},
         },
         {14, 25, 16, 35, 11, 13, 17, 19, 8},
         {33, 34, 32}},
        // Streams of the removed square that only /Annots entries the page's list leaves out share: one without
        // a subtype, one with a bad /Rect and a popup its parent owns. Only its own /D stream may go.
        {"unlisted", dir.write("unlisted.pdf", unlistedSharers()), {{4, remove}}, {4, 12}, {9, 10, 11, 5, 6, 7, 8}},
    };
    std::map<std::string, Lines> oracle;
    const std::vector<Saved> saved = saveAndCompare(files, dir, &oracle);
    // The checks below index saved, so a file that could not be opened has to end the test here.
    ASSERT_EQ(saved.size(), 3u);
    // The annotations of the first file that were changed but not removed; a removed one has no
    // reading to look up.
    for (int num : {21, 25, 26, 29, 23, 27, 35, 37, 53, 54}) {
        expectStamped(saved[0], num, "fitz");
    }
    // The new popups are their parents' and on their pages.
    for (int num : {53, 54}) {
        const std::vector<std::string> f = split(saved[0].readBack.at(num), '\t');
        // Neither "0", which would mean no popup, nor 55, the replaced popup that the list above
        // expects to be gone.
        EXPECT_NE(f.at(13), "0") << num;
        EXPECT_NE(f.at(13), "55") << num;
    }
}

TEST(AnnotSave, ChangedMarkupGeometrySurvivesAnIncrementalSave)
{
    if (!haveOracles()) {
        GTEST_SKIP() << "qpdf or the system Python with PyMuPDF and pikepdf is missing";
    }
    GlobalParamsIniter params(nullptr);
    testsupport::TempDir dir;
    const auto quads = [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
        auto q = std::make_unique<AnnotQuadrilaterals::AnnotQuadrilateral[]>(2);
        // The points run top left, top right, bottom left, bottom right: here the top edge is at y
        // 500 and the bottom one at 480. The second quadrilateral has fractions, so rounding to
        // whole numbers would show.
        q[0] = {50, 500, 150, 500, 50, 480, 150, 480};
        q[1] = {60.25, 470.5, 200, 470.5, 60.25, 455, 200, 455};
        // The casts to a reference throw if the object number names another kind of annotation, so
        // a wrong number cannot pass unnoticed.
        dynamic_cast<AnnotTextMarkup &>(*a).setQuadrilaterals(AnnotQuadrilaterals(std::move(q), 2));
    };
    const auto vertices = [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
        dynamic_cast<AnnotPolygon &>(*a).setVertices(
            AnnotPath(std::vector<AnnotCoord>{{50, 50}, {120.5, 90}, {200, 40}}));
    };
    const auto ink = [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
        std::vector<std::unique_ptr<AnnotPath>> paths;
        paths.push_back(std::make_unique<AnnotPath>(std::vector<AnnotCoord>{{10, 10}, {20, 30}, {40, 15}}));
        // A second stroke of a different length shows whether the strokes stay apart and in order.
        paths.push_back(std::make_unique<AnnotPath>(std::vector<AnnotCoord>{{100, 100}, {110.75, 120}}));
        dynamic_cast<AnnotInk &>(*a).setInkList(paths);
    };
    // Each kind of change on a stored appearance and on none (the -noap copy has the same annotations under
    // other numbers): with neither /AP nor /AS nothing else marks the annotation changed.
    const auto changes = [&](int highlight, int underline, int square, int circle, int polygon, int polyline,
                             int inkObj) {
        // The lambdas are copied into the returned list. The order of the parameters is also that
        // of the number lists further down, where index 0 is the highlight and 6 the ink
        // annotation.
        return std::vector<Change>{
            {highlight, quads},
            {underline, [](PDFDoc &, const std::shared_ptr<Annot> &a,
                           int) { dynamic_cast<AnnotTextMarkup &>(*a).setType(Annot::typeStrikeOut); }},
            {square,
             [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
                 auto &g = dynamic_cast<AnnotGeometry &>(*a);
                 // Type and interior colour change on one annotation, so the saved dictionary has
                 // to carry both: /Subtype Circle and a single grey component of 0.5.
                 g.setType(Annot::typeCircle);
                 g.setInteriorColor(std::make_unique<AnnotColor>(0.5));
             }},
            {circle,
             [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
                 a->setBorder(dashedBorder(3, {6, 2}));
             }},
            {polygon, vertices},
            {polyline,
             [](PDFDoc &, const std::shared_ptr<Annot> &a, int) {
                 auto &p = dynamic_cast<AnnotPolygon &>(*a);
                 p.setStartEndStyle(annotLineEndingSlash, annotLineEndingRClosedArrow);
                 p.setColor(std::make_unique<AnnotColor>(0, 0.5, 0.25));
             }},
            {inkObj, ink},
        };
    };
    // No objects are expected to go or stay by number here; the check for dangling references
    // still runs on both files.
    const std::vector<SavedFile> files = {
        {"stored", testsupport::dataPath("annotations/fitz-markup.pdf"), changes(14, 18, 57, 65, 76, 82, 93), {}, {}},
        {"noap", testsupport::dataPath("annotations/fitz-markup-noap.pdf"), changes(9, 11, 42, 46, 52, 55, 60), {}, {}},
    };
    std::map<std::string, Lines> oracle;
    const std::vector<Saved> saved = saveAndCompare(files, dir, &oracle);
    ASSERT_EQ(saved.size(), 2u);
    // The numbers passed to changes above, in the same order; the two have to be edited together.
    const std::vector<std::vector<int>> changed = {{14, 18, 57, 65, 76, 82, 93}, {9, 11, 42, 46, 52, 55, 60}};
    for (size_t i = 0; i < saved.size(); ++i) {
        for (int num : changed[i]) {
            expectStamped(saved[i], num, files[i].name);
        }
        const std::vector<std::string> highlight = split(saved[i].readBack.at(changed[i][0]), '\t');
        // The eight points set by quads, with two decimals each: 60.25 stays as it is and 470.5
        // becomes 470.50. The script's reading was already compared with ours, so this pins both
        // to the values that were set.
        EXPECT_EQ(highlight.at(14), "50.00,500.00 150.00,500.00 50.00,480.00 150.00,480.00 "
                                    "60.25,470.50 200.00,470.50 60.25,455.00 200.00,455.00");
        EXPECT_EQ(split(saved[i].readBack.at(changed[i][1]), '\t').at(3), "StrikeOut");
        EXPECT_EQ(split(saved[i].readBack.at(changed[i][2]), '\t').at(3), "Circle");
        EXPECT_EQ(split(saved[i].readBack.at(changed[i][4]), '\t').at(14), "50.00,50.00 120.50,90.00 200.00,40.00");
        // Start style first, then end style, as they were passed to setStartEndStyle.
        EXPECT_EQ(split(saved[i].readBack.at(changed[i][5]), '\t').at(15), "Slash RClosedArrow");
        EXPECT_EQ(split(saved[i].readBack.at(changed[i][6]), '\t').at(14),
                  "10.00,10.00 20.00,30.00 40.00,15.00 | 100.00,100.00 110.75,120.00");
    }
}

} // namespace
