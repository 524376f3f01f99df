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
    std::string ours, pageList;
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
        ours += " " + dir.path() + "/ours-" + p + ".ppm";
        pageList += (pageList.empty() ? "" : ",") + p;
    }
    int status = -1;
    const std::string json =
        runCommand(std::string(systemPython()) + " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " +
                       (options.referencePdf.empty() ? pdf : options.referencePdf) + " --dpi " + res + " --pages " +
                       pageList + " --heat-map-dir " + dir.path() + ours + " 2>&1",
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
