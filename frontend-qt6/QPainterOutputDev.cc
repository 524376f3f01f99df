/*
 * Turns the interpreter's drawing calls into QPainter calls. The update methods mirror the
 * graphics state in currentPen, currentBrush and the hairline flag; the painting methods pass
 * these on with paths in user space, which the painter's world transform maps to the device.
 * Drawing goes to the top of painterStack, so an open transparency group collects it in a
 * QPicture, which endTransparencyGroup parks for paintTransparencyGroup. saveState and
 * restoreState move several stacks in step with the painter's own. Images become ARGB32 pictures
 * drawn into the unit square, and axial shadings become linear gradients whose stops are found by
 * sampling.
 */
#include "frontend-qt6/QPainterOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QDebug>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPicture>
#include <QRawFont>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "interpreter/Gfx.h"
#include "objects/ImageStream.h"
#include "objects/Stream.h"

namespace {

// Colour components are 16.16 fixed-point numbers: 65536 is full intensity, 32768 half.
constexpr double fixedOne = 65536.0;
// The thinnest line, in device pixels, that is drawn as a solid pixel.
constexpr double minimumHairline = 0.4;
// The shortest dash, in line widths, that Qt still caps.
constexpr double minimumDash = 1.0 / 1024;

QColor rgbColor(const GfxColorSpace *space, const GfxColor *color, int alpha)
{
    GfxRGB rgb;
    space->getRGB(color, &rgb);
    QColor result;
    result.setRgbF(static_cast<float>(rgb.r / fixedOne), static_cast<float>(rgb.g / fixedOne),
                   static_cast<float>(rgb.b / fixedOne));
    // Must follow setRgbF, which resets the alpha to opaque.
    result.setAlpha(alpha);
    return result;
}

// Stop colours round 16.16 components to bytes, as the raster device's conversions do.
QColor stopColor(const GfxColorSpace *space, const GfxColor *color, int alpha)
{
    GfxRGB rgb;
    space->getRGB(color, &rgb);
    const auto toByte = [](GfxColorComp c) {
        // Adding 32768 before the shift rounds to the nearest byte: a component of 32768 gives
        // 8388608 >> 16 = 128, and 65536 gives 255. The clamp catches components outside 0 to
        // 65536.
        return std::clamp(static_cast<int>((static_cast<long long>(c) * 255 + 32768) >> 16), 0, 255);
    };
    return QColor(toByte(rgb.r), toByte(rgb.g), toByte(rgb.b), alpha);
}

void setOpacity(QColor &color, double opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
}

// Rows of a Format_ARGB32 image handed out bottom-up: image data run from the top of the unit square down,
// while the unit square's y axis points up.
QRgb *flippedRow(QImage &image, int streamRow)
{
    return reinterpret_cast<QRgb *>(image.scanLine(image.height() - 1 - streamRow));
}

// Expects rows already stored through flippedRow. The painter's transform decides where the unit
// square lands and how large it is, so the image's pixel size matters only for the source
// rectangle.
void drawIntoUnitSquare(QPainter *painter, const QImage &image)
{
    painter->drawImage(QRectF(0, 0, 1, 1), image, QRectF(0, 0, image.width(), image.height()));
}

} // namespace

QPainterOutputDev::QPainterOutputDev(QPainter *painter)
    : currentBrush(Qt::SolidPattern), ownRecordings(std::make_unique<QPainterType3Recordings>())
{
    // The owner's painter stays at the bottom for the device's whole life, so the stack is never
    // empty and painter() can take back() unchecked.
    painterStack.push_back(painter);
    if (FT_Init_FreeType(&ftLibrary) != 0) {
        // The device lives on without FreeType; the null handle tells the destructor that there is
        // nothing to release.
        ftLibrary = nullptr;
        qCritical() << "An error occurred will initializing the FreeType library";
    }
}

