#ifndef CORVANE_FRONTEND_QT6_QPAINTEROUTPUTDEV_H
#define CORVANE_FRONTEND_QT6_QPAINTEROUTPUTDEV_H

#include <map>
#include <memory>
#include <optional>
#include <stack>
#include <tuple>
#include <vector>

#include <QBrush>
#include <QFont>
#include <QPainterPath>
#include <QPen>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "interpreter/OutputDev.h"
#include "objects/Object.h"

class Gfx;
class Gfx8BitFont;
class GfxFont;
struct GfxFontLoc;
class GfxPath;
class PDFDoc;
class QPainter;
class QPicture;
class QRawFont;
class XRef;

// What every glyph recording under one outermost device shares: a glyph procedure that shows text of its own
// font, or of fonts that show each other, records through a new device at every level.
struct QPainterType3Recordings
{
    // Depth of recordings in progress, and recordings made so far.
    int depth = 0;
    long long count = 0;
    bool limitReported = false;
    // The parent of the outermost recording interpreters, so that every recording interpreter below shares one
    // work budget and nesting count. Made on the first recording.
    std::unique_ptr<Gfx> root;
};

class QPainterOutputDev;

// The glyphs of one Type 3 font at one size, each recorded into a picture at its first use.
class Type3FontCache
{
public:
    // `owner` is the device that draws with the font; its recordings count against the owner's outermost device.
    Type3FontCache(PDFDoc *docA, std::shared_ptr<Gfx8BitFont> fontA, QPainterOutputDev *ownerA);
    ~Type3FontCache();
    Type3FontCache(const Type3FontCache &) = delete;
    Type3FontCache &operator=(const Type3FontCache &) = delete;

    // The picture of CharProcs entry `index`; never null.
    const QPicture *getGlyph(int index);
    // The CharProcs entry of each code.
    const std::vector<int> &getCodeToGlyph() const { return codeToGlyph; }

private:
    PDFDoc *doc;
    std::shared_ptr<Gfx8BitFont> font;
    QPainterOutputDev *owner;
    std::vector<std::unique_ptr<QPicture>> glyphs;
    std::vector<int> codeToGlyph;
};

// Draws page content through a QPainter that its owner supplies and keeps; the painter stack grows by one
// recording painter for each open transparency group.
class QPainterOutputDev : public OutputDev
{
public:
    explicit QPainterOutputDev(QPainter *painter);
    ~QPainterOutputDev() override;

    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return true; }
    bool handlesShadedFill(int type) override { return type == 2; }
    bool interpretsType3Glyphs() override { return false; }

    void setDefaultCTM(const double *ctm) override;
    void startPage(int /*pageNum*/, GfxState * /*state*/, XRef * /*xref*/) override {}
    void endPage() override {}

    void saveState(GfxState *state) override;
    void restoreState(GfxState *state) override;

    void updateAll(GfxState *state) override;
    void updateCTM(GfxState *state, double m11, double m12, double m21, double m22, double m31, double m32) override;
    void updateLineDash(GfxState *state) override;
    void updateFlatness(GfxState * /*state*/) override {}
    void updateLineJoin(GfxState *state) override;
    void updateLineCap(GfxState *state) override;
    void updateMiterLimit(GfxState *state) override;
    void updateLineWidth(GfxState *state) override;
    void updateFillColor(GfxState *state) override;
    void updateStrokeColor(GfxState *state) override;
    void updateBlendMode(GfxState *state) override;
    void updateFillOpacity(GfxState *state) override;
    void updateStrokeOpacity(GfxState *state) override;
    void updateFont(GfxState *state) override;

    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    bool axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax) override;

    void clip(GfxState *state) override;
    void eoClip(GfxState *state) override;
    void clipToStrokePath(GfxState *state) override;

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override;
    void endTextObject(GfxState * /*state*/) override {}

    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override;

    void type3D0(GfxState * /*state*/, double /*wx*/, double /*wy*/) override {}
    void type3D1(GfxState * /*state*/, double /*wx*/, double /*wy*/, double /*llx*/, double /*lly*/, double /*urx*/,
                 double /*ury*/) override
    {
    }

    void beginTransparencyGroup(GfxState *state, const double *bbox, GfxColorSpace *blendingColorSpace, bool isolated,
                                bool knockout, bool forSoftMask) override;
    void endTransparencyGroup(GfxState *state) override;
    void paintTransparencyGroup(GfxState *state, const double *bbox) override;

    void processLink(AnnotLink * /*link*/) override {}

    // Binds the document and forgets the code-to-glyph tables of any earlier one.
    void startDoc(PDFDoc *doc);

    // Raw fonts made from now on use it.
    QFont::HintingPreference hintingPreference = QFont::PreferDefaultHinting;

    // The path in user space with the given fill rule; the painter's world transform carries the CTM.
    static QPainterPath convertPath(const GfxPath *path, Qt::FillRule fillRule);

private:
    friend class Type3FontCache;
    using FontKey = std::tuple<int, int, double>;
    using FontRefKey = std::tuple<int, int>;

    QPainter *painter() const { return painterStack.back(); }
    void applyPen() const;
    // The code-to-glyph table of a font that is not Type 3, or none.
    std::optional<std::vector<int>> buildCodeToGlyph(GfxFont *font);
    std::optional<std::vector<int>> type1CodeToGlyph(GfxFont *font, const std::vector<unsigned char> *bytes,
                                                     const GfxFontLoc &loc);
    // The recordings this device's Type 3 glyphs count against: its own when outermost, else the outermost's.
    QPainterType3Recordings *recordings() { return outerRecordings ? outerRecordings : ownRecordings.get(); }

    std::vector<QPainter *> painterStack;
    std::vector<std::unique_ptr<QPicture>> groupPictureStack;
    std::unique_ptr<QPicture> pendingGroupPicture;

    QPen currentPen;
    std::stack<QPen> penStack;
    // The current pen strokes one device pixel, without anti-aliasing.
    bool hairline = false;
    std::stack<bool> hairlineStack;
    QBrush currentBrush;
    std::stack<QBrush> brushStack;

    PDFDoc *doc = nullptr;
    XRef *xref = nullptr;

    QRawFont *currentRawFont = nullptr;
    std::stack<QRawFont *> rawFontStack;
    Type3FontCache *currentType3Font = nullptr;
    std::stack<Type3FontCache *> type3FontStack;
    std::map<FontKey, std::unique_ptr<QRawFont>> rawFontCache;
    std::map<FontKey, std::unique_ptr<Type3FontCache>> type3FontCache;
    std::map<FontRefKey, std::vector<int>> codeToGlyphCache;
    const std::vector<int> *currentCodeToGlyph = nullptr;
    std::stack<const std::vector<int> *> codeToGlyphStack;

    FT_Library ftLibrary = nullptr;
    bool freeTypeFailureReported = false;

    // Set on a device that records a Type 3 glyph: the outermost device's recordings and the interpreter of
    // the recording that made this device.
    QPainterType3Recordings *outerRecordings = nullptr;
    Gfx *recordingGfx = nullptr;
    std::unique_ptr<QPainterType3Recordings> ownRecordings;
};

#endif
