// corvane-render: renders pages of a PDF file through the raster device into PNM or PNG files, for the tests
// and the benchmarks to compare with a reference renderer. A harness, not a shipped utility.
//
//   corvane-render [options] FILE.pdf
//     -r DPI | -r HDPIxVDPI   resolution (default 72)
//     -m MODE                 mono1, mono8, rgb8, bgr8, xbgr8, cmyk8 or devicen8 (default rgb8)
//     -F pnm|png              file format (default pnm; CMYK and DeviceN pages are written as RGB)
//     -o PATTERN              output files, %d for the page number (default page-%d.ppm, .pgm, .pbm or .png)
//     -f FIRST, -l LAST       pages (default all)
//     --paper HEX             paper colour in the mode's canonical order, e.g. ffffff or 00000000 (default white)
//     --alpha                 no paper: keep the page's alpha and write it beside each page as PATTERN-alpha.pgm
//     --slice X,Y,W,H         render only that rectangle of device pixels
//     --no-aa                 no vector anti-aliasing
//     --thin-line MODE        default, solid or shape
//     --overprint             overprint preview
//     --print                 draw as for printing: annotations by their print flag, not their no-view flag
//     --twice                 render the pages twice over on one device and compare each page's two bitmaps
//                             instead of writing them: pages that differ are listed on standard output
//     --digest                write no images: one line per page, "PAGE WIDTHxHEIGHT HASH", the hash a 64-bit
//                             FNV-1a of the pixels and alpha in hexadecimal (tools/render-digests.py)
//     --serve                 write no images: read page numbers from standard input, one a line, render each
//                             and answer with its wall-clock milliseconds (the render benchmark's peer runs)
// The build tree's data directory is used when it exists, since the harness runs before installation.
// Pages appear in the order rendered; the exit status is 1 on a usage error, 2 when the file cannot be opened,
// 3 when an image cannot be written, 4 when a page rendered twice came out differently.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/NetPBMWriter.h"

namespace {

struct Options
{
    double hDPI = 72;
    double vDPI = 72;
    DadazuColorMode mode = dadazuModeRGB8;
    bool png = false;
    std::string pattern;
    int first = 1;
    int last = 0;
    std::optional<std::string> paper;
    bool keepAlpha = false;
    bool slice = false;
    int sliceX = 0, sliceY = 0, sliceW = 0, sliceH = 0;
    bool antialias = true;
    DadazuThinLineMode thinLine = dadazuThinLineDefault;
    bool overprint = false;
    bool printing = false;
    bool twice = false;
    bool digest = false;
    bool serve = false;
    std::string file;
};

int usage(const char *message)
{
    std::fprintf(stderr, "corvane-render: %s\n", message);
    std::fprintf(stderr, "usage: corvane-render [-r DPI] [-m MODE] [-F pnm|png] [-o PATTERN] [-f FIRST] [-l LAST] "
                         "[--paper HEX] [--alpha] [--slice X,Y,W,H] [--no-aa] [--thin-line MODE] [--overprint] "
                         "[--print] [--twice] [--digest] [--serve] FILE.pdf\n");
    return 1;
}

bool parseMode(const std::string &name, DadazuColorMode *mode)
{
    static const char *const names[] = {"mono1", "mono8", "rgb8", "bgr8", "xbgr8", "cmyk8", "devicen8"};
    for (int i = 0; i < dadazuColorModeCount; ++i) {
        if (name == names[i]) {
            *mode = static_cast<DadazuColorMode>(i);
            return true;
        }
    }
    return false;
}

bool parseResolution(const std::string &text, double *h, double *v)
{
    char *end;
    *h = std::strtod(text.c_str(), &end);
    *v = *h;
    if (*end == 'x') {
        *v = std::strtod(end + 1, &end);
    }
    return *end == '\0' && *h > 0 && *v > 0;
}

// Up to eight bytes in hexadecimal, two digits each.
bool parsePaper(const std::string &hex, unsigned char *color)
{
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * dadazuMaxColorComps) {
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        char *end;
        const std::string digits = hex.substr(i, 2);
        color[i / 2] = static_cast<unsigned char>(std::strtoul(digits.c_str(), &end, 16));
        if (*end != '\0') {
            return false;
        }
    }
    return true;
}

bool parseSlice(const std::string &text, Options *o)
{
    return std::sscanf(text.c_str(), "%d,%d,%d,%d", &o->sliceX, &o->sliceY, &o->sliceW, &o->sliceH) == 4 &&
           o->sliceW > 0 && o->sliceH > 0;
}

