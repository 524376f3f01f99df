#ifndef CORVANE_INTERPRETER_GFX_H
#define CORVANE_INTERPRETER_GFX_H

// The content-stream interpreter. It reads a page, a form, a pattern cell, a Type 3 glyph procedure or an
// annotation appearance object by object, collects operands, dispatches each operator through a fixed sorted
// table after checking its operands, and hands what it draws to an output device.
//
// A page interpreter lives for one page display: constructing it starts the device's page, destroying it ends
// the page. Devices that draw glyphs, forms or pattern cells themselves build child interpreters, which share
// the page's work budget when they name the interpreter that drew the enclosing content. An interpreter is
// used by one thread and takes no locks.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/CharTypes.h"
#include "document/Page.h"
#include "graphics/GfxState.h"
#include "objects/Object.h"

class AnnotBorder;
class AnnotColor;
class Catalog;
class Dict;
class Function;
class GfxAxialShading;
class GfxColorSpace;
class GfxFont;
class GfxFontDictCache;
class GfxPattern;
class GfxFunctionShading;
class GfxGouraudTriangleShading;
class GfxPatchMeshShading;
class GfxRadialShading;
struct GfxImageMasks;
class GfxResources;
class GfxShading;
class GfxShadingPattern;
class GfxTilingPattern;
class GooString;
class OCGs;
class OutputDev;
class PDFDoc;
class Parser;
class Stream;
class XRef;
struct GfxColor;
struct GfxPatch;
struct PDFRectangle;

// What an operand position accepts.
enum TchkType
{
    tchkBool,   // boolean
    tchkInt,    // integer
    tchkNum,    // integer, real or 64-bit integer
    tchkString, // string
    tchkName,   // name
    tchkArray,  // array
    tchkProps,  // property list: name or dictionary
    tchkSCN,    // colour component or pattern name: a number or a name
    tchkNone    // nothing
};

// No operator takes more operands than a colour of 32 components and a pattern name.
inline constexpr int maxArgs = 33;

class Gfx;

// One row of the operator table.
struct GfxOpEntry
{
    char name[4];
    // n >= 0: exactly n operands (surplus leading ones are ignored); -n: at most n.
    int numArgs;
    TchkType tchk[maxArgs];
    void (Gfx::*func)(Object args[], int numArgs);
};

// The work one page may do, counted over its interpreter and every child interpreter made for it. Forms,
// glyph procedures and patterns nest at most 100 deep and cannot recurse, but a chain of forms each drawing
// the next twice still doubles the work at every level; the budget stops such a page long before it ties up
// the caller, and stays far above what any real page needs (the densest map and plot pages run a few
// million operators and draw at most some hundred thousand XObjects).
struct GfxPageBudget
{
    static constexpr long long defaultMaxOperators = 100'000'000;
    static constexpr long long defaultMaxXObjects = 1'000'000;

    long long maxOperators = defaultMaxOperators;
    long long maxXObjects = defaultMaxXObjects;
    long long operators = 0;
    long long xObjects = 0;
    // Type 3 glyph procedures run by the interpreter. An empty procedure costs no operator, so glyphs that
    // show strings of other glyphs multiply the work at every level without touching the operator count.
    static constexpr long long defaultMaxGlyphProcs = 1'000'000;
    long long maxGlyphProcs = defaultMaxGlyphProcs;
    long long glyphProcs = 0;
    // Pieces of shadings the interpreter subdivides: a triangle, patch or rectangle visited, and 256 for every
    // axial or radial fill. One sh of a large mesh may fill four million pieces, and a short content stream
    // can repeat it; real pages stay below a million.
    static constexpr long long defaultMaxShadingPieces = 20'000'000;
    long long maxShadingPieces = defaultMaxShadingPieces;
    long long shadingPieces = 0;
    // Rows of image and mask samples handed to the device. Each row is read and resampled whatever the image
    // is drawn to, and a form can place a tall image (or one with a tall mask) thousands of times for a few
    // bytes of content; real pages read a few million rows at most.
    static constexpr long long defaultMaxImageRows = 50'000'000;
    long long maxImageRows = defaultMaxImageRows;
    long long imageRows = 0;
    // Once set, every interpreter of the page stops at its next operator and runs no further content.
    bool exhausted = false;
};

