// The pages of the digest table (tests/data/raster/digests/digests.txt, made by tools/render-digests.py before
// the rasteriser's fast paths went in) must come out byte for byte as they did. The script checks every row;
// this test a sample that keeps every colour mode and the three resolutions in view.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

struct DigestRun
{
    std::string file; // as in the table: relative to the repository, or absolute
    std::string mode;
    int dpi;
    int first;
    int last;
};

// Pages of the Debian documentation (text in Type 1 fonts, vector figures, images) at each resolution.
const DigestRun debianRuns[] = {
    {"/usr/share/doc/asymptote/CAD.pdf", "rgb8", 72, 1, 7},
    {"/usr/share/doc/asymptote/CAD.pdf", "cmyk8", 72, 1, 3},
    {"/usr/share/doc/octave/refcard-a4.pdf", "xbgr8", 72, 1, 3},
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "mono1", 72, 1, 4},
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "rgb8", 150, 11, 11},
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "devicen8", 150, 41, 41},
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "bgr8", 300, 1, 1},
    {"/usr/share/doc/gnuplot/gnuplot.pdf", "mono8", 150, 1, 1},
};

const char *const modes[] = {"mono1", "mono8", "rgb8", "bgr8", "xbgr8", "cmyk8", "devicen8"};

std::string fullPath(const std::string &file)
{
    return file[0] == '/' ? file : std::string(CORVANE_SOURCE_DIR) + "/" + file;
}

struct Table
{
    std::map<std::string, std::uintmax_t> sizes;
    // "FILE MODE DPI PAGE" to "WIDTHxHEIGHT HASH".
    std::map<std::string, std::string> rows;
};

Table readTable()
{
    Table table;
    std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/raster/digests/digests.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string a, b, c, d, e, f;
        fields >> a >> b >> c >> d;
        if (a == "#" && b == "bytes") {
            table.sizes[c] = std::stoull(d);
        } else if (fields >> e >> f) {
            table.rows[a + " " + b + " " + c + " " + d] = e + " " + f;
        }
    }
    return table;
}

// The pages of one run that differ from the table, or the harness's failure.
std::vector<std::string> differences(const Table &table, const DigestRun &run)
{
    int status = -1;
    const std::string output = testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " --digest -m " + run.mode +
                                                           " -r " + std::to_string(run.dpi) + " -f " +
                                                           std::to_string(run.first) + " -l " +
                                                           std::to_string(run.last) + " " + fullPath(run.file) +
                                                           " 2>/dev/null",
                                                       &status);
    if (status != 0) {
        return {"the harness failed with status " + std::to_string(status)};
    }
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string page, size, hash;
    int pages = 0;
    while (lines >> page >> size >> hash) {
        ++pages;
        const std::string key = run.file + " " + run.mode + " " + std::to_string(run.dpi) + " " + page;
        const auto it = table.rows.find(key);
        const std::string want = it == table.rows.end() ? "no row" : it->second;
        if (want != size + " " + hash) {
            found.push_back(key + ": " + size + " " + hash + ", table " + want);
        }
    }
    if (pages != run.last - run.first + 1) {
        found.push_back("rendered " + std::to_string(pages) + " pages");
    }
    return found;
}

TEST(RenderDigestsTest, FixturePagesMatchTheTable)
{
    // Vector drawings, the text fixtures (embedded, substitute and Type 3 fonts, the render modes), groups and
    // blend modes, shadings, tiling and images, each in one mode so that the modes take turns over them.
    const char *const fixtures[] = {
        "render/cairo-chart.pdf",        "render/reportlab-shapes.pdf", "text/cairo-text.pdf",
        "text/cairo-type3.pdf",          "text/render-modes.pdf",       "text/reportlab-text.pdf",
        "transparency/blend-modes.pdf",  "transparency/groups.pdf",     "shadings/radial.pdf",
        "shadings/gouraud.pdf",          "tiling/uncolored.pdf",        "images/images.pdf",
        "transparency/opacity.pdf",      "render/cairo-map.pdf",
    };
    const Table table = readTable();
    ASSERT_FALSE(table.rows.empty());
    int turn = 0;
    for (const char *fixture : fixtures) {
        const std::string file = std::string("tests/data/raster/") + fixture;
        const auto size = table.sizes.find(file);
        ASSERT_NE(size, table.sizes.end()) << file << " is not in the table";
        ASSERT_EQ(std::filesystem::file_size(fullPath(file)), size->second) << file << " changed: make the table again";
        // Every page of the file: the table knows how many.
        DigestRun run = {file, modes[turn++ % 7], 72, 1, 0};
        while (table.rows.count(file + " " + run.mode + " 72 " + std::to_string(run.last + 1))) {
            ++run.last;
        }
        ASSERT_GT(run.last, 0) << file << " " << run.mode << " has no rows";
        EXPECT_EQ(differences(table, run), std::vector<std::string>{}) << file << " " << run.mode;
    }
}

TEST(RenderDigestsTest, DocumentationPagesMatchTheTable)
{
    const Table table = readTable();
    for (const DigestRun &run : debianRuns) {
        const auto size = table.sizes.find(run.file);
        if (!std::filesystem::exists(run.file)) {
            GTEST_SKIP() << "the Debian documentation PDFs are not installed (tools/bootstrap installs them)";
        }
        if (size == table.sizes.end() || std::filesystem::file_size(run.file) != size->second) {
            // Another version of the package: the table says nothing about it.
            continue;
        }
        EXPECT_EQ(differences(table, run), std::vector<std::string>{}) << run.file << " " << run.mode;
    }
}

} // namespace
