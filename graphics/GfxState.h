#ifndef CORVANE_GRAPHICS_GFXSTATE_H
#define CORVANE_GRAPHICS_GFXSTATE_H

// The graphics state that the content-stream interpreter changes operator by operator and every output device
// reads.
//
// States form a chain. save() returns a new state that becomes current and links to the one below; restore()
// destroys the current state and returns the one below. The owner of the current-state pointer replaces it
// with the returned state each time, unwinds the chain with restore() before it destroys the last state, and
// destroying a state never destroys the states below it. The path belongs only to the state at the top of the
// chain: save and restore hand it up and down instead of copying it, since q/Q pairs around long paths are
// common. A state and its chain are used by one thread at a time.

#include <memory>
#include <string_view>
#include <vector>

#include "graphics/GfxColor.h"
#include "graphics/GfxColorManagement.h"
#include "graphics/Matrix.h"

class Function;
class GfxColorSpace;
class GfxFont;
class GfxPath;
class GfxPattern;
class GfxSubpath;
class Object;
struct PDFRectangle;

enum GfxBlendMode
{
    gfxBlendNormal = 0,
    gfxBlendMultiply = 1,
    gfxBlendScreen = 2,
    gfxBlendOverlay = 3,
    gfxBlendDarken = 4,
    gfxBlendLighten = 5,
    gfxBlendColorDodge = 6,
    gfxBlendColorBurn = 7,
    gfxBlendHardLight = 8,
    gfxBlendSoftLight = 9,
    gfxBlendDifference = 10,
    gfxBlendExclusion = 11,
    gfxBlendHue = 12,
    gfxBlendSaturation = 13,
    gfxBlendColor = 14,
    gfxBlendLuminosity = 15
};

class GfxState
{
public:
    // Walks the points of a path and rewrites them in place: triangle fills prepare one path and move its
    // corners for every triangle instead of building a path each time.
    class ReusablePathIterator
    {
    public:
        explicit ReusablePathIterator(GfxPath *pathA);

        bool isEnd() const { return pointIdx >= numPoints; }
        void next();
        void setCoord(double x, double y);
        void reset();

    private:
        void enterSubpath(int index);

        GfxPath *path;
        int subpathIdx = 0;
        int pointIdx = 0;
        int numPoints = 0;
        GfxSubpath *curSubpath = nullptr;
    };

    // A page's first state: the CTM maps the page box at the given resolutions (dots per inch) and rotation
    // to device pixels, with the device's y axis pointing down when `upsideDown` is set. Only 90, 180 and 270
    // rotate; every other value is stored as given and draws upright.
    GfxState(double hDPIA, double vDPIA, const PDFRectangle *pageBox, int rotateA, bool upsideDown);
    // A copy of `state` with no saved state below it. With `copyPath` the path is deep-copied; without it the
    // copy starts with an empty path (handing the path over is save's job).
    GfxState(const GfxState *state, bool copyPath);
    GfxState(const GfxState &) = delete;
    GfxState &operator=(const GfxState &) = delete;
    ~GfxState();

    // A copy that becomes the current state, linked to this one and holding the path and current point,
    // which this state gives up while it is saved. The chain owns the copy until restore() destroys it.
    GfxState *save();
    // Destroys this state and returns the one below, which takes over the path, the current point, the text
    // position and the text line start. A state with nothing below changes nothing and returns itself.
    GfxState *restore();
    bool hasSaves() const { return saved != nullptr; }
    GfxState *getSaved() { return saved; }
    const GfxState *getSaved() const { return saved; }

    // Reads a blend mode: a name, or an array whose first known name counts (Normal when it has none).
    // False, leaving `mode` alone, for an unknown name, an array holding a non-name before any known name,
    // and every other type.
    static bool parseBlendMode(const Object &obj, GfxBlendMode *mode);