class Gfx
{
public:
    // What a running content stream is.
    enum class DisplayType
    {
        // Page contents, and glyph procedures, forms and pattern cells that devices run in child interpreters.
        topLevel = 0,
        // A Type 3 glyph procedure run by this interpreter.
        type3Glyph = 1,
        // A form XObject, annotation appearance or pattern cell drawn by this interpreter.
        form = 2,
    };

    // A page: the state maps `box` at the given resolutions and rotation to the device, whose page starts here.
    // cropBox, when given, clips everything drawn; xref null uses the document's table.
    Gfx(PDFDoc *docA, OutputDev *outA, int pageNum, Dict *resDict, double hDPI, double vDPI, const PDFRectangle *box,
        const PDFRectangle *cropBox, int rotate, PageAbortCheck abortCheckCbkA, void *abortCheckCbkDataA,
        XRef *xrefA = nullptr);
    // Content that is not a page, at 72 dpi over `box` (the parent's resolution when there is a parent), with
    // rotation 0 and the y axis up. The device is not told of the initial state. The parent is the interpreter
    // drawing the enclosing content, or null.
    Gfx(PDFDoc *docA, OutputDev *outA, Dict *resDict, const PDFRectangle *box, const PDFRectangle *cropBox,
        PageAbortCheck abortCheckCbkA = nullptr, void *abortCheckCbkDataA = nullptr, Gfx *parent = nullptr);
    ~Gfx();
    Gfx(const Gfx &) = delete;
    Gfx &operator=(const Gfx &) = delete;

    // Runs a content stream or an array of content streams. Nesting deeper than 100 displays is refused
    // silently; the parser of an enclosing stream is left as it was.
    void display(Object *obj, DisplayType displayType = DisplayType::topLevel);

    // The operator-table row of a name, or null.
    static const GfxOpEntry *findOp(const char *name);
    static bool checkArg(Object *arg, TchkType type);
    // The byte position in the content stream being read, or -1.
    Goffset getPos();

    // The state stack. A restore is refused below the innermost guard, so that a nested stream can only pop
    // what it pushed itself; popping a guard restores everything above it.
    void saveState();
    void restoreState();
    void pushStateGuard();
    void popStateGuard();
    int bottomGuard() const { return stateGuards.empty() ? 0 : stateGuards.back(); }
    // Starts a stack of its own on a copy of the current state, for glyph procedures, forms, patterns and
    // shadings; the returned state goes back to restoreStateStack.
    GfxState *saveStateStack();
    void restoreStateStack(GfxState *oldState);

    // Nested content pushes its resource dictionary over the enclosing ones and pops it when done.
    void pushResources(Dict *resDict);
    void popResources();

    // Runs a nested content stream (a form, a pattern cell, an appearance or a soft mask's group) with its own
    // resources, under `matrix` and clipped to `bbox`, on a state stack of its own: the interpreter and the
    // device's state are as before afterwards, also after a stream that saved more than it restored. As a
    // transparency group the stream is drawn apart and painted onto the page when it ends; as a soft mask it
    // becomes the page's mask instead. The colour space, transfer function and backdrop are only borrowed.
    void drawForm(Object *str, Dict *resDict, const std::array<double, 6> &matrix, const std::array<double, 4> &bbox,
                  bool transpGroup = false, bool softMask = false, GfxColorSpace *blendingColorSpace = nullptr,
                  bool isolated = false, bool knockout = false, bool alpha = false, Function *transferFunc = nullptr,
                  GfxColor *backdropColor = nullptr);
    // Installs the soft mask drawn by a soft-mask dictionary's group stream (str must be a stream): its
    // luminosity, or its alpha when `alpha` is set, over the backdrop colour.
    void doSoftMask(Object *str, bool alpha, GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                    Function *transferFunc, const GfxColor &backdropColor);
    // Whether resources use any transparency (a blend mode, an opacity below 1, alpha-is-shape or a soft
    // mask in one of their graphics-state dictionaries), so that a group the device does not insist on can
    // be skipped.
    bool checkTransparencyGroup(Dict *resDict);