QPainterOutputDev::~QPainterOutputDev()
{
    // Pictures and the recording root go before the fonts they were drawn with.
    ownRecordings.reset();
    type3FontCache.clear();
    rawFontCache.clear();
    // Groups still open at this point own a painter each. It must end before its picture dies, and
    // the pictures in groupPictureStack are destroyed after this body. The loop stops at one
    // because the last painter belongs to the owner.
    while (painterStack.size() > 1) {
        QPainter *groupPainter = painterStack.back();
        painterStack.pop_back();
        groupPainter->end();
        delete groupPainter;
    }
    if (ftLibrary) {
        FT_Done_FreeType(ftLibrary);
    }
}

void QPainterOutputDev::startDoc(PDFDoc *docA)
{
    doc = docA;
    xref = docA ? docA->getXRef() : nullptr;
    // currentCodeToGlyph and the stack point at tables, so they are dropped together with the
    // cache; a pointer left over would dangle. This can leave codeToGlyphStack shorter than the
    // other stacks, which is one reason why restoreState tests each stack by itself.
    codeToGlyphCache.clear();
    codeToGlyphStack = {};
    currentCodeToGlyph = nullptr;
}

// Copies currentPen into the active painter. A setter that changes currentPen calls this
// afterwards, since the painter holds its own copy. stroke does not depend on it, because it
// passes currentPen explicitly.
void QPainterOutputDev::applyPen() const
{
    painter()->setPen(currentPen);
}

// Replaces the painter's transform outright, unlike updateCTM, which multiplies into it. ctm must
// hold six values, in the order a, b, c, d, e, f of a PDF matrix.
void QPainterOutputDev::setDefaultCTM(const double *ctm)
{
    painter()->setTransform(QTransform(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]));
}

// Saves what QPainter does not know about (brush, fonts, glyph table, hairline flag) next to the
// painter's own state, which covers the transform, clip and composition mode.
void QPainterOutputDev::saveState(GfxState * /*state*/)
{
    penStack.push(currentPen);
    hairlineStack.push(hairline);
    brushStack.push(currentBrush);
    rawFontStack.push(currentRawFont);
    type3FontStack.push(currentType3Font);
    codeToGlyphStack.push(currentCodeToGlyph);
    painter()->save();
}

void QPainterOutputDev::restoreState(GfxState * /*state*/)
{
    // This also brings back the painter's copy of the pen, so no applyPen is needed after
    // currentPen is popped below.
    painter()->restore();
    // The interpreter pairs every restore with a save, but a device must not pop what is not there.
    if (!codeToGlyphStack.empty()) {
        currentCodeToGlyph = codeToGlyphStack.top();
        codeToGlyphStack.pop();
    }
    if (!rawFontStack.empty()) {
        currentRawFont = rawFontStack.top();
        rawFontStack.pop();
    }
    if (!type3FontStack.empty()) {
        currentType3Font = type3FontStack.top();
        type3FontStack.pop();
    }
    if (!brushStack.empty()) {
        currentBrush = brushStack.top();
        brushStack.pop();
    }
    // hairlineStack is pushed and popped together with penStack, so one test serves both.
    if (!penStack.empty()) {
        currentPen = penStack.top();
        penStack.pop();
        hairline = hairlineStack.top();
        hairlineStack.pop();
    }
}

void QPainterOutputDev::updateAll(GfxState *state)
{
    OutputDev::updateAll(state);
}

void QPainterOutputDev::updateCTM(GfxState *state, double m11, double m12, double m21, double m22, double m31,
                                  double m32)
{
    // The pen is worked out again because whether a line counts as a hairline depends on the
    // scale. updateLineWidth comes last and ends in updateLineDash, so the final dash pattern is
    // measured in the final width.
    updateLineDash(state);
    updateLineJoin(state);
    updateLineCap(state);
    updateLineWidth(state);
    // The true argument combines the matrix with the current transform instead of replacing it:
    // the new matrix applies first, then the old one.
    painter()->setTransform(QTransform(m11, m12, m21, m22, m31, m32), true);
}

