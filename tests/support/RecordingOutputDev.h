/*
 * Lets tests check what page content makes an interpreter ask of its device, by keeping the calls
 * as text in the order they came. A test sets the public switches, runs the content, then compares
 * calls or drawingCalls, or counts one operation. Overrides reach the log in three ways: log
 * always adds an entry, logged does so and answers false, and query answers from a switch and adds
 * an entry only on request. The switches are read at the time of each call, so onCall can change
 * them halfway through a stream.
 */
#ifndef CORVANE_TESTS_SUPPORT_RECORDINGOUTPUTDEV_H
#define CORVANE_TESTS_SUPPORT_RECORDINGOUTPUTDEV_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/GfxColor.h"
#include "interpreter/OutputDev.h"

namespace testsupport {

// An output device that logs every call it gets, one entry per call: the operation's name, then its plain
// arguments (numbers with %g, strings and names as their bytes, flags as 0 or 1, objects it is lent as their
// type) separated by blanks. The state argument is not written. The capability queries answer as configured
// and are logged only when `logQueries` is set.
class RecordingOutputDev : public OutputDev
{
public:
    // Answers of the capability queries.
    bool topDown = true;
    // Only the answer of prefersDrawChar. drawChar and drawString both log whatever this says, so
    // the log shows which one the caller really used.
    bool charByChar = true;
    bool type3Glyphs = true;
    // Changes only what handlesTilingPatternFill says; tilingPatternFill itself still answers
    // false.
    bool tiles = false;
    // One answer for all shading types. The shaded fill operations log and answer false regardless
    // of it.
    bool shadedFills = false;
    bool colorStops = false;
    bool formsByReference = false;
    bool nonText = true;
    bool charCount = false;
    // Like the other switches for queries, this alters the answer and not the log, unless
    // logQueries is on.
    bool cropBoxClip = false;
    bool jpxTransparency = false;
    // Returned by checkPageSlice, which is logged whether the slice is accepted or not and does
    // not depend on logQueries.
    bool acceptPageSlice = true;
    // Off by default, so expected logs need not list how often the interpreter asks. When on,
    // query entries mix with the operations in calls, and drawingCalls keeps them.
    bool logQueries = false;
    // Makes setSoftMaskFromImageMask answer true by itself; otherwise the answer comes from
    // OutputDev.
    bool imageMaskSoftMasks = false;
    // False: the image operations only log, reading none of the data, as a device that draws nothing might.
    bool consumeImages = true;

    // Grows for the life of the device, since no method here empties it: a device used for two
    // pages holds the entries of both, one after the other.
    std::vector<std::string> calls;
    // The backdrop colour of the last setSoftMask that had one.
    std::optional<GfxColor> softMaskBackdrop;
    // Called after each entry is logged, with the entry; tests use it to act in the middle of a stream.
    std::function<void(const std::string &)> onCall;

    // The entries whose operation is `name`.
    int count(std::string_view name) const;
    // The entries without the set-up a page interpreter sends when it is made (prepareGfxState, startPage,
    // setDefaultCTM and the updates of the updateAll after it).
    std::vector<std::string> drawingCalls() const;

    // The name is repeated as a string because it becomes the entry when queries are logged; keep
    // the two the same, or count will not find the query under its method's name.
    bool usesTopDownYAxis() override { return query("usesTopDownYAxis", topDown); }
    bool prefersDrawChar() override { return query("prefersDrawChar", charByChar); }
    bool handlesTilingPatternFill() override { return query("handlesTilingPatternFill", tiles); }
    // Not built on query, because its entry also carries the type asked about.
    bool handlesShadedFill(int type) override;
    bool handlesFillColorStop() override { return query("handlesFillColorStop", colorStops); }
    bool handlesDrawForm() override { return query("handlesDrawForm", formsByReference); }
    bool interpretsType3Glyphs() override { return query("interpretsType3Glyphs", type3Glyphs); }
    bool wantsNonText() override { return query("wantsNonText", nonText); }
    bool wantsCharCount() override { return query("wantsCharCount", charCount); }
    bool wantsCropBoxClip() override { return query("wantsCropBoxClip", cropBoxClip); }
    bool handlesJPXTransparency() override { return query("handlesJPXTransparency", jpxTransparency); }

    // Its entry is the marker from which drawingCalls starts to drop updates, so a renamed entry
    // must be changed there too.
    void setDefaultCTM(const double *ctm) override;
    bool checkPageSlice(Page *page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                        int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                        void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                        void *annotDisplayDecideData) override;
    // Logs the page number only; the state and the table are not mentioned.
    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    // Does not call OutputDev::endPage; like the other one-line overrides, it replaces the default
    // with the entry.
    void endPage() override { log("endPage"); }
    void flushUpdates() override { log("flushUpdates"); }
    void prepareGfxState(GfxState *state) override;

    // Saves and restores appear as separate entries without a depth, so a test that checks nesting
    // has to pair them by their order.
    void saveState(GfxState *) override { log("saveState"); }
    void restoreState(GfxState *) override { log("restoreState"); }

