// TrueType programs through the three PostScript forms, drawn by a PostScript interpreter (ps-render), against our
// raster device drawing the same glyphs from the source program: pages of glyphs in a grid, every glyph of the
// font in its cell, compared by the outlier share outside the reference's 3 × 3 envelope (at most 0.5 %).
//
// Here a sample: the first page of DejaVu Sans, a built font with loca out of order and one CID font of the Debian
// reference. CORVANE_TRUETYPE_SWEEP=all draws every glyph of every DejaVu and IPA font, of the fixtures' and the
// reference's programs and of the built fonts (tools/truetype-conversion-sweep runs that and prints the figures).
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/GlobalParams.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/fontfiles/SfntsReader.h"
#include "tests/fontfiles/TrueTypePrograms.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::PdfBuilder;

constexpr int dpi = 96;
constexpr double outlierLimit = 0.5; // percent of a page's pixels

// The grid: a letter page of cells, one glyph at the lower left of each, at a size that fills most of the cell.
constexpr int pageWidth = 612, pageHeight = 792;
constexpr double cell = 36, glyphSize = 24, margin = 18;
constexpr int columns = static_cast<int>((pageWidth - 2 * margin) / cell);
constexpr int rows = static_cast<int>((pageHeight - 2 * margin) / cell);
constexpr int perPage = columns * rows;

struct Slot
{
    double x, y;
};

Slot slotOf(int k)
{
    const int i = k % perPage;
    return {margin + cell * (i % columns) + 6, pageHeight - margin - cell * (i / columns + 1) + 8};
}

std::string fmt(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string hex4(int g)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned int>(g) & 0xffffu);
    return buf;
}

std::string hex2(int c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned int>(c) & 0xffu);
    return buf;
}

// The glyphs shown: 0 .. count - 1, `count` a multiple of the page unless the font has fewer.
struct Sheet
{
    int count = 0;
    int pages() const { return (count + perPage - 1) / perPage; }
};

// Our side: a PDF file whose pages show the glyphs through a CID font over the source program (Identity-H, the
// CID-to-glyph map the identity), each glyph placed by its own text matrix.
std::string glyphPdf(const std::string &program, const Sheet &sheet)
{
    const int pages = sheet.pages();
    const int fontObj = 3 + pages + pages; // after the pages and their contents
    std::vector<std::string> pageBodies, extra;
    for (int p = 0; p < pages; ++p) {
        pageBodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(pageWidth) + " " +
                             std::to_string(pageHeight) + "] /Resources << /Font << /F1 " + PdfBuilder::ref(fontObj) +
                             " >> >> /Contents " + PdfBuilder::ref(3 + pages + p) + " >>");
    }
    for (int p = 0; p < pages; ++p) {
        std::string content = "BT /F1 " + fmt(glyphSize) + " Tf\n";
        for (int g = p * perPage; g < std::min(sheet.count, (p + 1) * perPage); ++g) {
            const Slot s = slotOf(g);
            content += "1 0 0 1 " + fmt(s.x) + " " + fmt(s.y) + " Tm <" + hex4(g) + "> Tj\n";
        }
        content += "ET\n";
        extra.push_back(PdfBuilder::stream("", content));
    }
    extra.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Sheet /Encoding /Identity-H /DescendantFonts [" +
                    PdfBuilder::ref(fontObj + 1) + "] >>");
    extra.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sheet /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                    PdfBuilder::ref(fontObj + 2) + " /CIDToGIDMap /Identity /DW 1000 >>");
    extra.push_back("<< /Type /FontDescriptor /FontName /Sheet /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
                    "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                    PdfBuilder::ref(fontObj + 3) + " >>");
    extra.push_back(PdfBuilder::stream("/Length1 " + std::to_string(program.size()), program));
    return testsupport::buildPagesPdf(pageBodies, "", extra);
}

// Pixels darker than mid-grey in any channel.
long inkOf(const DadazuBitmap &bitmap)
{
    long ink = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const unsigned char *row = bitmap.getDataPtr() + static_cast<long>(y) * bitmap.getRowSize();
        for (int x = 0; x < 3 * bitmap.getWidth(); x += 3) {
            ink += row[x] < 128 || row[x + 1] < 128 || row[x + 2] < 128;
        }
    }
    return ink;
}

// Renders every page of the file with the raster device into ours-N.ppm in `dir`. The pages show some ink, so that
// a reference drawing nothing cannot match pages of ours that draw nothing either (a page of a subset may hold
// only glyphs without outlines).
std::vector<std::string> renderOurs(const std::string &pdf, const std::string &dir)
{
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pdf);
    EXPECT_TRUE(doc && doc->isOk());
    std::vector<std::string> paths;
    if (!doc || !doc->isOk()) {
        return paths;
    }
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    dev.startDoc(doc.get());
    long ink = 0;
    for (int page = 1; page <= doc->getNumPages(); ++page) {
        doc->displayPage(&dev, page, dpi, dpi, 0, false, true, false);
        const std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
        ink += inkOf(*bitmap);
        paths.push_back(dir + "/ours-" + std::to_string(page) + ".ppm");
        EXPECT_EQ(bitmap->writePNMFile(paths.back().c_str()), dadazuOk);
    }
    EXPECT_GT(ink, 100);
    return paths;
}

