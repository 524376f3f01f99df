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
            testsupport::TempDir dir;
            int status = -1;
            const std::string rendered =
                testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " -r " + std::to_string(dpi) + " -o " +
                                            dir.path() + "/ours-%d.ppm " + shadingFixture(file) + " 2>&1",
                                        &status);
            ASSERT_EQ(status, 0) << rendered;
            const std::string json = testsupport::runCommand(
                std::string(testsupport::systemPython()) +
                    " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " + shadingFixture(file) + " --dpi " +
                    std::to_string(dpi) + " " + dir.path() + "/ours-1.ppm 2>&1",
                &status);
            ASSERT_NE(status, 2) << json;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(
                json, m, std::regex(R"re("outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re")))
                << json;
            const double percent = std::stod(m[1]);
            std::cout << file << " at " << dpi << " dpi: " << percent << " % outliers, PSNR " << m[2] << " dB\n";
            EXPECT_LE(percent, 1.0) << file << " at " << dpi << " dpi";
        }
    }
}

} // namespace