// Converts the dash array from user units to pen widths. With a pen 2 wide, dashes 6 and 3 with
// phase 3 become 3 and 1.5 with offset 1.5. A pen of width 0 counts as 1, which avoids a division
// by zero. The result goes stale when the width changes, so updateLineWidth calls this again.
void QPainterOutputDev::updateLineDash(GfxState *state)
{
    double phase;
    const std::vector<double> &dash = state->getLineDash(&phase);
    if (dash.empty()) {
        currentPen.setStyle(Qt::SolidLine);
    } else {
        // Qt measures both the pattern and its offset in the pen's widths.
        const double width = currentPen.widthF() > 0 ? currentPen.widthF() : 1.0;
        QList<qreal> pattern;
        pattern.reserve(static_cast<qsizetype>(dash.size()));
        for (double length : dash) {
            // Qt draws no dash of length 0, which with round or square caps is a dot.
            pattern.append(std::max(length / width, minimumDash));
        }
        currentPen.setDashPattern(pattern);
        currentPen.setDashOffset(phase / width);
    }
    applyPen();
}

void QPainterOutputDev::updateLineJoin(GfxState *state)
{
    switch (state->getLineJoin()) {
    case 0:
        // This join falls back to a bevel beyond the miter limit, as PDF requires, where
        // Qt::MiterJoin would cut the spike off at the limit.
        currentPen.setJoinStyle(Qt::SvgMiterJoin);
        break;
    case 1:
        currentPen.setJoinStyle(Qt::RoundJoin);
        break;
    case 2:
        currentPen.setJoinStyle(Qt::BevelJoin);
        break;
    // An unknown value leaves the earlier style in place.
    default:
        break;
    }
    applyPen();
}

void QPainterOutputDev::updateLineCap(GfxState *state)
{
    switch (state->getLineCap()) {
    case 0:
        currentPen.setCapStyle(Qt::FlatCap);
        break;
    case 1:
        currentPen.setCapStyle(Qt::RoundCap);
        break;
    case 2:
        currentPen.setCapStyle(Qt::SquareCap);
        break;
    default:
        break;
    }
    applyPen();
}

void QPainterOutputDev::updateMiterLimit(GfxState *state)
{
    currentPen.setMiterLimit(state->getMiterLimit());
    applyPen();
}

void QPainterOutputDev::updateLineWidth(GfxState *state)
{
    // Lines of width 0 and from 0.4 device pixels up to one are drawn one solid pixel wide, which is how the
    // raster backend's sampling shows them: Qt, anti-aliasing, spreads them over two pixels as light smears.
    // Thinner ones stay faint in both. A glyph recording knows no device pixel: its picture is replayed at
    // every size.
    double width = state->getLineWidth();
    const double pixel = state->transformWidth(1);
    const double deviceWidth = width * pixel;
    // The tests on pixel keep a degenerate matrix from causing a division by zero or an infinite
    // width below.
    hairline = !outerRecordings && pixel > 0 && std::isfinite(pixel) &&
               (width == 0 || (deviceWidth >= minimumHairline && deviceWidth < 1));
    // Width 0 needs no change, as Qt draws a pen of width 0 one device pixel wide at any scale.
    if (hairline && width > 0) {
        width = 1 / pixel;
    }
    currentPen.setWidthF(width);
    applyPen();
    // The dash pattern is stored in pen widths, so a new width needs a new pattern even when the
    // dash array has not changed.
    updateLineDash(state);
}

void QPainterOutputDev::updateFillColor(GfxState *state)
{
    // Colour and opacity arrive in separate updates, so the alpha already in the brush is carried
    // over; otherwise a colour change would make the fill opaque again. updateStrokeColor does the
    // same for the pen.
    currentBrush.setColor(rgbColor(state->getFillColorSpace(), state->getFillColor(), currentBrush.color().alpha()));
}

void QPainterOutputDev::updateStrokeColor(GfxState *state)
{
    currentPen.setColor(rgbColor(state->getStrokeColorSpace(), state->getStrokeColor(), currentPen.color().alpha()));
    applyPen();
}