// 0 when parsed, else the exit status.
int parseOptions(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        bool ok = true;
        if (arg == "-r" && hasValue) {
            ok = parseResolution(value, &o->hDPI, &o->vDPI);
        } else if (arg == "-m" && hasValue) {
            ok = parseMode(value, &o->mode);
        } else if (arg == "-F" && hasValue) {
            ok = value == "pnm" || value == "png";
            o->png = value == "png";
        } else if (arg == "-o" && hasValue) {
            o->pattern = value;
        } else if ((arg == "-f" || arg == "-l") && hasValue) {
            (arg == "-f" ? o->first : o->last) = std::atoi(value.c_str());
        } else if (arg == "--paper" && hasValue) {
            o->paper = value;
        } else if (arg == "--slice" && hasValue) {
            ok = parseSlice(value, o);
            o->slice = true;
        } else if (arg == "--thin-line" && hasValue) {
            ok = value == "default" || value == "solid" || value == "shape";
            o->thinLine = value == "solid"   ? dadazuThinLineSolid
                          : value == "shape" ? dadazuThinLineShape
                                             : dadazuThinLineDefault;
        } else if (arg == "--alpha" || arg == "--no-aa" || arg == "--overprint" || arg == "--print" ||
                   arg == "--twice" || arg == "--digest" || arg == "--serve") {
            o->keepAlpha |= arg == "--alpha";
            o->antialias &= arg != "--no-aa";
            o->overprint |= arg == "--overprint";
            o->printing |= arg == "--print";
            o->twice |= arg == "--twice";
            o->digest |= arg == "--digest";
            o->serve |= arg == "--serve";
            continue;
        } else if (arg[0] != '-' && o->file.empty()) {
            o->file = arg;
            continue;
        } else {
            return usage(("unknown option or missing value: " + arg).c_str());
        }
        if (!ok) {
            return usage(("bad value for " + arg + ": " + value).c_str());
        }
        ++i;
    }
    return o->file.empty() ? usage("no file given") : 0;
}

const char *extension(const Options &o)
{
    if (o.png) {
        return ".png";
    }
    return o.mode == dadazuModeMono1 ? ".pbm" : o.mode == dadazuModeMono8 ? ".pgm" : ".ppm";
}

std::string outputName(const std::string &pattern, int page)
{
    std::string name = pattern;
    const size_t at = name.find("%d");
    if (at != std::string::npos) {
        name.replace(at, 2, std::to_string(page));
    }
    return name;
}

DadazuResult writePage(DadazuBitmap &bitmap, const Options &o, const std::string &name)
{
    if (o.png) {
        return bitmap.writeImgFile(dadazuImageFileFormatPng, name.c_str(), o.hDPI, o.vDPI);
    }
    if (o.mode != dadazuModeCMYK8 && o.mode != dadazuModeDeviceN8) {
        return bitmap.writePNMFile(name.c_str());
    }
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) {
        return dadazuErrOpenFile;
    }
    NetPBMWriter writer(NetPBMWriter::RGB);
    const DadazuResult result = bitmap.writeImgFile(&writer, f, o.hDPI, o.vDPI, dadazuModeRGB8);
    return std::fclose(f) == 0 ? result : dadazuErrGeneric;
}

// A 64-bit FNV-1a hash of a page's pixels and alpha, so that a pass over a long document need not keep its
// bitmaps. Only the bytes of pixels are read: row padding is never written.
std::uint64_t bitmapHash(const DadazuBitmap &bitmap)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto add = [&h](const unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ p[i]) * 0x100000001b3ULL;
        }
    };
    const int w = bitmap.getWidth();
    const size_t rowBytes = bitmap.getMode() == dadazuModeMono1
                                ? (static_cast<size_t>(w) + 7) / 8
                                : static_cast<size_t>(w) * dadazuBytesPerPixel(bitmap.getMode());
    const unsigned char header[2] = {static_cast<unsigned char>(bitmap.getMode()),
                                     static_cast<unsigned char>(bitmap.getAlphaPtr() ? 1 : 0)};
    add(header, sizeof header);
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        add(bitmap.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bitmap.getRowSize(), rowBytes);
        if (bitmap.getAlphaPtr()) {
            add(bitmap.getAlphaPtr() + static_cast<std::ptrdiff_t>(y) * w, static_cast<size_t>(w));
        }
    }
    return h;
}

