// The PostScript writer's life: construction over a file, a descriptor or the caller's output function, the
// options, the document-level preparation before the first page and the trailer at the end.

#include "postscript/PSOutputDev.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <lcms2.h>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/SaturatingCast.h"
#include "base/gfile.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"

namespace {

// Serves both a named file and standard output: init gets it together with the FILE pointer, which
// comes back here as the untyped stream argument. The bytes are written as they are, with no
// line-end or encoding change made here.
void outputToFile(void *stream, std::string_view data)
{
    std::fwrite(data.data(), 1, data.size(), static_cast<FILE *>(stream));
}

// Width and height are in points of 1/72 inch, the unit of the page boxes they are compared with.
struct StandardPaper
{
    const char *name;
    int w, h;
};

// Portrait sizes, searched in this order. Ledger is the landscape form of Tabloid and matches only as such.
constexpr StandardPaper standardPapers[] = {
    {"A0", 2384, 3371},     {"A1", 1685, 2384},    {"A2", 1190, 1684},     {"A3", 842, 1190},
    {"A4", 595, 842},       {"A5", 420, 595},      {"B4", 729, 1032},      {"B5", 516, 729},
    {"Letter", 612, 792},   {"Tabloid", 792, 1224}, {"Ledger", 1224, 792}, {"Legal", 612, 1008},
    {"Statement", 396, 612}, {"Executive", 540, 720}, {"Folio", 612, 936},  {"Quarto", 610, 780},
    {"10x14", 720, 1008},
};

// Paper sizes this close are the same paper.
constexpr int paperTolerance = 4;

// The limit is inclusive: 599 matches 595, 600 does not. Closeness does not carry over from pair
// to pair (591 and 599 both match 595 but not each other), so the result of a search depends on
// which entry is met first.
bool withinTolerance(int a, int b)
{
    return std::abs(a - b) <= paperTolerance;
}

// Printer-resident fonts that font setup never redefines.
constexpr const char *standardFontNames[] = {
    "Courier",       "Courier-Bold",      "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
    "Times-Italic",  "Times-BoldItalic",  "Symbol",          "ZapfDingbats",
};

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

PSOutputDev::PSOutputDev(const char *fileName, PDFDoc *docA, const char *title, const std::vector<int> &pages,
                         PSOutMode modeA, int paperWidthA, int paperHeightA, bool mediaBoxPaperA, bool duplexA,
                         int imageAreaX1A, int imageAreaY1A, int imageAreaX2A, int imageAreaY2A,
                         PSForceRasterize forceRasterizeA, bool manualControlA, PSOutCustomCodeCbk customCodeCbkA,
                         void *customCodeCbkDataA, PSLevel levelA)
{
    // Must come before the two assignments below, because it sets the custom-code callback and its
    // data to null.
    clearMembers(forceRasterizeA);
    customCodeCbk = customCodeCbkA;
    customCodeCbkData = customCodeCbkDataA;
    openFile(fileName, docA, title, pages, modeA, paperWidthA, paperHeightA, mediaBoxPaperA, duplexA, imageAreaX1A,
             imageAreaY1A, imageAreaX2A, imageAreaY2A, manualControlA, levelA);
}

PSOutputDev::PSOutputDev(int fdA, PDFDoc *docA, const char *title, const std::vector<int> &pages, PSOutMode modeA,
                         int paperWidthA, int paperHeightA, bool mediaBoxPaperA, bool duplexA, int imageAreaX1A,
                         int imageAreaY1A, int imageAreaX2A, int imageAreaY2A, PSForceRasterize forceRasterizeA,
                         bool manualControlA, PSOutCustomCodeCbk customCodeCbkA, void *customCodeCbkDataA,
                         PSLevel levelA)
{
    clearMembers(forceRasterizeA);
    customCodeCbk = customCodeCbkA;
    customCodeCbkData = customCodeCbkDataA;
    FILE *f;
    PSFileType fileTypeA;
    // The descriptor of standard output reuses the existing stdout stream instead of wrapping it
    // in a second one, so there is a single buffer and the destructor flushes it without closing
    // it.
    if (fdA == fileno(stdout)) {
        fileTypeA = psFileTypeStdout;
        f = stdout;
    } else {
        fileTypeA = psFileTypeFile;
        f = fdopen(fdA, "w");
        // Returning before init leaves outputStream null and fileType at its default, so the
        // destructor has nothing to close, and with ok false it writes nothing either.
        if (!f) {
            error(errIO, -1, "Couldn't open PostScript file descriptor '{0:d}'", fdA);
            ok = false;
            return;
        }
    }
    init(outputToFile, f, fileTypeA, title, docA, pages, modeA, imageAreaX1A, imageAreaY1A, imageAreaX2A,
         imageAreaY2A, manualControlA, paperWidthA, paperHeightA, mediaBoxPaperA, duplexA, levelA);
}

PSOutputDev::PSOutputDev(PSOutputFunc outputFuncA, void *outputStreamA, const char *title, PDFDoc *docA,
                         const std::vector<int> &pages, PSOutMode modeA, int paperWidthA, int paperHeightA,
                         bool mediaBoxPaperA, bool duplexA, int imageAreaX1A, int imageAreaY1A, int imageAreaX2A,
                         int imageAreaY2A, PSForceRasterize forceRasterizeA, bool manualControlA,
                         PSOutCustomCodeCbk customCodeCbkA, void *customCodeCbkDataA, PSLevel levelA)
{
    clearMembers(forceRasterizeA);
    customCodeCbk = customCodeCbkA;
    customCodeCbkData = customCodeCbkDataA;
    // With the callback type the destructor neither flushes nor closes anything: the stream
    // pointer stays the caller's to look after.
    init(outputFuncA, outputStreamA, psFileTypeCallback, title, docA, pages, modeA, imageAreaX1A, imageAreaY1A,
         imageAreaX2A, imageAreaY2A, manualControlA, paperWidthA, paperHeightA, mediaBoxPaperA, duplexA, levelA);
}

void PSOutputDev::clearMembers(PSForceRasterize forceRasterizeA)
{
    // The device counts as unusable until init has accepted the page list. A constructor that
    // gives up earlier leaves it so, and postInit and the destructor then write nothing.
    ok = false;
    forceRasterize = forceRasterizeA;
    underlayCbk = overlayCbk = nullptr;
    underlayCbkData = overlayCbkData = nullptr;
    customCodeCbk = nullptr;
    customCodeCbkData = nullptr;
}

void PSOutputDev::openFile(const char *fileName, PDFDoc *docA, const char *title, const std::vector<int> &pages,
                           PSOutMode modeA, int paperWidthA, int paperHeightA, bool mediaBoxPaperA, bool duplexA,
                           int imageAreaX1A, int imageAreaY1A, int imageAreaX2A, int imageAreaY2A,
                           bool manualControlA, PSLevel levelA)
{
    FILE *f;
    PSFileType fileTypeA;
    if (fileName && std::strcmp(fileName, "-") == 0) {
        fileTypeA = psFileTypeStdout;
        f = stdout;
    } else {
        fileTypeA = psFileTypeFile;
        // The leading :: picks the global file-opening function; without it the name would mean
        // this member. A null file name takes the same error path as a file that cannot be opened.
        f = fileName ? ::openFile(fileName, "w") : nullptr;
        if (!f) {
            error(errIO, -1, "Couldn't open PostScript file '{0:s}'", fileName ? fileName : "");
            ok = false;
            return;
        }
    }
    init(outputToFile, f, fileTypeA, title, docA, pages, modeA, imageAreaX1A, imageAreaY1A, imageAreaX2A,
         imageAreaY2A, manualControlA, paperWidthA, paperHeightA, mediaBoxPaperA, duplexA, levelA);
}

void PSOutputDev::init(PSOutputFunc outputFuncA, void *outputStreamA, PSFileType fileTypeA, const char *title,
                       PDFDoc *docA, const std::vector<int> &pages, PSOutMode modeA, int imageAreaX1A,
                       int imageAreaY1A, int imageAreaX2A, int imageAreaY2A, bool manualControlA, int paperWidthA,
                       int paperHeightA, bool mediaBoxPaperA, bool duplexA, PSLevel levelA)
{
    // Kept before anything can fail, so that the destructor closes a file the device opened.
    outputFunc = outputFuncA;
    outputStream = outputStreamA;
    fileType = fileTypeA;
    // postInit and writeDocumentStart rely on a first page being in the list, so an empty one is
    // refused before ok is set.
    if (pages.empty()) {
        ok = false;
        return;
    }

    // The option defaults.
    showText = true;
    // These assignments overwrite whatever the options held, which is why the setters can only
    // take effect after construction. The options that postInit uses must also be set before it
    // runs.
    centerOnPaper = true;
    enlargeSmallPages = false;
    shrinkLargePages = true;
    overprintSimulation = false;
    rasterAntialias = false;
    decodePreloadedImages = false;
    rasterResolution = 300;
    embedType1 = embedTrueType = embedCIDPostScript = embedCIDTrueType = true;
    fontPassthrough = false;
    grayDetection = false;
    level1SepCustomColors = false;
    preloadResources = false;
    opiComments = false;
    hexEncoding = false;
    binaryData = false;
    lzwAllowed = true;
    flateAllowed = true;
    // While this is false chooseProcessColorFormat derives the format itself;
    // setProcessColorFormat turns it true, and the caller's format is then only checked.
    processColorFormatSet = false;

    ok = true;
    postInitDone = false;
    psTitle = title ? std::make_unique<std::string>(title) : nullptr;
    pageList = pages;
    level = levelA;
    mode = modeA;
    doc = docA;
    xref = docA ? docA->getXRef() : nullptr;
    imageAreaX1 = imageAreaX1A;
    imageAreaY1 = imageAreaY1A;
    imageAreaX2 = imageAreaX2A;
    imageAreaY2 = imageAreaY2A;
    manualControl = manualControlA;
    paperWidth = paperWidthA;
    paperHeight = paperHeightA;
    mediaBoxPaper = mediaBoxPaperA;
    duplex = duplexA;

    t3String.reset();
    t3Cacheable = t3NeedRestore = t3FillColorOnly = false;
    pageSequence = 1;

    pageOffsetX = pageOffsetY = -1;
    pageScaleX = pageScaleY = 0;
    pageRotation = -1;
    pageClipX1 = pageClipY1 = 0;
    pageClipX2 = pageClipY2 = -1;
}

PSOutputDev::~PSOutputDev()
{
    // postInit runs here for a device that never drew a page, so that header, prolog and setup
    // still come before the trailer. Under manual control the caller writes the document
    // structure, and no trailer is added.
    if (ok) {
        postInit();
        if (!manualControl) {
            writePS("%%Trailer\n");
            writeTrailer();
            if (mode != psOutModeForm) {
                writePS("%%EOF\n");
            }
        }
    }
    // Does not depend on ok: a file that was opened is closed even when init then refused the page
    // list.
    if (fileType == psFileTypeFile && outputStream) {
        std::fclose(static_cast<FILE *>(outputStream));
    } else if (fileType == psFileTypeStdout) {
        std::fflush(stdout);
    }
}

//------------------------------------------------------------------------
// Capabilities and page decisions
//------------------------------------------------------------------------

bool PSOutputDev::handlesShadedFill(int type)
{
    if (type >= 1 && type <= 3) {
        return !isLevel1();
    }
    // Type 7 arrives here at every level and passes only at level 3; types 4 to 6 are refused at
    // all levels.
    return type == 7 && isLevel3();
}

//------------------------------------------------------------------------
// postInit
//------------------------------------------------------------------------

void PSOutputDev::postInit()
{
    // Both the first page and the destructor may call this, and only the first call on a usable
    // device does the work. The flag is set before the steps below, so a call made while they run
    // returns at once.
    if (postInitDone || !ok) {
        return;
    }
    postInitDone = true;
    Catalog *catalog = doc ? doc->getCatalog() : nullptr;
    xref = doc ? doc->getXRef() : nullptr;
    measurePaperSizes(catalog);

    // Four zeros stand for the whole paper. This has to follow measurePaperSizes, which replaces a
    // negative paper size: with -1 x -1 and pages of 595 x 842 and 842 x 595 the paper becomes 842
    // x 842, and so does the image area.
    if (imageAreaX1 == 0 && imageAreaY1 == 0 && imageAreaX2 == 0 && imageAreaY2 == 0) {
        imageAreaX1 = imageAreaY1 = 0;
        imageAreaX2 = paperWidth;
        imageAreaY2 = paperHeight;
    }
    // A form holds one page. The list is cut only after the measuring, so with paper matching the
    // later pages have still counted towards the paper size.
    if (mode == psOutModeForm) {
        pageList.resize(1);
    }

    // Starting with the resident names keeps an embedded font from being defined under one of
    // them.
    definedFontNames.clear();
    for (const char *name : standardFontNames) {
        definedFontNames.insert(name);
    }
    nextFunc = 0;
    patternDepth = 0;

    chooseProcessColorFormat();
    if (!manualControl) {
        writeDocumentStart();
    }
}

// Fills paperSizes with the distinct sizes of the listed pages and pagePaperSize with each
// measured page's index into it, while paperWidth and paperHeight grow to the largest width and
// height met, which may come from different pages.
void PSOutputDev::measurePaperSizes(Catalog *catalog)
{
    // Decided once, before the loop raises the paper size above its negative start value. One
    // negative dimension is enough to ask for matching; the other then acts as a minimum.
    paperMatch = paperWidth < 0 || paperHeight < 0;
    paperSizes.clear();
    pagePaperSize.clear();
    for (const int pageNum : pageList) {
        Page *page = catalog ? catalog->getPage(pageNum) : nullptr;
        // A page that cannot be found ends the matching. If it is the first, the 595 x 842 default
        // below applies; if it comes later, it takes the largest size so far, and the loop stops
        // after it, so the pages behind it get no entry in pagePaperSize.
        if (!page) {
            paperMatch = false;
        }
        int w, h;
        if (paperMatch) {
            const PDFRectangle *box = mediaBoxPaper ? page->getMediaBox() : page->getCropBox();
            // Rounding up keeps the paper from being smaller than the page. A box of 595.28 x
            // 841.89 gives 596 x 842, which is still close enough to be named A4; its media entry
            // then holds the table's 595 x 842 while paperWidth becomes 596.
            w = saturatingCeil<int>(box->x2 - box->x1);
            h = saturatingCeil<int>(box->y2 - box->y1);
            // A quarter turn exchanges the sides, so the paper is measured as the page is seen:
            // 595 x 842 turned by 90 counts as 842 x 595.
            if (page->getRotate() == 90 || page->getRotate() == 270) {
                std::swap(w, h);
            }
        } else if (paperWidth < 0 || paperHeight < 0) {
            w = 595;
            h = 842;
        } else {
            w = paperWidth;
            h = paperHeight;
        }
        paperWidth = std::max(paperWidth, w);
        paperHeight = std::max(paperHeight, h);

        int index = -1;
        // Pages are compared with the size stored for an entry, not with the last page that joined
        // it, so an entry does not drift as near sizes are added.
        for (size_t i = 0; i < paperSizes.size(); ++i) {
            if (withinTolerance(paperSizes[i].w, w) && withinTolerance(paperSizes[i].h, h)) {
                index = static_cast<int>(i);
                break;
            }
        }
        if (index < 0) {
            PSPaperSize size;
            const StandardPaper *standard = nullptr;
            for (const StandardPaper &p : standardPapers) {
                if (withinTolerance(p.w, w) && withinTolerance(p.h, h)) {
                    standard = &p;
                    break;
                }
            }
            if (standard) {
                size = {standard->name, standard->w, standard->h};
            } else {
                // Only the name is in millimetres; the entry keeps its size in points. A page of
                // 842 x 567 matches no standard paper and is named 297x200mm, from 842 * 25.4 / 72
                // = 297.04 and 567 * 25.4 / 72 = 200.03.
                const int wmm = saturatingCast<int>(w * 25.4 / 72);
                const int hmm = saturatingCast<int>(h * 25.4 / 72);
                size = {GooString::format("{0:d}x{1:d}mm", wmm, hmm)->toStr(), w, h};
            }
            paperSizes.push_back(std::move(size));
            index = static_cast<int>(paperSizes.size()) - 1;
        }
        pagePaperSize[pageNum] = index;
        // Without paper matching one size describes the whole document.
        if (!paperMatch) {
            break;
        }
    }
}

// Derives the format if the caller set none, then forces it to what the level can express, and
// last compares it with the display profile. The order matters, because the profile check has to
// see the final format.
void PSOutputDev::chooseProcessColorFormat()
{
    cmsUInt32Number profileSpace = 0;
    const bool haveProfile = static_cast<bool>(getDisplayProfile());
    if (haveProfile) {
        profileSpace = static_cast<cmsUInt32Number>(cmsGetColorSpace(getDisplayProfile().get()));
    }
    if (!processColorFormatSet) {
        // Only the composite level 1 is gray. psLevel1Sep is separable and gets CMYK from the next
        // branch, whatever the profile says.
        if (level == psLevel1) {
            processColorFormat = dadazuModeMono8;
        } else if (isSeparable() || overprintSimulation) {
            processColorFormat = dadazuModeCMYK8;
        } else if (haveProfile && profileSpace == cmsSigGrayData) {
            processColorFormat = dadazuModeMono8;
        } else if (haveProfile && profileSpace == cmsSigCmykData) {
            processColorFormat = dadazuModeCMYK8;
        } else {
            processColorFormat = dadazuModeRGB8;
        }
    }

    // A derived format already agrees with the level, so these messages can only come from a
    // format the caller chose. The caller's choice is replaced, not refused, and the output goes
    // on.
    if (level == psLevel1) {
        if (processColorFormat != dadazuModeMono8) {
            error(errConfig, -1,
                  "Conflicting settings between LanguageLevel=psLevel1 and processColorFormat. Resetting "
                  "processColorFormat to MONO8.");
            processColorFormat = dadazuModeMono8;
        }
    } else if (isSeparable() || overprintSimulation) {
        if (processColorFormat != dadazuModeCMYK8) {
            error(errConfig, -1,
                  "Conflicting settings between LanguageLevel and/or overprint simulation, and processColorFormat. "
                  "Resetting processColorFormat to CMYK8.");
            processColorFormat = dadazuModeCMYK8;
        }
    }

    // A mismatch is only reported and the format stays. It can also arise without any caller's
    // choice: level 1 with an RGB profile derives MONO8 and reports it here.
    if (haveProfile) {
        if (processColorFormat == dadazuModeMono8 && profileSpace != cmsSigGrayData) {
            error(errConfig, -1, "Mismatch between processColorFormat=MONO8 and ICC profile color format.");
        } else if (processColorFormat == dadazuModeRGB8 && profileSpace != cmsSigRgbData) {
            error(errConfig, -1, "Mismatch between processColorFormat=RGB8 and ICC profile color format.");
        } else if (processColorFormat == dadazuModeCMYK8 && profileSpace != cmsSigCmykData) {
            error(errConfig, -1, "Mismatch between processColorFormat=CMYK8 and ICC profile color format.");
        }
    }
}

// Writes header, prolog and setup in that order. A form gets the same procedures and setup but
// none of the section comments, which belong to a whole document.
void PSOutputDev::writeDocumentStart()
{
    Catalog *catalog = doc ? doc->getCatalog() : nullptr;
    const int firstPage = pageList.front();
    Page *page = catalog ? catalog->getPage(firstPage) : nullptr;
    if (page) {
        writeHeader(static_cast<int>(pageList.size()), *page->getMediaBox(), page->getCropBox(), page->getRotate(),
                    psTitle ? psTitle->c_str() : nullptr);
    } else {
        // The header is still written, with a box of 1 x 1 in place of the page's own, so a bad
        // first page number does not stop the output.
        error(errSyntaxError, -1, "Invalid page {0:d}", firstPage);
        const PDFRectangle box(0, 0, 1, 1);
        writeHeader(static_cast<int>(pageList.size()), box, &box, 0, psTitle ? psTitle->c_str() : nullptr);
    }
    if (mode != psOutModeForm) {
        writePS("%%BeginProlog\n");
    }
    writeNurkProcset();
    if (mode != psOutModeForm) {
        writePS("%%EndProlog\n");
        writePS("%%BeginSetup\n");
    }
    // In form mode pageList has already been cut to one page, so the setup covers just that page.
    writeDocSetup(catalog, pageList, duplex);
    if (mode != psOutModeForm) {
        writePS("%%EndSetup\n");
    }
}
