#ifndef CORVANE_INTERPRETER_OUTPUTDEV_H
#define CORVANE_INTERPRETER_OUTPUTDEV_H

// The interface through which the content-stream interpreter hands a device everything it draws. Apart from
// the three pure queries every operation has a default, so a device overrides only what it needs. The
// declaration order of the virtual operations is the slot order devices outside the library are built
// against: new operations go at the end.
//
// Objects handed to an operation (colour maps, colour spaces, functions, streams, shadings) are lent for the
// call; a device that keeps one copies it. A device serves one interpreter at a time and takes no locks.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/CharTypes.h"
#include "document/Page.h"
#include "graphics/GfxColorManagement.h"
#include "graphics/GfxResourceServices.h"
#include "objects/Object.h"

class AnnotLink;
class Catalog;
class Dict;
class Function;
class Gfx;
class GfxAxialShading;
class GfxColorSpace;
class GfxFunctionShading;
class GfxGouraudTriangleShading;
class GfxImageColorMap;
class GfxPatchMeshShading;
class GfxRadialShading;
class GfxState;
class GfxTilingPattern;
class GooString;
class Stream;
class XRef;
struct GfxColor;

// The timings of one operator while profiling is on.
struct ProfileRecord
{
    int count = 0;    // timed executions
    double total = 0; // seconds
    double min = 0;
    double max = 0;

    void addTiming(double seconds);
};

// Operator names to their timings. Looked up with a view of the operator's name, so timing an operator
// allocates only on its first execution.
struct ProfileNameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using ProfileTable = std::unordered_map<std::string, ProfileRecord, ProfileNameHash, std::equal_to<>>;

class OutputDev : public GfxOutputServices
{
public:
    OutputDev();
    ~OutputDev() override;
    OutputDev(const OutputDev &) = delete;
    OutputDev &operator=(const OutputDev &) = delete;

    //----- capabilities

    // True makes the page interpreter build its state with the y axis pointing down.
    virtual bool usesTopDownYAxis() = 0;
    // True: text arrives glyph by glyph through drawChar between beginString and endString; false: whole
    // strings through drawString.
    virtual bool prefersDrawChar() = 0;
    // True: the interpreter calls tilingPatternFill instead of tiling itself.
    virtual bool handlesTilingPatternFill() { return false; }
    // True: the interpreter calls the device's shaded fill for shadings of this type (1 to 7).
    virtual bool handlesShadedFill(int /*type*/) { return false; }
    // True: while the interpreter subdivides axial and radial shadings it reports colour stops through
    // updateFillColorStop.
    virtual bool handlesFillColorStop() { return false; }
    // True: form XObjects go to drawForm by reference instead of being interpreted.
    virtual bool handlesDrawForm() { return false; }
    // True: the interpreter runs Type 3 glyph procedures for this device.
    virtual bool interpretsType3Glyphs() = 0;
    // False: the interpreter skips images, XObjects and pattern contents.
    virtual bool wantsNonText() { return true; }
    // True: the interpreter reports the characters of hidden text through incCharCount.
    virtual bool wantsCharCount() { return false; }
    // True: a page display clips to the crop box even when it was not asked to crop.
    virtual bool wantsCropBoxClip() { return false; }
    // True: JPEG 2000 image streams keep their own alpha for this device.
    virtual bool handlesJPXTransparency() { return false; }

    //----- page

    // The device transformation of the page about to be drawn: six numbers.
    virtual void setDefaultCTM(const double *ctm);
    // Asked before a page display draws anything; false draws nothing.
    virtual bool checkPageSlice(Page * /*page*/, double /*hDPI*/, double /*vDPI*/, int /*rotate*/, bool /*useMediaBox*/,
                                bool /*crop*/, int /*sliceX*/, int /*sliceY*/, int /*sliceW*/, int /*sliceH*/,
                                bool /*printing*/, PageAbortCheck /*abortCheck*/, void * /*abortCheckData*/,
                                PageAnnotDisplayDecide /*annotDisplayDecide*/, void * /*annotDisplayDecideData*/)
    {
        return true;
    }
    virtual void startPage(int /*pageNum*/, GfxState * /*state*/, XRef * /*xref*/) {}
    virtual void endPage() {}
    // The device may show what has been drawn so far.
    virtual void flushUpdates() {}
    // Gives a new page state the device's colour profiles.
    virtual void prepareGfxState(GfxState *state);
    // A user-space point through the default CTM, rounded to device pixels.
    virtual void cvtUserToDev(double ux, double uy, int *dx, int *dy);