void QPainterOutputDev::updateBlendMode(GfxState *state)
{
    // The starting value also serves any mode the switch does not list, so an earlier mode never
    // lingers.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (state->getBlendMode()) {
    case gfxBlendNormal:
        break;
    case gfxBlendMultiply:
        mode = QPainter::CompositionMode_Multiply;
        break;
    case gfxBlendScreen:
        mode = QPainter::CompositionMode_Screen;
        break;
    case gfxBlendDarken:
        mode = QPainter::CompositionMode_Darken;
        break;
    case gfxBlendLighten:
        mode = QPainter::CompositionMode_Lighten;
        break;
    case gfxBlendColorDodge:
        mode = QPainter::CompositionMode_ColorDodge;
        break;
    case gfxBlendColorBurn:
        mode = QPainter::CompositionMode_ColorBurn;
        break;
    case gfxBlendHardLight:
        mode = QPainter::CompositionMode_HardLight;
        break;
    case gfxBlendSoftLight:
        mode = QPainter::CompositionMode_SoftLight;
        break;
    case gfxBlendDifference:
        mode = QPainter::CompositionMode_Difference;
        break;
    case gfxBlendExclusion:
        mode = QPainter::CompositionMode_Exclusion;
        break;
    // Qt has no non-separable modes, and its Overlay composes differently. Its additive Plus is no stand-in
    // for Color: it sums the colours and turns light pages white.
    case gfxBlendOverlay:
    case gfxBlendHue:
    case gfxBlendSaturation:
    case gfxBlendColor:
    case gfxBlendLuminosity:
        qDebug() << "Unsupported blend mode, falling back to CompositionMode_SourceOver";
        break;
    }
    painter()->setCompositionMode(mode);
}

void QPainterOutputDev::updateFillOpacity(GfxState *state)
{
    QColor color = currentBrush.color();
    // Changes the alpha of a copy and leaves its colour alone, the counterpart of updateFillColor.
    // The brush is not sent to the painter, because fill and eoFill pass it with each path.
    setOpacity(color, state->getFillOpacity());
    currentBrush.setColor(color);
}

void QPainterOutputDev::updateStrokeOpacity(GfxState *state)
{
    QColor color = currentPen.color();
    setOpacity(color, state->getStrokeOpacity());
    currentPen.setColor(color);
    applyPen();
}

// Copies each subpath point by point, without applying any matrix. A null path gives an empty
// result that still carries the fill rule, and subpaths without points are skipped.
QPainterPath QPainterOutputDev::convertPath(const GfxPath *path, Qt::FillRule fillRule)
{
    QPainterPath result;
    result.setFillRule(fillRule);
    if (!path) {
        return result;
    }
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *sub = path->getSubpath(i);
        const int n = sub->getNumPoints();
        if (n <= 0) {
            continue;
        }
        result.moveTo(sub->getX(0), sub->getY(0));
        int j = 1;
        while (j < n) {
            // The curve flag on point j means that j and j + 1 are control points and j + 2 is the
            // end point. With 4 points and j = 1, 3 < 4 holds and all three are used; with only 3
            // points the curve is incomplete, and its points are joined by straight lines instead
            // of being read past the end.
            if (sub->getCurve(j) && j + 2 < n) {
                result.cubicTo(sub->getX(j), sub->getY(j), sub->getX(j + 1), sub->getY(j + 1), sub->getX(j + 2),
                               sub->getY(j + 2));
                j += 3;
            } else {
                result.lineTo(sub->getX(j), sub->getY(j));
                ++j;
            }
        }
        if (sub->isClosed()) {
            result.closeSubpath();
        }
    }
    return result;
}

void QPainterOutputDev::stroke(GfxState *state)
{
    QPainter *current = painter();
    const bool antialiased = current->testRenderHint(QPainter::Antialiasing);
    // Anti-aliasing goes off just for this stroke and comes back only if it was on, so the owner's
    // choice of render hints survives.
    if (hairline && antialiased) {
        current->setRenderHint(QPainter::Antialiasing, false);
    }
    current->strokePath(convertPath(state->getPath(), Qt::OddEvenFill), currentPen);
    if (hairline && antialiased) {
        current->setRenderHint(QPainter::Antialiasing, true);
    }
}

