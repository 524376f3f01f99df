#ifndef CORVANE_POSTSCRIPT_PSOUTPUTDEV_H
#define CORVANE_POSTSCRIPT_PSOUTPUTDEV_H

// The PostScript writer: an output device that turns the pages of one document into a PostScript document with
// DSC comments, an EPS file or a PostScript form resource, at language level 1, 2 or 3, each composite or
// separable. Every byte goes through the writers below to the caller's output function (or to a file the
// device opened), except while a Type 3 glyph procedure is collected into a string.
//
// Page content becomes short lines that call the procedures of the device's prolog (the dictionary `nurk`), so
// that the same page text serves every level: the prolog defines the colour, state and shading procedures per
// level and separability. A device serves one conversion on one thread and takes no locks.

#include <cstddef>
#include <cstdio>
#include <forward_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fonts/GfxFont.h"
#include "fonts/PSFontSwitches.h"
#include "interpreter/OutputDev.h"
#include "interpreter/PSLevel.h"
#include "raster/DadazuTypes.h"

class Catalog;
class DadazuBitmap;
class Function;
class GfxColorSpace;
class FoFiTrueType;
class GfxImageColorMap;
class GfxPath;
class GfxSeparationColorSpace;
class GooString;
class PDFDoc;
class PSImageChain;
class PSOutputDev;
struct PDFRectangle;

enum PSOutMode
{
    psOutModePS = 0,  // a document with DSC comments, one PostScript page per PDF page
    psOutModeEPS = 1, // an EPS file of one page
    psOutModeForm = 2 // a form resource of one page
};

enum PSForceRasterize
{
    psRasterizeWhenNeeded = 0, // pages a pre-scan finds transparency on (or, at level 1, pattern image masks)
    psRasterizeAlways = 1,
    psRasterizeNever = 2
};

enum PSOutCustomCodeLocation
{
    psOutCustomDocSetup = 0, // at the end of the document setup, page number 0
    psOutCustomPageSetup = 1 // at the end of each page setup, with the page number
};

enum PSFileType
{
    psFileTypeFile = 0,    // a file the device opened and closes
    psFileTypeStdout = 1,  // standard output, never closed
    psFileTypeCallback = 2 // the caller's output function
};

// Receives every byte of the document: the caller's stream pointer and a run of bytes. The same type as the
// font-file converters' output, so that their programs can go straight to the device's output.
using PSOutputFunc = void (*)(void *stream, std::string_view data);
// Text inserted unchanged at the end of the document setup or of each page setup, or null for none.
using PSOutCustomCodeCbk = std::unique_ptr<GooString> (*)(PSOutputDev *psOut, PSOutCustomCodeLocation loc, int n,
                                                          void *data);
// Called at the start (underlay) or end (overlay) of every page; it may write through the device's writers.
using PSOutputDevPageCbk = void (*)(PSOutputDev *psOut, void *data);

// One paper size of the document's media list.
struct PSPaperSize
{
    std::string name;
    int w;
    int h;
};

class PSOutputDev : public OutputDev, public PSFontSwitches
{
public:
    // "-" is standard output; any other name is a file opened for writing.
    PSOutputDev(const char *fileName, PDFDoc *docA, const char *title, const std::vector<int> &pages,
                PSOutMode modeA, int paperWidthA, int paperHeightA, bool mediaBoxPaperA, bool duplexA,
                int imageAreaX1A, int imageAreaY1A, int imageAreaX2A, int imageAreaY2A,
                PSForceRasterize forceRasterizeA, bool manualControlA, PSOutCustomCodeCbk customCodeCbkA,
                void *customCodeCbkDataA, PSLevel levelA);
    // The descriptor of standard output is standard output; any other is taken over and closed at the end.
    PSOutputDev(int fdA, PDFDoc *docA, const char *title, const std::vector<int> &pages, PSOutMode modeA,
                int paperWidthA, int paperHeightA, bool mediaBoxPaperA, bool duplexA, int imageAreaX1A,
                int imageAreaY1A, int imageAreaX2A, int imageAreaY2A, PSForceRasterize forceRasterizeA,
                bool manualControlA, PSOutCustomCodeCbk customCodeCbkA, void *customCodeCbkDataA, PSLevel levelA);
    PSOutputDev(PSOutputFunc outputFuncA, void *outputStreamA, const char *title, PDFDoc *docA,
                const std::vector<int> &pages, PSOutMode modeA, int paperWidthA, int paperHeightA,
                bool mediaBoxPaperA, bool duplexA, int imageAreaX1A, int imageAreaY1A, int imageAreaX2A,
                int imageAreaY2A, PSForceRasterize forceRasterizeA, bool manualControlA,
                PSOutCustomCodeCbk customCodeCbkA, void *customCodeCbkDataA, PSLevel levelA);
    // Writes the trailer (unless under manual control) and closes a file the device opened.
    ~PSOutputDev() override;