    // Counts one XObject drawn against the page's budget: false, reported once, when the page has drawn more
    // than it may (the caller then skips it) or the budget was spent before.
    bool chargeXObject();

    // Draws a form XObject's stream (fetched): its optional content, BBox, Matrix, Resources and Group.
    void doForm(Object *str);
    // Places an annotation's appearance stream (str; any other object when there is none) onto the rectangle in
    // user space, turned by `rotate` degrees about its upper-left corner, and strokes the simple border when
    // one is given. border and aColor are borrowed and may be null.
    void drawAnnot(Object *str, AnnotBorder *border, AnnotColor *aColor, double xMin, double yMin, double xMax,
                   double yMax, int rotate);

    GfxState *getState() const { return state; }
    XRef *getXRef() const { return xref; }
    PDFDoc *getDoc() const { return doc; }
    OutputDev *getOutputDev() const { return out; }
    GfxResources *getResources() const { return res.get(); }

    // The marked-content stack, for callers that bracket content of their own: push opens a visible section
    // of no special kind, pop drops the innermost section, and content is hidden while any open section is.
    void pushMarkedContent();
    void popMarkedContent();
    bool contentIsHidden() const { return hiddenSections > 0; }

private:
    // The operator table, sorted by name as strcmp orders them.
    static const GfxOpEntry opTab[];
    static const int numOps;

    enum GfxClipType
    {
        clipNone,
        clipNormal,
        clipEO
    };

    // One byte each: a stream can open sections as often as its operator budget allows.
    enum class MarkedContentKind : std::uint8_t
    {
        optionalContent = 0,
        actualText = 1,
        other = 2
    };
    struct MarkedContentEntry
    {
        MarkedContentKind kind;
        bool hidden;
    };

    void initCommon(const PDFRectangle *cropBox, PageAbortCheck abortCheckCbkA, void *abortCheckCbkDataA);
    // The document's output-intent profile, when it has one, becomes the display profile of the state.
    void initDisplayProfile();
    bool checkContents(Object *obj);
    void go(DisplayType displayType);
    // Runs one operator with its pending operands and releases them; false ends the running stream.
    // lastAbortCheck is the update level at which this stream last polled the abort callback.
    bool runOperator(Object *cmd, Object args[], int &numArgs, int &lastAbortCheck);
    void execOp(Object *cmd, Object args[], int numArgs);
    void printCommand(const Object *cmd, const Object args[], int numArgs) const;
    void recordProfile(const Object *cmd, double seconds);
    // Counts one operator against the page's budget; false once the page is over it.
    bool chargeOperator();
    // Counts `units` in `used`; over `max` the whole page stops, reported with `exceeded`.
    bool chargeBudget(long long *used, long long max, const char *exceeded, long long units = 1);