void displayPage(PDFDoc &doc, DadazuOutputDev &dev, int page, const Options &o)
{
    if (o.slice) {
        doc.displayPageSlice(&dev, page, o.hDPI, o.vDPI, 0, false, true, o.printing, o.sliceX, o.sliceY, o.sliceW,
                             o.sliceH);
    } else {
        doc.displayPage(&dev, page, o.hDPI, o.vDPI, 0, false, true, o.printing);
    }
}

// Both passes on the one device; 4 when a page differs.
int renderTwice(PDFDoc &doc, DadazuOutputDev &dev, const Options &o, int first, int last)
{
    std::vector<std::uint64_t> hashes;
    for (int page = first; page <= last; ++page) {
        displayPage(doc, dev, page, o);
        hashes.push_back(bitmapHash(*dev.takeBitmap()));
    }
    int differing = 0;
    for (int page = first; page <= last; ++page) {
        displayPage(doc, dev, page, o);
        if (bitmapHash(*dev.takeBitmap()) != hashes[static_cast<size_t>(page - first)]) {
            std::printf("page %d differs\n", page);
            ++differing;
        }
    }
    std::printf("%d of %d pages rendered twice differ\n", differing, last - first + 1);
    return differing ? 4 : 0;
}

int printDigests(PDFDoc &doc, DadazuOutputDev &dev, const Options &o, int first, int last)
{
    for (int page = first; page <= last; ++page) {
        displayPage(doc, dev, page, o);
        const std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
        std::printf("%d %dx%d %016llx\n", page, bitmap->getWidth(), bitmap->getHeight(),
                    static_cast<unsigned long long>(bitmapHash(*bitmap)));
    }
    return 0;
}

// Pages on request, so that a peer renderer can take turns with this one in the same run.
int servePages(PDFDoc &doc, DadazuOutputDev &dev, const Options &o)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const int page = std::atoi(line);
        if (page < 1 || page > doc.getNumPages()) {
            std::printf("-1\n");
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        displayPage(doc, dev, page, o);
        const std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%.4f\n", elapsed.count());
    }
    return 0;
}

int renderPages(PDFDoc &doc, const Options &o)
{
    unsigned char paper[dadazuMaxColorComps] = {};
    if (o.paper) {
        parsePaper(*o.paper, paper);
    } else if (o.mode != dadazuModeCMYK8 && o.mode != dadazuModeDeviceN8) {
        std::memset(paper, 255, sizeof paper);
    }
    DadazuOutputDev dev(o.mode, 4, o.keepAlpha ? nullptr : paper, true, o.thinLine, o.overprint);
    dev.setVectorAntialias(o.antialias);
    dev.startDoc(&doc);
    const std::string pattern = o.pattern.empty() ? std::string("page-%d") + extension(o) : o.pattern;
    const int last = o.last > 0 ? std::min(o.last, doc.getNumPages()) : doc.getNumPages();
    if (o.twice) {
        return renderTwice(doc, dev, o, std::max(1, o.first), last);
    }
    if (o.digest) {
        return printDigests(doc, dev, o, std::max(1, o.first), last);
    }
    if (o.serve) {
        return servePages(doc, dev, o);
    }
    for (int page = std::max(1, o.first); page <= last; ++page) {
        displayPage(doc, dev, page, o);
        std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
        const std::string name = outputName(pattern, page);
        if (writePage(*bitmap, o, name) != dadazuOk ||
            (o.keepAlpha && o.mode != dadazuModeMono1 &&
             bitmap->writeAlphaPGMFile(outputName(pattern + "-alpha.pgm", page).c_str()) != dadazuOk)) {
            std::fprintf(stderr, "corvane-render: cannot write %s\n", name.c_str());
            return 3;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (const int status = parseOptions(argc, argv, &options)) {
        return status;
    }
    if (options.paper) {
        unsigned char scratch[dadazuMaxColorComps];
        if (!parsePaper(*options.paper, scratch)) {
            return usage("--paper takes up to eight bytes in hexadecimal");
        }
    }
    if (std::filesystem::is_directory(CORVANE_BUILD_DATADIR)) {
        GlobalParamsIniter::setCustomDataDir(CORVANE_BUILD_DATADIR);
    }
    GlobalParamsIniter params(nullptr);
    PDFDoc doc(std::make_unique<GooString>(options.file));
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-render: cannot open %s (error %d)\n", options.file.c_str(), doc.getErrorCode());
        return 2;
    }
    return renderPages(doc, options);
}