    //----- save and restore the graphics state
    virtual void saveState(GfxState * /*state*/) {}
    virtual void restoreState(GfxState * /*state*/) {}

    //----- update the graphics state
    // The line, colour, transparency, transfer and font updates, for a state the device has not seen.
    virtual void updateAll(GfxState *state);
    // The matrix just concatenated to the CTM.
    virtual void updateCTM(GfxState * /*state*/, double /*m11*/, double /*m12*/, double /*m21*/, double /*m22*/,
                           double /*m31*/, double /*m32*/)
    {
    }
    virtual void updateLineDash(GfxState * /*state*/) {}
    virtual void updateFlatness(GfxState * /*state*/) {}
    virtual void updateLineJoin(GfxState * /*state*/) {}
    virtual void updateLineCap(GfxState * /*state*/) {}
    virtual void updateMiterLimit(GfxState * /*state*/) {}
    virtual void updateLineWidth(GfxState * /*state*/) {}
    virtual void updateStrokeAdjust(GfxState * /*state*/) {}
    virtual void updateAlphaIsShape(GfxState * /*state*/) {}
    virtual void updateTextKnockout(GfxState * /*state*/) {}
    virtual void updateFillColorSpace(GfxState * /*state*/) {}
    virtual void updateStrokeColorSpace(GfxState * /*state*/) {}
    virtual void updateFillColor(GfxState * /*state*/) {}
    virtual void updateStrokeColor(GfxState * /*state*/) {}
    virtual void updateBlendMode(GfxState * /*state*/) {}
    virtual void updateFillOpacity(GfxState * /*state*/) {}
    virtual void updateStrokeOpacity(GfxState * /*state*/) {}
    virtual void updatePatternOpacity(GfxState * /*state*/) {}
    virtual void clearPatternOpacity(GfxState * /*state*/) {}
    virtual void updateFillOverprint(GfxState * /*state*/) {}
    virtual void updateStrokeOverprint(GfxState * /*state*/) {}
    virtual void updateOverprintMode(GfxState * /*state*/) {}
    virtual void updateTransfer(GfxState * /*state*/) {}
    // A colour stop at `offset` of an axial or radial shading being subdivided.
    virtual void updateFillColorStop(GfxState * /*state*/, double /*offset*/) {}

    //----- update text state
    virtual void updateFont(GfxState * /*state*/) {}
    virtual void updateTextMat(GfxState * /*state*/) {}
    virtual void updateCharSpace(GfxState * /*state*/) {}
    virtual void updateRender(GfxState * /*state*/) {}
    virtual void updateRise(GfxState * /*state*/) {}
    virtual void updateWordSpace(GfxState * /*state*/) {}
    virtual void updateHorizScaling(GfxState * /*state*/) {}
    virtual void updateTextPos(GfxState * /*state*/) {}
    // The number of a TJ array that moved the text position.
    virtual void updateTextShift(GfxState * /*state*/, double /*shift*/) {}
    virtual void saveTextPos(GfxState * /*state*/) {}
    virtual void restoreTextPos(GfxState * /*state*/) {}

