#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/support/TestSupport.h"

// The content operators against independent readers, on the Debian documentation PDFs and on fixtures that
// reportlab and cairo wrote: the fills, strokes, clips and glyphs `mutool trace` lists, and the character
// origins and advances of PyMuPDF's rawdict. tests/data/interpreter/make_content_oracles.py wrote both.

namespace {

// A fixture of tests/data, or a documentation file below /usr/share/doc; null when it is not installed.
std::unique_ptr<PDFDoc> openSource(const std::string &source)
{
    const std::string path =
        source.starts_with("interpreter/") ? testsupport::dataPath(source) : "/usr/share/doc/" + source;
    if (!std::filesystem::exists(path)) {
        return nullptr;
    }
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    return doc->isOk() ? std::move(doc) : nullptr;
}

// Runs a page's contents over its crop box at 72 dpi with the y axis down, the coordinates of both readers,
// without the crop box clip, which neither reader lists.
void runPage(PDFDoc *doc, int number, OutputDev *out)
{
    Page *page = doc->getCatalog()->getPage(number);
    ASSERT_NE(page, nullptr);
    Gfx gfx(doc, out, number, page->getResourceDict(), 72, 72, page->getCropBox(), nullptr, 0, nullptr, nullptr);
    Object contents = page->getContents();
    gfx.saveState();
    gfx.display(&contents);
    gfx.restoreState();
}

// The documentation files use composite fonts over CMaps that need no data files.
class ContentOracle : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

//------------------------------------------------------------------------
// Device calls
//------------------------------------------------------------------------

struct TracedPage
{
    std::string source;
    int number;
    int fills, strokes, clips, glyphs;
};

std::vector<TracedPage> readTraceCounts()
{
    std::ifstream in(testsupport::dataPath("interpreter/trace-counts.txt"));
    std::vector<TracedPage> pages;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        TracedPage p;
        fields >> p.source >> p.number >> p.fills >> p.strokes >> p.clips >> p.glyphs;
        pages.push_back(p);
    }
    return pages;
}

