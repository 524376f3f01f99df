#include "tests/support/RenderComparison.h"

#include <regex>

#include "tests/support/TestSupport.h"

namespace testsupport {

std::vector<PageComparison> compareWithMutool(const std::string &renderTool, const std::string &pdf, int dpi,
                                              const std::vector<int> &pages, std::string *failure,
                                              const MutoolComparisonOptions &options)
{
    TempDir dir;
    const std::string res = std::to_string(dpi);
    std::vector<std::string> images;
    for (int page : pages) {
        const std::string p = std::to_string(page);
        int status = -1;
        const std::string output = runCommand(renderTool + " " + options.renderArgs + " -r " + res + " -f " + p +
                                                  " -l " + p + " -o " + dir.path() + "/ours-%d.ppm " + pdf + " 2>&1",
                                              &status);
        if (status != 0) {
            *failure = "the render harness failed: " + output;
            return {};
        }
        images.push_back(dir.path() + "/ours-" + p + ".ppm");
    }
    return compareImagesWithMutool(options.referencePdf.empty() ? pdf : options.referencePdf, dpi, pages, images, 0,
                                   dir.path(), failure);
}

std::vector<PageComparison> compareImagesWithMutool(const std::string &pdf, int dpi, const std::vector<int> &pages,
                                                    const std::vector<std::string> &images, int rotate,
                                                    const std::string &heatMapDir, std::string *failure)
{
    std::string ours, pageList;
    for (size_t i = 0; i < pages.size() && i < images.size(); ++i) {
        ours += " " + images[i];
        pageList += (pageList.empty() ? "" : ",") + std::to_string(pages[i]);
    }
    int status = -1;
    const std::string json =
        runCommand(std::string(systemPython()) + " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " + pdf +
                       " --dpi " + std::to_string(dpi) + " --rotate " + std::to_string(rotate) + " --pages " +
                       pageList + " --heat-map-dir " + heatMapDir + ours + " 2>&1",
                   &status);
    if (status == 2) {
        *failure = "compare-render.py failed: " + json;
        return {};
    }
    const std::regex page(R"re("page": (\d+),[^}]*?"outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re");
    std::vector<PageComparison> figures;
    for (std::sregex_iterator it(json.begin(), json.end(), page), end; it != end; ++it) {
        figures.push_back({std::stoi((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    if (figures.size() != pages.size()) {
        *failure = "compare-render.py gave " + std::to_string(figures.size()) + " pages: " + json;
        return {};
    }
    return figures;
}

} // namespace testsupport