    //----- path painting
    virtual void stroke(GfxState * /*state*/) {}
    virtual void fill(GfxState * /*state*/) {}
    virtual void eoFill(GfxState * /*state*/) {}
    // The fills below answer true when the device did the job; false hands it back to the interpreter.
    virtual bool tilingPatternFill(GfxState * /*state*/, Gfx * /*gfx*/, Catalog * /*cat*/, GfxTilingPattern * /*tPat*/,
                                   const double * /*mat*/, int /*x0*/, int /*y0*/, int /*x1*/, int /*y1*/,
                                   double /*xStep*/, double /*yStep*/)
    {
        return false;
    }
    virtual bool functionShadedFill(GfxState * /*state*/, GfxFunctionShading * /*shading*/) { return false; }
    virtual bool axialShadedFill(GfxState * /*state*/, GfxAxialShading * /*shading*/, double /*tMin*/, double /*tMax*/)
    {
        return false;
    }
    // True: the device extends an axial shading beyond its ends itself.
    virtual bool supportsAxialExtend(GfxState * /*state*/, GfxAxialShading * /*shading*/) { return false; }
    virtual bool radialShadedFill(GfxState * /*state*/, GfxRadialShading * /*shading*/, double /*sMin*/,
                                  double /*sMax*/)
    {
        return false;
    }
    // True: the device extends a radial shading beyond its ends itself.
    virtual bool supportsRadialExtend(GfxState * /*state*/, GfxRadialShading * /*shading*/) { return false; }
    virtual bool gouraudTriangleShadedFill(GfxState * /*state*/, GfxGouraudTriangleShading * /*shading*/)
    {
        return false;
    }
    virtual bool patchMeshShadedFill(GfxState * /*state*/, GfxPatchMeshShading * /*shading*/) { return false; }

    //----- path clipping
    virtual void clip(GfxState * /*state*/) {}
    virtual void eoClip(GfxState * /*state*/) {}
    virtual void clipToStrokePath(GfxState * /*state*/) {}

    //----- text drawing
    // Around each text-showing operator (Tj, TJ and the two quote operators).
    virtual void beginTextShowOp(GfxState * /*state*/) {}
    virtual void endTextShowOp(GfxState * /*state*/) {}
    virtual void beginString(GfxState * /*state*/, const GooString * /*s*/) {}
    virtual void endString(GfxState * /*state*/) {}
    virtual void drawChar(GfxState * /*state*/, double /*x*/, double /*y*/, double /*dx*/, double /*dy*/,
                          double /*originX*/, double /*originY*/, CharCode /*code*/, int /*nBytes*/,
                          const Unicode * /*u*/, int /*uLen*/)
    {
    }
    virtual void drawString(GfxState * /*state*/, const GooString * /*s*/) {}
    // True: the device already has the glyph, and its procedure is not run.
    virtual bool beginType3Char(GfxState * /*state*/, double /*x*/, double /*y*/, double /*dx*/, double /*dy*/,
                                CharCode /*code*/, const Unicode * /*u*/, int /*uLen*/)
    {
        return false;
    }
    virtual void endType3Char(GfxState * /*state*/) {}
    virtual void beginTextObject(GfxState * /*state*/) {}
    virtual void endTextObject(GfxState * /*state*/) {}
    virtual void incCharCount(int /*nChars*/) {}
    // The replacement text as stored in the property list.
    virtual void beginActualText(GfxState * /*state*/, const GooString * /*text*/) {}
    virtual void endActualText(GfxState * /*state*/) {}