void QPainterOutputDev::fill(GfxState *state)
{
    painter()->fillPath(convertPath(state->getPath(), Qt::WindingFill), currentBrush);
}

void QPainterOutputDev::eoFill(GfxState *state)
{
    painter()->fillPath(convertPath(state->getPath(), Qt::OddEvenFill), currentBrush);
}

namespace {

// The colour of an axial shading at axis parameter s, the domain clamped.
class AxialColors
{
public:
    AxialColors(GfxAxialShading *shadingA) : shading(shadingA), t0(shadingA->getDomain0()), t1(shadingA->getDomain1())
    {
    }
    void at(double s, GfxColor *color) const
    {
        // s runs from 0 to 1 along the axis: with the domain 2 to 4, s = 0.25 gives t = 2.5. A
        // domain may also run downwards, and std::clamp needs its lower bound first, hence the min
        // and max.
        const double t = t0 + s * (t1 - t0);
        shading->getColor(std::clamp(t, std::min(t0, t1), std::max(t0, t1)), color);
    }

private:
    GfxAxialShading *shading;
    double t0, t1;
};

// Whether the colour at the midpoint stays within 1/256 of the two ends' average in every component.
bool isFlat(const GfxColor &a, const GfxColor &b, const GfxColor &mid, int nComps)
{
    for (int c = 0; c < nComps; ++c) {
        // The sum is taken in long long so that two large components cannot overflow. For ends 0
        // and 65536 the average is 32768: a midpoint of 33000 is off by 232 and counts as flat,
        // one of 33100 is off by 332 and does not.
        const long long average = (static_cast<long long>(a.c[c]) + b.c[c]) / 2;
        if (std::llabs(average - mid.c[c]) > 256) {
            return false;
        }
    }
    return true;
}

} // namespace