    //----- capabilities
    bool usesTopDownYAxis() override { return false; }
    // Text arrives as whole strings.
    bool prefersDrawChar() override { return false; }
    bool handlesTilingPatternFill() override { return true; }
    // Function, axial and radial shadings at levels 2 and 3; tensor-product meshes at level 3.
    bool handlesShadedFill(int type) override;
    bool interpretsType3Glyphs() override { return false; }
    bool wantsCropBoxClip() override { return mode == psOutModeEPS; }

    //----- page
    bool checkPageSlice(Page *page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                        int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                        void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                        void *annotDisplayDecideData) override;
    void startPage(int pageNum, GfxState *state, XRef *xrefA) override;
    void endPage() override;

    //----- graphics state
    void saveState(GfxState *state) override;
    void restoreState(GfxState *state) override;
    void updateCTM(GfxState *state, double m11, double m12, double m21, double m22, double m31, double m32) override;
    void updateLineDash(GfxState *state) override;
    void updateFlatness(GfxState *state) override;
    void updateLineJoin(GfxState *state) override;
    void updateLineCap(GfxState *state) override;
    void updateMiterLimit(GfxState *state) override;
    void updateLineWidth(GfxState *state) override;
    void updateFillColorSpace(GfxState *state) override;
    void updateStrokeColorSpace(GfxState *state) override;
    void updateFillColor(GfxState *state) override;
    void updateStrokeColor(GfxState *state) override;
    void updateFillOverprint(GfxState *state) override;
    void updateStrokeOverprint(GfxState *state) override;
    void updateOverprintMode(GfxState *state) override;
    void updateTransfer(GfxState *state) override;