    //----- path, painting, clipping and general state
    void opSave(Object args[], int numArgs);
    void opRestore(Object args[], int numArgs);
    void opConcat(Object args[], int numArgs);
    void opSetDash(Object args[], int numArgs);
    void opSetFlat(Object args[], int numArgs);
    void opSetLineJoin(Object args[], int numArgs);
    void opSetLineCap(Object args[], int numArgs);
    void opSetMiterLimit(Object args[], int numArgs);
    void opSetLineWidth(Object args[], int numArgs);
    void opSetRenderingIntent(Object args[], int numArgs);
    void opMoveTo(Object args[], int numArgs);
    void opLineTo(Object args[], int numArgs);
    void opCurveTo(Object args[], int numArgs);
    void opCurveTo1(Object args[], int numArgs);
    void opCurveTo2(Object args[], int numArgs);
    void opRectangle(Object args[], int numArgs);
    void opClosePath(Object args[], int numArgs);
    void opEndPath(Object args[], int numArgs);
    void opStroke(Object args[], int numArgs);
    void opCloseStroke(Object args[], int numArgs);
    void opFill(Object args[], int numArgs);
    void opEOFill(Object args[], int numArgs);
    void opFillStroke(Object args[], int numArgs);
    void opCloseFillStroke(Object args[], int numArgs);
    void opEOFillStroke(Object args[], int numArgs);
    void opCloseEOFillStroke(Object args[], int numArgs);
    void opClip(Object args[], int numArgs);
    void opEOClip(Object args[], int numArgs);
    // Paints the current path as the painting operators ask, then ends it.
    void paintPath(bool closeFirst, bool fill, bool eoFill, bool stroke);
    // Applies a pending clip to the path and clears both; the whole of n, and the end of every painting
    // operator.
    void doEndPath();
    // Fills, strokes and text painted with the pattern of a Pattern colour space.
    void doPatternFill(bool eoFill);
    void doPatternStroke();
    void doPatternText();

    //----- colour
    void opSetFillGray(Object args[], int numArgs);
    void opSetStrokeGray(Object args[], int numArgs);
    void opSetFillCMYKColor(Object args[], int numArgs);
    void opSetStrokeCMYKColor(Object args[], int numArgs);
    void opSetFillRGBColor(Object args[], int numArgs);
    void opSetStrokeRGBColor(Object args[], int numArgs);
    void opSetFillColorSpace(Object args[], int numArgs);
    void opSetStrokeColorSpace(Object args[], int numArgs);
    void opSetFillColor(Object args[], int numArgs);
    void opSetStrokeColor(Object args[], int numArgs);
    void opSetFillColorN(Object args[], int numArgs);
    void opSetStrokeColorN(Object args[], int numArgs);
    // Inside a Type 3 glyph procedure that declared itself uncoloured with d1, colours are the caller's.
    bool colorLocked() const;
    // The fill or stroke half of g, rg, k, G, RG and K, whose component count (1, 3 or 4) names the device
    // family: the family's space (a Default one when the resources have it), then the first components.
    void setDeviceColor(bool stroke, Object args[], int nComps);
    void setColorSpace(bool stroke, Object *name);
    void setColor(bool stroke, Object args[], int numArgs);
    void setColorN(bool stroke, Object args[], int numArgs);
    // Installs a colour space or colour in the fill or stroke half of the state and tells the device.
    void installColorSpace(bool stroke, std::unique_ptr<GfxColorSpace> colorSpace);
    // Tells the device of the fill or stroke colour space, which a colour operator may also have kept.
    void announceColorSpace(bool stroke);
    void installColor(bool stroke, const GfxColor &color);