enum class Form
{
    type42,
    cidType2,
    type0
};

const char *formName(Form f)
{
    return f == Form::type42 ? "Type 42" : f == Form::cidType2 ? "CIDFontType 2" : "Type 0";
}

// The reference's side: a PostScript file with the font in one form and pages showing the same glyphs in the same
// cells. A Type 42 font reaches 256 glyphs: blocks of 256 glyphs get one font each, the first converted whole and
// the others made of its copy with their own Encoding and CharStrings. `shown` receives how many glyphs the form
// covers (a Type 0 font leaves out trailing glyphs without outlines).
std::string glyphPostScript(const FoFiTrueType &font, Form form, const Sheet &sheet, int *shown)
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [" + std::to_string(pageWidth) + " " + std::to_string(pageHeight) +
                     "] >> setpagedevice\n";
    auto sink = &sfntstest::appendToString;
    *shown = sheet.count;
    const int blocks = (sheet.count + 255) / 256;
    auto blockMap = [](int b) {
        std::vector<int> map(256);
        for (int c = 0; c < 256; ++c) {
            map[static_cast<size_t>(c)] = 256 * b + c;
        }
        return map;
    };
    switch (form) {
    case Form::type42:
        font.convertToType42("G42_00", nullptr, blockMap(0), sink, &ps);
        for (int b = 1; b < blocks; ++b) {
            ps += "/G42_00 findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n";
            FoFiTrueType::cvtEncoding(nullptr, sink, &ps);
            font.cvtCharStrings(nullptr, blockMap(b), sink, &ps);
            ps += "/FontName /G42_" + hex2(b) + " def\ncurrentdict end /G42_" + hex2(b) + " exch definefont pop\n";
        }
        break;
    case Form::cidType2:
        font.convertToCIDType2("GCID", {}, false, sink, &ps);
        ps += "/GCIDFont /Identity-H [/GCID /CIDFont findresource] composefont pop\n";
        break;
    case Form::type0: {
        int maxValidGlyph = -1;
        font.convertToType0("G0", {}, false, &maxValidGlyph, sink, &ps);
        *shown = std::min(sheet.count, maxValidGlyph + 1);
        break;
    }
    }
    for (int p = 0; p < sheet.pages(); ++p) {
        int selected = -1;
        for (int g = p * perPage; g < std::min(*shown, (p + 1) * perPage); ++g) {
            const Slot s = slotOf(g);
            std::string text;
            if (form == Form::type42) {
                if (g / 256 != selected) {
                    selected = g / 256;
                    ps += "/G42_" + hex2(selected) + " findfont " + fmt(glyphSize) + " scalefont setfont\n";
                }
                text = hex2(g % 256);
            } else {
                if (selected < 0) {
                    selected = 0;
                    ps += std::string(form == Form::cidType2 ? "/GCIDFont" : "/G0") + " findfont " + fmt(glyphSize) +
                          " scalefont setfont\n";
                }
                text = hex4(g);
            }
            ps += fmt(s.x) + " " + fmt(s.y) + " moveto <" + text + "> show\n";
        }
        ps += "showpage\n";
    }
    return ps;
}

// A program and how many of its glyphs to show, -1 for all.
struct Program
{
    std::string label;
    std::string bytes;
    int glyphs = -1;
};

struct Figures
{
    int pages = 0;
    int glyphs = 0;
    double worst = 0;
    std::string worstPage;
};