    //----- paths, patterns and shadings
    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    bool tilingPatternFill(GfxState *state, Gfx *gfx, Catalog *cat, GfxTilingPattern *tPat, const double *mat, int x0,
                           int y0, int x1, int y1, double xStep, double yStep) override;
    bool functionShadedFill(GfxState *state, GfxFunctionShading *shading) override;
    bool axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax) override;
    bool radialShadedFill(GfxState *state, GfxRadialShading *shading, double sMin, double sMax) override;
    bool patchMeshShadedFill(GfxState *state, GfxPatchMeshShading *shading) override;
    void clip(GfxState *state) override;
    void eoClip(GfxState *state) override;
    void clipToStrokePath(GfxState *state) override;

    //----- images
    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override;
    bool setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                  bool inlineImg, double *baseMatrix) override;
    void unsetSoftMaskFromImageMask(GfxState *state, double *baseMatrix) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                         GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth, int maskHeight,
                         bool maskInvert, bool maskInterpolate) override;

    //----- OPI
    void opiBegin(GfxState *state, Dict *opiDict) override;
    void opiEnd(GfxState *state, Dict *opiDict) override;

    //----- text
    void updateFont(GfxState *state) override;
    void updateTextMat(GfxState *state) override;
    void updateCharSpace(GfxState *state) override;
    void updateRender(GfxState *state) override;
    void updateRise(GfxState *state) override;
    void updateWordSpace(GfxState *state) override;
    void updateHorizScaling(GfxState *state) override;
    void updateTextPos(GfxState *state) override;
    void updateTextShift(GfxState *state, double shift) override;
    void saveTextPos(GfxState *state) override;
    void restoreTextPos(GfxState *state) override;
    void drawString(GfxState *state, const GooString *s) override;
    void endTextObject(GfxState *state) override;

    //----- forms and PostScript XObjects
    // Preloaded forms are procedures of the document setup, called by name.
    bool handlesDrawForm() override { return preloadResources; }
    void drawForm(Ref id) override;
    void psXObject(Stream *psStream, Stream *level1Stream) override;

    //----- Type 3 glyphs
    void type3D0(GfxState *state, double wx, double wy) override;
    void type3D1(GfxState *state, double wx, double wy, double llx, double lly, double urx, double ury) override;

    //----- beyond the OutputDev set
    bool isOk() const { return ok; }

    // The document-level preparation before the first page: paper sizes, image area, process colour format,
    // then (unless under manual control) header, prolog and setup. Runs once; the first page runs it.
    void postInit();

    //----- document structure, for callers that write it themselves under manual control
    void writeHeader(int pageCount, const PDFRectangle &mediaBox, const PDFRectangle *cropBox, int rotation,
                     const char *title);
    void writeNurkProcset();
    void writeDocSetup(Catalog *catalog, const std::vector<int> &pages, bool duplexA);
    void writeTrailer();
    void writePageTrailer();
    // The label text of a "%%Page:" comment, with *needParens telling whether it must be written in parentheses.
    static std::string filterPSLabel(const std::string &label, bool *needParens);

    //----- writers: everything the device writes goes through these
    void writePS(std::string_view s);
    void writePSBuf(const char *s, size_t len) { writePS(std::string_view(s, len)); }
    void writePSChar(char c) { writePS(std::string_view(&c, 1)); }
    // Formats with GooString's numbered placeholders.
    void writePSFmt(const char *format, ...);
    // A PostScript string in parentheses, escaped, with line continuations inside long strings.
    void writePSString(const std::string &s);
    // A name's bytes, those that would end or change a PostScript name as #xx.
    void writePSName(const char *s);
    // One line of a text string (PDFDocEncoding or UTF-16BE), escaped and cut at 200 characters.
    void writePSTextLine(const std::string &s);

    //----- colour, used by the shading and image code as well
    void dumpColorSpaceL2(GfxState *state, GfxColorSpace *colorSpace, bool withTransform, bool recordColors,
                          bool mapToUnit);
    void addCustomColor(GfxSeparationColorSpace *sepCS);
    void addProcessColor(double c, double m, double y, double k);
    // A function as a PostScript procedure that takes its inputs from the stack and leaves its outputs.
    void cvtFunction(const Function *func, bool invert = false);

    //----- resources of the document setup
    void setupResources(Dict *resDict);
    void setupFonts(Dict *resDict);
    void setupFont(GfxFont *font, Dict *parentResDict);
    void setupType3Font(GfxFont *font, const std::string &psName, Dict *parentResDict);
    void setupEmbeddedType1Font(const Ref *fontFile, const std::string &psName);
    void setupExternalType1Font(const std::string &path, const std::string &psName);
    void setupEmbeddedTrueTypeFont(GfxFont *font, const std::string &psName, int faceIndex);
    void setupExternalTrueTypeFont(GfxFont *font, const std::string &path, const std::string &psName, int faceIndex);
    void setupEmbeddedCIDTrueTypeFont(GfxFont *font, const std::string &psName, bool needVerticalMetrics,
                                      int faceIndex);
    void setupExternalCIDTrueTypeFont(GfxFont *font, const std::string &path, const std::string &psName,
                                      bool needVerticalMetrics, int faceIndex);
    // A new PostScript font name for the font, recorded as defined: its FontName, its name, or one made unique
    // by `id`.
    std::string makePSFontName(const GfxFont *font, const Ref *id);
    // A font name as one PostScript name token; a leading digit gets the prefix "f".
    static std::string filterPSName(const std::string &name);
    // Raises the highest glyph the text code may show for the font's name.
    void updateFontMaxValidGlyph(GfxFont *font, int maxValidGlyph);
    void setupImages(Dict *resDict);
    void setupForms(Dict *resDict);
    // One image's data (or its mask's) as an array of strings named after the reference. The colour map and size
    // are those of the image's use, or none and 0 x 0 from the walk.
    void setupImage(Ref id, Stream *str, bool mask, GfxImageColorMap *colorMap, int width, int height);
    void setupForm(Ref id, Object *xObj);
    template<class Fn> void forEachXObject(Dict *resDict, const char *subtype, const char *directMessage, Fn fn);

    //----- PSFontSwitches: the answers font location reads while the setup locates fonts
    bool allowEmbedType1() const override { return embedType1; }
    bool allowEmbedTrueType() const override { return embedTrueType; }
    bool allowEmbedCIDType0() const override { return embedCIDPostScript; }
    bool allowEmbedCIDTrueType() const override { return embedCIDTrueType; }
    bool useResidentFontNames() const override { return fontPassthrough; }

    //----- options: set after construction and before the first page
    void setShowText(bool b) { showText = b; }
    void setCenterOnPaper(bool b) { centerOnPaper = b; }
    void setEnlargeSmallPages(bool b) { enlargeSmallPages = b; }
    void setShrinkLargePages(bool b) { shrinkLargePages = b; }
    void setOverprintSimulation(bool b) { overprintSimulation = b; }
    void setRasterAntialias(bool b) { rasterAntialias = b; }
    void setDecodePreloadedImages(bool b) { decodePreloadedImages = b; }
    void setRasterResolution(double r) { rasterResolution = r; }
    void setEmbedType1Fonts(bool b) { embedType1 = b; }
    void setEmbedTrueTypeFonts(bool b) { embedTrueType = b; }
    void setEmbedCidCffFonts(bool b) { embedCIDPostScript = b; }
    void setEmbedCidTrueTypeFonts(bool b) { embedCIDTrueType = b; }
    void setPassFontNamesThrough(bool b) { fontPassthrough = b; }
    void setGrayDetection(bool b) { grayDetection = b; }
    void setLevel1SepCustomColors(bool b) { level1SepCustomColors = b; }
    void setPreloadResources(bool b) { preloadResources = b; }
    void setOpiComments(bool b) { opiComments = b; }
    void setHexEncoding(bool b) { hexEncoding = b; }
    void setBinaryData(bool b) { binaryData = b; }
    void setLzwAllowed(bool b) { lzwAllowed = b; }
    void setFlateAllowed(bool b) { flateAllowed = b; }
    // The caller's choice; postInit only checks it against the level.
    void setProcessColorFormat(DadazuColorMode format)
    {
        processColorFormat = format;
        processColorFormatSet = true;
    }
    void setPageOffsetX(double x) { pageOffsetX = x; }
    void setPageOffsetY(double y) { pageOffsetY = y; }
    void setPageScaleX(double s) { pageScaleX = s; }
    void setPageScaleY(double s) { pageScaleY = s; }
    void setPageRotation(int r) { pageRotation = r; }
    void setPageClipX1(double v) { pageClipX1 = v; }
    void setPageClipY1(double v) { pageClipY1 = v; }
    void setPageClipX2(double v) { pageClipX2 = v; }
    void setPageClipY2(double v) { pageClipY2 = v; }
    void setUnderlayCbk(PSOutputDevPageCbk cbk, void *data)
    {
        underlayCbk = cbk;
        underlayCbkData = data;
    }
    void setOverlayCbk(PSOutputDevPageCbk cbk, void *data)
    {
        overlayCbk = cbk;
        overlayCbkData = data;
    }
    void setForceRasterize(PSForceRasterize f) { forceRasterize = f; }

    bool getEmbedType1Fonts() const { return embedType1; }
    bool getEmbedTrueTypeFonts() const { return embedTrueType; }
    bool getEmbedCidCffFonts() const { return embedCIDPostScript; }
    bool getEmbedCidTrueTypeFonts() const { return embedCIDTrueType; }
    bool getPassFontNamesThrough() const { return fontPassthrough; }
    DadazuColorMode getProcessColorFormat() const { return processColorFormat; }

