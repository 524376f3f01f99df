// corvane-scan: runs every page of a PDF file through the pre-scan and bounding-box devices and prints what they
// found, one line a page, for the sweeps that compare them with independent readers (tools/prescan-sweep.py,
// tools/bbox-sweep.py). A harness, not a shipped utility.
//
//   corvane-scan [--level N] FILE.pdf
//     --level N   the PostScript level of the pre-scan, 0 to 5 (default 4, level 3)
//
// Each page, at 72 dpi over its crop box:
//   <page> prescan <bw> <gray> <transparency> <simple> <level1pattern>
//          paths <has> <x1> <y1> <x2> <y2>   (paths and images, the y axis down from the top)
//          all <has> <x1> <y1> <x2> <y2>     (glyphs too)
//          halfwidth <w>                     (half the widest line width of a painted path, in points)
//          clipped <0|1>                     (whether anything was painted under a clip smaller than the page)
// The exit status is 1 on a usage error, 2 when the file cannot be opened.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxState.h"
#include "interpreter/BBoxOutputDev.h"
#include "interpreter/PreScanOutputDev.h"

namespace {

// The bounding box, and what the comparison needs to judge it: the line widths and the clips in force.
class MeasuringBBoxOutputDev : public BBoxOutputDev
{
public:
    explicit MeasuringBBoxOutputDev(bool text) : BBoxOutputDev(text, true, true, true) {}

    void stroke(GfxState *state) override
    {
        note(state, true);
        BBoxOutputDev::stroke(state);
    }
    void fill(GfxState *state) override
    {
        note(state, true);
        BBoxOutputDev::fill(state);
    }
    void eoFill(GfxState *state) override
    {
        note(state, true);
        BBoxOutputDev::eoFill(state);
    }
    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override
    {
        note(state, false);
        BBoxOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override
    {
        note(state, false);
        BBoxOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                         bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override
    {
        note(state, false);
        BBoxOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                       maskHeight, maskInvert, maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override
    {
        note(state, false);
        BBoxOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                           maskHeight, maskColorMap, maskInterpolate);
    }

    double halfWidth = 0;
    bool clipped = false;

private:
    void note(GfxState *state, bool path)
    {
        if (path) {
            halfWidth = std::max(halfWidth, state->transformWidth(state->getLineWidth()) / 2);
        }
        double xMin, yMin, xMax, yMax;
        state->getClipBBox(&xMin, &yMin, &xMax, &yMax);
        clipped |= xMin > 0.5 || yMin > 0.5 || xMax < state->getPageWidth() - 0.5 ||
                   yMax < state->getPageHeight() - 0.5;
    }
};

void printBox(const char *name, const BBoxOutputDev &dev)
{
    std::printf(" %s %d %.2f %.2f %.2f %.2f", name, dev.getHasGraphics() ? 1 : 0, dev.getX1(), dev.getY1(),
                dev.getX2(), dev.getY2());
}

void scanPage(PDFDoc &doc, int page, PSLevel level)
{
    PreScanOutputDev scan(level);
    doc.displayPage(&scan, page, 72, 72, 0, false, true, false);
    MeasuringBBoxOutputDev paths(false);
    doc.displayPage(&paths, page, 72, 72, 0, false, true, false);
    MeasuringBBoxOutputDev all(true);
    doc.displayPage(&all, page, 72, 72, 0, false, true, false);
    std::printf("%d prescan %d %d %d %d %d", page, scan.isBlackAndWhiteOnly(), scan.isGrayOnly(),
                scan.hasTransparency(), scan.isSimpleDrawingOnly(), scan.hasLevel1PatternImage());
    printBox("paths", paths);
    printBox("all", all);
    std::printf(" halfwidth %.3f clipped %d\n", paths.halfWidth, paths.clipped ? 1 : 0);
}

} // namespace

int main(int argc, char **argv)
{
    int level = psLevel3;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--level" && i + 1 < argc) {
            char *end;
            level = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end != '\0' || level < psLevel1 || level > psLevel3Sep) {
                std::fprintf(stderr, "corvane-scan: the level is 0 to 5\n");
                return 1;
            }
        } else if (arg[0] != '-' && file.empty()) {
            file = arg;
        } else {
            std::fprintf(stderr, "usage: corvane-scan [--level N] FILE.pdf\n");
            return 1;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: corvane-scan [--level N] FILE.pdf\n");
        return 1;
    }
    GlobalParamsIniter params(nullptr);
    PDFDoc doc(std::make_unique<GooString>(file));
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-scan: cannot open %s (error %d)\n", file.c_str(), doc.getErrorCode());
        return 2;
    }
    for (int page = 1; page <= doc.getNumPages(); ++page) {
        scanPage(doc, page, static_cast<PSLevel>(level));
    }
    return 0;
}
