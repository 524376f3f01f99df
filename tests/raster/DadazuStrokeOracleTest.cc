// Fills and strokes against cairo's rendering of the same scenes (tests/data/raster/strokes, made by
// make_stroke_references.py there): caps, joins, miter limits, dashes, curves and a sheared user space. Edges
// differ between any two anti-aliasing rasterisers, so a pixel counts as wrong only when it lies more than 24
// outside the range of the reference's 3 × 3 neighbourhood.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "tests/support/DadazuPaths.h"
#include "tests/support/TestSupport.h"

namespace {

// Turns each line of a scene list into a Scene, draws it with Dadazu and reduces the bitmap to one
// gray byte per pixel, row by row from y = 0. The test at the end loads the PGM named after the
// scene and walks both buffers with the same y * sceneSize + x index, so render and readPgm must
// keep the same size and order. A scene passes on two measures, a count of outlying pixels and a
// PSNR over the whole picture.
constexpr int sceneSize = 96;

// One line of the scene list. Values stay text until number or numbers parses them, so a key that
// is absent falls back to the caller's default or to an empty list.
struct Scene
{
    std::string kind, name;
    std::map<std::string, std::string> fields;
    std::vector<std::string> path;

    double number(const std::string &key, double dflt) const
    {
        const auto it = fields.find(key);
        return it == fields.end() ? dflt : std::stod(it->second);
    }
    // Splits a comma-separated value, so "3,1" gives {3, 1}. A lone "-" gives an empty list, just
    // as a missing key does.
    std::vector<double> numbers(const std::string &key) const
    {
        std::vector<double> v;
        const auto it = fields.find(key);
        if (it != fields.end() && it->second != "-") {
            std::istringstream in(it->second);
            std::string t;
            while (std::getline(in, t, ',')) {
                v.push_back(std::stod(t));
            }
        }
        return v;
    }
};

// A line reads as kind, name and key=value fields, then a colon and the path tokens. Blank lines
// and lines starting with # are skipped.
std::vector<Scene> readScenes()
{
    std::ifstream in(testsupport::dataPath("raster/strokes/scenes.txt"));
    std::vector<Scene> scenes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Scene s;
        std::istringstream head(line.substr(0, line.find(':')));
        head >> s.kind >> s.name;
        std::string f;
        while (head >> f) {
            s.fields[f.substr(0, f.find('='))] = f.substr(f.find('=') + 1);
        }
        std::istringstream path(line.substr(line.find(':') + 1));
        while (path >> f) {
            s.path.push_back(f);
        }
        scenes.push_back(std::move(s));
    }
    return scenes;
}

// Each operator is a token of its own and each point is one token, so i moves on by the operator
// plus its points: 2 for M and L, 4 for C. Any other token closes the subpath.
DadazuPath buildPath(const std::vector<std::string> &tokens)
{
    DadazuPath p;
    auto pt = [&](size_t i) { return testsupport::parsePts(tokens[i])[0]; };
    for (size_t i = 0; i < tokens.size();) {
        if (tokens[i] == "M") {
            p.moveTo(pt(i + 1).x, pt(i + 1).y);
            i += 2;
        } else if (tokens[i] == "L") {
            p.lineTo(pt(i + 1).x, pt(i + 1).y);
            i += 2;
        } else if (tokens[i] == "C") {
            p.curveTo(pt(i + 1).x, pt(i + 1).y, pt(i + 2).x, pt(i + 2).y, pt(i + 3).x, pt(i + 3).y);
            i += 4;
        } else {
            p.close(false);
            i += 1;
        }
    }
    return p;
}

std::vector<unsigned char> render(const Scene &s)
{
    DadazuBitmap bitmap(sceneSize, sceneSize, 1, dadazuModeRGB8, false);
    Dadazu dz(&bitmap, true, nullptr);
    const DadazuColor white = {255, 255, 255};
    dz.clear(white, 255);
    const std::vector<double> m = s.numbers("matrix");
    // Without exactly six numbers the rasteriser keeps its initial matrix.
    if (m.size() == 6) {
        dz.setMatrix({m[0], m[1], m[2], m[3], m[4], m[5]});
    }
    DadazuPath path = buildPath(s.path);
    if (s.kind == "fill") {
        dz.fill(&path, s.number("eo", 0) != 0);
    } else {
        dz.setLineWidth(s.number("w", 1));
        // The scene list stores cap and join as the numeric values of the enums, so renumbering
        // either enum changes what the scenes draw.
        dz.setLineCap(static_cast<DadazuLineCap>(s.number("cap", 0)));
        dz.setLineJoin(static_cast<DadazuLineJoin>(s.number("join", 0)));
        dz.setMiterLimit(s.number("miter", 10));
        dz.setLineDash(s.numbers("dash"), s.number("phase", 0));
        dz.stroke(path);
    }
    std::vector<unsigned char> gray;
    for (int y = 0; y < sceneSize; ++y) {
        for (int x = 0; x < sceneSize; ++x) {
            // Takes the first of the pixel's three bytes as its gray. Rows are stepped by
            // getRowSize, which need not equal 3 * sceneSize.
            gray.push_back(bitmap.getDataPtr()[y * bitmap.getRowSize() + 3 * x]);
        }
    }
    return gray;
}

