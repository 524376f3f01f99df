// tools/compare-render.py, the comparison of our page renderings with a reference renderer's: outliers against
// the reference's 3 × 3 envelope, PSNR, heat maps and the reference rendered through mutool.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/document/DocumentTestSupport.h"
#include "tests/support/DecodedImage.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::runCommand;
using Pixel = std::array<unsigned char, 3>;

// An RGB page stored row by row from the top: pixel (x, y) is element y * width + x, so (5, 2) of
// a 40-wide page is element 85. Nothing checks the range, so callers must keep x below width and y
// below height.
struct Image
{
    Image(int w, int h, Pixel fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Pixel &at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Pixel &at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    std::string ppm() const
    {
        // Binary PPM: a text header giving the size and the maximum value 255, then three bytes
        // per pixel with no row padding, so a 40 × 30 page has 3600 bytes after the header.
        std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (const Pixel &p : pixels) {
            out.append(reinterpret_cast<const char *>(p.data()), 3);
        }
        return out;
    }
    int width, height;
    std::vector<Pixel> pixels;
};

struct ScriptRun
{
    int status = 0;
    std::string output;
};

// Standard error is merged into the output, so the tests find JSON, text reports and error
// messages in the same string; the exit status comes back separately.
ScriptRun compareRender(const std::string &arguments)
{
    ScriptRun run;
    run.output = runCommand(std::string(testsupport::systemPython()) +
                                " " CORVANE_SOURCE_DIR "/tools/compare-render.py " + arguments + " 2>&1",
                            &run.status);
    return run;
}

// The number after "key": in the script's JSON (the first one, which is the first page's for page entries).
double jsonNumber(const std::string &json, const std::string &key)
{
    std::smatch m;
    // The quotes around the key keep "outliers" from matching inside another key. Only digits,
    // signs, points and exponents are captured, so a value such as inf adds a failure and gives
    // NaN, which no equality check accepts.
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": ([-0-9.e+]+)"))) {
        ADD_FAILURE() << "no " << key << " in " << json;
        return NAN;
    }
    return std::stod(m[1]);
}

// The two colours differ by 180, 110 and 40, each above the tolerance of 24, so a shifted edge
// would count as outliers without the envelope. Both also leave room for the deltas below to stay
// within 0 to 255.
const Pixel left = {200, 150, 100};
const Pixel right = {20, 40, 60};

// A 40 × 30 page, split at column 20 into two colours.
Image referencePage()
{
    Image ref(40, 30, left);
    for (int y = 0; y < 30; ++y) {
        for (int x = 20; x < 40; ++x) {
            ref.at(x, y) = right;
        }
    }
    return ref;
}

// One altered pixel of ours: delta is added per channel to the reference colour at (x, y), and
// outlier says whether the script must count it. The positions in use stay at least two columns
// from the edge, so the 3 × 3 envelope there is a single colour and the delta alone decides.
struct Change
{
    int x, y;
    std::array<int, 3> delta;
    bool outlier;
};

// Ours: one pixel larger each way (the extra column and row must be cropped away), the edge a column to the
// right (inside the envelope), and pixels moved off the reference's colour.
const Change changes[] = {
    {5, 5, {25, 0, 0}, true},     // over the maximum by 25
    {6, 5, {0, -25, 0}, true},    // under the minimum by 25
    {7, 5, {0, 0, 30}, true},     //
    {5, 20, {40, 40, 40}, true},  // all channels: one outlier
    {30, 25, {25, 0, 0}, true},   //
    {10, 10, {24, 0, 0}, false},  // exactly the tolerance
    {12, 10, {0, 0, -24}, false}, //
    {33, 12, {0, 24, 0}, false},  //
};

