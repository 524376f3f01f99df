// The PostScript writer's paths, clips, tiling patterns and shadings. Tiling patterns become a cell drawn in
// place (one tile), a Type 3 font whose glyph is the cell (level 1) or a pattern dictionary (levels 2 and 3);
// function, axial and radial shadings are subdivided by prolog procedures at print time and tensor-product
// meshes become level-3 shading dictionaries. A shading a level cannot express is declined, and the
// interpreter then breaks it into ordinary fills.

#include <cmath>
#include <numbers>

#include "base/Error.h"
#include "document/PageAttrs.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxPatchMeshShading.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "interpreter/Gfx.h"
#include "postscript/PSOutputDev.h"

namespace {

// Sets a flag for the lifetime of a scope and gives it back its earlier value: a cell inside a glyph
// procedure or inside another cell leaves the enclosing procedure's state as it found it.
class FlagScope
{
public:
    // Members are initialised before the body runs, so saved holds the earlier value by the time
    // the flag is overwritten.
    FlagScope(bool &flagA, bool value) : flag(flagA), saved(flagA) { flag = value; }
    ~FlagScope() { flag = saved; }
    // A copy would write the saved value back a second time, possibly after an outer scope had
    // changed the flag again.
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    // This refers to the caller's flag itself, which must therefore outlive the scope object.
    bool &flag;
    bool saved;
};

} // namespace

//------------------------------------------------------------------------
// Paths
//------------------------------------------------------------------------