private:
    friend class PSOutputDevTestAccess;
    friend class PSOutputDevImagesAccess;

    // A spot colorant used by the document, with its CMYK equivalent at full tint.
    struct CustomColor
    {
        std::string name;
        double c, m, y, k;
    };

    void clearMembers(PSForceRasterize forceRasterizeA);
    void openFile(const char *fileName, PDFDoc *docA, const char *title, const std::vector<int> &pages,
                  PSOutMode modeA, int paperWidthA, int paperHeightA, bool mediaBoxPaperA, bool duplexA,
                  int imageAreaX1A, int imageAreaY1A, int imageAreaX2A, int imageAreaY2A, bool manualControlA,
                  PSLevel levelA);
    void init(PSOutputFunc outputFuncA, void *outputStreamA, PSFileType fileTypeA, const char *title, PDFDoc *docA,
              const std::vector<int> &pages, PSOutMode modeA, int imageAreaX1A, int imageAreaY1A, int imageAreaX2A,
              int imageAreaY2A, bool manualControlA, int paperWidthA, int paperHeightA, bool mediaBoxPaperA,
              bool duplexA, PSLevel levelA);

    // postInit's steps.
    void measurePaperSizes(Catalog *catalog);
    void chooseProcessColorFormat();
    void writeDocumentStart();

    bool isSeparable() const { return level == psLevel1Sep || level == psLevel2Sep || level == psLevel3Sep; }
    bool isLevel1() const { return level == psLevel1 || level == psLevel1Sep; }
    bool isLevel3() const { return level == psLevel3 || level == psLevel3Sep; }
    int languageLevel() const { return isLevel1() ? 1 : isLevel3() ? 3 : 2; }

    // writeHeader's parts.
    void writeCreator();
    void writeTitleComment(const char *title);
    void writeCommonHeaderLines();
    // A DSC comment's string: escaped like writePSString but never broken across lines, which would end the
    // comment and run the rest as code.
    static std::string dscString(const std::string &s);
    void writeCustomColorComments();
    void writeCustomCode(PSOutCustomCodeLocation loc, int n);
    // The page setup of psOutModePS: placement, rotation, scale and clip. False when the page's boxes cannot be
    // placed and the setup stops.
    bool writePSModePageSetup(int pageNum, GfxState *state);

    // Colour.
    void writeColorSpaceUpdate(GfxState *state, GfxColorSpace *space, const char *op);
    void writeFillOrStrokeColor(GfxState *state, bool fill);
    void dumpIndexedLookup(GfxState *state, GfxColorSpace *colorSpace, bool recordColors);
    void dumpICCBased(GfxState *state, GfxColorSpace *colorSpace, bool withTransform, bool recordColors);
    void writeInversionTail(const Function *func, int n);

    // Paths, patterns and shadings.
    void doPath(const GfxPath *path);
    void tilingPatternFillL1(Gfx *gfx, Object *str, int paintType, Dict *resDict, const double *mat,
                             const double *bbox, int x0, int y0, int x1, int y1, double xStep, double yStep);
    void tilingPatternFillL2(Gfx *gfx, Object *str, int paintType, int tilingType, Dict *resDict, const double *mat,
                             const double *bbox, double xStep, double yStep);
    // Runs a pattern cell's content through a child of the interpreter drawing the page, inside a procedure.
    void drawPatternCell(Gfx *gfx, Dict *resDict, const double *bbox, Object *str);
    // The shading's colour function as /func: one function, or one per component.
    void writeShadingFunctions(int nFuncs, const Function *const *funcs, bool functionShading);
    // At the separable levels 2 and 3 only DeviceCMYK shadings are written, recording all four process colours.
    bool separableShadingAllowed(GfxColorSpace *colorSpace);
    // The parameter range of a radial shading whose circles do not enclose each other, widened over the clip box
    // where the shading extends.
    static void computeRadialRange(const GfxRadialShading *shading, double xMin, double yMin, double xMax,
                                   double yMax, double *sMinOut, double *sMaxOut);

    // Images and masks.
    void doImageL1(Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg, Stream *str, int width,
                   int height, int len, const int *maskColors, Stream *maskStr, int maskWidth, int maskHeight,
                   bool maskInvert);
    void doImageL1Sep(Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg, Stream *str, int width,
                      int height, int len, const int *maskColors, Stream *maskStr, int maskWidth, int maskHeight,
                      bool maskInvert);
    void doImageL2(GfxState *state, Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg,
                   Stream *str, int width, int height, int len, const int *maskColors, Stream *maskStr,
                   int maskWidth, int maskHeight, bool maskInvert);
    void doImageL3(GfxState *state, Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg,
                   Stream *str, int width, int height, int len, const int *maskColors, Stream *maskStr,
                   int maskWidth, int maskHeight, bool maskInvert);
    // The rectangles of the mask's painted pixels as a clip. Nothing when the mask cannot be read: answers
    // whether a clip was written, and in *asPath whether it became a path rather than a pdfImClip.
    bool maskToClippingPath(Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert, bool *asPath = nullptr);
    // The same for the pixels of a colour-keyed image that stay visible; false when the image cannot be read.
    bool colorKeyToClippingPath(Stream *str, int width, int height, GfxImageColorMap *colorMap,
                                const int *maskColors, bool *asPath);
    void writeInlineArrayL1(Stream *str, int len);
    // An inline image copied into the page as an array of compressed strings; false when it cannot be read.
    void writeInlineArrayL2(Stream *str, int len, bool flate);
    // The ASCII text of an encoder chain as an array of strings that pdfImStr reads.
    void writeEncodedArray(Stream *enc);
    bool preloadedCase() const { return mode == psOutModeForm || insideProcedure || preloadResources; }
    static long long countChainBytes(Stream *chain);
    void writeChainBytes(Stream *chain);
    Stream *addASCIIEncoder(PSImageChain &chain, Stream *source) const;
    // The data array of a preloaded image: its setupImage array, or the inline copy.
    void writePreloadedData(Object *ref, Stream *str, GfxImageColorMap *colorMap, int width, int height, int len,
                            bool asInline, bool flate);
    void writeDataSource(bool preloaded, bool asInline);
    void writePreloadedOperator(bool image, bool asInline);
    // The operator line and the data through the chain, framed by the OPI byte count while OPI 1.3 is open.
    void dumpDataChain(Stream *chain, const std::string &opLine, bool inlineImg);
    // The level-2 and level-3 image dictionary's size, matrix, depth and decode entries.
    void writeImageDict(GfxImageColorMap *colorMap, bool invert, int width, int height, bool recodeDeviceN);
    static std::string separationOperatorLine(PSOutputDev *dev, GfxSeparationColorSpace *sep);

    // OPI.
    void opiBegin20(GfxState *state, Dict *dict);
    void opiBegin13(GfxState *state, Dict *dict);
    void opiTransform(GfxState *state, double x0, double y0, double *x1, double *y1) const;
    // A string of an OPI comment: bytes below 0x20 become octal escapes, so no line end can end the comment.
    void writeOPIString(const std::string &s);

    // Fonts.
    // "%%BeginResource: font" and the trailer's supplied-resource entry.
    void writeFontResourceStart(const std::string &psName);
    // Chooses the name and writes the program of a located font; false when the combination has none.
    bool setupLocatedFont(GfxFont *font, const GfxFontLoc &loc, std::string *psName);
    double substituteScale(GfxFont *font, int substIdx);
    // Converts a CFF-based program once; a program shared by several fonts keeps its first name in *psName.
    void setupEmbeddedCFFFont(GfxFont *font, Ref fontFile, std::string *psName, int faceIndex, GfxFontType kind);
    // Whether a glyph procedure being written may show this code of a Type 3 font: not when the glyph leads back
    // to the procedure being written, which BuildGlyph would run again without end. Records the call.
    bool type3CallAllowed(const GfxFont *font, CharCode code);
    // Whether the code of a Type 3 font names one of its glyph procedures. BuildGlyph falls back on .notdef for
    // any other, and a font without a .notdef procedure would stop the job on the printer.
    bool type3HasGlyph(const GfxFont *font, CharCode code);
    // The glyph lookup every Type 3 font of the output shares.
    void writeType3BuildProcs();
    void writeType42(GfxFont *font, const FoFiTrueType &ff, const std::string &psName);
    void writeCIDTrueType(GfxFont *font, const FoFiTrueType &ff, const std::string &psName,
                          const std::vector<int> &cidMap, bool needVerticalMetrics);

    // Whether the procedure `from` is `to` or calls it, directly or through others, by the calls recorded.
    template<class Key> static bool procedureReaches(const std::map<Key, std::set<Key>> &calls, const Key &from,
                                                     const Key &to);

    // Rasterised pages.
    void rasterizePage(Page *page, int rotateA, bool useMediaBox, bool crop, int sliceX, int sliceY, int sliceW,
                       int sliceH, bool printing, PageAbortCheck abortCheck, void *abortCheckData,
                       PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData);
    // One stripe of a rasterised page as an image filling the unit square.
    void writeRasterStripe(DadazuBitmap *bitmap);

    //----- members set at construction
    PSLevel level = psLevel2;
    PSOutMode mode = psOutModePS;
    int paperWidth = -1;
    int paperHeight = -1;
    bool paperMatch = false;
    int imageAreaX1 = 0, imageAreaY1 = 0, imageAreaX2 = 0, imageAreaY2 = 0;
    bool mediaBoxPaper = false;
    bool duplex = false;
    std::vector<int> pageList;
    std::unique_ptr<std::string> psTitle;
    bool postInitDone = false;
    PSOutputFunc outputFunc = nullptr;
    void *outputStream = nullptr;
    PSFileType fileType = psFileTypeCallback;
    bool manualControl = false;
    int pageSequence = 1;
    PSOutputDevPageCbk underlayCbk = nullptr;
    void *underlayCbkData = nullptr;
    PSOutputDevPageCbk overlayCbk = nullptr;
    void *overlayCbkData = nullptr;
    PSOutCustomCodeCbk customCodeCbk = nullptr;
    void *customCodeCbkData = nullptr;
    PDFDoc *doc = nullptr;
    XRef *xref = nullptr;
    PSForceRasterize forceRasterize = psRasterizeWhenNeeded;
    bool ok = false;

    //----- document bookkeeping
    std::vector<PSPaperSize> paperSizes;
    // Page number to its index in paperSizes.
    std::map<int, int> pagePaperSize;
    // Object numbers of the resource dictionaries and XObjects already walked.
    std::set<int> visitedResources;
    std::set<Ref> preloadedImages;
    std::vector<Ref> preloadedForms;
    // The form procedures being written, innermost last, and the forms each written procedure calls.
    std::vector<Ref> formsBeingWritten;
    std::map<Ref, std::set<Ref>> formCalls;
    // The same for Type 3 glyph procedures, by font and glyph name.
    using GlyphKey = std::pair<Ref, std::string>;
    std::vector<GlyphKey> glyphsBeingWritten;
    std::map<GlyphKey, std::set<GlyphKey>> glyphCalls;
    // For each Type 3 font shown, which of its 256 codes name a glyph procedure; built once per font.
    std::map<Ref, std::vector<bool>> type3GlyphCodes;
    // Open OPI blocks of each version.
    int opi13Depth = 0;
    int opi20Depth = 0;
    std::unordered_set<std::string> definedFontNames;
    std::set<Ref> setupFontIds;
    // CFF-based programs already converted, with the name they were converted under.
    std::vector<std::pair<Ref, std::string>> embeddedFontNames;
    // The code-to-glyph maps of 8-bit fonts converted to Type 42; a negative entry is a missing glyph.
    std::vector<std::pair<Ref, std::vector<int>>> codeToGidMaps;
    // The Unicode output map of each CID font; none marks a font without a usable program, whose text is dropped.
    std::vector<std::pair<Ref, std::optional<std::string>>> cidFontEncodings;
    // The highest glyph of each CID TrueType font converted to Type 0, by font name; 0 for no limit.
    std::unordered_map<std::string, int> maxValidGlyph;
    // "%%+ font NAME\n" lines for the trailer.
    std::string suppliedResources;
    // Cyan 1, magenta 2, yellow 4, black 8.
    unsigned int processColors = 0;
    // The most recently added colorant first.
    std::forward_list<CustomColor> customColors;
    // The ICC-based colour-space names defined in userdict on the current page.
    std::unordered_set<std::string> iccEmitted;
    // Names the sample arrays and subfunctions that functions define, so that none repeats in one output.
    int nextFunc = 0;

    //----- page state
    // The page's placement by the page setup, for rasterised pages and OPI comments.
    double tx = 0, ty = 0;
    double xScale = 1, yScale = 1;
    int rotate = 0;
    // The EPS bounding box, kept from the header for the page setup.
    double epsX1 = 0, epsY1 = 0, epsX2 = 0, epsY2 = 0;
    // True while the text written becomes part of a procedure (a pattern cell, a Type 3 glyph, a form), so that
    // image data cannot follow in the file.
    bool insideProcedure = false;
    // True while the cell of an uncoloured tiling pattern is written: it paints in the colour of its use.
    bool inUncoloredPattern = false;
    // Strokes take the fill colour (uncoloured level-1 pattern cells, Type 3 glyphs with d1).
    bool t3FillColorOnly = false;
    // Type 3 glyph state: while t3String is set, the writers append to it instead of writing out.
    std::unique_ptr<std::string> t3String;
    bool t3Cacheable = false;
    bool t3NeedRestore = false;
    double t3WX = 0, t3WY = 0, t3LLX = 0, t3LLY = 0, t3URX = 0, t3URY = 0;
    // Level-1 pattern cells written inside one another; names the cell font.
    int patternDepth = 0;
    // Object numbers of the tiling patterns being filled.
    std::set<int> patternsBeingTiled;

    // Set by a string shown in a clipping render mode; the text object's end applies the clip.
    bool haveTextClip = false;
    // drawString's buffers, kept between strings.
    std::vector<double> textAdvances;
    std::string textBytes;

    //----- options
    bool showText = true;
    bool centerOnPaper = true;
    bool enlargeSmallPages = false;
    bool shrinkLargePages = true;
    bool overprintSimulation = false;
    bool rasterAntialias = false;
    bool decodePreloadedImages = false;
    double rasterResolution = 300;
    bool embedType1 = true;
    bool embedTrueType = true;
    bool embedCIDPostScript = true;
    bool embedCIDTrueType = true;
    bool fontPassthrough = false;
    bool grayDetection = false;
    bool level1SepCustomColors = false;
    bool preloadResources = false;
    bool opiComments = false;
    bool hexEncoding = false;
    bool binaryData = false;
    bool lzwAllowed = true;
    bool flateAllowed = true;
    DadazuColorMode processColorFormat = dadazuModeRGB8;
    bool processColorFormatSet = false;
    double pageOffsetX = -1, pageOffsetY = -1;
    double pageScaleX = 0, pageScaleY = 0;
    int pageRotation = -1;
    double pageClipX1 = 0, pageClipY1 = 0, pageClipX2 = -1, pageClipY2 = -1;

    // Reused by writePSFmt.
    std::string fmtBuffer;
};

template<class Key>
inline bool PSOutputDev::procedureReaches(const std::map<Key, std::set<Key>> &calls, const Key &from, const Key &to)
{
    std::set<Key> seen;
    std::vector<Key> pending = {from};
    while (!pending.empty()) {
        const Key k = pending.back();
        pending.pop_back();
        if (k == to) {
            return true;
        }
        if (!seen.insert(k).second) {
            continue;
        }
        const auto it = calls.find(k);
        if (it != calls.end()) {
            pending.insert(pending.end(), it->second.begin(), it->second.end());
        }
    }
    return false;
}

#endif
