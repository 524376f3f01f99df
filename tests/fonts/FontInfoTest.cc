// The font inventory: pages a few at a time, each font once, through form XObjects, patterns and annotation
// appearances; the records it makes; and the fonts of real documents against PyMuPDF's font lists
// (tests/data/fonts/make_fontinfo_fixtures.py wrote them into fontinfo.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "document/Page.h"
#include "base/GooString.h"
#include "fonts/FontInfo.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

using testsupport::ErrorCapture;

namespace {

std::string ref(int num)
{
    return std::to_string(num) + " 0 R";
}

std::string stream(const std::string &entries, const std::string &data = "")
{
    return testsupport::PdfBuilder::stream(entries, data);
}

std::string page(const std::string &resources)
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + " >>";
}

// A page list and the objects after it, numbered from 3 + the number of pages, as buildPagesPdf numbers them.
std::unique_ptr<PDFDoc> openDoc(const std::vector<std::string> &pages, const std::vector<std::string> &objects)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf(pages, "", objects));
    EXPECT_TRUE(doc->isOk());
    return doc;
}

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";

std::vector<std::string> names(const std::vector<FontInfo> &fonts)
{
    std::vector<std::string> out;
    for (const FontInfo &f : fonts) {
        out.push_back(f.getName().value_or("(none)"));
    }
    return out;
}

using Names = std::vector<std::string>;

class FontInventory : public fonttest::FontFilesTest
{
};

TEST_F(FontInventory, PagesAFewAtATimeAndEachFontOnce)
{
    // Objects 6 to 8: Helvetica on every page, Times on page 2, Courier on page 3.
    std::unique_ptr<PDFDoc> doc =
        openDoc({page("<< /Font << /F1 6 0 R >> >>"), page("<< /Font << /F1 6 0 R /F2 7 0 R >> >>"),
                 page("<< /Font << /F1 6 0 R /F3 8 0 R >> >>")},
                {helvetica, times, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    FontInfoScanner scanner(doc.get());
    EXPECT_EQ(names(scanner.scan(2)), (Names{"Helvetica", "Times-Roman"}));
    EXPECT_EQ(names(scanner.scan(2)), (Names{"Courier"}));
    EXPECT_TRUE(scanner.scan(1).empty());
    EXPECT_TRUE(scanner.scan(INT_MAX).empty());

    FontInfoScanner fromSecond(doc.get(), 1);
    EXPECT_EQ(names(fromSecond.scan(INT_MAX)), (Names{"Helvetica", "Times-Roman", "Courier"}));
    FontInfoScanner none(doc.get());
    EXPECT_TRUE(none.scan(0).empty());
    EXPECT_TRUE(none.scan(-5).empty());
    EXPECT_EQ(names(none.scan(1)), (Names{"Helvetica"}));
}

// A file whose table points object 9 at the wrong place and lists only the first of two versions of object 6,
// as a file made of two others appended to each other does. Fetching 9 rebuilds a table, which then takes the
// later object 6.
std::string fileWithAStaleTable()
{
    const std::vector<std::string> listed = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page("<< /Font 5 0 R >>"),
        page("<< /Font 6 0 R >>"),
        "<< /F1 7 0 R /F2 9 0 R >>",
        "<< /F3 8 0 R >>",
        helvetica,
        times,
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < listed.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + listed[i] + "\nendobj\n";
    }
    out += "6 0 obj\n<< /F4 10 0 R >>\nendobj\n9 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>\n"
           "endobj\n10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n";
    // Object 9's entry points at object 1.
    offsets.push_back(offsets[0]);
    const size_t xref = out.size();
    out += "xref\n0 10\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A scan that rebuilt its view of the table on one page reads the next page as the document shows it, so that
// scanning all pages at once lists what scanning them one at a time does.
TEST_F(FontInventory, ARebuildOnOnePageLeavesTheNextPageAsTheDocumentHasIt)
{
    ErrorCapture errors;
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(fileWithAStaleTable());
    ASSERT_TRUE(doc && doc->isOk());
    const Names expected = {"Helvetica", "Symbol", "Times-Roman"};
    FontInfoScanner whole(doc.get());
    EXPECT_EQ(names(whole.scan(INT_MAX)), expected);
    FontInfoScanner byPage(doc.get());
    Names listed = names(byPage.scan(1));
    for (const std::string &name : names(byPage.scan(1))) {
        listed.push_back(name);
    }
    EXPECT_EQ(listed, expected);
}

TEST_F(FontInventory, SharedFormIsScannedOnce)
{
    // Object 5 is a form holding the only use of Times and an entry that is no font.
    std::unique_ptr<PDFDoc> doc =
        openDoc({page("<< /XObject << /X1 5 0 R >> >>"), page("<< /XObject << /X1 5 0 R >> /Font << /F1 6 0 R >> >>")},
                {stream("/Type /XObject /Subtype /Form /Resources << /Font << /F1 7 0 R "
                        "/Bad 3 >> >>"),
                 helvetica, times});
    ErrorCapture errors;
    FontInfoScanner scanner(doc.get());
    EXPECT_EQ(names(scanner.scan(1)), (Names{"Times-Roman"}));
    EXPECT_EQ(names(scanner.scan(1)), (Names{"Helvetica"}));
    EXPECT_EQ(errors.count("font resource is not a dictionary"), 1);
}

TEST_F(FontInventory, ResourcesNamingThemselvesEndTheDescent)
{
    // The page's Resources (object 4) hold a form whose Resources are object 4 again; a pattern (object 6) does
    // the same, and a form refers to itself through its own XObject dictionary.
    std::unique_ptr<PDFDoc> doc =
        openDoc({page("4 0 R")},
                {"<< /Font << /F1 7 0 R >> /XObject << /X1 5 0 R >> /Pattern << /P1 6 0 R >> >>",
                 stream("/Type /XObject /Subtype /Form /Resources << /XObject << /Self 5 0 R >> /Font << /F2 8 0 R "
                        ">> >>"),
                 stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources 4 0 "
                        "R"),
                 helvetica, times});
    FontInfoScanner scanner(doc.get());
    EXPECT_EQ(names(scanner.scan(1)), (Names{"Helvetica", "Times-Roman"}));
}

TEST_F(FontInventory, TilingPatternsAreDescendedShadingsAreNot)
{
    std::unique_ptr<PDFDoc> doc = openDoc(
        {page("<< /Pattern << /P1 4 0 R /P2 5 0 R >> >>")},
        {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << /Font << "
                "/F1 6 0 R >> >>"),
         "<< /PatternType 2 /Shading << /ShadingType 2 >> /Resources << /Font << /F2 7 0 R >> >> >>", helvetica,
         times});
    FontInfoScanner scanner(doc.get());
    EXPECT_EQ(names(scanner.scan(1)), (Names{"Helvetica"}));
}