Image ourPage()
{
    // The green filler survives only in column 40 and row 30. If the script compared those instead
    // of cropping them, the outlier and pixel counts would both change.
    Image ours(41, 31, {0, 255, 0});
    const Image ref = referencePage();
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Column 20 gets the left colour where the reference already has the right one. The
            // reference's columns 19 to 21 hold both colours, so the shifted column lies inside
            // the envelope.
            ours.at(x, y) = x <= 20 ? left : right;
        }
    }
    for (const Change &c : changes) {
        for (int i = 0; i < 3; ++i) {
            // The base is the reference's colour and not ours, so each delta is the exact distance
            // from the envelope.
            ours.at(c.x, c.y)[i] = static_cast<unsigned char>(ref.at(c.x, c.y)[i] + c.delta[i]);
        }
    }
    return ours;
}

// PSNR compares pixel with pixel, without envelope or tolerance, so the shifted column and the
// tolerated changes count too. The column adds 30 * (180² + 110² + 40²) = 1383000 and the changes
// 9303; over 3600 samples that gives about 22.3 dB.
double expectedPsnr()
{
    const Image ref = referencePage(), ours = ourPage();
    double squared = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            for (int i = 0; i < 3; ++i) {
                const double d = ours.at(x, y)[i] - ref.at(x, y)[i];
                squared += d * d;
            }
        }
    }
    return 10 * std::log10(255.0 * 255.0 * 40 * 30 * 3 / squared);
}

TEST(CompareRenderTest, CountsPixelsOutsideTheReferenceEnvelopeAndDrawsTheirHeatMap)
{
    testsupport::TempDir dir;
    const std::string ref = dir.write("ref.ppm", referencePage().ppm());
    const std::string ours = dir.write("ours.ppm", ourPage().ppm());
    const std::string heat = dir.makeDir("heat");

    const ScriptRun run =
        compareRender("--reference " + ref + " --json --threshold 0.1 --heat-map-dir " + heat + " " + ours);
    EXPECT_EQ(run.status, 1) << run.output; // 5 of 1200 pixels is above 0.1 %
    EXPECT_EQ(jsonNumber(run.output, "outliers"), 5);
    EXPECT_EQ(jsonNumber(run.output, "pixels"), 1200);
    EXPECT_NEAR(jsonNumber(run.output, "outlier_percent"), 100.0 * 5 / 1200, 1e-9);
    EXPECT_NEAR(jsonNumber(run.output, "psnr"), expectedPsnr(), 1e-9);
    // The reported size is that of our image before cropping, although the pixel count above
    // covers only the common 40 × 30 area. The match includes the JSON's indentation.
    EXPECT_NE(run.output.find("\"ours_size\": [\n    41,\n    31\n   ]"), std::string::npos) << run.output;

    // The heat map is named after our image, ours.ppm giving ours-heat.png, and has the cropped
    // size.
    const testsupport::DecodedImage map = testsupport::decodeWithPil(heat + "/ours-heat.png");
    ASSERT_TRUE(map.ok) << map.error;
    ASSERT_EQ(map.width, 40);
    ASSERT_EQ(map.height, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            bool outlier = false;
            for (const Change &c : changes) {
                outlier |= c.outlier && c.x == x && c.y == y;
            }
            const std::vector<unsigned char> red = {255, 0, 0};
            // Pure red must appear at the five outliers and nowhere else, so the three changes of
            // exactly 24 and the shifted column must not be marked.
            ASSERT_EQ(map.at(x, y) == red, outlier) << x << "," << y;
        }
    }
}

TEST(CompareRenderTest, PagesWithinTheThresholdGetNoHeatMap)
{
    testsupport::TempDir dir;
    const std::string ref = dir.write("ref.ppm", referencePage().ppm());
    const std::string ours = dir.write("ours.ppm", ourPage().ppm());
    const std::string same = dir.write("same.ppm", referencePage().ppm());

    // The "--" ends the list of references, which would otherwise go on taking file names. Images
    // pair up in order: ref with ours, then ref with same. The 0.4167 % of the first pair is under
    // the threshold of 1, hence exit status 0.
    const ScriptRun run = compareRender("--threshold 1 --reference " + ref + " " + ref + " -- " + ours + " " + same);
    EXPECT_EQ(run.status, 0) << run.output;
    // Worst page first; identical pages have no noise at all.
    char psnr[32];
    snprintf(psnr, sizeof psnr, "%.2f", expectedPsnr());
    EXPECT_EQ(run.output, "page 1: 0.4167 % outliers (5 of 1200), PSNR " + std::string(psnr) +
                              " dB\npage 2: 0.0000 % outliers (0 of 1200), PSNR inf dB\n");
    EXPECT_TRUE(testsupport::readFile(dir.path() + "/ours-heat.png").empty());
}

