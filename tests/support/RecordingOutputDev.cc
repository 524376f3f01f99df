/*
 * Turns the calls a device receives into lines of text and reads those lines back for tests. Small
 * helpers write numbers, flags, strings, boxes and references; an override joins their results
 * behind the operation's name and passes the entry to log, which stores it and then runs onCall.
 * setDefaultCTM, prepareGfxState and, depending on the switches, the image operations go on to the
 * OutputDev version once the entry is stored. count and drawingCalls take entries apart again, so
 * they depend on the name ending at the first blank.
 */
#include "tests/support/RecordingOutputDev.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "base/GooString.h"
#include "objects/Object.h"

namespace testsupport {

namespace {

// Keeps six significant digits, so 0.30000000000000004 is logged as 0.3 and 1234567 as
// 1.23457e+06; values that differ only beyond that give equal entries.
std::string num(double v)
{
    // -0 and 0 read the same in a log.
    if (v == 0) {
        // Negative zero compares equal to 0, so this assignment drops its sign; without it %g
        // would print "-0".
        v = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Puts one blank before each value, so "axialShadedFill" with 0 and 1 becomes "axialShadedFill 0
// 1". Integers passed through here become doubles and are rounded by num from seven digits on.
std::string withNumbers(const char *name, std::initializer_list<double> values)
{
    std::string entry = name;
    for (double v : values) {
        entry += ' ';
        entry += num(v);
    }
    return entry;
}

std::string flag(bool b)
{
    return b ? "1" : "0";
}

// A null string is logged as "(null)" instead of being dereferenced, which a string holding those
// same six characters would also give.
std::string bytes(const GooString *s)
{
    return s ? std::string(*s) : std::string("(null)");
}

std::string typeOf(const Object *obj)
{
    return obj ? obj->getTypeName() : "(null)";
}

// Reads four doubles without a null check, so callers must pass a complete box.
std::string box(const double *bbox)
{
    return num(bbox[0]) + " " + num(bbox[1]) + " " + num(bbox[2]) + " " + num(bbox[3]);
}

// Object number, then generation: object 12 of generation 0 gives "12 0". Overrides with a
// parameter called ref hide this helper, which is why the form operations name theirs id.
std::string ref(Ref r)
{
    return std::to_string(r.num) + " " + std::to_string(r.gen);
}

} // namespace

// Compares whole operation names: "updateCTM 1 0 0 1 0 0" counts for "updateCTM" but not for
// "update". The name must come without arguments, since an entry is cut at its first blank before
// the comparison.
int RecordingOutputDev::count(std::string_view name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [name](const std::string &entry) {
        // An entry without arguments has no blank; find then returns npos, which compare takes as
        // the whole entry.
        return entry.compare(0, entry.find(' '), name) == 0;
    }));
}

// Walks the log once, with setUpLeft holding how many more updates may still be dropped as set-up.
// It is 18 right after a setDefaultCTM entry and 0 elsewhere, so an update that content causes
// later is kept.
std::vector<std::string> RecordingOutputDev::drawingCalls() const
{
    // What the updateAll after setDefaultCTM sends.
    constexpr int updateAllCalls = 18;
    std::vector<std::string> out;
    int setUpLeft = 0;
    for (const std::string &entry : calls) {
        // Only an update without arguments can belong to the set-up. If 20 such entries follow
        // setDefaultCTM directly, the first 18 are dropped and the last two returned. The constant
        // must match what updateAll sends: too small and set-up leaks into the result, too large
        // and the first updates of the content vanish.
        if (setUpLeft > 0 && entry.starts_with("update") && entry.find(' ') == std::string::npos) {
            --setUpLeft;
            continue;
        }
        // Any other entry ends the run early, even a logged query or an update with arguments, so
        // the updates after it are returned.
        setUpLeft = 0;
        if (entry.starts_with("setDefaultCTM")) {
            setUpLeft = updateAllCalls;
            continue;
        }
        if (entry.starts_with("startPage") || entry == "prepareGfxState") {
            continue;
        }
        out.push_back(entry);
    }
    return out;
}

// Stores the entry before calling onCall, so a callback that looks at calls finds the current
// entry last. The callback gets a reference into the vector, which holds only until calls grows or
// is cleared.
void RecordingOutputDev::log(std::string entry)
{
    calls.push_back(std::move(entry));
    if (onCall) {
        onCall(calls.back());
    }
}

// The entry holds the name alone, not the answer, and the answer is the same whether or not it is
// logged.
bool RecordingOutputDev::query(const char *name, bool answer)
{
    if (logQueries) {
        log(name);
    }
    return answer;
}

// The type appears in the entry but does not affect the answer: shadedFills applies to every type.
bool RecordingOutputDev::handlesShadedFill(int type)
{
    if (logQueries) {
        log("handlesShadedFill " + std::to_string(type));
    }
    return shadedFills;
}

void RecordingOutputDev::setDefaultCTM(const double *ctm)
{
    // Logged before the base class runs, so onCall acts before OutputDev has seen the new matrix,
    // and anything the base sends back to this device lands after this entry.
    log(withNumbers("setDefaultCTM", {ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]}));
    OutputDev::setDefaultCTM(ctm);
}