// Returns an empty vector unless the header matches byte for byte and exactly 96 × 96 bytes follow
// it; the caller's size check then stops the test.
std::vector<unsigned char> readPgm(const std::string &name)
{
    const std::string data = testsupport::readFile(testsupport::dataPath("raster/strokes/" + name + ".pgm"));
    // The 96 here is spelled out and has to change together with sceneSize.
    const std::string header = "P5\n96 96\n255\n";
    if (data.compare(0, header.size(), header) != 0 || data.size() != header.size() + sceneSize * sceneSize) {
        return {};
    }
    return std::vector<unsigned char>(data.begin() + header.size(), data.end());
}

// For triage: the outliers in red over our rendering, faded, in the test's temporary folder.
void writeHeatMap(const std::string &name, const std::vector<unsigned char> &ours, const std::vector<bool> &outliers)
{
    const std::string path = testing::TempDir() + name + "-heatmap.ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << sceneSize << " " << sceneSize << "\n255\n";
    for (size_t i = 0; i < ours.size(); ++i) {
        // Maps 0..255 to 128..255, so black ink shows as mid gray and the red outliers stand out.
        const char faded = static_cast<char>(128 + ours[i] / 2);
        const char pixel[3] = {outliers[i] ? '\xff' : faded, outliers[i] ? '\0' : faded, outliers[i] ? '\0' : faded};
        out.write(pixel, 3);
    }
    // Reported as a failure so that the file's path appears in the test log; the caller only gets
    // here once the outlier limit has been exceeded.
    ADD_FAILURE() << "heat map of " << name << ": " << path;
}

TEST(DadazuStrokeOracleTest, StrokesAndFillsMatchCairo)
{
    const std::vector<Scene> scenes = readScenes();
    // An unreadable list yields no scenes, and the loop below would then pass without comparing
    // anything.
    ASSERT_FALSE(scenes.empty());
    for (const Scene &s : scenes) {
        const std::vector<unsigned char> ref = readPgm(s.name);
        ASSERT_EQ(ref.size(), static_cast<size_t>(sceneSize * sceneSize)) << s.name;
        const std::vector<unsigned char> ours = render(s);
        std::vector<bool> outlierMap(sceneSize * sceneSize);
        int outliers = 0, inked = 0;
        double squared = 0;
        for (int y = 0; y < sceneSize; ++y) {
            for (int x = 0; x < sceneSize; ++x) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Clamping repeats the border pixels, so the neighbourhood stays inside
                        // the image at its edges.
                        const int xx = std::clamp(x + dx, 0, sceneSize - 1), yy = std::clamp(y + dy, 0, sceneSize - 1);
                        lo = std::min<int>(lo, ref[yy * sceneSize + xx]);
                        hi = std::max<int>(hi, ref[yy * sceneSize + xx]);
                    }
                }
                const int v = ours[y * sceneSize + x];
                // In a flat white area lo and hi are both 255, so a value below 231 is an outlier;
                // where the neighbourhood spans 0 to 255, every value passes.
                const bool outlier = v < lo - 24 || v > hi + 24;
                outlierMap[y * sceneSize + x] = outlier;
                outliers += outlier;
                inked += ref[y * sceneSize + x] < 128;
                squared += (v - ref[y * sceneSize + x]) * (v - ref[y * sceneSize + x]);
            }
        }
        // The floor of 1 avoids a division by zero for identical images, which then score about 88
        // dB.
        const double psnr = 10 * std::log10(255.0 * 255 * sceneSize * sceneSize / std::max(squared, 1.0));
        // The reference inks some hundreds of pixels per scene; a wrong join, cap or dash shows as tens of
        // outliers.
        EXPECT_LE(outliers, 3) << s.name << ": " << outliers << " outliers of " << inked << " inked pixels, PSNR "
                               << psnr;
        // A rendering shifted by one pixel finds its values in the 3 × 3 neighbourhood and may
        // show no outliers, but its squared error still counts here. 20 dB corresponds to a root
        // mean square difference of 25.5 levels.
        EXPECT_GT(psnr, 20) << s.name;
        if (outliers > 3) {
            writeHeatMap(s.name, ours, outlierMap);
        }
    }
}

} // namespace