TEST_F(ContentOracle, FillsStrokesClipsAndGlyphsAgreeWithMutoolTrace)
{
    const std::vector<TracedPage> pages = readTraceCounts();
    ASSERT_GT(pages.size(), 100u);
    std::map<std::string, std::unique_ptr<PDFDoc>> docs;
    int compared = 0;
    for (const TracedPage &expected : pages) {
        std::unique_ptr<PDFDoc> &doc = docs[expected.source];
        if (!doc) {
            doc = openSource(expected.source);
        }
        if (!doc) {
            continue;
        }
        testsupport::ErrorCapture errors;
        testsupport::RecordingOutputDev dev;
        // Type 3 glyphs arrive as characters, as the trace lists them.
        dev.type3Glyphs = false;
        runPage(doc.get(), expected.number, &dev);
        const std::string where = expected.source + " page " + std::to_string(expected.number);
        EXPECT_EQ(dev.count("fill") + dev.count("eoFill"), expected.fills) << where;
        EXPECT_EQ(dev.count("stroke"), expected.strokes) << where;
        EXPECT_EQ(dev.count("clip") + dev.count("eoClip") + dev.count("clipToStrokePath"), expected.clips) << where;
        EXPECT_EQ(dev.count("drawChar"), expected.glyphs) << where;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

//------------------------------------------------------------------------
// Glyph positions
//------------------------------------------------------------------------

// Every glyph's origin in device space and, for horizontal fonts, the length of the advance the interpreter
// reports without the character and word spacing, which PyMuPDF leaves out of a character's box. MuPDF keeps
// font widths as whole thousandths of the font size and takes a character's box from the font program's
// advance, so each glyph may differ from ours by about a thousandth of its size, and origins by the sum of
// that over the glyphs since the text was last positioned; `allowance` is what this glyph adds.
class GlyphRecorder : public testsupport::RecordingOutputDev
{
public:
    struct Glyph
    {
        double x, y, advance;
        double allowance = 0;
        bool positioned = false;
    };
    std::vector<Glyph> glyphs;

    void updateTextPos(GfxState *state) override
    {
        RecordingOutputDev::updateTextPos(state);
        positioned = true;
    }

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override
    {
        RecordingOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        const double *ctm = state->getCTM();
        const double *tm = state->getTextMat();
        const double ux = x - originX, uy = y - originY;
        // The spacing runs along the text line, in text space before the text matrix.
        const bool space = nBytes == 1 && code == 32;
        const double spacing = (state->getCharSpace() + (space ? state->getWordSpace() : 0)) * state->getHorizScaling();
        const double vx = dx - tm[0] * spacing, vy = dy - tm[1] * spacing;
        Glyph g{ctm[0] * ux + ctm[2] * uy + ctm[4], ctm[1] * ux + ctm[3] * uy + ctm[5],
                std::hypot(ctm[0] * vx + ctm[2] * vy, ctm[1] * vx + ctm[3] * vy)};
        g.allowance = 0.001 * state->getTransformedFontSize() * std::max(1.0, std::fabs(state->getHorizScaling()));
        g.positioned = positioned;
        positioned = false;
        glyphs.push_back(g);
    }

private:
    bool positioned = true;
};

struct PositionedPage
{
    std::string source;
    int number;
    size_t count;
    // A sample of the page's glyphs by index: x, y and the advance, NaN where the oracle gives none.
    std::vector<std::pair<size_t, GlyphRecorder::Glyph>> glyphs;
};

std::vector<PositionedPage> readGlyphPositions()
{
    std::ifstream in(testsupport::dataPath("interpreter/glyph-positions.txt"));
    std::vector<PositionedPage> pages;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        if (line.starts_with("page ")) {
            std::string tag;
            PositionedPage p;
            fields >> tag >> p.source >> p.number >> p.count;
            pages.push_back(std::move(p));
            continue;
        }
        size_t index;
        std::string adv;
        GlyphRecorder::Glyph g;
        fields >> index >> g.x >> g.y >> adv;
        g.advance = adv == "-" ? NAN : std::stod(adv);
        pages.back().glyphs.emplace_back(index, g);
    }
    return pages;
}

TEST_F(ContentOracle, GlyphOriginsAndAdvancesAgreeWithPyMuPDF)
{
    // PyMuPDF keeps coordinates as floats and its file three decimals.
    constexpr double precision = 0.01;
    const std::vector<PositionedPage> pages = readGlyphPositions();
    ASSERT_GT(pages.size(), 10u);
    int compared = 0;
    for (const PositionedPage &expected : pages) {
        std::unique_ptr<PDFDoc> doc = openSource(expected.source);
        if (!doc) {
            continue;
        }
        testsupport::ErrorCapture errors;
        GlyphRecorder dev;
        dev.type3Glyphs = false;
        runPage(doc.get(), expected.number, &dev);
        const std::string where = expected.source + " page " + std::to_string(expected.number);
        ASSERT_EQ(dev.glyphs.size(), expected.count) << where;
        // The drift since the text was last positioned, per glyph of ours.
        std::vector<double> drift(dev.glyphs.size());
        for (size_t i = 0; i < dev.glyphs.size(); ++i) {
            const GlyphRecorder::Glyph &g = dev.glyphs[i];
            drift[i] = g.positioned || i == 0 ? g.allowance : drift[i - 1] + g.allowance;
        }
        int bad = 0;
        double worstOrigin = 0, worstShare = 0, worstAdvance = 0, sumOrigin = 0;
        for (const auto &[i, want] : expected.glyphs) {
            if (bad >= 5) {
                break;
            }
            ASSERT_LT(i, dev.glyphs.size()) << where;
            const GlyphRecorder::Glyph &got = dev.glyphs[i];
            const double tolerance = precision + drift[i];
            const double originError = std::max(std::fabs(got.x - want.x), std::fabs(got.y - want.y));
            worstOrigin = std::max(worstOrigin, originError);
            worstShare = std::max(worstShare, originError / tolerance);
            sumOrigin += originError;
            if (!std::isnan(want.advance)) {
                worstAdvance = std::max(worstAdvance, std::fabs(got.advance - want.advance));
            }
            const bool ok =
                std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
                (std::isnan(want.advance) || std::fabs(got.advance - want.advance) <= precision + got.allowance);
            if (!ok) {
                ++bad;
                ADD_FAILURE() << where << " glyph " << i << ": " << got.x << " " << got.y << " " << got.advance
                              << ", expected " << want.x << " " << want.y << " " << want.advance << " within "
                              << tolerance;
            }
        }
        std::printf("%s: %zu glyphs, %zu compared; origin error mean %.4f max %.4f (%.0f%% of its tolerance), "
                    "advance error max %.4f\n",
                    where.c_str(), expected.count, expected.glyphs.size(), sumOrigin / expected.glyphs.size(),
                    worstOrigin, 100 * worstShare, worstAdvance);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

} // namespace