    // Carries the six numbers passed in, not the resulting matrix of the state. With its arguments
    // the entry is never dropped as set-up by drawingCalls, and it ends the dropping.
    void updateCTM(GfxState *, double m11, double m12, double m21, double m22, double m31, double m32) override;
    // The entry must stay a bare name. drawingCalls recognises the set-up by the "update" prefix
    // and the absence of a blank, so adding a value to one of these updates would end its run at
    // that entry and let the rest of the set-up through.
    void updateLineDash(GfxState *) override { log("updateLineDash"); }
    void updateFlatness(GfxState *) override { log("updateFlatness"); }
    void updateLineJoin(GfxState *) override { log("updateLineJoin"); }
    void updateLineCap(GfxState *) override { log("updateLineCap"); }
    void updateMiterLimit(GfxState *) override { log("updateMiterLimit"); }
    void updateLineWidth(GfxState *) override { log("updateLineWidth"); }
    void updateStrokeAdjust(GfxState *) override { log("updateStrokeAdjust"); }
    void updateAlphaIsShape(GfxState *) override { log("updateAlphaIsShape"); }
    void updateTextKnockout(GfxState *) override { log("updateTextKnockout"); }
    void updateFillColorSpace(GfxState *) override { log("updateFillColorSpace"); }
    void updateStrokeColorSpace(GfxState *) override { log("updateStrokeColorSpace"); }
    // Says that the colour changed but not to what; the new value is in the state, which onCall
    // does not receive.
    void updateFillColor(GfxState *) override { log("updateFillColor"); }
    void updateStrokeColor(GfxState *) override { log("updateStrokeColor"); }
    void updateBlendMode(GfxState *) override { log("updateBlendMode"); }
    void updateFillOpacity(GfxState *) override { log("updateFillOpacity"); }
    void updateStrokeOpacity(GfxState *) override { log("updateStrokeOpacity"); }
    void updatePatternOpacity(GfxState *) override { log("updatePatternOpacity"); }
    // Lacks the "update" prefix, so drawingCalls keeps it and stops dropping updates there.
    void clearPatternOpacity(GfxState *) override { log("clearPatternOpacity"); }
    void updateFillOverprint(GfxState *) override { log("updateFillOverprint"); }
    void updateStrokeOverprint(GfxState *) override { log("updateStrokeOverprint"); }
    void updateOverprintMode(GfxState *) override { log("updateOverprintMode"); }
    void updateTransfer(GfxState *) override { log("updateTransfer"); }
    // Logs the offset, which also keeps the entry out of what drawingCalls drops.
    void updateFillColorStop(GfxState *, double offset) override;

    // The text updates follow the same rule as the graphics ones: a bare name starting with
    // "update", which may count as set-up directly after setDefaultCTM.
    void updateFont(GfxState *) override { log("updateFont"); }
    void updateTextMat(GfxState *) override { log("updateTextMat"); }
    void updateCharSpace(GfxState *) override { log("updateCharSpace"); }
    void updateRender(GfxState *) override { log("updateRender"); }
    void updateRise(GfxState *) override { log("updateRise"); }
    void updateWordSpace(GfxState *) override { log("updateWordSpace"); }
    void updateHorizScaling(GfxState *) override { log("updateHorizScaling"); }
    void updateTextPos(GfxState *) override { log("updateTextPos"); }
    void updateTextShift(GfxState *, double shift) override;
    // Saving and restoring the text position are logged by name only, with no coordinates to
    // compare.
    void saveTextPos(GfxState *) override { log("saveTextPos"); }
    void restoreTextPos(GfxState *) override { log("restoreTextPos"); }

    // The path is not written, so filling a square and filling a circle give the same entry. Tests
    // can tell painting operations apart by kind and order, not by shape.
    void stroke(GfxState *) override { log("stroke"); }
    void fill(GfxState *) override { log("fill"); }
    void eoFill(GfxState *) override { log("eoFill"); }
    bool tilingPatternFill(GfxState *state, Gfx *gfx, Catalog *cat, GfxTilingPattern *tPat, const double *mat, int x0,
                           int y0, int x1, int y1, double xStep, double yStep) override;
    // The shading object is not described, and the false answer is fixed by logged.
    bool functionShadedFill(GfxState *, GfxFunctionShading *) override { return logged("functionShadedFill"); }
    bool axialShadedFill(GfxState *, GfxAxialShading *, double tMin, double tMax) override;
    // Phrased as a question, yet logged every time: it goes through logged and not query, so
    // logQueries has no effect and the answer is fixed at false.
    bool supportsAxialExtend(GfxState *, GfxAxialShading *) override { return logged("supportsAxialExtend"); }
    bool radialShadedFill(GfxState *, GfxRadialShading *, double sMin, double sMax) override;
    bool supportsRadialExtend(GfxState *, GfxRadialShading *) override { return logged("supportsRadialExtend"); }
    bool gouraudTriangleShadedFill(GfxState *, GfxGouraudTriangleShading *) override;
    bool patchMeshShadedFill(GfxState *, GfxPatchMeshShading *) override { return logged("patchMeshShadedFill"); }

