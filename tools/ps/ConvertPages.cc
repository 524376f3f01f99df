// corvane-ps: writes pages of a PDF file as PostScript, EPS or a PostScript form through the PostScript device,
// for the tests and the sweep that render the output and compare it with the raster device. A harness, not a
// shipped utility.
//
//   corvane-ps [options] FILE.pdf OUT.ps
//     --level L             1, 1sep, 2, 2sep, 3 or 3sep (default 2)
//     --eps | --form        EPS or a form resource of the first page (default a PostScript document)
//     --paper WxH           paper size in points (default: each page its own, -1 x -1)
//     -f FIRST, -l LAST     pages (default all)
//     --title TEXT          the document title
//     --level1-custom       custom colours at level 1 separable
//     --gray-detection      near-gray colours written as gray
//     --rasterize WHEN      never (default), needed or always
//     --raster-dpi N        the resolution of rasterised pages (default 300)
//     --raster-aa           anti-aliased rasterised pages
//     --preload             image data and forms set up with the document
//     --hex                 ASCIIHex rather than ASCII85 for image data
//     --binary              binary image data where the writer allows it
//     --no-lzw, --no-flate  no LZW or Flate re-compression
//     --opi                 OPI comments
// OUT "-" is standard output. The exit status is 1 on a usage error, 2 when the file cannot be opened or the
// device cannot be made.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "postscript/PSOutputDev.h"

namespace {

struct Options
{
    PSLevel level = psLevel2;
    PSOutMode mode = psOutModePS;
    int paperWidth = -1;
    int paperHeight = -1;
    int first = 1;
    int last = 0;
    std::string title;
    bool haveTitle = false;
    bool level1Custom = false;
    bool grayDetection = false;
    PSForceRasterize rasterize = psRasterizeNever;
    double rasterDPI = 300;
    bool rasterAA = false;
    bool preload = false;
    bool hex = false;
    bool binary = false;
    bool lzw = true;
    bool flate = true;
    bool opi = false;
    std::string file;
    std::string out;
};

int usage(const char *message)
{
    std::fprintf(stderr, "corvane-ps: %s\n", message);
    std::fprintf(stderr, "usage: corvane-ps [--level L] [--eps|--form] [--paper WxH] [-f FIRST] [-l LAST] "
                         "[--title TEXT] [--level1-custom] [--gray-detection] [--rasterize never|needed|always] "
                         "[--raster-dpi N] [--raster-aa] [--preload] [--hex] [--binary] [--no-lzw] [--no-flate] [--opi] "
                         "FILE.pdf OUT.ps\n");
    return 1;
}

bool parseLevel(const char *text, PSLevel *level)
{
    static const struct
    {
        const char *name;
        PSLevel level;
    } levels[] = {{"1", psLevel1}, {"1sep", psLevel1Sep}, {"2", psLevel2},
                  {"2sep", psLevel2Sep}, {"3", psLevel3}, {"3sep", psLevel3Sep}};
    for (const auto &l : levels) {
        if (std::strcmp(text, l.name) == 0) {
            *level = l.level;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--level" && hasValue) {
            if (!parseLevel(argv[++i], &opt.level)) {
                return usage("bad level");
            }
        } else if (arg == "--eps") {
            opt.mode = psOutModeEPS;
        } else if (arg == "--form") {
            opt.mode = psOutModeForm;
        } else if (arg == "--paper" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &opt.paperWidth, &opt.paperHeight) != 2) {
                return usage("bad paper size");
            }
        } else if (arg == "-f" && hasValue) {
            opt.first = std::atoi(argv[++i]);
        } else if (arg == "-l" && hasValue) {
            opt.last = std::atoi(argv[++i]);
        } else if (arg == "--title" && hasValue) {
            opt.title = argv[++i];
            opt.haveTitle = true;
        } else if (arg == "--level1-custom") {
            opt.level1Custom = true;
        } else if (arg == "--gray-detection") {
            opt.grayDetection = true;
        } else if (arg == "--rasterize" && hasValue) {
            const std::string when = argv[++i];
            if (when == "never") {
                opt.rasterize = psRasterizeNever;
            } else if (when == "needed") {
                opt.rasterize = psRasterizeWhenNeeded;
            } else if (when == "always") {
                opt.rasterize = psRasterizeAlways;
            } else {
                return usage("bad rasterize choice");
            }
        } else if (arg == "--raster-dpi" && hasValue) {
            opt.rasterDPI = std::atof(argv[++i]);
            if (!(opt.rasterDPI > 0)) {
                return usage("bad raster resolution");
            }
        } else if (arg == "--raster-aa") {
            opt.rasterAA = true;
        } else if (arg == "--preload") {
            opt.preload = true;
        } else if (arg == "--hex") {
            opt.hex = true;
        } else if (arg == "--binary") {
            opt.binary = true;
        } else if (arg == "--no-lzw") {
            opt.lzw = false;
        } else if (arg == "--no-flate") {
            opt.flate = false;
        } else if (arg == "--opi") {
            opt.opi = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage("unknown option");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return usage("need an input and an output file");
    }
    opt.file = positional[0];
    opt.out = positional[1];

    GlobalParamsIniter initer(nullptr);
    PDFDoc doc(std::make_unique<GooString>(opt.file));
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-ps: cannot open %s (error %d)\n", opt.file.c_str(), doc.getErrorCode());
        return 2;
    }
    const int last = opt.last > 0 ? std::min(opt.last, doc.getNumPages()) : doc.getNumPages();
    std::vector<int> pages;
    for (int p = std::max(opt.first, 1); p <= last; ++p) {
        pages.push_back(p);
    }
    PSOutputDev dev(opt.out.c_str(), &doc, opt.haveTitle ? opt.title.c_str() : nullptr, pages, opt.mode,
                    opt.paperWidth, opt.paperHeight, false, false, 0, 0, 0, 0, opt.rasterize, false, nullptr,
                    nullptr, opt.level);
    if (!dev.isOk()) {
        std::fprintf(stderr, "corvane-ps: no PostScript device for %s\n", opt.out.c_str());
        return 2;
    }
    dev.setLevel1SepCustomColors(opt.level1Custom);
    dev.setGrayDetection(opt.grayDetection);
    dev.setRasterResolution(opt.rasterDPI);
    dev.setRasterAntialias(opt.rasterAA);
    dev.setPreloadResources(opt.preload);
    dev.setHexEncoding(opt.hex);
    dev.setBinaryData(opt.binary);
    dev.setLzwAllowed(opt.lzw);
    dev.setFlateAllowed(opt.flate);
    dev.setOpiComments(opt.opi);
    for (const int p : pages) {
        doc.displayPage(&dev, p, 72, 72, 0, false, true, true);
    }
    return 0;
}
