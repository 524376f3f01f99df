#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "graphics/GfxState.h"
#include "interpreter/BBoxOutputDev.h"
#include "interpreter/PreScanOutputDev.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

// The pre-scan and bounding-box devices against independent readers, on a sample of the pages that
// tools/prescan-bbox-sweep.py compares in full: the transparency that pikepdf finds in the resources each page
// reaches and uses (tests/data/interpreter/make_transparency_resources.py), and the path and image boxes of
// PyMuPDF (make_bbox_oracle.py).

namespace {

// A documentation file (an absolute path) or a fixture below tests/data; null when it is not installed.
PDFDoc *openSource(std::map<std::string, std::unique_ptr<PDFDoc>> &docs, const std::string &name)
{
    std::unique_ptr<PDFDoc> &doc = docs[name];
    if (!doc) {
        const std::string path = name.starts_with("/") ? name : testsupport::dataPath(name);
        if (std::filesystem::exists(path)) {
            doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        }
    }
    return doc && doc->isOk() ? doc.get() : nullptr;
}

class AnalysisOracle : public ::testing::Test
{
protected:
    std::map<std::string, std::unique_ptr<PDFDoc>> docs;
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

//------------------------------------------------------------------------
// Transparency
//------------------------------------------------------------------------

TEST_F(AnalysisOracle, PagesFlaggedForTransparencyUseIt)
{
    // The pages that reach transparency, and whether their content uses what they reach.
    std::map<std::pair<std::string, int>, bool> reaching;
    std::ifstream in(testsupport::dataPath("interpreter/transparency-resources.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, reach, used;
        int page = 0;
        fields >> name >> page >> reach >> used;
        reaching[{name, page}] = used != "used=-";
    }
    ASSERT_FALSE(reaching.empty());
    // Every page that reaches transparency, and pages of the documentation that reach none.
    std::set<std::pair<std::string, int>> sample;
    for (const auto &entry : reaching) {
        sample.insert(entry.first);
    }
    for (const char *doc : {"/usr/share/doc/asymptote/asymptote.pdf", "/usr/share/doc/gnuplot/gnuplot.pdf",
                            "/usr/share/debian-reference/debian-reference.en.pdf"}) {
        for (int page = 1; page <= 200; page += 23) {
            sample.insert({doc, page});
        }
    }
    int scanned = 0;
    for (const auto &[name, page] : sample) {
        PDFDoc *doc = openSource(docs, name);
        if (!doc || page > doc->getNumPages()) {
            continue;
        }
        testsupport::ErrorCapture errors;
        PreScanOutputDev dev(psLevel3);
        doc->displayPage(&dev, page, 72, 72, 0, false, true, false);
        const auto found = reaching.find({name, page});
        const bool used = found != reaching.end() && found->second;
        EXPECT_EQ(dev.hasTransparency(), used) << name << " page " << page;
        ++scanned;
    }
    EXPECT_GT(scanned, 0);
}

//------------------------------------------------------------------------
// Bounding boxes
//------------------------------------------------------------------------

using Box = std::optional<std::array<double, 4>>;

struct OraclePage
{
    Box paths;  // PyMuPDF's paths and images
    Box text;   // and its glyphs
    Box shades; // its shadings
    int rotate = 0;
};

Box readBox(std::istringstream &fields)
{
    int has = 0;
    std::array<double, 4> b{};
    fields >> has >> b[0] >> b[1] >> b[2] >> b[3];
    return has ? Box(b) : std::nullopt;
}

std::map<std::string, std::map<int, OraclePage>> readBoxes()
{
    std::map<std::string, std::map<int, OraclePage>> files;
    std::ifstream in(testsupport::dataPath("interpreter/bboxlog-boxes.txt"));
    std::string line;
    std::map<int, OraclePage> *current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        if (line.starts_with("file ")) {
            current = &files[line.substr(5)];
            continue;
        }
        int page = 0;
        fields >> page;
        OraclePage p;
        p.paths = readBox(fields);
        p.text = readBox(fields);
        p.shades = readBox(fields);
        fields >> p.rotate;
        if (current) {
            (*current)[page] = p;
        }
    }
    return files;
}

// The box with what the comparison needs to judge it: the widest line painted and whether any clip was smaller
// than the page.
class JudgedBBoxOutputDev : public BBoxOutputDev
{
public:
    explicit JudgedBBoxOutputDev(bool text) : BBoxOutputDev(text, true, true, true) {}
    void stroke(GfxState *state) override
    {
        note(state);
        BBoxOutputDev::stroke(state);
    }
    void fill(GfxState *state) override
    {
        note(state);
        BBoxOutputDev::fill(state);
    }
    void eoFill(GfxState *state) override
    {
        note(state);
        BBoxOutputDev::eoFill(state);
    }
    Box box() const { return getHasGraphics() ? Box({getX1(), getY1(), getX2(), getY2()}) : std::nullopt; }

    double halfWidth = 0;
    bool clipped = false;

private:
    void note(GfxState *state)
    {
        halfWidth = std::max(halfWidth, state->transformWidth(state->getLineWidth()) / 2);
        double xMin, yMin, xMax, yMax;
        state->getClipBBox(&xMin, &yMin, &xMax, &yMax);
        clipped |= xMin > 0.5 || yMin > 0.5 || xMax < state->getPageWidth() - 0.5 ||
                   yMax < state->getPageHeight() - 0.5;
    }
};

// The largest difference of the four sides; infinite when only one side has a box.
double sideDifference(const Box &a, const Box &b)
{
    if (!a || !b) {
        return !a && !b ? 0 : INFINITY;
    }
    double d = 0;
    for (size_t i = 0; i < 4; ++i) {
        d = std::max(d, std::fabs((*a)[i] - (*b)[i]));
    }
    return d;
}

TEST_F(AnalysisOracle, BoxesAgreeWithPyMuPDF)
{
    const auto files = readBoxes();
    ASSERT_FALSE(files.empty());
    int compared = 0;
    for (const auto &[name, pages] : files) {
        // The first page of each fixture, every 263rd of the first 800 of the documentation.
        const int stride = name.starts_with("/") ? 263 : 1000;
        for (const auto &[number, expected] : pages) {
            if (number % stride != 1 || number > 800 || expected.rotate != 0 || expected.shades) {
                continue;
            }
            PDFDoc *doc = openSource(docs, name);
            if (!doc) {
                break;
            }
            testsupport::ErrorCapture errors;
            JudgedBBoxOutputDev paths(false);
            doc->displayPage(&paths, number, 72, 72, 0, false, true, false);
            const std::string where = name + " page " + std::to_string(number);
            // PyMuPDF's boxes are not cut to the clip.
            if (paths.clipped) {
                continue;
            }
            // Our paths are widened by half their line width.
            EXPECT_LE(sideDifference(paths.box(), expected.paths), paths.halfWidth + 1) << where;
            // Glyphs reach from the font's descent to its ascent, PyMuPDF's from their outlines or font box.
            JudgedBBoxOutputDev all(true);
            doc->displayPage(&all, number, 72, 72, 0, false, true, false);
            EXPECT_LE(sideDifference(all.box(), expected.text), 12) << where << " with text";
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

} // namespace