// Paints the part of the axis between tMin and tMax as a gradient over the clip's bounding box. It
// samples the colours, adds stops where they bend, then cuts the area to the band between the two
// ends. The path in the state serves as scratch space and is cleared at the end.
bool QPainterOutputDev::axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax)
{
    const double x0 = shading->getX0(), y0 = shading->getY0(), x1 = shading->getX1(), y1 = shading->getY1();
    const GfxColorSpace *space = shading->getColorSpace();
    const int nComps = space->getComponentCount();
    double xMin, yMin, xMax, yMax;
    state->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
    const double opacity = state->getStrokePattern() ? state->getStrokeOpacity() : state->getFillOpacity();
    // Gradient stops carry their own alpha, cut down to a whole number: an opacity of 0.5 gives
    // 127.
    const int alpha = static_cast<int>(opacity * 255);
    const AxialColors colors(shading);

    const auto point = [&](double s) { return QPointF(x0 + s * (x1 - x0), y0 + s * (y1 - y0)); };
    QLinearGradient gradient(point(tMin), point(tMax));

    // Each slot holds a parameter and the next slot of the stops found so far; an interval is halved while its
    // colour departs from linear interpolation, down to 1/256 of the range.
    constexpr int slots = 257;
    double s[slots];
    int next[slots];
    GfxColor colorAt[slots];
    // Slot n stands for the parameter n/256 of the way from tMin to tMax. Starting with three
    // slots makes the midpoint a stop in any case, so a colour curve symmetric about the middle is
    // not taken for a flat one.
    s[0] = tMin;
    s[128] = (tMin + tMax) / 2;
    s[256] = tMax;
    next[0] = 128;
    next[128] = 256;
    colors.at(s[0], &colorAt[0]);
    colors.at(s[128], &colorAt[128]);
    colors.at(s[256], &colorAt[256]);
    QGradientStops stops;
    stops.append({0.0, stopColor(space, &colorAt[0], alpha)});
    const double range = tMax - tMin;
    int i = 0;
    // i is the last stop written and j the candidate for the next. If 0 to 128 bends but its
    // halves do not, slot 64 is inserted, then 0 to 64 passes and 64 is written, then 64 to 128
    // passes and 128 is written. The stops thus come out in ascending order, as each round starts
    // where the last one ended.
    while (i < 256) {
        int j = next[i];
        // Neighbouring slots have no slot between them, so halving ends there even if the colour
        // still bends.
        while (j > i + 1) {
            const double m = (s[i] + s[j]) / 2;
            GfxColor mid;
            colors.at(m, &mid);
            if (nComps == 0 || isFlat(colorAt[i], colorAt[j], mid, nComps)) {
                break;
            }
            // Links the new slot between i and j. The old j stays in the list and is reached later
            // through next[k].
            const int k = (i + j) / 2;
            s[k] = m;
            colorAt[k] = mid;
            next[i] = k;
            next[k] = j;
            j = k;
        }
        // Gradient positions run from 0 to 1 over the range, not over the whole axis. An empty
        // range puts the stops after the first at 1 and avoids a division by zero.
        const double position = range != 0 ? (s[j] - tMin) / range : 1.0;
        stops.append({std::clamp(position, 0.0, 1.0), stopColor(space, &colorAt[j], alpha)});
        i = j;
    }
    gradient.setStops(stops);

    state->moveTo(xMin, yMin);
    state->lineTo(xMin, yMax);
    state->lineTo(xMax, yMax);
    state->lineTo(xMax, yMin);
    state->closePath();
    QPainterPath area = convertPath(state->getPath(), Qt::WindingFill);
    // The gradient pads beyond both ends, but an end that the shading does not extend paints nothing past it;
    // the interpreter's range stops there, so the fill stops at the perpendiculars through the range's ends.
    const QPointF start = point(tMin), end = point(tMax);
    const QPointF along = end - start;
    const double length = std::hypot(along.x(), along.y());
    // A range of no length has no direction to build a band from, and the division below would
    // fail.
    if (length > 0) {
        // The band extends this far to each side of the axis. For an axis from (0,0) to (30,40),
        // length 50, and a box of 100 by 200, reach is 350 and across is (-40,30) * 7 =
        // (-280,210).
        const double reach = (xMax - xMin) + (yMax - yMin) + length;
        const QPointF across = QPointF(-along.y(), along.x()) * (reach / length);
        QPainterPath band;
        band.moveTo(start + across);
        band.lineTo(end + across);
        band.lineTo(end - across);
        band.lineTo(start - across);
        band.closeSubpath();
        area = area.intersected(band);
    }
    painter()->fillPath(area, QBrush(gradient));
    // Removes the helper rectangle, so that it does not become part of the next path.
    state->clearPath();
    return true;
}

void QPainterOutputDev::clip(GfxState *state)
{
    // Intersecting can only shrink the clip. It grows again through the painter's restore in
    // restoreState, so a clip lasts until the matching restore.
    painter()->setClipPath(convertPath(state->getPath(), Qt::WindingFill), Qt::IntersectClip);
}

void QPainterOutputDev::eoClip(GfxState *state)
{
    painter()->setClipPath(convertPath(state->getPath(), Qt::OddEvenFill), Qt::IntersectClip);
}

// Builds the outline that a stroke would cover, in user space, and clips to its area. The width
// comes from the state rather than from currentPen, whose width may have been raised to a full
// pixel for a hairline.
void QPainterOutputDev::clipToStrokePath(GfxState *state)
{
    QPainterPathStroker stroker;
    stroker.setWidth(state->getLineWidth());
    stroker.setCapStyle(currentPen.capStyle());
    stroker.setJoinStyle(currentPen.joinStyle());
    stroker.setMiterLimit(state->getMiterLimit());
    stroker.setDashPattern(currentPen.dashPattern());
    stroker.setDashOffset(currentPen.dashOffset());
    const QPainterPath outline = stroker.createStroke(convertPath(state->getPath(), Qt::WindingFill));
    painter()->setClipPath(outline, Qt::IntersectClip);
}