    //----- text
    void opBeginText(Object args[], int numArgs);
    void opEndText(Object args[], int numArgs);
    void opSetCharSpacing(Object args[], int numArgs);
    void opSetFont(Object args[], int numArgs);
    void opSetTextLeading(Object args[], int numArgs);
    void opSetTextRender(Object args[], int numArgs);
    void opSetTextRise(Object args[], int numArgs);
    void opSetWordSpacing(Object args[], int numArgs);
    void opSetHorizScaling(Object args[], int numArgs);
    void opTextMove(Object args[], int numArgs);
    void opTextMoveSet(Object args[], int numArgs);
    void opSetTextMatrix(Object args[], int numArgs);
    void opTextNextLine(Object args[], int numArgs);
    void opShowText(Object args[], int numArgs);
    void opMoveShowText(Object args[], int numArgs);
    void opMoveSetShowText(Object args[], int numArgs);
    void opShowSpaceText(Object args[], int numArgs);
    void opSetCharWidth(Object args[], int numArgs);
    void opSetCacheDevice(Object args[], int numArgs);
    // What every showing operator does first: false, after `noFontMessage`, without a font; else the device
    // hears of a changed font.
    bool prepareShow(const char *noFontMessage);
    // Tj and the quote operators once the text point is set: one shown string between the device's show-op
    // brackets.
    void showTextOp(const GooString *s);
    // Shows one string at the text point and moves the point past it.
    void doShowText(const GooString *s);
    // Devices that count characters hear of the bytes of a string that hidden content did not draw.
    void doIncCharCount(const GooString *s);
    // The three ways of handing a string's characters to the device; each moves the text point past them.
    // (riseX, riseY) is the rise in user space.
    void showType3Chars(const std::shared_ptr<GfxFont> &font, const GooString *s, double riseX, double riseY);
    void drawType3Char(const GfxFont &font, CharCode code);
    void showCharsOneByOne(const GfxFont &font, const GooString *s, double riseX, double riseY);
    void showWholeString(const GfxFont &font, const GooString *s);
    // Paints the pattern through text gathered as a clip; the box covers the text from (startX, startY) to the
    // text point, in user space.
    void paintPatternText(double startX, double startY, double riseX, double riseY);
    // Counts one glyph procedure run against the page's budget; false once the page is over it.
    bool chargeGlyphProc();

    //----- marked content and compatibility sections
    void pushMarkedContentEntry(MarkedContentEntry entry);
    // Opens the optional-content section of a BDC tagged OC with the properties of its operand.
    // operand is the property list as given (null without one), storedProps its named entry as stored.
    void beginOptionalContent(MarkedContentEntry &entry, const OCGs &ocgs, const Object *operand,
                              const Object &storedProps);
    // Tells the device to use the replacement text of a Span section whose properties carry one.
    void beginSpanActualText(MarkedContentEntry &entry, const Object &props);
    void opBeginMarkedContent(Object args[], int numArgs);
    void opEndMarkedContent(Object args[], int numArgs);
    void opMarkPoint(Object args[], int numArgs);
    void opBeginIgnoreUndef(Object args[], int numArgs);
    void opEndIgnoreUndef(Object args[], int numArgs);

    //----- forms and groups
    void clipToFormBBox(const std::array<double, 4> &bbox);
    void beginFormGroup(const std::array<double, 4> &bbox, GfxColorSpace *blendingColorSpace, bool isolated,
                        bool knockout, bool forSoftMask);
    // Restores what a form's stream left saved above its entry state; a stream cannot pop below it, which is
    // reported if it ever happens.
    void repairFormStateStack(GfxState *entryState);

    //----- graphics-state parameter dictionaries
    void opSetExtGState(Object args[], int numArgs);
    // The entries of one dictionary by kind, each applied to the state and reported to the device.
    void applyGStateLineParams(const Dict &dict);
    void applyGStateTransparency(const Dict &dict);
    void applyGStateTransfer(const Dict &dict);
    void applyGStateSoftMask(const Dict &dict);
    // A font given by reference and size, tagged with the resource name of the dictionary.
    void applyGStateFont(const Dict &dict, const std::string &name);

    //----- XObjects
    void opXObject(Object args[], int numArgs);
    // Draws a form XObject unless it is already being drawn further up; ref is its entry as stored.
    void drawFormXObject(Object *obj, const Object &ref);
    // The form's BBox, Matrix, Resources and Group once its optional content is settled.
    void drawFormStream(Object *str, Dict *dict);
    // Four numbers of a form's, appearance's or mask group's BBox; false, after "Bad form bounding box" or
    // `badValue` (soft masks word it their own way), for anything else.
    static bool parseFormBBox(const Object &obj, std::array<double, 4> *bbox, Goffset pos,
                              const char *badValue = "Bad form bounding box value");
    // The appearance of drawAnnot; false when its BBox or Matrix is bad, which leaves out the border as well.
    bool drawAppearance(Object *str, double xMin, double yMin, double xMax, double yMax);
    void drawAnnotBorder(const AnnotBorder &border, AnnotColor *aColor, double xMin, double yMin, double xMax,
                         double yMax);
    void setAnnotBorderColor(int nComps, const double values[4]);

