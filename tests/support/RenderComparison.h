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

// Renders the pages of a PDF file with the render harness `renderTool` at `dpi` and compares each with mutool
// draw's rendering at the same resolution. On failure the result is empty and *failure says why.
std::vector<PageComparison> compareWithMutool(const std::string &renderTool, const std::string &pdf, int dpi,
                                              const std::vector<int> &pages, std::string *failure);

} // namespace testsupport

#endif