// Paints the current fill colour through a one-bit stencil: samples equal to paintWhere take the
// colour and the rest stay transparent. Sample 0 paints by default, sample 1 when invert is set.
void QPainterOutputDev::drawImageMask(GfxState * /*state*/, Object * /*ref*/, Stream *str, int width, int height,
                                      bool invert, bool /*interpolate*/, bool inlineImg)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // QImage is null for a width or height that is not positive as well as for a failed
    // allocation.
    if (image.isNull()) {
        error(errSyntaxWarning, -1, "Failed to allocate ImageMask");
        if (inlineImg) {
            // An inline image's data sit in the content stream itself, so they must be read past
            // even when nothing is drawn; otherwise the interpreter would take them for operators.
            // One-bit rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2.
            skipInlineImageData(str, height, (static_cast<long long>(width) + 7) / 8);
        }
        return;
    }
    ImageStream imgStr(str, width, 1, 1);
    if (!imgStr.rewind()) {
        imgStr.close();
        return;
    }
    const QRgb ink = currentBrush.color().rgb();
    const unsigned char paintWhere = invert ? 1 : 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char *line = imgStr.getLine();
        QRgb *row = flippedRow(image, y);
        for (int x = 0; x < width; ++x) {
            // A row the stream cannot deliver comes back null and stays transparent, while the
            // rows after it are still tried.
            row[x] = line && line[x] == paintWhere ? ink : 0;
        }
    }
    imgStr.close();
    drawIntoUnitSquare(painter(), image);
}

// Converts the samples row by row through the colour map and draws the result. Without maskColors
// every pixel of a delivered row is opaque; with them, pixels inside the key range become
// transparent.
void QPainterOutputDev::drawImage(GfxState * /*state*/, Object * /*ref*/, Stream *str, int width, int height,
                                  GfxImageColorMap *colorMap, bool /*interpolate*/, const int *maskColors,
                                  bool inlineImg)
{
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        error(errSyntaxWarning, -1, "Failed to allocate Image");
        if (inlineImg) {
            skipInlineImageData(str, width, height, colorMap);
        }
        return;
    }
    const int nComps = colorMap->getNumPixelComps();
    ImageStream imgStr(str, width, nComps, colorMap->getBits());
    if (!imgStr.rewind()) {
        imgStr.close();
        return;
    }
    for (int y = 0; y < height; ++y) {
        unsigned char *line = imgStr.getLine();
        QRgb *row = flippedRow(image, y);
        if (!line) {
            std::fill(row, row + width, 0);
            continue;
        }
        colorMap->getRGBLine(line, reinterpret_cast<unsigned int *>(row), width);
        if (!maskColors) {
            for (int x = 0; x < width; ++x) {
                // The alpha byte is set here, because without it an ARGB32 pixel may count as
                // transparent.
                row[x] |= 0xff000000u;
            }
            continue;
        }
        // The colour key compares the raw samples, before any decoding.
        for (int x = 0; x < width; ++x) {
            const unsigned char *pixel = line + static_cast<size_t>(x) * nComps;
            bool keyed = true;
            for (int c = 0; c < nComps && keyed; ++c) {
                // maskColors holds a lowest and a highest value for each component, both
                // inclusive, so it needs 2 * nComps entries. With the ranges 250 to 255 for three
                // components, the pixel (252, 251, 255) is keyed out, but (249, 251, 255) stays,
                // as one component outside its range is enough.
                keyed = pixel[c] >= maskColors[2 * c] && pixel[c] <= maskColors[2 * c + 1];
            }
            row[x] = keyed ? 0 : (row[x] | 0xff000000u);
        }
    }
    imgStr.close();
    drawIntoUnitSquare(painter(), image);
}