    // Page and resolution.
    double getHDPI() const { return hDPI; }
    double getVDPI() const { return vDPI; }
    const double *getCTM() const { return ctm; }
    void getCTM(Matrix *m) const;
    double getX1() const { return px1; }
    double getY1() const { return py1; }
    double getX2() const { return px2; }
    double getY2() const { return py2; }
    double getPageWidth() const { return pageWidth; }
    double getPageHeight() const { return pageHeight; }
    int getRotate() const { return rotate; }

    // Colours, patterns and transparency.
    GfxColorSpace *getFillColorSpace() const { return fillColorSpace.get(); }
    GfxColorSpace *getStrokeColorSpace() const { return strokeColorSpace.get(); }
    const GfxColor *getFillColor() const { return &fillColor; }
    const GfxColor *getStrokeColor() const { return &strokeColor; }
    GfxPattern *getFillPattern() const { return fillPattern.get(); }
    GfxPattern *getStrokePattern() const { return strokePattern.get(); }
    GfxBlendMode getBlendMode() const { return blendMode; }
    double getFillOpacity() const { return fillOpacity; }
    double getStrokeOpacity() const { return strokeOpacity; }
    bool getFillOverprint() const { return fillOverprint; }
    bool getStrokeOverprint() const { return strokeOverprint; }
    int getOverprintMode() const { return overprintMode; }
    const std::vector<std::unique_ptr<Function>> &getTransfer() const { return transfer; }

    // Lines.
    double getLineWidth() const { return lineWidth; }
    const std::vector<double> &getLineDash(double *start) const
    {
        *start = lineDashStart;
        return lineDash;
    }
    int getFlatness() const { return flatness; }
    int getLineJoin() const { return lineJoin; }
    int getLineCap() const { return lineCap; }
    double getMiterLimit() const { return miterLimit; }
    bool getStrokeAdjust() const { return strokeAdjust; }
    bool getAlphaIsShape() const { return alphaIsShape; }
    bool getTextKnockout() const { return textKnockout; }

    // Text.
    const std::shared_ptr<GfxFont> &getFont() const { return font; }
    double getFontSize() const { return fontSize; }
    const double *getTextMat() const { return textMat; }
    double getCharSpace() const { return charSpace; }
    double getWordSpace() const { return wordSpace; }
    double getHorizScaling() const { return horizScaling; }
    double getLeading() const { return leading; }
    double getRise() const { return rise; }
    int getRender() const { return render; }
    // Always terminated, at most 31 characters.
    const char *getRenderingIntent() const { return renderingIntent; }

    // Path and positions. The path is null only in a state that is saved below another.
    GfxPath *getPath() const { return path.get(); }
    // The current point of the path, in user space.
    double getCurX() const { return curX; }
    double getCurY() const { return curY; }
    // Where the next glyph goes, in user space.
    double getCurTextX() const { return curTextX; }
    double getCurTextY() const { return curTextY; }
    // Where the current text line began, in text space.
    double getLineX() const { return lineX; }
    double getLineY() const { return lineY; }

    // The device-space clip box. It only shrinks until a restore and may become empty (a minimum above its
    // maximum); it is never normalised.
    void getClipBBox(double *xMin, double *yMin, double *xMax, double *yMax) const
    {
        *xMin = clipXMin;
        *yMin = clipYMin;
        *xMax = clipXMax;
        *yMax = clipYMax;
    }
    // The clip box mapped back to user space; four zeros under a singular CTM.
    void getUserClipBBox(double *xMin, double *yMin, double *xMax, double *yMax) const;

    // Device spaces that a device installs in its states for colour-space parsing; may be null.
    const GfxColorSpace *getDefaultGrayColorSpace() const { return defaultGrayColorSpace.get(); }
    const GfxColorSpace *getDefaultRGBColorSpace() const { return defaultRGBColorSpace.get(); }
    const GfxColorSpace *getDefaultCMYKColorSpace() const { return defaultCMYKColorSpace.get(); }
    // A copy of the default space when the state has one, else a new device space.
    std::unique_ptr<GfxColorSpace> copyDefaultGrayColorSpace() const;
    std::unique_ptr<GfxColorSpace> copyDefaultRGBColorSpace() const;
    std::unique_ptr<GfxColorSpace> copyDefaultCMYKColorSpace() const;