// Draws the program's glyphs through each form the font allows and compares every page with ours.
void compareForms(const Program &p, Figures *figures)
{
    SCOPED_TRACE(p.label);
    const std::unique_ptr<FoFiTrueType> font =
        FoFiTrueType::make({reinterpret_cast<const unsigned char *>(p.bytes.data()), p.bytes.size()}, 0);
    ASSERT_TRUE(font);
    Sheet sheet;
    sheet.count = p.glyphs < 0 ? font->getNumGlyphs() : std::min(p.glyphs, font->getNumGlyphs());
    testsupport::TempDir dir;
    const std::vector<std::string> ours = renderOurs(glyphPdf(p.bytes, sheet), dir.path());
    ASSERT_EQ(static_cast<int>(ours.size()), sheet.pages());
    std::vector<Form> forms = {Form::cidType2, Form::type0};
    // Without a cmap the CharStrings of a Type 42 font hold .notdef alone.
    if (font->getNumCmaps() > 0) {
        forms.insert(forms.begin(), Form::type42);
    }
    for (Form form : forms) {
        SCOPED_TRACE(formName(form));
        int shown = 0;
        const std::string ps = dir.write("form.ps", glyphPostScript(*font, form, sheet, &shown));
        std::string failure;
        ASSERT_TRUE(testsupport::renderPostScript(ps, dir.path() + "/ref-%d.png", dpi, &failure)) << failure;
        std::vector<std::string> references, compared;
        for (int page = 1; page <= sheet.pages(); ++page) {
            references.push_back(dir.path() + "/ref-" + std::to_string(page) + ".png");
        }
        // The glyphs a Type 0 font leaves out have no outlines: pages of nothing but them are not compared.
        const int pages = (shown + perPage - 1) / perPage;
        references.resize(static_cast<size_t>(pages));
        compared.assign(ours.begin(), ours.begin() + pages);
        const std::vector<testsupport::PageComparison> result =
            testsupport::compareWithReference(compared, references, &failure);
        ASSERT_EQ(result.size(), references.size()) << failure;
        for (const testsupport::PageComparison &c : result) {
            EXPECT_LE(c.outlierPercent, outlierLimit) << "page " << c.page << ", PSNR " << c.psnr;
            if (c.outlierPercent >= figures->worst) {
                figures->worst = c.outlierPercent;
                figures->worstPage = p.label + " " + formName(form) + " page " + std::to_string(c.page);
            }
        }
        figures->pages += static_cast<int>(result.size());
        figures->glyphs += shown;
    }
}

std::vector<Program> systemPrograms()
{
    std::vector<Program> programs;
    for (tttest::Program &p : tttest::systemFonts({"DejaVuSans.ttf"})) {
        programs.push_back({p.label, std::move(p.bytes), tttest::sweepAll() ? -1 : perPage});
    }
    return programs;
}

// The TrueType programs of the Debian reference and, in the sweep, of the fixture PDFs. The sample is the first
// subset whose glyphs fit on one page (a CID font without cmap), so that its page is not mostly empty glyphs.
std::vector<Program> embeddedPrograms()
{
    std::vector<std::string> pdfs;
    if (std::filesystem::exists(tttest::debianReference())) {
        pdfs.push_back(tttest::debianReference());
    }
    if (tttest::sweepAll()) {
        const std::vector<std::string> fixtures = tttest::fixturePdfs();
        pdfs.insert(pdfs.end(), fixtures.begin(), fixtures.end());
    }
    std::vector<Program> programs;
    for (tttest::Program &p : tttest::embeddedPrograms(pdfs)) {
        const std::unique_ptr<FoFiTrueType> font =
            FoFiTrueType::make({reinterpret_cast<const unsigned char *>(p.bytes.data()), p.bytes.size()}, 0);
        if (tttest::sweepAll()) {
            programs.push_back({p.label, std::move(p.bytes)});
        } else if (font && font->getNumGlyphs() <= perPage) {
            programs.push_back({p.label, std::move(p.bytes)});
            break;
        }
    }
    return programs;
}

class TrueTypeRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (testsupport::psRenderTool().empty()) {
            GTEST_SKIP() << "ps-render cannot run here (it needs node and its interpreter)";
        }
    }
    void print(const char *what, const Figures &f)
    {
        std::cout << what << ": " << f.pages << " pages, " << f.glyphs << " glyphs drawn; worst page " << f.worst
                  << " % outliers (" << f.worstPage << ")\n";
    }
    GlobalParamsIniter initer{nullptr};
};

TEST_F(TrueTypeRenderTest, SystemFontsThroughEveryForm)
{
    const std::vector<Program> programs = systemPrograms();
    if (programs.empty()) {
        GTEST_SKIP() << "DejaVu is not installed";
    }
    Figures figures;
    for (const Program &p : programs) {
        compareForms(p, &figures);
    }
    print("system fonts", figures);
}

// Every loca form; the sample draws the font whose glyph data lie out of glyph order.
TEST_F(TrueTypeRenderTest, BuiltFontsThroughEveryForm)
{
    Figures figures;
    for (const tttest::Program &p : tttest::builtFonts()) {
        if (tttest::sweepAll() || p.label == "loca out of order") {
            compareForms({p.label, p.bytes}, &figures);
        }
    }
    print("built fonts", figures);
}

TEST_F(TrueTypeRenderTest, EmbeddedProgramsThroughEveryForm)
{
    if (!testsupport::haveFontExtractionTools()) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not available to " << testsupport::systemPython();
    }
    const std::vector<Program> programs = embeddedPrograms();
    if (programs.empty()) {
        GTEST_SKIP() << "the Debian reference is not installed";
    }
    Figures figures;
    for (const Program &p : programs) {
        compareForms(p, &figures);
    }
    print("embedded programs", figures);
}

} // namespace