TEST_F(FontInventory, NestingDeeperThanTheInterpreterDrawsIsNotListed)
{
    // Forms 4, 5, ... each drawing the next; the form at depth d uses a font named Font<d>.
    const int forms = 150;
    std::vector<std::string> objects;
    for (int d = 1; d <= forms; ++d) {
        const int self = 3 + d;
        const std::string next = d < forms ? " /XObject << /X " + ref(self + 1) + " >>" : "";
        objects.push_back(stream("/Type /XObject /Subtype /Form /Resources << /Font << /F << /Type /Font /Subtype "
                                 "/Type1 /BaseFont /Font" +
                                 std::to_string(d) + " /FontDescriptor << /Flags 32 /FontFile 1 0 R >> >> >>" + next +
                                 " >>"));
    }
    std::unique_ptr<PDFDoc> doc = openDoc({page("<< /XObject << /X 4 0 R >> >>")}, objects);
    ErrorCapture errors;
    FontInfoScanner scanner(doc.get());
    const std::vector<std::string> listed = names(scanner.scan(1));
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front(), "Font1");
    EXPECT_EQ(listed.back(), "Font100");
    EXPECT_EQ(errors.count("Resources nested too deeply; the fonts below are not listed"), 1);
}

TEST_F(FontInventory, RecordsOfEmbeddedStandardSubstitutedAndType3Fonts)
{
    addUrw({"NimbusSans-Regular.otf", "NimbusRoman-Italic.otf"});
    std::unique_ptr<PDFDoc> doc = openDoc(
        {page("<< /Font << /H 5 0 R /E 6 0 R /S 8 0 R /T 9 0 R >> >>")},
        {"", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Embedded /FontDescriptor << /Flags 32 /FontFile 7 0 R >> "
         "/ToUnicode 10 0 R >>",
         stream("/Length1 4", "%!PS"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /FancyOldStyle /FontDescriptor << /Flags 66 >> >>",
         "<< /Type /Font /Subtype /Type3 /Name /T3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs "
         "<< >> /Encoding << /Differences [] >> >>",
         stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                    "endcodespacerange endcmap end end")});
    ErrorCapture errors;
    FontInfoScanner scanner(doc.get());
    const std::vector<FontInfo> fonts = scanner.scan(1);
    ASSERT_EQ(names(fonts), (Names{"Helvetica", "ABCDEF+Embedded", "FancyOldStyle", "T3"}));

    const FontInfo &standard = fonts[0];
    EXPECT_FALSE(standard.getEmbedded());
    EXPECT_EQ(standard.getFile(), inFontDir("NimbusSans-Regular.otf"));
    EXPECT_FALSE(standard.getSubstituteName());
    EXPECT_EQ(standard.getType(), fontType1);
    EXPECT_EQ(standard.getEncoding(), "WinAnsi");
    EXPECT_EQ(standard.getRef(), (Ref{5, 0}));
    EXPECT_EQ(standard.getEmbRef(), Ref::INVALID());
    EXPECT_FALSE(standard.getSubset());
    EXPECT_FALSE(standard.getToUnicode());

    const FontInfo &embedded = fonts[1];
    EXPECT_TRUE(embedded.getEmbedded());
    EXPECT_EQ(embedded.getEmbRef(), (Ref{7, 0}));
    EXPECT_FALSE(embedded.getFile());
    EXPECT_TRUE(embedded.getSubset());
    EXPECT_TRUE(embedded.getToUnicode());

    const FontInfo &substituted = fonts[2];
    EXPECT_FALSE(substituted.getEmbedded());
    EXPECT_EQ(substituted.getSubstituteName(), "Times-Italic");
    EXPECT_EQ(substituted.getFile(), inFontDir("NimbusRoman-Italic.otf"));

    const FontInfo &type3 = fonts[3];
    EXPECT_TRUE(type3.getEmbedded());
    EXPECT_EQ(type3.getEmbRef(), Ref::INVALID());
    EXPECT_EQ(type3.getType(), fontType3);
    EXPECT_FALSE(type3.getFile());

    // Only the two fonts that are neither embedded nor Type 3 were located: two standard-font set-ups each for
    // Helvetica (its name, then its standard entry: the file is found at the first) and FancyOldStyle (its name,
    // then the substitute).
    EXPECT_EQ(errors.count("No display font for 'Courier'"), 3);
}