void QPainterOutputDev::drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                            GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr,
                                            int maskWidth, int maskHeight, GfxImageColorMap *maskColorMap,
                                            bool /*maskInterpolate*/)
{
    // Image and mask are combined pixel by pixel without scaling, so their sizes must agree.
    // Otherwise the image is drawn opaque, without the mask.
    if (maskWidth != width || maskHeight != height) {
        qDebug() << "Soft mask size does not match image size!";
        drawImage(state, ref, str, width, height, colorMap, interpolate, nullptr, false);
        return;
    }
    if (maskColorMap->getColorSpace()->getComponentCount() != 1) {
        qDebug() << "Soft mask is not a single 8-bit channel!";
        drawImage(state, ref, str, width, height, colorMap, interpolate, nullptr, false);
        return;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        error(errSyntaxWarning, -1, "Failed to allocate SoftMaskedImage");
        return;
    }
    ImageStream imgStr(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
    ImageStream maskImgStr(maskStr, width, maskColorMap->getNumPixelComps(), maskColorMap->getBits());
    // The mask is not rewound if the image already failed, yet both streams are closed on either
    // failure.
    if (!imgStr.rewind() || !maskImgStr.rewind()) {
        imgStr.close();
        maskImgStr.close();
        return;
    }
    std::vector<unsigned char> alpha(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        unsigned char *line = imgStr.getLine();
        unsigned char *maskLine = maskImgStr.getLine();
        QRgb *row = flippedRow(image, y);
        // Both lines are fetched before this test, so the two streams stay in step even when one
        // of them has no data for a row.
        if (!line || !maskLine) {
            std::fill(row, row + width, 0);
            continue;
        }
        colorMap->getRGBLine(line, reinterpret_cast<unsigned int *>(row), width);
        maskColorMap->getGrayLine(maskLine, alpha.data(), width);
        for (int x = 0; x < width; ++x) {
            // The mask's grey value replaces the alpha byte: 0 hides the pixel, 128 gives 0x80,
            // about half, and 255 shows it fully.
            row[x] = (row[x] & 0x00ffffffu) | (static_cast<QRgb>(alpha[static_cast<size_t>(x)]) << 24);
        }
    }
    imgStr.close();
    maskImgStr.close();
    drawIntoUnitSquare(painter(), image);
}

void QPainterOutputDev::beginTransparencyGroup(GfxState * /*state*/, const double * /*bbox*/,
                                               GfxColorSpace * /*blendingColorSpace*/, bool /*isolated*/,
                                               bool /*knockout*/, bool /*forSoftMask*/)
{
    // The -1 selects the current picture format. The picture must outlive the painter recording
    // into it, and being held by pointer it stays at one address when the vector grows.
    groupPictureStack.push_back(std::make_unique<QPicture>(-1));
    // From here on painter() returns the recorder, so all drawing lands in the picture until the
    // group ends. The new painter starts with an identity transform, not with that of the painter
    // below.
    painterStack.push_back(new QPainter(groupPictureStack.back().get()));
}

void QPainterOutputDev::endTransparencyGroup(GfxState * /*state*/)
{
    // The bottom painter is the owner's; a group end without its begin leaves it alone.
    if (painterStack.size() < 2 || groupPictureStack.empty()) {
        return;
    }
    QPainter *groupPainter = painterStack.back();
    painterStack.pop_back();
    // Ending the painter completes the recording, so it must come before the picture is replayed.
    groupPainter->end();
    delete groupPainter;
    // There is room for one finished group, so each must be painted before the next one ends; an
    // older one still waiting is replaced and lost.
    if (pendingGroupPicture) {
        qDebug() << "Found a transparency group that has not been painted";
    }
    pendingGroupPicture = std::move(groupPictureStack.back());
    groupPictureStack.pop_back();
}

// Replays the finished group on the painter that is now on top, which may itself record an outer
// group. Does nothing when no group is waiting.
void QPainterOutputDev::paintTransparencyGroup(GfxState *state, const double * /*bbox*/)
{
    if (pendingGroupPicture) {
        // The group was drawn at full opacity; the opacity it was entered with applies to it as a whole.
        QPainter *current = painter();
        current->save();
        // Two opaque shapes that overlap in a group of opacity 0.5 give an even 50 percent;
        // applied to each shape, the overlap would reach 75 percent. The save and restore around
        // it keep the opacity from affecting later drawing.
        current->setOpacity(std::clamp(state->getFillOpacity(), 0.0, 1.0));
        current->drawPicture(0, 0, *pendingGroupPicture);
        current->restore();
        // Dropping the picture makes sure that a second call does not paint the group again.
        pendingGroupPicture.reset();
    }
}