// At 72 by 72 dpi, unrotated, with crop set and a 612 by 792 slice at the origin, the entry reads
// "checkPageSlice 72 72 0 0 1 slice 0 0 612 792 0": the two flags before "slice" are useMediaBox
// and crop, the last one is printing. The callbacks are neither logged nor called.
bool RecordingOutputDev::checkPageSlice(Page *, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                                        int sliceX, int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck,
                                        void *, PageAnnotDisplayDecide, void *)
{
    log(withNumbers("checkPageSlice", {hDPI, vDPI, static_cast<double>(rotate)}) + " " + flag(useMediaBox) + " " +
        flag(crop) + " " +
        withNumbers("slice", {static_cast<double>(sliceX), static_cast<double>(sliceY), static_cast<double>(sliceW),
                              static_cast<double>(sliceH)}) +
        " " + flag(printing));
    return acceptPageSlice;
}

void RecordingOutputDev::startPage(int pageNum, GfxState *, XRef *)
{
    log("startPage " + std::to_string(pageNum));
}

void RecordingOutputDev::prepareGfxState(GfxState *state)
{
    log("prepareGfxState");
    OutputDev::prepareGfxState(state);
}

void RecordingOutputDev::updateCTM(GfxState *, double m11, double m12, double m21, double m22, double m31, double m32)
{
    log(withNumbers("updateCTM", {m11, m12, m21, m22, m31, m32}));
}

void RecordingOutputDev::updateFillColorStop(GfxState *, double offset)
{
    log(withNumbers("updateFillColorStop", {offset}));
}

void RecordingOutputDev::updateTextShift(GfxState *, double shift)
{
    log(withNumbers("updateTextShift", {shift}));
}

// Twelve numbers follow the name: the six of the matrix, x0 y0 x1 y1, then the two steps. The
// answer is false even when tiles makes handlesTilingPatternFill say true.
bool RecordingOutputDev::tilingPatternFill(GfxState *, Gfx *, Catalog *, GfxTilingPattern *, const double *mat, int x0,
                                           int y0, int x1, int y1, double xStep, double yStep)
{
    log(withNumbers("tilingPatternFill",
                    {mat[0], mat[1], mat[2], mat[3], mat[4], mat[5], static_cast<double>(x0), static_cast<double>(y0),
                     static_cast<double>(x1), static_cast<double>(y1), xStep, yStep}));
    return false;
}

bool RecordingOutputDev::axialShadedFill(GfxState *, GfxAxialShading *, double tMin, double tMax)
{
    log(withNumbers("axialShadedFill", {tMin, tMax}));
    return false;
}

bool RecordingOutputDev::radialShadedFill(GfxState *, GfxRadialShading *, double sMin, double sMax)
{
    log(withNumbers("radialShadedFill", {sMin, sMax}));
    return false;
}

bool RecordingOutputDev::gouraudTriangleShadedFill(GfxState *, GfxGouraudTriangleShading *)
{
    return logged("gouraudTriangleShadedFill");
}

void RecordingOutputDev::beginString(GfxState *, const GooString *s)
{
    log("beginString " + bytes(s));
}

// Eight numbers, the last two being the code and its byte count, then one item per Unicode value.
// Those values are written in decimal despite the "U+": the letter A gives "U+65", not "U+0041". A
// null u or a zero uLen adds nothing.
void RecordingOutputDev::drawChar(GfxState *, double x, double y, double dx, double dy, double originX, double originY,
                                  CharCode code, int nBytes, const Unicode *u, int uLen)
{
    std::string entry = withNumbers(
        "drawChar", {x, y, dx, dy, originX, originY, static_cast<double>(code), static_cast<double>(nBytes)});
    for (int i = 0; u && i < uLen; ++i) {
        entry += " U+" + std::to_string(u[i]);
    }
    log(std::move(entry));
}

void RecordingOutputDev::drawString(GfxState *, const GooString *s)
{
    log("drawString " + bytes(s));
}

// The Unicode values are left out of this entry, unlike in drawChar.
bool RecordingOutputDev::beginType3Char(GfxState *, double x, double y, double dx, double dy, CharCode code,
                                        const Unicode *, int)
{
    log(withNumbers("beginType3Char", {x, y, dx, dy, static_cast<double>(code)}));
    return false;
}

void RecordingOutputDev::incCharCount(int nChars)
{
    log("incCharCount " + std::to_string(nChars));
}

void RecordingOutputDev::beginActualText(GfxState *, const GooString *text)
{
    log("beginActualText " + bytes(text));
}