    //----- shadings and patterns
    void opShFill(Object args[], int numArgs);
    // What doPatternFill, doPatternStroke and doPatternText share: the pattern's own fill, unless the device
    // wants no content but text.
    void paintWithPattern(GfxPattern *pattern, bool stroke, bool eoFill, bool text);
    void doTilingPatternFill(GfxTilingPattern *tPat, bool stroke, bool eoFill, bool text);
    void doShadingPatternFill(GfxShadingPattern *sPat, bool stroke, bool eoFill, bool text);
    // An image mask whose fill is a pattern: the device turns the mask into a soft mask and the pattern is
    // painted through it.
    void doPatternImageMask(Object *ref, Stream *str, int width, int height, bool invert, bool inlineImg);
    // The clip of a pattern fill: the stroke outline, the path by the fill rule, or for text nothing (the text
    // operators clipped already). The path is consumed.
    void clipToPaintedArea(bool stroke, bool eoFill, bool text);
    // The uncoloured cell's colours from the selected colour, or a coloured cell's DeviceGray start.
    void setTilingCellColors(const GfxTilingPattern *tPat, bool stroke);
    // Draws the cells x0 <= xi < x1, y0 <= yi < y1 of a tiling pattern whose pattern space maps to user space
    // by m; a range of more cells than one fill may draw gets one cell.
    void drawTilingCells(GfxTilingPattern *tPat, const double m[6], double x0, double y0, double x1, double y1);
    // One cell as a nested stream with the pattern's resources, matrix and BBox clip.
    void drawTilingCell(GfxTilingPattern *tPat, const double matrix[6]);
    // Clips to the shading's BBox, when it has one.
    void clipToShadingBBox(const GfxShading *shading);
    // The fill of the shading's type, with vector anti-aliasing off.
    void doShadingFill(GfxShading *shading);
    // Counts `pieces` against the page's shading budget; false once the page is over it.
    bool chargeShadingPieces(long long pieces);
    void doFunctionShFill(GfxFunctionShading *shading);
    void doFunctionShFill1(GfxFunctionShading *shading, double x0, double y0, double x1, double y1, GfxColor *colors,
                           int depth);
    void doAxialShFill(GfxAxialShading *shading);
    void doRadialShFill(GfxRadialShading *shading);
    void doGouraudTriangleShFill(GfxGouraudTriangleShading *shading);
    void gouraudFillTriangle(double x0, double y0, GfxColor *color0, double x1, double y1, GfxColor *color1, double x2,
                             double y2, GfxColor *color2, int nComps, int depth, GfxState::ReusablePathIterator *path,
                             const PDFRectangle &bbox);
    void gouraudFillTriangle(double x0, double y0, double t0, double x1, double y1, double t1, double x2, double y2,
                             double t2, double refineColorThreshold, int depth, GfxGouraudTriangleShading *shading,
                             GfxState::ReusablePathIterator *path, const PDFRectangle &bbox);
    // Fills the placeholder triangle of the path with its points rewritten, in the state's fill colour.
    void fillGouraudPiece(double x0, double y0, double x1, double y1, double x2, double y2,
                          GfxState::ReusablePathIterator *path);
    void doPatchMeshShFill(GfxPatchMeshShading *shading);
    void fillPatch(const GfxPatch *patch, int colorComps, int patchColorComps, double refineColorThreshold, int depth,
                   const GfxPatchMeshShading *shading);