TEST_F(FontInventory, DirectFontsKeepTheirToUnicode)
{
    const std::string toUnicode = "/ToUnicode 5 0 R";
    std::unique_ptr<PDFDoc> doc = openDoc(
        {page("<< /Font << /D << /Type /Font /Subtype /Type1 /BaseFont /Direct " + toUnicode +
              " >> /N << /Type /Font /Subtype /Type1 /BaseFont /NoMap >> >> >>")},
        {"", stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> "
                        "<FF> endcodespacerange 1 beginbfchar <41> <0041> endbfchar endcmap end end")});
    FontInfoScanner scanner(doc.get());
    const std::vector<FontInfo> fonts = scanner.scan(1);
    ASSERT_EQ(names(fonts), (Names{"Direct", "NoMap"}));
    EXPECT_GE(fonts[0].getRef().gen, 100000);
    EXPECT_TRUE(fonts[0].getToUnicode());
    EXPECT_FALSE(fonts[1].getToUnicode());
}

// Annotations come from the page through the annotation code's services; these read the appearance streams'
// resources straight from each annotation dictionary of the page.
class FakeAnnotCode : public PageAnnotServices, public FontInfoAnnotServices
{
public:
    // The form code reads the lists the annotation code builds, not these: it is left out while they stand in.
    FakeAnnotCode()
        : pageAnnotCode(Page::setAnnotServices(this)), fontAnnotCode(FontInfoScanner::setAnnotServices(this)),
          formCode(Page::setFormServices(nullptr))
    {
    }
    ~FakeAnnotCode() override
    {
        Page::setFormServices(formCode);
        FontInfoScanner::setAnnotServices(fontAnnotCode);
        Page::setAnnotServices(pageAnnotCode);
    }

    // The annotation and form code's own services, back in place when the test ends.
    PageAnnotServices *pageAnnotCode;
    FontInfoAnnotServices *fontAnnotCode;
    PageFormServices *formCode;

    struct List
    {
        std::vector<Object> annots;
    };