// The stream is not mentioned in the entry. With consumeImages off it is not read here either, so
// inline data stays where it is for the caller to deal with.
void RecordingOutputDev::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                       bool interpolate, bool inlineImg)
{
    log("drawImageMask " + typeOf(ref) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
        flag(invert) + " " + flag(interpolate) + " " + flag(inlineImg));
    if (consumeImages) {
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
}

// Depends on imageMaskSoftMasks and not on consumeImages. When it answers true by itself,
// baseMatrix is left as the caller passed it.
bool RecordingOutputDev::setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height,
                                                  bool invert, bool inlineImg, double *baseMatrix)
{
    log("setSoftMaskFromImageMask " + typeOf(ref) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
        flag(invert) + " " + flag(inlineImg));
    if (imageMaskSoftMasks) {
        return true;
    }
    return OutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix);
}

// Colour-key masking shows only as "mask" or "nomask"; the key values and the colour map go to the
// default but not into the log.
void RecordingOutputDev::drawImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                   GfxImageColorMap *colorMap, bool interpolate, const int *maskColors, bool inlineImg)
{
    log("drawImage " + typeOf(ref) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
        flag(interpolate) + " " + (maskColors ? "mask" : "nomask") + " " + flag(inlineImg));
    if (consumeImages) {
        OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
}

// Logs both sizes and maskInvert; the two interpolation flags are passed on without being logged,
// so a test cannot tell them from the entry.
void RecordingOutputDev::drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                         GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                                         int maskHeight, bool maskInvert, bool maskInterpolate)
{
    log("drawMaskedImage " + typeOf(ref) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
        std::to_string(maskWidth) + " " + std::to_string(maskHeight) + " " + flag(maskInvert));
    if (consumeImages) {
        OutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                   maskHeight, maskInvert, maskInterpolate);
    }
}

void RecordingOutputDev::drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr,
                                             int maskWidth, int maskHeight, GfxImageColorMap *maskColorMap,
                                             bool maskInterpolate)
{
    log("drawSoftMaskedImage " + typeOf(ref) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
        std::to_string(maskWidth) + " " + std::to_string(maskHeight));
    if (consumeImages) {
        OutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                       maskHeight, maskColorMap, maskInterpolate);
    }
}

void RecordingOutputDev::beginMarkedContent(const char *name, Dict *properties)
{
    log(std::string("beginMarkedContent ") + name + (properties ? " dict" : ""));
}

void RecordingOutputDev::markPoint(const char *name)
{
    log(std::string("markPoint ") + name);
}

// With null properties the entry equals that of the overload without them, so the log does not
// show which of the two was called.
void RecordingOutputDev::markPoint(const char *name, Dict *properties)
{
    log(std::string("markPoint ") + name + (properties ? " dict" : ""));
}

void RecordingOutputDev::type3D0(GfxState *, double wx, double wy)
{
    log(withNumbers("type3D0", {wx, wy}));
}

void RecordingOutputDev::type3D1(GfxState *, double wx, double wy, double llx, double lly, double urx, double ury)
{
    log(withNumbers("type3D1", {wx, wy, llx, lly, urx, ury}));
}

void RecordingOutputDev::beginForm(Object *obj, Ref id)
{
    log("beginForm " + typeOf(obj) + " " + ref(id));
}

void RecordingOutputDev::drawForm(Ref id)
{
    log("drawForm " + ref(id));
}

void RecordingOutputDev::endForm(Object *obj, Ref id)
{
    log("endForm " + typeOf(obj) + " " + ref(id));
}

void RecordingOutputDev::psXObject(Stream *, Stream *level1Stream)
{
    log(std::string("psXObject ") + (level1Stream ? "level1" : "nolevel1"));
}

// Answers true whatever the arguments, without asking the base class.
bool RecordingOutputDev::checkTransparencyGroup(GfxState *, bool knockout)
{
    log("checkTransparencyGroup " + flag(knockout));
    return true;
}

// An isolated group over 0 0 100 50 with a blending colour space gives "beginTransparencyGroup 0 0
// 100 50 cs 1 0 0"; the flags are isolated, knockout and forSoftMask, in that order.
void RecordingOutputDev::beginTransparencyGroup(GfxState *, const double *bbox, GfxColorSpace *blendingColorSpace,
                                                bool isolated, bool knockout, bool forSoftMask)
{
    log("beginTransparencyGroup " + box(bbox) + " " + (blendingColorSpace ? "cs" : "nocs") + " " + flag(isolated) +
        " " + flag(knockout) + " " + flag(forSoftMask));
}

void RecordingOutputDev::paintTransparencyGroup(GfxState *, const double *bbox)
{
    log("paintTransparencyGroup " + box(bbox));
}

void RecordingOutputDev::setSoftMask(GfxState *, const double *bbox, bool alpha, Function *transferFunc,
                                     GfxColor *backdropColor)
{
    // Copied before logging, so onCall can already read the new colour. A call without a backdrop
    // leaves the earlier one in place.
    if (backdropColor) {
        softMaskBackdrop = *backdropColor;
    }
    log("setSoftMask " + box(bbox) + " " + flag(alpha) + " " + (transferFunc ? "transfer" : "notransfer"));
}

void RecordingOutputDev::setVectorAntialias(bool vaa)
{
    // Set before logging, so a callback that asks getVectorAntialias gets the new value.
    vectorAntialias = vaa;
    log("setVectorAntialias " + flag(vaa));
}

} // namespace testsupport