void PSOutputDev::doPath(const GfxPath *path)
{
    // An empty path writes nothing here, yet the callers still write their painting or clipping
    // operator after it.
    const int n = path->getNumSubpaths();
    if (n == 0) {
        return;
    }
    if (n == 1) {
        const GfxSubpath *sub = path->getSubpath(0);
        // A rectangle drawn as lines has its four corners plus a fifth point back on the first.
        if (sub->getNumPoints() == 5) {
            const double x0 = sub->getX(0), y0 = sub->getY(0), x1 = sub->getX(1), y1 = sub->getY(1);
            const double x2 = sub->getX(2), y2 = sub->getY(2), x3 = sub->getX(3), y3 = sub->getY(3);
            const double x4 = sub->getX(4), y4 = sub->getY(4);
            if (x4 == x0 && y4 == y0) {
                bool isRect = false;
                double ox = 0, oy = 0;
                // The two tests cover a first side that is vertical and one that is horizontal.
                // Either way (ox, oy) becomes the corner opposite point 0.
                if (x0 == x1 && y1 == y2 && x2 == x3 && y3 == y0) {
                    isRect = true;
                    ox = x2;
                    oy = y1;
                } else if (y0 == y1 && x1 == x2 && y2 == y3 && x3 == x0) {
                    isRect = true;
                    ox = x1;
                    oy = y2;
                }
                if (isRect) {
                    // Taking the minimum and the absolute difference makes the result independent
                    // of the starting corner. Points (10, 20), (10, 50), (40, 50), (40, 20) give
                    // the opposite corner (40, 50) and the output 10 20 30 30 re.
                    writePSFmt("{0:.6g} {1:.6g} {2:.6g} {3:.6g} re\n", std::min(x0, ox), std::min(y0, oy),
                               std::fabs(ox - x0), std::fabs(oy - y0));
                    return;
                }
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const GfxSubpath *sub = path->getSubpath(i);
        const int points = sub->getNumPoints();
        writePSFmt("{0:.6g} {1:.6g} m\n", sub->getX(0), sub->getY(0));
        int j = 1;
        while (j < points) {
            // A curve flag at j marks the first of three points, two controls and the end, so j
            // moves on by 3. The bounds test keeps a curve short of points from reading past the
            // end; its points go out as lines instead.
            if (sub->getCurve(j) && j + 2 < points) {
                writePSFmt("{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g} c\n", sub->getX(j), sub->getY(j),
                           sub->getX(j + 1), sub->getY(j + 1), sub->getX(j + 2), sub->getY(j + 2));
                j += 3;
            } else {
                writePSFmt("{0:.6g} {1:.6g} l\n", sub->getX(j), sub->getY(j));
                ++j;
            }
        }
        if (sub->isClosed()) {
            writePS("h\n");
        }
    }
}

// In a glyph that may use nothing but the fill colour, the stroke is written as Sf in place of S.
// tilingPatternFillL1 sets both flags for an uncoloured cell.
void PSOutputDev::stroke(GfxState *state)
{
    doPath(state->getPath());
    writePS(insideProcedure && t3FillColorOnly ? "Sf\n" : "S\n");
}

void PSOutputDev::fill(GfxState *state)
{
    doPath(state->getPath());
    writePS("f\n");
}

void PSOutputDev::eoFill(GfxState *state)
{
    doPath(state->getPath());
    writePS("f*\n");
}

void PSOutputDev::clip(GfxState *state)
{
    doPath(state->getPath());
    writePS("W\n");
}

void PSOutputDev::eoClip(GfxState *state)
{
    doPath(state->getPath());
    writePS("W*\n");
}

// The path is written as it stands, without being outlined here; the operator Ws is left to turn
// its stroke into a clip at print time.
void PSOutputDev::clipToStrokePath(GfxState *state)
{
    doPath(state->getPath());
    writePS("Ws\n");
}

//------------------------------------------------------------------------
// Tiling patterns
//------------------------------------------------------------------------

bool PSOutputDev::tilingPatternFill(GfxState * /*state*/, Gfx *gfx, Catalog * /*cat*/, GfxTilingPattern *tPat,
                                    const double *mat, int x0, int y0, int x1, int y1, double xStep, double yStep)
{
    // A negative number means there is nothing to recognise the pattern by, so such patterns take
    // no part in the loop check, neither here nor at the erase below.
    const int patternNum = tPat->getPatternObjNum();
    if (patternNum >= 0) {
        // The pattern is already being drawn further up the call chain, which means its cell fills
        // with itself. Returning true ends the fill here with nothing painted, where going on
        // would recurse without end.
        if (patternsBeingTiled.contains(patternNum)) {
            error(errSyntaxError, -1, "Loop in pattern fills");
            return true;
        }
        // The number must be taken out again before the method returns. A return added between
        // here and the erase would make later fills with this pattern look like loops and
        // disappear.
        patternsBeingTiled.insert(patternNum);
    }

    const std::array<double, 4> &bbox = tPat->getBBox();
    const Object &resObj = tPat->getResources();
    Dict *resDict = resObj.isDictObject() ? resObj.getDictPtr() : nullptr;
    Object content = tPat->getContentStream().copy();

    // The upper bounds are exclusive, so a difference of 1 on both axes means one tile. Its
    // content is written straight into the page, with no font or pattern dictionary around it.
    if (x1 - x0 == 1 && y1 - y0 == 1) {
        const double tileX = x0 * xStep, tileY = y0 * yStep;
        // The tile's offset is in pattern space, so it goes through the matrix before being added
        // to the translation. Tile (2, 3) with steps 10 and 20 lies at (20, 60); under a matrix
        // that scales by 2 this adds (40, 120) to mat[4] and mat[5].
        writePSFmt("[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] cm\n", mat[0], mat[1], mat[2], mat[3],
                   mat[4] + tileX * mat[0] + tileY * mat[2], mat[5] + tileX * mat[1] + tileY * mat[3]);
        FlagScope inside(insideProcedure, true);
        drawPatternCell(gfx, resDict, bbox.data(), &content);
    } else if (isLevel1()) {
        tilingPatternFillL1(gfx, &content, tPat->getPaintType(), resDict, mat, bbox.data(), x0, y0, x1, y1, xStep,
                            yStep);
    } else {
        tilingPatternFillL2(gfx, &content, tPat->getPaintType(), tPat->getTilingType(), resDict, mat, bbox.data(),
                            xStep, yStep);
    }

    if (patternNum >= 0) {
        patternsBeingTiled.erase(patternNum);
    }
    return true;
}

// Runs the cell's content through a child interpreter that writes to this same device, so its
// operators land in whatever procedure the caller has opened. The caller sets insideProcedure and
// the colour flags first.
void PSOutputDev::drawPatternCell(Gfx *gfx, Dict *resDict, const double *bbox, Object *str)
{
    // A child of the interpreter drawing the page: the cell shares the page's work budget and nesting limit.
    // Every cell written counts as an XObject drawn, since a cell whose content fills with further patterns
    // writes each of them in full: patterns that each fill with the next twice would otherwise double the
    // output at every level. The cell is clipped to its box, as every cell of a pattern is.
    if (!gfx || !gfx->chargeXObject()) {
        // A refused cell stays empty, but the callers still close the procedure and dictionary
        // they opened, so the PostScript remains well formed.
        return;
    }
    const PDFRectangle box(bbox[0], bbox[1], bbox[2], bbox[3]);
    Gfx cell(doc, this, resDict, &box, &box, nullptr, nullptr, gfx);
    cell.display(str);
}

// Level 1 has no pattern dictionaries, so the cell becomes glyph x of a Type 3 font and the area
// is tiled by showing that letter row by row. With an identity FontMatrix, glyph units are pattern
// units, and mat is applied around the loop.
void PSOutputDev::tilingPatternFillL1(Gfx *gfx, Object *str, int paintType, Dict *resDict, const double *mat,
                                      const double *bbox, int x0, int y0, int x1, int y1, double xStep, double yStep)
{
    writePS("8 dict begin\n");
    writePS("/FontType 3 def\n");
    writePS("/FontMatrix [1 0 0 1 0 0] def\n");
    writePSFmt("/FontBBox [{0:.6g} {1:.6g} {2:.6g} {3:.6g}] def\n", bbox[0], bbox[1], bbox[2], bbox[3]);
    writePS("/Encoding 256 array def\n");
    writePS("  0 1 255 { Encoding exch /.notdef put } for\n");
    // Code 120 is the letter x, the character shown in the tiling loop; the other codes stay
    // .notdef.
    writePS("  Encoding 120 /x put\n");
    writeType3BuildProcs();
    writePS("/CharProcs 1 dict def\n");
    writePS("CharProcs begin\n");
    writePS("/x {\n");
    {
        const bool uncolored = paintType == 2;
        FlagScope inside(insideProcedure, true);
        FlagScope fillOnly(t3FillColorOnly, uncolored);
        // An uncoloured pattern also governs the patterns nested in its cell, so a coloured cell
        // inside one keeps the flag set.
        FlagScope uncoloredCell(inUncoloredPattern, uncolored || inUncoloredPattern);
        if (uncolored) {
            // After setcachedevice a glyph may not set colours and is painted in the colour
            // current at show, as an uncoloured pattern needs. Coloured cells use setcharwidth
            // below, which leaves them free to set their own.
            writePSFmt("{0:.6g} 0 {1:.6g} {2:.6g} {3:.6g} {4:.6g} setcachedevice\n", xStep, bbox[0], bbox[1],
                       bbox[2], bbox[3]);
            writePS("/pdfLastFill true def\n");
            writePS("/pdfLastStroke true def\n");
        } else if (x1 - 1 <= x0) {
            writePS("1 0 setcharwidth\n");
        } else {
            // The glyph's width is the horizontal step, so after each show the current point
            // already stands at the next tile of the row.
            writePSFmt("{0:.6g} 0 setcharwidth\n", xStep);
        }
        // The depth is part of the font name. A pattern nested in this cell gets the next number
        // and so does not redefine or select the font being built here; the name below uses the
        // depth after it is counted down.
        ++patternDepth;
        drawPatternCell(gfx, resDict, bbox, str);
        --patternDepth;
        if (uncolored) {
            writePS("/pdfLastFill false def\n");
            writePS("/pdfLastStroke false def\n");
        }
    }
    writePS("} def\n");
    writePS("end\n");
    // Leaves the finished font dictionary on the operand stack, where definefont picks it up, and
    // takes it off the dictionary stack. The end before it closed CharProcs.
    writePS("currentdict end\n");
    writePSFmt("/nurkTile{0:d} exch definefont pop\n", patternDepth);
    writePSFmt("/nurkTile{0:d} findfont setfont\n", patternDepth);
    // Sets the fill colour before the tiles are shown, since an uncoloured glyph takes its colour
    // from here.
    writePS("fCol\n");
    writePSFmt("gsave [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] concat\n", mat[0], mat[1], mat[2], mat[3],
               mat[4], mat[5]);
    // The outer loop runs over rows y0 to y1 - 1 and moves to (x0 * xStep, row * yStep); the inner
    // one shows x once per column. With x0 = -1, x1 = 2 and xStep 10, a row starts at -10 and has
    // three tiles. Doubled braces stand for literal ones in the format.
    writePSFmt("{0:d} 1 {1:d} {{ {2:.6g} exch {3:.6g} mul m {4:d} 1 {5:d} {{ pop (x) show }} for }} for\n", y0,
               y1 - 1, x0 * xStep, yStep, x0, x1 - 1);
    writePS("grestore\n");
}

// Writes the pattern dictionary and matrix, makes the pattern and fills the current clip with it.
// The tile range is not needed here, because the PostScript interpreter repeats the cell itself,
// so the caller must already have clipped to the area to be painted.
void PSOutputDev::tilingPatternFillL2(Gfx *gfx, Object *str, int paintType, int tilingType, Dict *resDict,
                                      const double *mat, const double *bbox, double xStep, double yStep)
{
    const bool uncolored = paintType == 2;
    // An uncoloured pattern takes its colour from operands below the pattern on the stack. They
    // are pushed before the dictionary so that setpattern finds them there after makepattern.
    if (uncolored) {
        writePS("currentcolor\n");
    }
    writePS("<<\n  /PatternType 1\n");
    writePSFmt("  /PaintType {0:d}\n", paintType);
    writePSFmt("  /TilingType {0:d}\n", tilingType);
    writePSFmt("  /BBox [{0:.6g} {1:.6g} {2:.6g} {3:.6g}]\n", bbox[0], bbox[1], bbox[2], bbox[3]);
    writePSFmt("  /XStep {0:.6g}\n", xStep);
    writePSFmt("  /YStep {0:.6g}\n", yStep);
    writePS("  /PaintProc { \n");
    {
        FlagScope inside(insideProcedure, true);
        // The flags hold just while the PaintProc body is written and return to their earlier
        // values at the closing brace, before the dictionary is finished.
        FlagScope uncoloredCell(inUncoloredPattern, uncolored || inUncoloredPattern);
        if (uncolored) {
            writePS("/pdfLastFill true def\n");
            writePS("/pdfLastStroke true def\n");
        }
        drawPatternCell(gfx, resDict, bbox, str);
        if (uncolored) {
            writePS("/pdfLastFill false def\n");
            writePS("/pdfLastStroke false def\n");
        }
    }
    writePS("  }\n");
    writePS(">>\n");
    writePSFmt("[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}]\n", mat[0], mat[1], mat[2], mat[3], mat[4], mat[5]);
    writePS("makepattern setpattern\n");
    writePS("clippath fill\n");
}

//------------------------------------------------------------------------
// Shadings
//------------------------------------------------------------------------

bool PSOutputDev::separableShadingAllowed(GfxColorSpace *colorSpace)
{
    // At the two separation levels a shading must already be in DeviceCMYK; other spaces are
    // declined. Since the shading's colours are worked out by the printer, the inks used are not
    // known here, so full amounts of all four are registered.
    if (level != psLevel2Sep && level != psLevel3Sep) {
        return true;
    }
    if (colorSpace->getKind() != csDeviceCMYK) {
        return false;
    }
    addProcessColor(1, 1, 1, 1);
    return true;
}

// Defines func, which turns the shading's input into colour components in order. A single function
// is defined directly; several are chained, each taking a fresh copy of the input, and the last
// one uses up the original.
void PSOutputDev::writeShadingFunctions(int nFuncs, const Function *const *funcs, bool functionShading)
{
    if (nFuncs == 1) {
        writePS("/func ");
        cvtFunction(funcs[0]);
        writePS("def\n");
        return;
    }
    writePS("/func {\n");
    for (int i = 0; i < nFuncs; ++i) {
        const bool last = i == nFuncs - 1;
        if (!last) {
            // With input t, dup, the first function and exch leave v0 t, and the last function
            // then gives v0 v1. A function shading has two inputs: x y becomes x y v0 after 2 copy
            // and the call, and 3 1 roll turns that into v0 x y.
            writePS(functionShading ? "2 copy\n" : "dup\n");
        }
        cvtFunction(funcs[i]);
        writePS("exec\n");
        if (!last) {
            writePS(functionShading ? "3 1 roll\n" : "exch\n");
        }
    }
    writePS("} def\n");
}

namespace {

// The pointers still belong to the shading, which must outlive the returned vector. The template
// serves the function, axial and radial classes alike.
template<class Shading>
std::vector<const Function *> shadingFunctions(const Shading *shading)
{
    std::vector<const Function *> funcs;
    for (int i = 0; i < shading->getNFuncs(); ++i) {
        funcs.push_back(shading->getFunc(i));
    }
    return funcs;
}

} // namespace

// The matrix, component count and func are defined by name, while the corners of the domain go on
// the stack for funcSH. No clip box is needed, as the domain itself bounds the area.
bool PSOutputDev::functionShadedFill(GfxState * /*state*/, GfxFunctionShading *shading)
{
    if (!separableShadingAllowed(shading->getColorSpace())) {
        return false;
    }
    const std::array<double, 6> &mat = shading->getMatrix();
    writePSFmt("/mat [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] def\n", mat[0], mat[1], mat[2], mat[3], mat[4],
               mat[5]);
    writePSFmt("/n {0:d} def\n", shading->getColorSpace()->getComponentCount());
    const std::vector<const Function *> funcs = shadingFunctions(shading);
    writeShadingFunctions(static_cast<int>(funcs.size()), funcs.data(), true);
    writePSFmt("{0:.6g} {1:.6g} {2:.6g} {3:.6g} 0 funcSH\n", shading->getX0(), shading->getY0(), shading->getX1(),
               shading->getY1());
    return true;
}

// Finds the part of the axis that the clip box needs and passes it to axialSH. The caller's own
// range is ignored and worked out afresh from the box.
bool PSOutputDev::axialShadedFill(GfxState *state, GfxAxialShading *shading, double /*tMin*/, double /*tMax*/)
{
    if (!separableShadingAllowed(shading->getColorSpace())) {
        return false;
    }
    const double x0 = shading->getX0(), y0 = shading->getY0(), x1 = shading->getX1(), y1 = shading->getY1();
    // An axis this short has no usable direction, and a zero length would divide by zero below.
    // Returning true reports the shading as done with nothing painted.
    if (std::fabs(x1 - x0) < 0.01 && std::fabs(y1 - y0) < 0.01) {
        return true;
    }
    const double dx = x1 - x0, dy = y1 - y0;
    double xMin, yMin, xMax, yMax;
    state->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
    const double corners[4][2] = {{xMin, yMin}, {xMin, yMax}, {xMax, yMin}, {xMax, yMax}};
    double tMin = 0, tMax = 0;
    for (int i = 0; i < 4; ++i) {
        // Projects a corner onto the axis, with 0 at its start and 1 at its end. For an axis from
        // (100, 0) to (300, 0) and a box from x = 50 to 350, the corners give -0.25 and 1.25.
        // Without the extend flags, the range is then cut to 0 to 1.
        const double t = ((corners[i][0] - x0) * dx + (corners[i][1] - y0) * dy) / (dx * dx + dy * dy);
        tMin = i == 0 ? t : std::min(tMin, t);
        tMax = i == 0 ? t : std::max(tMax, t);
    }
    if (tMin < 0 && !shading->getExtend0()) {
        tMin = 0;
    }
    if (tMax > 1 && !shading->getExtend1()) {
        tMax = 1;
    }
    const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
    writePSFmt("/t0 {0:.6g} def\n", t0);
    writePSFmt("/t1 {0:.6g} def\n", t1);
    writePSFmt("/dt {0:.6g} def\n", t1 - t0);
    writePSFmt("/x0 {0:.6g} def\n", x0);
    writePSFmt("/y0 {0:.6g} def\n", y0);
    writePSFmt("/dx {0:.6g} def\n", dx);
    writePSFmt("/x1 {0:.6g} def\n", x1);
    writePSFmt("/y1 {0:.6g} def\n", y1);
    writePSFmt("/dy {0:.6g} def\n", dy);
    writePSFmt("/xMin {0:.6g} def\n", xMin);
    writePSFmt("/yMin {0:.6g} def\n", yMin);
    writePSFmt("/xMax {0:.6g} def\n", xMax);
    writePSFmt("/yMax {0:.6g} def\n", yMax);
    writePSFmt("/n {0:d} def\n", shading->getColorSpace()->getComponentCount());
    const std::vector<const Function *> funcs = shadingFunctions(shading);
    writeShadingFunctions(static_cast<int>(funcs.size()), funcs.data(), false);
    writePSFmt("{0:.6g} {1:.6g} 0 axialSH\n", tMin, tMax);
    return true;
}

// Treats two cases apart. If one circle lies within the other, radialSH covers 0 to 1 and the
// extensions are painted here afterwards as plain fills. Otherwise the circles sweep out a band or
// cone, and any extension becomes part of the s range.
bool PSOutputDev::radialShadedFill(GfxState *state, GfxRadialShading *shading, double /*sMin*/, double /*sMax*/)
{
    if (!separableShadingAllowed(shading->getColorSpace())) {
        return false;
    }
    const double x0 = shading->getX0(), y0 = shading->getY0(), r0 = shading->getR0();
    const double x1 = shading->getX1(), y1 = shading->getY1(), r1 = shading->getR1();
    const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
    const double h = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    // Circles that touch from inside count as enclosed too. This leaves |r1 - r0| < h for the
    // other case, which keeps the argument of asin strictly between -1 and 1.
    const bool enclosed = h == 0 || std::fabs(r1 - r0) >= h;
    double theta = 0;
    if (!enclosed && r1 != r0) {
        theta = std::asin((r1 - r0) / h);
    }
    double xMin, yMin, xMax, yMax;
    state->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);

    double a1, a2, sMin, sMax;
    if (enclosed) {
        a1 = 0;
        a2 = 360;
        sMin = 0;
        sMax = 1;
    } else {
        const double alpha = std::atan2(y1 - y0, x1 - x0);
        // a1 and a2 are the directions, in degrees, from a centre to the points where the two
        // outer tangent lines touch its circle. With centres on a horizontal line, r0 = 0 and r1 =
        // h / 2, theta is 30, a1 is 120 and a2 is -120, which the loop raises to 240.
        a1 = (alpha + theta) * (180 / std::numbers::pi) + 90;
        a2 = (alpha - theta) * (180 / std::numbers::pi) - 90;
        while (a2 < a1) {
            a2 += 360;
        }
        computeRadialRange(shading, xMin, yMin, xMax, yMax, &sMin, &sMax);
    }

    writePSFmt("/x0 {0:.6g} def\n", x0);
    writePSFmt("/x1 {0:.6g} def\n", x1);
    writePSFmt("/dx {0:.6g} def\n", x1 - x0);
    writePSFmt("/y0 {0:.6g} def\n", y0);
    writePSFmt("/y1 {0:.6g} def\n", y1);
    writePSFmt("/dy {0:.6g} def\n", y1 - y0);
    writePSFmt("/r0 {0:.6g} def\n", r0);
    writePSFmt("/r1 {0:.6g} def\n", r1);
    writePSFmt("/dr {0:.6g} def\n", r1 - r0);
    writePSFmt("/t0 {0:.6g} def\n", t0);
    writePSFmt("/t1 {0:.6g} def\n", t1);
    writePSFmt("/dt {0:.6g} def\n", t1 - t0);
    writePSFmt("/n {0:d} def\n", shading->getColorSpace()->getComponentCount());
    writePSFmt("/encl {0:s} def\n", enclosed ? "true" : "false");
    writePSFmt("/a1 {0:.6g} def\n", a1);
    writePSFmt("/a2 {0:.6g} def\n", a2);
    const std::vector<const Function *> funcs = shadingFunctions(shading);
    writeShadingFunctions(static_cast<int>(funcs.size()), funcs.data(), false);
    writePSFmt("{0:.6g} {1:.6g} 0 radialSH\n", sMin, sMax);

    if (enclosed) {
        // radialCol leaves its colour as an array in the separation case's use of it, so aload pop
        // spreads the components out for k. At the separation levels checked above the space is
        // DeviceCMYK, which gives k its four operands.
        const char *colorLine = isSeparable() ? "{0:.6g} radialCol aload pop k\n" : "{0:.6g} radialCol sc\n";
        const bool extend0 = shading->getExtend0(), extend1 = shading->getExtend1();
        if ((extend0 && r0 <= r1) || (extend1 && r1 < r0)) {
            // The smaller circle, in the colour of its own end of the domain.
            const bool first = r0 <= r1;
            writePSFmt(colorLine, first ? t0 : t1);
            writePSFmt("{0:.6g} {1:.6g} {2:.6g} 0 360 arc h f*\n", first ? x0 : x1, first ? y0 : y1,
                       first ? r0 : r1);
        }
        if ((extend0 && r0 > r1) || (extend1 && r0 <= r1)) {
            // Beyond the larger circle, in the colour of the larger circle's end. Circles that touch inside
            // grow through the touching point for ever and cover only the half-plane on the larger circle's
            // side of their common tangent there; identical circles cover nothing beyond themselves.
            const bool first = r0 > r1;
            const double cx = first ? x0 : x1, cy = first ? y0 : y1, r = first ? r0 : r1;
            if (h > 0 && std::fabs(r1 - r0) == h) {
                writePSFmt(colorLine, first ? t0 : t1);
                writePSFmt("{0:.6g} {1:.6g} {2:.6g} 0 360 arc h\n", cx, cy, r);
                // The touching point lies on the larger circle towards the smaller one's centre.
                const double sx = first ? x1 : x0, sy = first ? y1 : y0;
                // The unit vector w points from the smaller circle's centre to the larger one's.
                // With the smaller circle at (0, 0), radius 10, and the larger at (20, 0), radius
                // 30, w is (1, 0) and the touching point is (20 - 30, 0) = (-10, 0).
                const double wx = (cx - sx) / h, wy = (cy - sy) / h;
                const double px = cx - r * wx, py = cy - r * wy;
                // More than the distance from the touching point to the farthest corner of the
                // clip box, and at least the circle's diameter, so the square built from it covers
                // both on the larger circle's side.
                const double reach = std::hypot(xMax - xMin, yMax - yMin) +
                                     2 * std::hypot(px - (xMin + xMax) / 2, py - (yMin + yMax) / 2) + 2 * r;
                const double vx = -wy * reach, vy = wx * reach;
                // A square with one side on the tangent, running 2 * reach towards w. The circle
                // is still in the path, so the even-odd fill paints the square without the disc
                // that radialSH has already coloured.
                writePSFmt("{0:.6g} {1:.6g} m {2:.6g} {3:.6g} l {4:.6g} {5:.6g} l {6:.6g} {7:.6g} l h f*\n", px + vx,
                           py + vy, px + vx + 2 * reach * wx, py + vy + 2 * reach * wy, px - vx + 2 * reach * wx,
                           py - vy + 2 * reach * wy, px - vx, py - vy);
            } else if (!(h == 0 && r0 == r1)) {
                writePSFmt(colorLine, first ? t0 : t1);
                writePSFmt("{0:.6g} {1:.6g} {2:.6g} 0 360 arc h\n", cx, cy, r);
                // The clip box joins the circle in one path, and the even-odd rule paints what
                // lies in the box but outside the circle.
                writePSFmt("{0:.6g} {1:.6g} m {2:.6g} {3:.6g} l {4:.6g} {5:.6g} l {6:.6g} {7:.6g} l h f*\n", xMin,
                           yMin, xMin, yMax, xMax, yMax, xMax, yMin);
            }
        }
    }
    return true;
}

// Finds how far s must run past 0 and 1 for circles that are not enclosed. An end without its
// extend flag stays at 0 or 1; otherwise the candidate nearest to that end is taken.
void PSOutputDev::computeRadialRange(const GfxRadialShading *shading, double xMin, double yMin, double xMax,
                                     double yMax, double *sMinOut, double *sMaxOut)
{
    const double x0 = shading->getX0(), y0 = shading->getY0(), r0 = shading->getR0();
    const double x1 = shading->getX1(), y1 = shading->getY1(), r1 = shading->getR1();
    constexpr double epsilon = 0.000001;

    // Where the circles' extreme points reach each side of the box, and where the radius is 0 or covers the
    // box's diagonal: each exists only when its denominator is not about 0.
    struct Candidate
    {
        bool exists;
        double s;
    };
    auto ratio = [&](double num, double den) { return Candidate{std::fabs(den) > epsilon, std::fabs(den) > epsilon ? num / den : 0}; };
    // Solves x(s) + r(s) = xMin, the s at which the circle's right edge meets the left side of the
    // box. The other three sides are solved likewise with the edge that leaves the box last.
    const Candidate sLeft = ratio(xMin - (x0 + r0), (x1 + r1) - (x0 + r0));
    const Candidate sRight = ratio(xMax - (x0 - r0), (x1 - r1) - (x0 - r0));
    const Candidate sBottom = ratio(yMin - (y0 + r0), (y1 + r1) - (y0 + r0));
    const Candidate sTop = ratio(yMax - (y0 - r0), (y1 - r1) - (y0 - r0));
    const bool radiusChanges = std::fabs(r1 - r0) > epsilon;
    // With r0 = 10 and r1 = 30, the radius reaches 0 at s = -10 / 20 = -0.5. For a box of 30 by
    // 40, whose diagonal is 50, it reaches the diagonal at s = (50 - 10) / 20 = 2.
    const Candidate sZero{radiusChanges, radiusChanges ? -r0 / (r1 - r0) : 0};
    const Candidate sDiag{radiusChanges, radiusChanges ? (std::sqrt((xMax - xMin) * (xMax - xMin) +
                                                                    (yMax - yMin) * (yMax - yMin)) -
                                                          r0) / (r1 - r0)
                                                       : 0};

    double sMin = 0;
    if (shading->getExtend0()) {
        bool found = false;
        // With x0 < x1 the circles move left as s falls below 0, so they are gone once their right
        // edge passes xMin. Equal x coordinates give no horizontal limit.
        if (x0 < x1 && sLeft.exists && sLeft.s < 0) {
            sMin = sLeft.s;
            found = true;
        } else if (x0 > x1 && sRight.exists && sRight.s < 0) {
            sMin = sRight.s;
            found = true;
        }
        if (y0 < y1 && sBottom.exists && sBottom.s < 0) {
            // Being off the box on one axis is enough, so the limit closer to 0, the larger
            // negative one, wins: of -3 and -1.5, -1.5 is kept.
            if (!found || sBottom.s > sMin) {
                sMin = sBottom.s;
                found = true;
            }
        } else if (y0 > y1 && sTop.exists && sTop.s < 0) {
            if (!found || sTop.s > sMin) {
                sMin = sTop.s;
                found = true;
            }
        }
        // The range stops where the radius shrinks to 0, since circles beyond it would have a
        // negative radius.
        if (sZero.exists && sZero.s < 0 && (!found || sZero.s > sMin)) {
            sMin = sZero.s;
        }
    }

    double sMax = 1;
    if (shading->getExtend1()) {
        bool found = false;
        // Past 1 the movement is reversed with respect to the start: circles heading left are
        // limited by the left side, those heading right by the right side, and the smallest
        // candidate above 1 is kept.
        if (x1 < x0 && sLeft.exists && sLeft.s > 1) {
            sMax = sLeft.s;
            found = true;
        } else if (x1 > x0 && sRight.exists && sRight.s > 1) {
            sMax = sRight.s;
            found = true;
        }
        if (y1 < y0 && sBottom.exists && sBottom.s > 1) {
            if (!found || sBottom.s < sMax) {
                sMax = sBottom.s;
                found = true;
            }
        } else if (y1 > y0 && sTop.exists && sTop.s > 1) {
            if (!found || sTop.s < sMax) {
                sMax = sTop.s;
                found = true;
            }
        }
        if (sDiag.exists && sDiag.s > 1 && (!found || sDiag.s < sMax)) {
            sMax = sDiag.s;
        }
    }
    *sMinOut = sMin;
    *sMaxOut = sMax;
}

// Writes the patches as a type 7 shading dictionary with its data as a plain array of numbers.
// Parameterized meshes are declined, as this form stores colour components at the corners and
// writes no function.
bool PSOutputDev::patchMeshShadedFill(GfxState *state, GfxPatchMeshShading *shading)
{
    if (!isLevel3() || shading->isParameterized()) {
        return false;
    }
    writePS("%% Begin patchMeshShadedFill\n");
    writePS("<<\n");
    writePS("  /ShadingType 7\n");
    writePS("  /ColorSpace ");
    dumpColorSpaceL2(state, shading->getColorSpace(), false, false, false);
    writePS("\n");
    writePS("  /DataSource [\n");
    // The control points in the order of a type-7 stream, around the patch and then its inside.
    static constexpr int pointOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                              {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    // The corners follow the order in which pointOrder passes them, at its entries 0, 3, 6 and 9.
    // The two tables must stay in step, or colours would land on the wrong corners.
    static constexpr int cornerOrder[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int nComps = shading->getColorSpace()->getComponentCount();
    for (int i = 0; i < shading->getNPatches(); ++i) {
        const GfxPatch *patch = shading->getPatch(i);
        // Edge flag 0 starts a patch that shares no edge with the one before, so its 16 points and
        // 4 colours are written in full. In a three-component space that makes 1 + 32 + 12 = 45
        // numbers.
        writePS("  0 \n");
        for (const auto &p : pointOrder) {
            writePSFmt("  {0:.6g} {1:.6g}\n", patch->x[p[0]][p[1]], patch->y[p[0]][p[1]]);
        }
        for (const auto &c : cornerOrder) {
            writePS(" ");
            for (int k = 0; k < nComps; ++k) {
                // Components are held in fixed point with 65536 for 1.0, so 32768 is written as
                // 0.5.
                writePSFmt(" {0:.6g}", patch->color[c[0]][c[1]].c[k] / 65536.0);
            }
            writePS("\n");
        }
    }
    writePS("  ]\n");
    writePS(">> shfill\n");
    writePS("%% End patchMeshShadedFill\n");
    return true;
}