    Annots *createAnnots(PDFDoc *, int, Object *annotsObj) override
    {
        auto *list = new List;
        for (int i = 0; annotsObj->isArray() && i < annotsObj->arrayGetLength(); ++i) {
            list->annots.push_back(annotsObj->getArrayItem(i));
        }
        return reinterpret_cast<Annots *>(list);
    }
    void destroyAnnots(Annots *annots) override { delete reinterpret_cast<List *>(annots); }
    int getNumAnnots(Annots *annots) override
    {
        return static_cast<int>(reinterpret_cast<List *>(annots)->annots.size());
    }
    Annot *getAnnot(Annots *annots, int i) override
    {
        return reinterpret_cast<Annot *>(&reinterpret_cast<List *>(annots)->annots[static_cast<size_t>(i)]);
    }
    Object getAppearanceResDict(Annot *annot) override
    {
        const Object &dict = *reinterpret_cast<Object *>(annot);
        const Object ap = dict.isDictObject() ? dict.dictLookupFetched("AP") : Object();
        const Object normal = ap.isDictObject() ? ap.dictLookupFetched("N") : Object();
        return normal.isStream() ? normal.streamGetDict()->lookup("Resources") : Object();
    }

    void drawAnnot(Annot *, Gfx *, bool) override {}
    Ref getAnnotRef(Annot *) override { return Ref::INVALID(); }
    bool isPopupWithParent(Annot *) override { return false; }
    std::shared_ptr<Annot> getPopup(Annot *) override { return nullptr; }
    void setAnnotPage(Annot *, int, bool) override {}
    void appendAnnot(Annots *, const std::shared_ptr<Annot> &) override {}
    bool removeAnnot(Annots *, const std::shared_ptr<Annot> &) override { return false; }
    void removeReferencedObjects(Annot *) override {}
};

TEST_F(FontInventory, AnnotationAppearancesAddTheirFonts)
{
    const std::string bytes = testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> >> /Annots [6 "
         "0 R 7 0 R 8 0 R] >>"},
        "",
        {"", helvetica, "<< /Subtype /Text /Rect [0 0 1 1] >>",
         "<< /Subtype /FreeText /Rect [0 0 1 1] /AP << /N 9 0 R >> >>",
         "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N 10 0 R >> >>",
         stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /Helv 5 0 R /TR 11 0 R >> >>"),
         stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /ZaDb 12 0 R >> >>"), times,
         "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"});
    {
        // The annotation code's own services.
        std::unique_ptr<PDFDoc> doc = testsupport::openPdf(bytes);
        FontInfoScanner scanner(doc.get());
        EXPECT_EQ(names(scanner.scan(1)), (Names{"Helvetica", "Times-Roman", "ZapfDingbats"}));
    }
    {
        // Without the annotation code a page has no annotation list.
        PageAnnotServices *pageAnnotCode = Page::setAnnotServices(nullptr);
        FontInfoAnnotServices *fontAnnotCode = FontInfoScanner::setAnnotServices(nullptr);
        std::unique_ptr<PDFDoc> doc = testsupport::openPdf(bytes);
        FontInfoScanner scanner(doc.get());
        EXPECT_EQ(names(scanner.scan(1)), (Names{"Helvetica"}));
        FontInfoScanner::setAnnotServices(fontAnnotCode);
        Page::setAnnotServices(pageAnnotCode);
    }
    FakeAnnotCode annotCode;
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(bytes);
    FontInfoScanner scanner(doc.get());
    EXPECT_EQ(names(scanner.scan(1)), (Names{"Helvetica", "Times-Roman", "ZapfDingbats"}));
}

// One font as PyMuPDF lists it: the page that first uses it, its object number (0 for a direct font), the
// kind of its embedded program ("n/a" for none), its Subtype and its name.
struct OracleFont
{
    int page;
    int xref;
    std::string ext;
    std::string subtype;
    std::string name;
};

std::map<std::string, std::vector<OracleFont>> readOracle()
{
    std::ifstream in(testsupport::dataPath("fonts/fontinfo.txt"));
    std::map<std::string, std::vector<OracleFont>> files;
    std::vector<OracleFont> *current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "pdf") {
            std::string source;
            fields >> source;
            current = &files[source];
        } else if (tag == "font" && current) {
            OracleFont f;
            fields >> f.page >> f.xref >> f.ext >> f.subtype >> std::ws;
            std::getline(fields, f.name); // names may hold spaces
            current->push_back(f);
        }
    }
    return files;
}