    //----- image drawing
    // The defaults read past the data of an inline image, which follow in the content stream; the
    // interpreter's parser must not see them.
    virtual void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                               bool interpolate, bool inlineImg);
    // True: the mask became the soft mask under which the interpreter paints a pattern, until
    // unsetSoftMaskFromImageMask. False: the device consumed the mask itself; the default draws it with
    // drawImageMask.
    virtual bool setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                          bool inlineImg, double *baseMatrix);
    virtual void unsetSoftMaskFromImageMask(GfxState * /*state*/, double * /*baseMatrix*/) {}
    // maskColors: the colour-key ranges, or null.
    virtual void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                           bool interpolate, const int *maskColors, bool inlineImg);
    virtual void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                 GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                                 int maskHeight, bool maskInvert, bool maskInterpolate);
    virtual void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                     GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                                     int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate);

    //----- marked content
    virtual void endMarkedContent(GfxState * /*state*/) {}
    // properties may be null.
    virtual void beginMarkedContent(const char * /*name*/, Dict * /*properties*/) {}
    virtual void markPoint(const char * /*name*/) {}
    virtual void markPoint(const char * /*name*/, Dict * /*properties*/) {}

    //----- OPI
    virtual void opiBegin(GfxState * /*state*/, Dict * /*opiDict*/) {}
    virtual void opiEnd(GfxState * /*state*/, Dict * /*opiDict*/) {}

    //----- Type 3 glyph metrics
    virtual void type3D0(GfxState * /*state*/, double /*wx*/, double /*wy*/) {}
    virtual void type3D1(GfxState * /*state*/, double /*wx*/, double /*wy*/, double /*llx*/, double /*lly*/,
                         double /*urx*/, double /*ury*/)
    {
    }

    //----- form XObjects
    virtual void beginForm(Object * /*obj*/, Ref /*id*/) {}
    virtual void drawForm(Ref /*id*/) {}
    virtual void endForm(Object * /*obj*/, Ref /*id*/) {}

    //----- PostScript XObjects
    // level1Stream may be null.
    virtual void psXObject(Stream * /*psStream*/, Stream * /*level1Stream*/) {}

    //----- transparency groups and soft masks
    virtual bool checkTransparencyGroup(GfxState * /*state*/, bool /*knockout*/) { return true; }
    // bbox: four numbers.
    virtual void beginTransparencyGroup(GfxState * /*state*/, const double * /*bbox*/,
                                        GfxColorSpace * /*blendingColorSpace*/, bool /*isolated*/, bool /*knockout*/,
                                        bool /*forSoftMask*/)
    {
    }
    virtual void endTransparencyGroup(GfxState * /*state*/) {}
    virtual void paintTransparencyGroup(GfxState * /*state*/, const double * /*bbox*/) {}
    // transferFunc may be null.
    virtual void setSoftMask(GfxState * /*state*/, const double * /*bbox*/, bool /*alpha*/, Function * /*transferFunc*/,
                             GfxColor * /*backdropColor*/)
    {
    }
    virtual void clearSoftMask(GfxState * /*state*/) {}

    //----- links
    virtual void processLink(AnnotLink * /*link*/) {}

    virtual bool getVectorAntialias() { return false; }
    virtual void setVectorAntialias(bool /*vaa*/) {}

    //----- profiling

    // A new, empty table replaces any earlier one; the interpreter fills it while profiling is switched on in
    // the configuration.
    void startProfile();
    // The table, handed to the caller; empty when there is none.
    std::unique_ptr<ProfileTable> endProfile();
    ProfileTable *getProfileTable() const { return profileTable.get(); }

    //----- colour profiles that new page states receive

    void setDisplayProfile(const GfxLCMSProfilePtr &profile) { displayProfile = profile; }
    const GfxLCMSProfilePtr &getDisplayProfile() const { return displayProfile; }
    void setDefaultGrayProfile(const GfxLCMSProfilePtr &profile) { defaultGrayProfile = profile; }
    const GfxLCMSProfilePtr &getDefaultGrayProfile() const { return defaultGrayProfile; }
    void setDefaultRGBProfile(const GfxLCMSProfilePtr &profile) { defaultRGBProfile = profile; }
    const GfxLCMSProfilePtr &getDefaultRGBProfile() const { return defaultRGBProfile; }
    void setDefaultCMYKProfile(const GfxLCMSProfilePtr &profile) { defaultCMYKProfile = profile; }
    const GfxLCMSProfilePtr &getDefaultCMYKProfile() const { return defaultCMYKProfile; }

protected:
    // Reads and drops the rows of an inline image: `height` rows of `rowBytes` bytes.
    static void skipInlineImageData(Stream *str, int height, long long rowBytes);
    // The same for an inline image of `width` × `height` samples laid out by its colour map.
    static void skipInlineImageData(Stream *str, int width, int height, const GfxImageColorMap *colorMap);

private:
    double defCTM[6] = {1, 0, 0, 1, 0, 0};
    std::unique_ptr<ProfileTable> profileTable;
    GfxLCMSProfilePtr displayProfile;
    GfxLCMSProfilePtr defaultGrayProfile;
    GfxLCMSProfilePtr defaultRGBProfile;
    GfxLCMSProfilePtr defaultCMYKProfile;
};

#endif