    // Measures.
    // A user-space line width in device units: the length of the image of (w/√2, w/√2).
    double transformWidth(double w) const;
    // The font size in device units (horizontal scaling plays no part).
    double getTransformedFontSize() const;
    // The 2×2 part of text matrix × CTM, scaled by the font size (not by horizontal scaling).
    void getFontTransMat(double *m11, double *m12, double *m21, double *m22) const;

    // CTM and clip.
    void setCTM(double a, double b, double c, double d, double e, double f);
    // The new CTM is the given matrix × CTM.
    void concatCTM(double a, double b, double c, double d, double e, double f);
    // Moves the CTM's translation and the clip box together, as when a page is drawn in slices.
    void shiftCTMAndClip(double tx, double ty);
    // Intersect the clip box with the device bounding box of the path's points (curve control points
    // included), widened by half the line width for clipToStrokePath, or with a user-space rectangle.
    void clip();
    void clipToStrokePath();
    void clipToRect(double xMin, double yMin, double xMax, double yMax);

    // Setters that take ownership.
    void setFillColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace);
    void setStrokeColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace);
    void setFillPattern(std::unique_ptr<GfxPattern> &&pattern);
    void setStrokePattern(std::unique_ptr<GfxPattern> &&pattern);
    void setFont(std::shared_ptr<GfxFont> fontA, double fontSizeA);
    void setTransfer(std::vector<std::unique_ptr<Function>> &&funcs);
    void setLineDash(std::vector<double> &&dash, double start);
    void setDefaultGrayColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace);
    void setDefaultRGBColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace);
    void setDefaultCMYKColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace);

    // Plain setters.
    void setFillColor(const GfxColor *color) { fillColor = *color; }
    void setStrokeColor(const GfxColor *color) { strokeColor = *color; }
    void setBlendMode(GfxBlendMode mode) { blendMode = mode; }
    void setFillOpacity(double opacity) { fillOpacity = opacity; }
    void setStrokeOpacity(double opacity) { strokeOpacity = opacity; }
    void setFillOverprint(bool overprint) { fillOverprint = overprint; }
    void setStrokeOverprint(bool overprint) { strokeOverprint = overprint; }
    void setOverprintMode(int mode) { overprintMode = mode; }
    void setLineWidth(double width) { lineWidth = width; }
    void setFlatness(int flatnessA) { flatness = flatnessA; }
    void setLineJoin(int join) { lineJoin = join; }
    void setLineCap(int cap) { lineCap = cap; }
    void setMiterLimit(double limit) { miterLimit = limit; }
    void setStrokeAdjust(bool adjust) { strokeAdjust = adjust; }
    void setAlphaIsShape(bool isShape) { alphaIsShape = isShape; }
    void setTextKnockout(bool knockout) { textKnockout = knockout; }
    void setTextMat(double a, double b, double c, double d, double e, double f);
    void setCharSpace(double space) { charSpace = space; }
    void setWordSpace(double space) { wordSpace = space; }
    // A fraction: the Tz operand times 0.01.
    void setHorizScaling(double scale) { horizScaling = scale; }
    void setLeading(double leadingA) { leading = leadingA; }
    void setRise(double riseA) { rise = riseA; }
    void setRender(int renderA) { render = renderA; }
    // Keeps at most the first 31 characters.
    void setRenderingIntent(std::string_view intent);

    // Path building keeps the current point in step with the path. Lines, curves and close need a current
    // point, which the interpreter checks first.
    void clearPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void closePath();

    // Text positioning.
    // Starts a text line at (tx, ty) in text space; the text position becomes its image under the text
    // matrix.
    void textMoveTo(double tx, double ty);
    void setTextPosition(double x, double y)
    {
        curTextX = x;
        curTextY = y;
    }
    // Moves the text position by a text-space offset through the text matrix's linear part.
    void textShift(double tx, double ty);
    // Moves the text position by a user-space offset.
    void textShiftWithUserCoords(double dx, double dy);

    // Colour management.
    // The shared sRGB profile of the process, made on first use (the page constructor asks for it so that the
    // profile and the lcms2 error handler exist before any colour is converted).
    static GfxLCMSProfilePtr sRGBProfile();
    // The lcms2 intent of the rendering-intent name.
    int getCmsRenderingIntent() const;
    // The transform of the state's set for its rendering intent; empty without a display profile.
    std::shared_ptr<GfxColorTransform> getXYZ2DisplayTransform() const;
    const GfxLCMSProfilePtr &getDisplayProfile() const { return displayProfile; }
    const std::shared_ptr<GfxXYZ2DisplayTransforms> &getXYZ2DisplayTransforms() const { return XYZ2DisplayTransforms; }
    // Stores the profile and builds a new transform set for it; copies made earlier keep their set.
    void setDisplayProfile(const GfxLCMSProfilePtr &profile);
    // Installs a set built elsewhere (the document's, from its output intent) together with its profile.
    void setXYZ2DisplayTransforms(std::shared_ptr<GfxXYZ2DisplayTransforms> transforms);

