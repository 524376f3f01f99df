// The transparency fixtures of tests/data/raster/transparency (made by make_transparency_fixtures.py there
// with pikepdf) through the render harness, against mutool draw through tools/compare-render.py: at most
// 0.5 % of a page's pixels may lie more than 24 outside the 3 × 3 envelope of mutool's rendering. The figures
// of every page are printed.
//
// mutool ignores the transfer functions of soft masks, so the pages that have them are compared with its
// rendering of soft-masks-tr-reference.pdf, which passes the mask groups' colours and opacities through the
// same functions.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

std::string fixture(const std::string &name)
{
    return testsupport::dataPath("raster/transparency/" + name);
}

struct Case
{
    const char *file;
    // The pages of ours that are compared, and the reference file with its pages in the same order.
    std::vector<int> pages;
    const char *referenceFile;
    const char *referencePages;
    std::vector<int> dpis = {72, 150};
};

TEST(DadazuOutputDevGroupsRender, TransparencyFixturesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    const std::vector<Case> cases = {
        {"opacity.pdf", {1}, "opacity.pdf", "1"},
        {"blend-modes.pdf", {1, 2}, "blend-modes.pdf", "1-2"},
        {"soft-masks.pdf", {1, 4, 6, 7, 8}, "soft-masks.pdf", "1,4,6,7,8"},
        {"soft-masks.pdf", {2, 3, 5}, "soft-masks-tr-reference.pdf", "1-3"},
        {"groups.pdf", {1, 2, 3, 4, 5}, "groups.pdf", "1-5"},
        // The benchmark's A4 page, once: it takes a while under the sanitizers.
        {"transparency-page.pdf", {1}, "transparency-page.pdf", "1", {72}},
    };
    for (const Case &c : cases) {
        for (const int dpi : c.dpis) {
            testsupport::TempDir dir;
            int status = -1;
            const std::string rendered =
                testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " -r " + std::to_string(dpi) + " -o " +
                                            dir.path() + "/ours-%d.ppm " + fixture(c.file) + " 2>&1",
                                        &status);
            ASSERT_EQ(status, 0) << rendered;
            EXPECT_EQ(rendered, "") << c.file << ": the fixtures draw without complaint";
            std::string ours;
            for (int p : c.pages) {
                ours += " " + dir.path() + "/ours-" + std::to_string(p) + ".ppm";
            }
            const std::string json =
                testsupport::runCommand(std::string(testsupport::systemPython()) +
                                            " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " +
                                            fixture(c.referenceFile) + " --pages " + c.referencePages + " --dpi " +
                                            std::to_string(dpi) + " --heat-map-dir " + dir.path() + ours + " 2>&1",
                                        &status);
            ASSERT_NE(status, 2) << json;
            const std::regex page(
                R"re("page": (\d+),[^}]*?"outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re");
            size_t seen = 0;
            for (std::sregex_iterator it(json.begin(), json.end(), page), end; it != end; ++it, ++seen) {
                const double percent = std::stod((*it)[2]);
                std::cout << c.referenceFile << " page " << (*it)[1] << " at " << dpi << " dpi: " << percent
                          << " % outliers, PSNR " << (*it)[3] << " dB\n";
                EXPECT_LE(percent, 0.5) << c.referenceFile << " page " << (*it)[1] << " at " << dpi << " dpi";
            }
            EXPECT_EQ(seen, c.pages.size()) << json;
        }
    }
}

} // namespace