std::string sourcePath(const std::string &source)
{
    const std::string data = testsupport::dataPath(source);
    return std::filesystem::exists(data) ? data : "/usr/share/doc/" + source;
}

// The Subtype of the dictionary each of our kinds comes from.
bool subtypeAllows(const std::string &subtype, GfxFontType type)
{
    if (subtype == "Type1" || subtype == "MMType1") {
        return type == fontType1 || type == fontType1C || type == fontType1COT;
    }
    if (subtype == "TrueType") {
        return type == fontTrueType || type == fontTrueTypeOT;
    }
    if (subtype == "Type3") {
        return type == fontType3;
    }
    return subtype == "Type0" && type >= fontCIDType0;
}

// The kinds of program each of PyMuPDF's file extensions stands for.
bool extAllows(const std::string &ext, GfxFontType type)
{
    const std::map<std::string, std::set<GfxFontType>> kinds = {
        {"pfa", {fontType1, fontCIDType0}},
        {"cff", {fontType1C, fontCIDType0C}},
        {"cid", {fontCIDType0C}},
        {"ttf", {fontTrueType, fontCIDType2}},
        {"otf", {fontType1COT, fontTrueTypeOT, fontCIDType0COT, fontCIDType2OT}},
    };
    auto it = kinds.find(ext);
    return it != kinds.end() && it->second.count(type);
}

const std::map<std::string, std::vector<OracleFont>> &oracle()
{
    static const std::map<std::string, std::vector<OracleFont>> files = readOracle();
    return files;
}

std::vector<std::string> oracleSources()
{
    std::vector<std::string> sources;
    for (const auto &entry : oracle()) {
        sources.push_back(entry.first);
    }
    return sources;
}

class FontInventoryOracle : public FontInventory, public ::testing::WithParamInterface<std::string>
{
};

// The first pages scanned one at a time, so that each font is seen on the page that first uses it, and the rest
// of a long document in one call (each call copies the cross-reference table, which costs more than the rest of
// the scan).
TEST_P(FontInventoryOracle, ListsWhatPyMuPDFLists)
{
    const int singly = 40;
    const std::string &source = GetParam();
    const std::vector<OracleFont> &expected = oracle().at(source);
    const std::string path = sourcePath(source);
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not installed";
    }
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    FontInfoScanner scanner(&doc);
    std::map<std::string, OracleFont> ours; // by object number, or by name for direct fonts
    std::map<std::string, GfxFontType> types;
    std::map<std::string, bool> embedded;
    for (int pg = 1; pg <= std::min(doc.getNumPages(), singly + 1); ++pg) {
        for (const FontInfo &f : scanner.scan(pg <= singly ? 1 : INT_MAX)) {
            const bool direct = f.getRef().gen >= 100000;
            const std::string key = direct ? "direct " + f.getName().value_or("-") : std::to_string(f.getRef().num);
            ours[key] = OracleFont{pg, direct ? 0 : f.getRef().num, "", "", f.getName().value_or("-")};
            types[key] = f.getType();
            embedded[key] = f.getEmbedded();
        }
    }
    std::set<std::string> theirs;
    for (const OracleFont &e : expected) {
        const std::string key = e.xref ? std::to_string(e.xref) : "direct " + e.name;
        theirs.insert(key);
        SCOPED_TRACE(key + " " + e.name);
        auto it = ours.find(key);
        if (it == ours.end()) {
            ADD_FAILURE() << "not listed";
            continue;
        }
        EXPECT_EQ(it->second.page, std::min(e.page, singly + 1));
        EXPECT_EQ(it->second.name, e.name);
        EXPECT_TRUE(subtypeAllows(e.subtype, types[key])) << e.subtype << " " << types[key];
        // PyMuPDF has no program for a Type 3 font; we count its glyph procedures as embedded.
        EXPECT_EQ(embedded[key], e.ext != "n/a" || e.subtype == "Type3");
        if (e.ext != "n/a") {
            EXPECT_TRUE(extAllows(e.ext, types[key])) << e.ext << " " << types[key];
        }
    }
    for (const auto &entry : ours) {
        EXPECT_TRUE(theirs.count(entry.first)) << "listed, but not by PyMuPDF: " << entry.first;
    }
}

INSTANTIATE_TEST_SUITE_P(RealDocuments, FontInventoryOracle, ::testing::ValuesIn(oracleSources()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name;
                             for (const char c : info.param) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