private:
    GfxState(const GfxState *state, std::unique_ptr<GfxPath> pathA);
    // Intersects the clip box with a device-space box.
    void intersectClip(double xMin, double yMin, double xMax, double yMax);
    // The device-space bounding box of every point of the path; (0, 0, 0, 0) without subpaths.
    void getPathDeviceBBox(double *xMin, double *yMin, double *xMax, double *yMax) const;
    void transformToDevice(double x, double y, double *tx, double *ty) const;
    static void freeTransfer(std::vector<std::unique_ptr<Function>> &funcs);

    double hDPI, vDPI;
    double ctm[6];
    double px1, py1, px2, py2; // page box, as given
    double pageWidth, pageHeight;
    int rotate;

    std::unique_ptr<GfxColorSpace> fillColorSpace;
    std::unique_ptr<GfxColorSpace> strokeColorSpace;
    GfxColor fillColor;
    GfxColor strokeColor;
    std::unique_ptr<GfxPattern> fillPattern;
    std::unique_ptr<GfxPattern> strokePattern;
    GfxBlendMode blendMode = gfxBlendNormal;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    bool fillOverprint = false;
    bool strokeOverprint = false;
    int overprintMode = 0;
    std::vector<std::unique_ptr<Function>> transfer;

    double lineWidth = 1;
    std::vector<double> lineDash;
    double lineDashStart = 0;
    int flatness = 1;
    int lineJoin = 0;
    int lineCap = 0;
    double miterLimit = 10;
    bool strokeAdjust = false;
    bool alphaIsShape = false;
    bool textKnockout = false;

    std::shared_ptr<GfxFont> font;
    double fontSize = 0;
    double textMat[6] = {1, 0, 0, 1, 0, 0};
    double charSpace = 0;
    double wordSpace = 0;
    double horizScaling = 1;
    double leading = 0;
    double rise = 0;
    int render = 0;

    std::unique_ptr<GfxPath> path;
    double curX = 0, curY = 0;
    double curTextX = 0, curTextY = 0;
    double lineX = 0, lineY = 0;

    double clipXMin, clipYMin, clipXMax, clipYMax;
    char renderingIntent[32] = {};

    GfxState *saved = nullptr;

    GfxLCMSProfilePtr displayProfile;
    std::shared_ptr<GfxXYZ2DisplayTransforms> XYZ2DisplayTransforms;

    std::unique_ptr<GfxColorSpace> defaultGrayColorSpace;
    std::unique_ptr<GfxColorSpace> defaultRGBColorSpace;
    std::unique_ptr<GfxColorSpace> defaultCMYKColorSpace;
};

#endif