TEST(CompareRenderTest, ReferenceRenderedWithMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    // Two pages of 20 × 10 points, each one rectangle on pixel boundaries at 144 dpi: red on page 1, blue on 2.
    auto stream = [](const std::string &ops) {
        return "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
    };
    doctest::PdfSpec spec;
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 20 10] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        stream("1 0 0 rg 5 2 10 6 re f"),
        stream("0 0 1 rg 5 2 10 6 re f"),
    };
    testsupport::TempDir dir;
    const std::string pdf = dir.write("pages.pdf", doctest::buildPdf(spec));
    // At 144 dpi a point is two pixels, so the page is 40 × 20 and the rectangle from x 5 to 15
    // and y 2 to 8 covers columns 10 to 29 and rows 4 to 15. It is centred vertically, so PDF's
    // upward y axis needs no flip here.
    auto page = [](Pixel ink) {
        Image image(40, 20, {255, 255, 255});
        for (int y = 4; y < 16; ++y) {
            for (int x = 10; x < 30; ++x) {
                image.at(x, y) = ink;
            }
        }
        return image;
    };
    const std::string red = dir.write("red.ppm", page({255, 0, 0}).ppm());
    const std::string blue = dir.write("blue.ppm", page({0, 0, 255}).ppm());

    ScriptRun run = compareRender("--pdf " + pdf + " --dpi 144 --json " + red + " " + blue);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(jsonNumber(run.output, "outliers"), 0);
    EXPECT_EQ(jsonNumber(run.output, "pixels"), 800);
    // jsonNumber sees only the first page's entry, so the second page's presence is looked for
    // separately.
    EXPECT_NE(run.output.find("\"page\": 2"), std::string::npos) << run.output;

    // Page 2 against the red page: the rectangle's 240 pixels differ.
    run = compareRender("--pdf " + pdf + " --dpi 144 --pages 2 --json --heat-map-dir " + dir.path() + " " + red);
    EXPECT_EQ(run.status, 1) << run.output;
    // The edge pixels count as well: white and blue both have 255 in the blue channel, so the
    // envelope's minimum there is 255 while red has 0.
    EXPECT_EQ(jsonNumber(run.output, "outliers"), 240);
    EXPECT_EQ(jsonNumber(run.output, "page"), 2);
}

// Exit status 2 stands for input the script cannot work with, apart from 1, which reports pages
// over the threshold.
TEST(CompareRenderTest, UnusableArgumentsAndImagesFailWithAMessage)
{
    testsupport::TempDir dir;
    const std::string ref = dir.write("ref.ppm", referencePage().ppm());
    // The header promises 3600 bytes of pixels and five follow.
    const std::string broken = dir.write("broken.ppm", "P6\n40 30\n255\nshort");
    struct Case
    {
        std::string arguments, message;
    } cases[] = {
        {"--reference " + ref + " -- " + ref + " " + ref, "2 images of ours for 1 reference images"},
        {"--reference " + ref + " -- " + broken, "cannot read " + broken},
        {"--reference " + ref + " --pages 1 " + ref, "--pages needs --pdf"},
        {"--pdf " + ref + " --pages 3-1 " + ref, "bad page range \"3-1\""},
        {"--pdf " + dir.path() + "/missing.pdf " + ref, "mutool draw failed"},
    };
    for (const Case &c : cases) {
        const ScriptRun run = compareRender(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("compare-render: " + c.message), std::string::npos) << run.output;
    }
}

} // namespace
