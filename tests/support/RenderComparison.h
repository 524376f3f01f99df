#ifndef CORVANE_TESTS_SUPPORT_RENDERCOMPARISON_H
#define CORVANE_TESTS_SUPPORT_RENDERCOMPARISON_H

#include <string>
#include <vector>

namespace testsupport {

// How one page of ours compares with mutool draw's rendering (tools/compare-render.py): the share of our
// pixels more than 24 outside the 3 × 3 envelope of mutool's, and the PSNR ("null" for equal pages).
struct PageComparison
{
    int page;
    double outlierPercent;
    std::string psnr;
};

struct MutoolComparisonOptions
{
    // More options of the render harness, e.g. "--print".
    std::string renderArgs;
    // The file mutool draws when it is not the one we render (a copy changed to show what mutool cannot be
    // told, such as the annotations a print leaves out).
    std::string referencePdf;
};

// Renders the pages of a PDF file with the render harness `renderTool` at `dpi` and compares each with mutool
// draw's rendering at the same resolution. On failure the result is empty and *failure says why.
std::vector<PageComparison> compareWithMutool(const std::string &renderTool, const std::string &pdf, int dpi,
                                              const std::vector<int> &pages, std::string *failure,
                                              const MutoolComparisonOptions &options = {});

// The same for renderings of ours already written as image files, one per page, beside mutool draw's turned by
// `rotate` degrees (mutool draw -R); heat maps of pages above the threshold go to heatMapDir.
std::vector<PageComparison> compareImagesWithMutool(const std::string &pdf, int dpi, const std::vector<int> &pages,
                                                    const std::vector<std::string> &images, int rotate,
                                                    const std::string &heatMapDir, std::string *failure);

} // namespace testsupport

#endif
