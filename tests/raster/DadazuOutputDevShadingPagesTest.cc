// Pages of smooth shadings (tests/data/raster/shadings, made by make_shading_fixtures.py there) rendered through
// the interpreter's sh operator and the raster device's shaded fills, against mutool draw through
// tools/compare-render.py: at most 1 % of a page's pixels may lie more than 24 outside the 3 × 3 envelope of
// mutool's rendering. The figures of every page are printed.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

std::string shadingFixture(const std::string &file)
{
    return CORVANE_SOURCE_DIR "/tests/data/raster/shadings/" + file;
}

// Our rendering of page 1 of `pdf` against mutool's at `dpi`: the outlier percentage, printed with the PSNR.
double outlierPercent(const std::string &pdf, int dpi)
{
    testsupport::TempDir dir;
    int status = -1;
    const std::string rendered =
        testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " -r " + std::to_string(dpi) + " -o " + dir.path() +
                                    "/ours-%d.ppm " + pdf + " 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << rendered;
    const std::string json = testsupport::runCommand(
        std::string(testsupport::systemPython()) + " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " +
            pdf + " --dpi " + std::to_string(dpi) + " " + dir.path() + "/ours-1.ppm 2>&1",
        &status);
    EXPECT_NE(status, 2) << json;
    std::smatch m;
    if (!std::regex_search(json, m,
                           std::regex(R"re("outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re"))) {
        ADD_FAILURE() << json;
        return 100;
    }
    const double percent = std::stod(m[1]);
    std::cout << pdf.substr(pdf.rfind('/') + 1) << " at " << dpi << " dpi: " << percent << " % outliers, PSNR " << m[2]
              << " dB\n";
    return percent;
}

TEST(DadazuOutputDevShadingPagesTest, ShadingFixturesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    // Axial with and without extension, radial (nested circles, and the linear case a = 0), function-based
    // over a rotated domain, a parameterised triangle mesh, and shading patterns filling and stroking paths.
    const char *const files[] = {"axial-noextend.pdf", "axial-extend.pdf", "axial-page.pdf", "radial.pdf",
                                 "function.pdf",       "gouraud.pdf",      "pattern.pdf"};
    for (int dpi : {72, 150}) {
        for (const char *file : files) {
            EXPECT_LE(outlierPercent(shadingFixture(file), dpi), 1.0) << file << " at " << dpi << " dpi";
        }
    }
}

// The figures of two Debian manuals with meshes, extracted to pages of their own (their forms' content without
// the text) by extract_manual_meshes.py: octave's type 4 triangle mesh, which the raster device scans, and
// asymptote's type 7 tensor-patch surface, which the interpreter subdivides. Their outliers lie on the
// hairlines drawn over the meshes (see VectorFixturesMatchMutool for why thin lines differ), most at 72 dpi.
TEST(DadazuOutputDevShadingPagesTest, ManualMeshesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    testsupport::TempDir dir;
    int status = -1;
    const std::string extracted = testsupport::runCommand(
        std::string(testsupport::systemPython()) +
            " " CORVANE_SOURCE_DIR "/tests/data/raster/shadings/extract_manual_meshes.py " + dir.path() + " 2>&1",
        &status);
    if (status == 2) {
        GTEST_SKIP() << "the Debian documentation PDFs are not installed";
    }
    ASSERT_EQ(status, 0) << extracted;
    struct Case
    {
        const char *file;
        int dpi;
        double maxPercent;
    };
    const Case cases[] = {
        {"octave-mesh.pdf", 72, 1.0},
        {"octave-mesh.pdf", 150, 0.5},
        {"asymptote-mesh.pdf", 72, 2.5}, // half-pixel grid lines over the surface
        {"asymptote-mesh.pdf", 150, 0.5},
    };
    for (const Case &c : cases) {
        EXPECT_LE(outlierPercent(dir.path() + "/" + c.file, c.dpi), c.maxPercent) << c.file << " at " << c.dpi;
    }
}

} // namespace
