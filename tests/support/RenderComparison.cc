/*
 * Runs outside programs to render pages and turns their verdicts into figures or failure messages.
 * compareWithMutool renders page by page into a temporary directory and hands the images to
 * compareImagesWithMutool; that function and compareWithReference both run the Python comparison
 * script and pass its JSON to pageFigures. psRenderTool looks for a working PostScript renderer
 * once per process, and renderPostScript runs what it found. Failures come back as an empty vector
 * or false, with the program's output in *failure.
 */
#include "tests/support/RenderComparison.h"

#include <cstdlib>
#include <regex>

#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// The figures of compare-render.py's JSON, one per page.
std::vector<PageComparison> pageFigures(const std::string &json, size_t pages, std::string *failure)
{
    // The [^}]*? keeps a match inside one JSON object, so one page's number cannot pair with the
    // next page's figures. The psnr key must directly follow outlier_percent.
    const std::regex page(R"re("page": (\d+),[^}]*?"outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re");
    std::vector<PageComparison> figures;
    for (std::sregex_iterator it(json.begin(), json.end(), page), end; it != end; ++it) {
        // The PSNR stays text because it may be null, on which std::stod would throw.
        figures.push_back({std::stoi((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    // Output without usable JSON matches nothing and ends here too, with the whole text in the
    // message.
    if (figures.size() != pages) {
        *failure = "compare-render.py gave " + std::to_string(figures.size()) + " pages: " + json;
        return {};
    }
    return figures;
}

} // namespace

std::vector<PageComparison> compareWithMutool(const std::string &renderTool, const std::string &pdf, int dpi,
                                              const std::vector<int> &pages, std::string *failure,
                                              const MutoolComparisonOptions &options)
{
    TempDir dir;
    const std::string res = std::to_string(dpi);
    std::vector<std::string> images;
    // One run per page, with -f and -l equal, lets the list skip pages or name them in any order.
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
        // Relies on the harness expanding %d without zero padding: page 3 becomes ours-3.ppm.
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
    // Stops at the shorter list. With three pages and two images, two figures come back and
    // pageFigures reports the mismatch.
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
    // Other nonzero statuses go on to the parser, which still demands a figure for each page.
    if (status == 2) {
        *failure = "compare-render.py failed: " + json;
        return {};
    }
    return pageFigures(json, pages.size(), failure);
}

std::vector<PageComparison> compareWithReference(const std::vector<std::string> &ours,
                                                 const std::vector<std::string> &references, std::string *failure)
{
    TempDir dir;
    std::string command = std::string(systemPython()) + " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json " +
                          "--heat-map-dir " + dir.path();
    for (const std::string &path : ours) {
        command += " '" + path + "'";
    }
    // Last: the list of references takes every argument after it.
    command += " --reference";
    for (const std::string &path : references) {
        command += " '" + path + "'";
    }
    int status = -1;
    const std::string json = runCommand(command + " 2>&1", &status);
    if (status == 2) {
        *failure = "compare-render.py failed: " + json;
        return {};
    }
    return pageFigures(json, ours.size(), failure);
}

const std::string &psRenderTool()
{
    // The static's initialiser runs once, so the probing is not repeated and later changes to the
    // environment have no effect.
    static const std::string tool = [] {
        std::vector<std::string> candidates;
        // The environment's path is tried first, but if its probe fails the shared locations still
        // get their turn.
        if (const char *env = std::getenv("CORVANE_PS_RENDER")) {
            candidates.push_back(env);
        }
        candidates.push_back(CORVANE_SOURCE_DIR "/../shared/tools/ps-render");
        candidates.push_back(CORVANE_SOURCE_DIR "/../../shared/tools/ps-render");
        if (!haveTool("node")) {
            return std::string();
        }
        for (const std::string &path : candidates) {
            if (access(path.c_str(), X_OK) != 0) {
                continue;
            }
            // The first run fetches the interpreter; a page it cannot render means it cannot run here.
            TempDir dir;
            const std::string ps = dir.write("probe.ps", "%!PS\n0 0 moveto 10 10 lineto stroke showpage\n");
            int status = -1;
            runCommand("'" + path + "' '" + ps + "' '" + dir.path() + "/probe.png' 36 >/dev/null 2>&1", &status);
            // A zero status is not enough: the probe must also have left a nonempty image.
            if (status == 0 && !readFile(dir.path() + "/probe.png").empty()) {
                return path;
            }
        }
        return std::string();
    }();
    return tool;
}

bool renderPostScript(const std::string &ps, const std::string &pattern, int dpi, std::string *failure,
                      const std::string &options)
{
    int status = -1;
    // The paths are quoted but the options are not, so that the shell splits them into separate
    // arguments.
    const std::string output = runCommand(
        "'" + psRenderTool() + "' '" + ps + "' '" + pattern + "' " + std::to_string(dpi) + " " + options + " 2>&1",
        &status);
    if (status != 0) {
        *failure = "ps-render failed: " + output;
        return false;
    }
    return true;
}

} // namespace testsupport