    //----- images and inline images
    // ref: the XObject entry as stored, or null for an inline image.
    void doImage(Object *ref, Stream *str, bool inlineImg);
    void doImageMask(Object *ref, Stream *str, Dict *dict, int width, int height, int bits, bool interpolate,
                     bool inlineImg);
    void doColorImage(Object *ref, Stream *str, Dict *dict, int width, int height, int bits, bool interpolate,
                      bool inlineImg, int decoderMode, bool decoderAlpha);
    // Counts a drawn or skipped image in the update level, by its pixels up to 1000.
    void chargeImage(int width, int height);
    // Counts the rows of an image (and its mask) against the page's budget before the device reads them;
    // false once the page is over it.
    bool chargeImageRows(long long rows);
    // The image's space from its entry (csObj, resolved in place for inline images) or, without one or for
    // JPEG 2000 data with alpha, from the decoder's colour mode; null when there is none.
    std::unique_ptr<GfxColorSpace> imageColorSpace(Dict *dict, Object &csObj, bool inlineImg, int decoderMode,
                                                   bool alpha);
    // The resources' Default space of that name, else the device family it stands for.
    std::unique_ptr<GfxColorSpace> defaultImageColorSpace(const char *defaultName);
    // The image's Mask and SMask; false when the image is dropped (the message is reported).
    bool readImageMasks(Dict *dict, bool inlineImg, int nComps, int width, int height, GfxImageMasks *masks);
    bool readMaskGeometry(Dict *maskDict, GfxImageMasks *masks);
    bool readSoftMask(Object &&smask, int nComps, int width, int height, GfxImageMasks *masks);
    bool readStencilMask(Object &&mask, GfxImageMasks *masks);
    void opBeginImage(Object args[], int numArgs);
    void opImageData(Object args[], int numArgs);
    void opEndImage(Object args[], int numArgs);
    // The inline image's dictionary up to ID as a stream reading the data that follow; null at the end of the
    // content.
    std::unique_ptr<Stream> buildImageStream();
    void skipToEndOfImage();

    PDFDoc *doc;
    XRef *xref;
    Catalog *catalog;
    OutputDev *out;
    bool subPage;
    bool printCommands;
    bool profileCommands;
    bool commandAborted = false;
    // The fonts of the page's Font dictionaries, shared with the child interpreters made for the page.
    std::shared_ptr<GfxFontDictCache> fontDicts;
    // The innermost node; each node points to the one it encloses in, and this interpreter owns them all.
    std::unique_ptr<GfxResources> res;
    // Units of work since the device was last flushed, shared by nested streams.
    int updateLevel = 0;
    std::deque<DisplayType> displayTypes;
    // One entry per running glyph procedure: set once it declared its colour with d1.
    std::deque<bool> charProcColorLocks;
    // The current state; the states below hang off it.
    GfxState *state = nullptr;
    int stackHeight = 1;
    std::vector<int> stateGuards;
    bool fontChanged = false;
    GfxClipType clip = clipNone;
    int ignoreUndef = 0;
    double baseMatrix[6] = {1, 0, 0, 1, 0, 0};
    int displayDepth = 0;
    // False while content is hidden: a hidden section is open, or a hidden form is run for its characters.
    bool ocState = true;
    // The open sections, innermost last; entries a stream leaves open stay for the content that follows.
    std::vector<MarkedContentEntry> mcStack;
    // The entries of mcStack that are hidden, so that opening and closing a section costs the same at any depth.
    int hiddenSections = 0;
    // Whether content was already hidden when the outermost hidden section opened (a hidden form drawn for a
    // device that counts characters); closing that section must not reveal it.
    bool hiddenOutsideSections = false;
    std::unique_ptr<Parser> parser;
    // Object numbers of the forms and pattern streams being drawn, and of the glyph procedures being run.
    std::set<int> formsDrawing;
    std::set<int> charProcDrawing;
    PageAbortCheck abortCheckCbk = nullptr;
    void *abortCheckCbkData = nullptr;
    std::shared_ptr<GfxPageBudget> budget;

    friend class GfxTestAccess;
};

#endif
