#ifndef CORVANE_TESTS_SUPPORT_RENDERCOMPARISON_H
#define CORVANE_TESTS_SUPPORT_RENDERCOMPARISON_H

#include <string>
#include <vector>

namespace testsupport {

// How one page of ours compares with a reference rendering, mutool draw's or another's (tools/compare-render.py):
// the share of our pixels more than 24 outside the 3 × 3 envelope of the reference's, and the PSNR ("null" for
// equal pages).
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

// Compares our renderings with reference images of the same pages at the same resolution, page by page
// (tools/compare-render.py --reference); pages are numbered from 1 in the order given. On failure the result is
// empty and *failure says why.
std::vector<PageComparison> compareWithReference(const std::vector<std::string> &ours,
                                                 const std::vector<std::string> &references, std::string *failure);

// The PostScript renderer of the tests (ps-render in the shared tools beside the project, or the path in
// CORVANE_PS_RENDER) when it runs here: it needs node and fetches its interpreter once. Empty when it cannot run.
const std::string &psRenderTool();

// Renders a PostScript file with psRenderTool at `dpi` into PNG files, `pattern` with %d for the page number.
// `options` go to the renderer as they are ("-dEPSCrop" renders an EPS file on a page of its bounding box). False,
// with the tool's messages in *failure, when it fails.
bool renderPostScript(const std::string &ps, const std::string &pattern, int dpi, std::string *failure,
                      const std::string &options = {});

} // namespace testsupport

#endif