    // Only the kind of clip is recorded; the clip region itself is not.
    void clip(GfxState *) override { log("clip"); }
    void eoClip(GfxState *) override { log("eoClip"); }
    void clipToStrokePath(GfxState *) override { log("clipToStrokePath"); }

    void beginTextShowOp(GfxState *) override { log("beginTextShowOp"); }
    void endTextShowOp(GfxState *) override { log("endTextShowOp"); }
    // A null string is accepted and logged as "(null)".
    void beginString(GfxState *, const GooString *s) override;
    void endString(GfxState *) override { log("endString"); }
    void drawChar(GfxState *, double x, double y, double dx, double dy, double originX, double originY, CharCode code,
                  int nBytes, const Unicode *u, int uLen) override;
    void drawString(GfxState *, const GooString *s) override;
    // Always answers false, and interpretsType3Glyphs is answered separately from type3Glyphs.
    bool beginType3Char(GfxState *, double x, double y, double dx, double dy, CharCode code, const Unicode *u,
                        int uLen) override;
    void endType3Char(GfxState *) override { log("endType3Char"); }
    void beginTextObject(GfxState *) override { log("beginTextObject"); }
    void endTextObject(GfxState *) override { log("endTextObject"); }
    void incCharCount(int nChars) override;
    void beginActualText(GfxState *, const GooString *text) override;
    void endActualText(GfxState *) override { log("endActualText"); }

    // The image operations log, then run the defaults, which consume inline data.
    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override;
    // With imageMaskSoftMasks the mask is taken as a soft mask without reading it; otherwise the default runs.
    bool setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                  bool inlineImg, double *baseMatrix) override;
    // Only logs: the default is not run and the matrix is not read, whichever way
    // setSoftMaskFromImageMask answered before.
    void unsetSoftMaskFromImageMask(GfxState *, double *) override { log("unsetSoftMaskFromImageMask"); }
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                         bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override;

    // Carries no name, so the content it closes must be found from the order of the
    // beginMarkedContent entries.
    void endMarkedContent(GfxState *) override { log("endMarkedContent"); }
    // The name must not be null, as it is appended to a string directly. Properties show only as a
    // trailing "dict", without their contents.
    void beginMarkedContent(const char *name, Dict *properties) override;
    void markPoint(const char *name) override;
    void markPoint(const char *name, Dict *properties) override;
    // The dictionary is ignored, even its absence; contrast beginMarkedContent, which marks
    // whether there was one.
    void opiBegin(GfxState *, Dict *) override { log("opiBegin"); }
    void opiEnd(GfxState *, Dict *) override { log("opiEnd"); }
    void type3D0(GfxState *, double wx, double wy) override;
    void type3D1(GfxState *, double wx, double wy, double llx, double lly, double urx, double ury) override;
    void beginForm(Object *obj, Ref id) override;
    void drawForm(Ref id) override;
    void endForm(Object *obj, Ref id) override;
    // Records whether a level 1 stream was passed, as "level1" or "nolevel1"; neither stream is
    // read.
    void psXObject(Stream *, Stream *level1Stream) override;
    bool checkTransparencyGroup(GfxState *, bool knockout) override;
    void beginTransparencyGroup(GfxState *, const double *bbox, GfxColorSpace *blendingColorSpace, bool isolated,
                                bool knockout, bool forSoftMask) override;
    void endTransparencyGroup(GfxState *) override { log("endTransparencyGroup"); }
    void paintTransparencyGroup(GfxState *, const double *bbox) override;
    // The backdrop colour is kept in softMaskBackdrop and not written to the entry, so a test has
    // to check it there.
    void setSoftMask(GfxState *, const double *bbox, bool alpha, Function *transferFunc,
                     GfxColor *backdropColor) override;
    // Leaves softMaskBackdrop alone, so the colour can still be checked after the mask is gone.
    void clearSoftMask(GfxState *) override { log("clearSoftMask"); }
    // The link is not described; the entry shows only that one was passed.
    void processLink(AnnotLink *) override { log("processLink"); }
    bool getVectorAntialias() override { return query("getVectorAntialias", vectorAntialias); }
    // Logged on every call, even when the value does not change, while the matching getter is
    // logged only with logQueries.
    void setVectorAntialias(bool vaa) override;

private:
    // The one place that adds to calls. New overrides should come through here so that onCall sees
    // them too.
    void log(std::string entry);
    // Takes the answer already read from its switch, so a callback that changes the switch while
    // the query is being logged affects the next query, not this one.
    bool query(const char *name, bool answer);
    // For operations that return a bool and have no arguments to write. The entry does not depend
    // on logQueries, which is the difference from query.
    bool logged(const char *name)
    {
        log(name);
        return false;
    }

    // Private, unlike the other answers, because the device's user changes it through
    // setVectorAntialias, which also leaves an entry.
    bool vectorAntialias = false;
};

} // namespace testsupport

#endif
