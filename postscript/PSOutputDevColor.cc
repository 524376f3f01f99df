// The PostScript writer's graphics state and colour: each state change becomes one line that calls a prolog
// procedure, colour spaces become PostScript colour-space arrays, and the process and custom colours the
// document uses are kept for the trailer of separable output.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "base/GooString.h"
#include "graphics/Function.h"
#include "graphics/GfxCIEColorSpace.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "graphics/GfxState.h"
#include "postscript/PSOutputDev.h"

namespace {

// One bit per process ink, so the inks used gather in processColors with bitwise or: a page that
// used cyan and black holds 1 | 8 = 9.
constexpr unsigned int processCyan = 1, processMagenta = 2, processYellow = 4, processBlack = 8;

// The CMYK of a Separation space at full tint.
void fullTintCMYK(const GfxSeparationColorSpace *sep, double *c, double *m, double *y, double *k)
{
    GfxColor color;
    // A Separation space has a single component, the tint, so setting c[0] to the largest
    // component value asks for the colour at full strength.
    color.c[0] = gfxColorComp1;
    GfxCMYK cmyk;
    sep->getCMYK(&color, &cmyk);
    *c = compToDouble(cmyk.c);
    *m = compToDouble(cmyk.m);
    *y = compToDouble(cmyk.y);
    *k = compToDouble(cmyk.k);
}

// The end of a CIE-based colour-space dictionary: white and black points and the closing of the array.
void writeCIEPoints(PSOutputDev &out, const GfxCIEPoints &p)
{
    out.writePSFmt(" /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n", p.whiteX, p.whiteY, p.whiteZ);
    out.writePSFmt(" /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n", p.blackX, p.blackY, p.blackZ);
    // Closes both the dictionary and the array that the calling writer opened with "[/CIEBased...
    // <<", so this has to be the last thing written for the space.
    out.writePS(">>]");
}

// Gray is raised to the gamma by DecodeA and then multiplied by the white point in MatrixA, so an
// input of 1 lands exactly on white and 0 on zero.
void writeCalGray(PSOutputDev &out, const GfxCalGrayColorSpace &cal)
{
    const GfxCIEPoints &p = cal.getPoints();
    out.writePS("[/CIEBasedA <<\n");
    // Doubled braces come out as literal PostScript braces and the inner pair is the format field,
    // so a gamma of 2.2 gives "{2.2 exp} bind".
    out.writePSFmt(" /DecodeA {{{0:.4g} exp}} bind\n", cal.getGamma());
    out.writePSFmt(" /MatrixA [{0:.4g} {1:.4g} {2:.4g}]\n", p.whiteX, p.whiteY, p.whiteZ);
    writeCIEPoints(out, p);
}

// The three components are raised to their own gammas by DecodeABC and then taken to XYZ by the
// space's matrix, whose nine numbers go out in stored order.
void writeCalRGB(PSOutputDev &out, const GfxCalRGBColorSpace &cal)
{
    const double *mat = cal.getMatrix();
    out.writePS("[/CIEBasedABC <<\n");
    out.writePSFmt(" /DecodeABC [{{{0:.4g} exp}} bind {{{1:.4g} exp}} bind {{{2:.4g} exp}} bind]\n", cal.getGammaR(),
                   cal.getGammaG(), cal.getGammaB());
    out.writePSFmt(" /MatrixABC [{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} {6:.4g} {7:.4g} {8:.4g}]\n", mat[0],
                   mat[1], mat[2], mat[3], mat[4], mat[5], mat[6], mat[7], mat[8]);
    writeCIEPoints(out, cal.getPoints());
}

// With mapToUnit the components come in 0 to 1, as the entries of an Indexed table give them.
void writeLab(PSOutputDev &out, const GfxLabColorSpace &lab, bool mapToUnit)
{
    const GfxCIEPoints &p = lab.getPoints();
    out.writePS("[/CIEBasedABC <<\n");
    // The two forms differ only in how a component reaches the DecodeABC result; from MatrixABC on
    // they share the same text. The ranges and the decoding have to match how the caller supplies
    // components.
    if (mapToUnit) {
        out.writePS(" /RangeABC [0 1 0 1 0 1]\n");
        // Folds the scaling from 0..1 back to the real range into the usual division. With a from
        // -128 to 127, the factor is 255 / 500 = 0.51 and the offset -0.256, so 1 decodes to
        // 0.254, which is 127 / 500.
        out.writePSFmt(" /DecodeABC [{{100 mul 16 add 116 div}} bind {{{0:.4g} mul {1:.4g} add}} bind "
                       "{{{2:.4g} mul {3:.4g} add}} bind]\n",
                       (lab.getAMax() - lab.getAMin()) / 500.0, lab.getAMin() / 500.0,
                       (lab.getBMax() - lab.getBMin()) / 200.0, lab.getBMin() / 200.0);
    } else {
        out.writePSFmt(" /RangeABC [0 100 {0:.4g} {1:.4g} {2:.4g} {3:.4g}]\n", lab.getAMin(), lab.getAMax(),
                       lab.getBMin(), lab.getBMax());
        out.writePS(" /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n");
    }
    // Combines the decoded values into L = A + B, M = A and N = A - C, that is (L* + 16) / 116
    // plus a* / 500, unchanged, and minus b* / 200.
    out.writePS(" /MatrixABC [1 1 1 1 0 0 0 0 -1]\n");
    out.writePS(" /DecodeLMN\n");
    out.writePS("   [{dup 6 29 div ge {dup dup mul mul}\n");
    // This half goes through the formatter for the white value and so doubles its literal braces,
    // while the line before it is written as it stands with single ones. Moving text between the
    // two calls means changing the braces.
    out.writePSFmt("     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind\n", p.whiteX);
    out.writePS("    {dup 6 29 div ge {dup dup mul mul}\n");
    out.writePSFmt("     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind\n", p.whiteY);
    out.writePS("    {dup 6 29 div ge {dup dup mul mul}\n");
    out.writePSFmt("     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind]\n", p.whiteZ);
    writeCIEPoints(out, p);
}

} // namespace

//------------------------------------------------------------------------
// State
//------------------------------------------------------------------------

void PSOutputDev::saveState(GfxState * /*state*/)
{
    // Every q must be matched by the Q from restoreState, since the interpreter's graphics state
    // is what brings back the settings written in between; nothing is written again on restore.
    writePS("q\n");
}

void PSOutputDev::restoreState(GfxState * /*state*/)
{
    writePS("Q\n");
}

// Writes the six numbers passed in as an array operand for cm; state is not consulted, so what the
// caller passes is the whole of the change.
void PSOutputDev::updateCTM(GfxState * /*state*/, double m11, double m12, double m21, double m22, double m31,
                            double m32)
{
    writePSFmt("[{0:.6gs} {1:.6gs} {2:.6gs} {3:.6gs} {4:.6gs} {5:.6gs}] cm\n", m11, m12, m21, m22, m31, m32);
}

void PSOutputDev::updateLineDash(GfxState *state)
{
    double start;
    const std::vector<double> &dash = state->getLineDash(&start);
    writePS("[");
    for (size_t i = 0; i < dash.size(); ++i) {
        // Negative lengths are written as 0, because PostScript's setdash rejects them. The w
        // field writes that many spaces, one between entries and none after the last, so lengths 3
        // and 2 with start 0 give "[3 2] 0 d". An empty list gives "[]", a solid line.
        writePSFmt("{0:.6g}{1:w}", dash[i] < 0 ? 0 : dash[i], i + 1 < dash.size() ? 1 : 0);
    }
    writePSFmt("] {0:.6g} d\n", start);
}

void PSOutputDev::updateFlatness(GfxState *state)
{
    writePSFmt("{0:d} i\n", state->getFlatness());
}

void PSOutputDev::updateLineJoin(GfxState *state)
{
    writePSFmt("{0:d} j\n", state->getLineJoin());
}

void PSOutputDev::updateLineCap(GfxState *state)
{
    writePSFmt("{0:d} J\n", state->getLineCap());
}

void PSOutputDev::updateMiterLimit(GfxState *state)
{
    writePSFmt("{0:.6g} M\n", state->getMiterLimit());
}

void PSOutputDev::updateLineWidth(GfxState *state)
{
    writePSFmt("{0:.6g} w\n", state->getLineWidth());
}

void PSOutputDev::updateFillOverprint(GfxState *state)
{
    // Overprint is a level 2 feature of PostScript, so level 1 output leaves it out altogether.
    if (!isLevel1()) {
        writePSFmt("{0:s} op\n", state->getFillOverprint() ? "true" : "false");
    }
}

void PSOutputDev::updateStrokeOverprint(GfxState *state)
{
    if (!isLevel1()) {
        writePSFmt("{0:s} OP\n", state->getStrokeOverprint() ? "true" : "false");
    }
}

void PSOutputDev::updateOverprintMode(GfxState *state)
{
    // The prolog procedure takes a boolean, so every nonzero mode is written as true.
    if (isLevel3()) {
        writePSFmt("{0:s} opm\n", state->getOverprintMode() != 0 ? "true" : "false");
    }
}

void PSOutputDev::updateTransfer(GfxState *state)
{
    const std::vector<std::unique_ptr<Function>> &funcs = state->getTransfer();
    if (funcs.empty()) {
        // An empty procedure leaves its operand unchanged, so this is the identity transfer and
        // also cancels one set earlier.
        writePS("{} settransfer\n");
    } else if (funcs.size() == 4) {
        if (isLevel1()) {
            // Level 1 output is gray and can take a single function; the last of the four is the
            // gray one in the order setcolortransfer expects.
            cvtFunction(funcs[3].get());
            writePS("settransfer\n");
        } else {
            // The procedures must reach the operand stack in list order, since setcolortransfer
            // tells red, green, blue and gray apart by position alone.
            for (const std::unique_ptr<Function> &f : funcs) {
                cvtFunction(f.get());
            }
            writePS("setcolortransfer\n");
        }
    } else {
        // Any count other than none or four falls back to the first function for all components.
        cvtFunction(funcs[0].get());
        writePS("settransfer\n");
    }
}

//------------------------------------------------------------------------
// Colour
//------------------------------------------------------------------------

void PSOutputDev::updateFillColorSpace(GfxState *state)
{
    writeColorSpaceUpdate(state, state->getFillColorSpace(), " cs\n");
}

void PSOutputDev::updateStrokeColorSpace(GfxState *state)
{
    writeColorSpaceUpdate(state, state->getStrokeColorSpace(), " CS\n");
}

void PSOutputDev::writeColorSpaceUpdate(GfxState *state, GfxColorSpace *space, const char *op)
{
    // Level 1 and the separable levels set colours alone; pattern spaces are set by the pattern fills.
    if (inUncoloredPattern || isLevel1() || isSeparable() || space->getKind() == csPattern) {
        return;
    }
    // With withTransform set, the space is followed by a procedure, so cs and CS get two operands:
    // the space, and what turns the components given later to sc into that space. The leading
    // blank in op keeps it apart from the last token.
    dumpColorSpaceL2(state, space, true, false, false);
    writePS(op);
}

void PSOutputDev::updateFillColor(GfxState *state)
{
    writeFillOrStrokeColor(state, true);
}

void PSOutputDev::updateStrokeColor(GfxState *state)
{
    writeFillOrStrokeColor(state, false);
}

void PSOutputDev::writeFillOrStrokeColor(GfxState *state, bool fill)
{
    // An uncoloured pattern cell paints in the colour current where the pattern is used.
    if (inUncoloredPattern) {
        return;
    }
    GfxColorSpace *space = fill ? state->getFillColorSpace() : state->getStrokeColorSpace();
    const GfxColor *color = fill ? state->getFillColor() : state->getStrokeColor();
    // The level decides the form of the line: one gray value for level 1, the raw components in an
    // array for levels 2 and 3, and CMYK or a named ink for the separable levels.
    switch (level) {
    case psLevel1: {
        GfxGray gray;
        space->getGray(color, &gray);
        writePSFmt(fill ? "{0:.4g} g\n" : "{0:.4g} G\n", compToDouble(gray));
        break;
    }
    case psLevel2:
    case psLevel3:
        // Components go out as they are in the current space, so the matching cs or CS line has to
        // come before this one. For three components the result looks like "[1 0.5 0] sc". A
        // pattern space writes nothing here.
        if (space->getKind() != csPattern) {
            writePS("[");
            for (int i = 0; i < space->getComponentCount(); ++i) {
                writePSFmt(i == 0 ? "{0:.4g}" : " {0:.4g}", compToDouble(color->c[i]));
            }
            writePS(fill ? "] sc\n" : "] SC\n");
        }
        break;
    case psLevel1Sep:
    case psLevel2Sep:
    case psLevel3Sep:
        // A named ink keeps its identity in separable output, but at level 1 only when
        // level1SepCustomColors allows it. Otherwise the colour is converted to CMYK like the
        // rest.
        if (space->getKind() == csSeparation && (level != psLevel1Sep || level1SepCustomColors)) {
            auto *sep = static_cast<GfxSeparationColorSpace *>(space);
            double c, m, y, k;
            fullTintCMYK(sep, &c, &m, &y, &k);
            // The operands are the tint, then the CMYK of the ink at full tint, then the name. The
            // CMYK does not vary with the tint: a 0.3 tint changes the first number only.
            writePSFmt("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} ", compToDouble(color->c[0]), c, m, y, k);
            writePSString(sep->getName()->toStr());
            writePS(fill ? " ck\n" : " CK\n");
            addCustomColor(sep);
        } else {
            GfxCMYK cmyk;
            space->getCMYK(color, &cmyk);
            double c = compToDouble(cmyk.c), m = compToDouble(cmyk.m), y = compToDouble(cmyk.y),
                   k = compToDouble(cmyk.k);
            // Moves near-neutral colours to black ink alone. The weights sum to 1, so c = m = y =
            // 0.5 with k = 0.2 gives g = 0.5 and is written as "0 0 0 0.7 k".
            if (grayDetection) {
                const double g = 0.299 * c + 0.587 * m + 0.114 * y;
                // Inks within 0.01 of magenta count as gray at any darkness. The looser limit of
                // 0.2 applies only to very dark colours: c 0.9, m 0.8, y 0.75, k 0.8 gives g of
                // about 0.82, a sum of 1.62, and so solid black after the cap at 1.
                if ((std::fabs(m - c) < 0.01 && std::fabs(m - y) < 0.01) ||
                    (std::fabs(m - c) < 0.2 && std::fabs(m - y) < 0.2 && k + g > 1.5)) {
                    c = m = y = 0;
                    k = std::min(k + g, 1.0);
                }
            }
            writePSFmt(fill ? "{0:.4g} {1:.4g} {2:.4g} {3:.4g} k\n" : "{0:.4g} {1:.4g} {2:.4g} {3:.4g} K\n", c, m,
                       y, k);
            // Recorded after the gray step, so a colour turned into pure black does not mark cyan,
            // magenta or yellow as used.
            addProcessColor(c, m, y, k);
        }
        break;
    }
    // A glyph that sets its own colour cannot be cached in a fixed one.
    t3Cacheable = false;
}

// Bits are only ever added here: one use of an ink in any amount above zero is enough, and later
// colours without it do not take it away.
void PSOutputDev::addProcessColor(double c, double m, double y, double k)
{
    if (c > 0) {
        processColors |= processCyan;
    }
    if (m > 0) {
        processColors |= processMagenta;
    }
    if (y > 0) {
        processColors |= processYellow;
    }
    if (k > 0) {
        processColors |= processBlack;
    }
}

// Sorts a Separation name into one of three outcomes: a process ink sets its bit, a reserved name
// is ignored, and any other name joins customColors once.
void PSOutputDev::addCustomColor(GfxSeparationColorSpace *sepCS)
{
    const std::string &name = sepCS->getName()->toStr();
    if (name == "Black") {
        processColors |= processBlack;
        return;
    }
    if (name == "Cyan") {
        processColors |= processCyan;
        return;
    }
    if (name == "Magenta") {
        processColors |= processMagenta;
        return;
    }
    if (name == "Yellow") {
        processColors |= processYellow;
        return;
    }
    // These are reserved names for every colorant and for no colorant, not inks of their own, so
    // neither belongs in the list of custom colours.
    if (name == "All" || name == "None") {
        return;
    }
    // The name alone identifies an ink. A second space with the same name adds nothing, and the
    // CMYK from the first one stays.
    for (const CustomColor &cc : customColors) {
        if (cc.name == name) {
            return;
        }
    }
    CustomColor cc;
    cc.name = name;
    fullTintCMYK(sepCS, &cc.c, &cc.m, &cc.y, &cc.k);
    // New inks go to the front, so the list runs from the latest found to the earliest.
    customColors.push_front(std::move(cc));
}

//------------------------------------------------------------------------
// Colour spaces as PostScript
//------------------------------------------------------------------------

void PSOutputDev::dumpColorSpaceL2(GfxState *state, GfxColorSpace *colorSpace, bool withTransform,
                                   bool recordColors, bool mapToUnit)
{
    // Writes the space as PostScript operands and calls itself for base and alternate spaces.
    // Those nested calls pass withTransform as false, because a procedure there would become an
    // extra element of the enclosing array. recordColors notes the inks the space may need, and
    // mapToUnit asks for Lab components in 0 to 1.
    switch (colorSpace->getKind()) {
    case csDeviceGray:
    case csCalGray:
        if (colorSpace->getKind() == csDeviceGray) {
            writePS("/DeviceGray");
        } else {
            writeCalGray(*this, *static_cast<GfxCalGrayColorSpace *>(colorSpace));
        }
        if (withTransform) {
            // Components are already in this space, so the procedure is empty, but it must still
            // be written because the set operators take it as their second operand.
            writePS(" {}");
        }
        if (recordColors) {
            // Gray needs no ink but black, so that is the one bit recorded.
            addProcessColor(0, 0, 0, 1);
        }
        break;

    case csDeviceRGB:
    case csCalRGB:
    case csDeviceCMYK:
    case csLab:
        if (colorSpace->getKind() == csDeviceRGB) {
            writePS("/DeviceRGB");
        } else if (colorSpace->getKind() == csDeviceCMYK) {
            writePS("/DeviceCMYK");
        } else if (colorSpace->getKind() == csCalRGB) {
            writeCalRGB(*this, *static_cast<GfxCalRGBColorSpace *>(colorSpace));
        } else {
            writeLab(*this, *static_cast<GfxLabColorSpace *>(colorSpace), mapToUnit);
        }
        if (withTransform) {
            writePS(" {}");
        }
        if (recordColors) {
            // The space alone does not tell which colours will be painted, so all four process
            // inks are recorded.
            addProcessColor(1, 1, 1, 1);
        }
        break;

    case csICCBased:
        dumpICCBased(state, colorSpace, withTransform, recordColors);
        break;

    case csIndexed: {
        auto *indexed = static_cast<GfxIndexedColorSpace *>(colorSpace);
        writePS("[/Indexed ");
        // The base is told to expect 0 to 1, since the table bytes are read as fractions of 255.
        // It does not record inks: dumpIndexedLookup does that from the actual entries, which is
        // more exact than the base's own answer.
        dumpColorSpaceL2(state, indexed->getBase(), false, false, true);
        // This is the highest index, not the number of entries: 3 stands for a table of four. The
        // "<" opens the hex string that dumpIndexedLookup fills and the next write closes.
        writePSFmt(" {0:d} <\n", indexed->getIndexHigh());
        dumpIndexedLookup(state, colorSpace, recordColors);
        writePS(">]");
        if (withTransform) {
            writePS(" {}");
        }
        break;
    }

    case csSeparation: {
        auto *sep = static_cast<GfxSeparationColorSpace *>(colorSpace);
        writePS("[/Separation ");
        writePSString(sep->getName()->toStr());
        writePS(" ");
        dumpColorSpaceL2(state, sep->getAlt(), false, false, false);
        writePS("\n");
        // Follows the alternate space inside the array, as Separation requires: name, alternate,
        // then the tint transform from one tint to the alternate's components.
        cvtFunction(sep->getFunc(), false);
        writePS("]");
        if (withTransform) {
            writePS(" {}");
        }
        if (recordColors) {
            addCustomColor(sep);
        }
        break;
    }

    case csDeviceN: {
        auto *deviceN = static_cast<GfxDeviceNColorSpace *>(colorSpace);
        GfxColorSpace *alt = deviceN->getAlt();
        // DeviceN exists as a PostScript colour space from level 3 on, where names, alternate and
        // tint transform can be written as one array.
        if (isLevel3()) {
            writePS("[/DeviceN\n");
            writePS("  [ ");
            for (const std::string &name : deviceN->getColorantNames()) {
                writePSString(name);
                writePS(" ");
            }
            writePS("]\n");
            dumpColorSpaceL2(state, alt, false, recordColors, false);
            writePS("\n");
            cvtFunction(deviceN->getFunc(), mapToUnit && alt->getKind() == csLab);
            writePS("]\n");
            if (withTransform) {
                writePS(" {}");
            }
        } else {
            // Below level 3 the interpreter sees only the alternate; the tint transform turns the components
            // into it.
            dumpColorSpaceL2(state, alt, false, recordColors, mapToUnit);
            // Here the tint function takes the place of the empty procedure, so the N components
            // given later become those of the alternate written above.
            if (withTransform) {
                writePS(" ");
                cvtFunction(deviceN->getFunc(), false);
            }
        }
        break;
    }

    default:
        break;
    }
}

void PSOutputDev::dumpICCBased(GfxState *state, GfxColorSpace *colorSpace, bool withTransform, bool recordColors)
{
    auto *icc = static_cast<GfxICCBasedColorSpace *>(colorSpace);
    // The intent is part of the name because the same profile can give a different array under
    // another intent. Object 12, generation 0 and intent 1 make "ICCBased-12-0-1".
    const int intent = state->getCmsRenderingIntent();
    const Ref ref = icc->getRef();
    std::unique_ptr<GooString> name;
    if (ref != Ref::INVALID() && ref.num >= 0) {
        name = GooString::format("ICCBased-{0:d}-{1:d}-{2:d}", ref.num, ref.gen, intent);
    } else {
        // A profile without a stream reference is named by its identity within this run.
        const auto hash = static_cast<unsigned long long>(std::hash<const void *>{}(icc->getProfile().get()));
        name = GooString::format("ICCBased-hashed-{0:ullX}-{1:d}", hash, intent);
    }
    // The array is defined once under its name in userdict and later uses write the name alone.
    // The definition may come in the middle of an unfinished array, such as an Indexed one; put
    // consumes its three operands and leaves the stack as it was.
    if (!iccEmitted.contains(name->toStr())) {
        const char *csa = icc->getPostScriptCSA();
        // Without a PostScript array for the profile, the alternate space stands in. The name is
        // not added to iccEmitted, so the next use asks again and takes the same way out.
        if (!csa) {
            dumpColorSpaceL2(state, icc->getAlternateSpace(), withTransform, recordColors, false);
            return;
        }
        if (mode == psOutModeForm || insideProcedure || t3String) {
            // The array's procedures name its tables with immediately evaluated names, which a procedure
            // would look up when it is read, before the tables are defined: the text is scanned when it runs.
            writePSFmt("userdict /{0:s} ", name->c_str());
            writePSString(csa);
            writePS(" cvx exec put\n");
        } else {
            writePSFmt("userdict /{0:s} {1:s} put\n", name->c_str(), csa);
        }
        iccEmitted.insert(name->toStr());
    }
    // Written without a slash, the name is executed and leaves the array from userdict on the
    // stack.
    writePS(*name);
    if (withTransform) {
        writePS(" {}");
    }
}

void PSOutputDev::dumpIndexedLookup(GfxState * /*state*/, GfxColorSpace *colorSpace, bool recordColors)
{
    auto *indexed = static_cast<GfxIndexedColorSpace *>(colorSpace);
    GfxColorSpace *base = indexed->getBase();
    const int indexHigh = indexed->getIndexHigh();
    const int nBaseComps = base->getComponentCount();
    const unsigned char *lookup = indexed->getLookup();

    // A level-1 or level-2 interpreter sees a DeviceN base as its alternate, so the table is converted to it.
    GfxDeviceNColorSpace *deviceN = nullptr;
    std::unique_ptr<Function> tint;
    double low[gfxColorMaxComps], range[gfxColorMaxComps];
    // This has to agree with the DeviceN case of dumpColorSpaceL2, which below level 3 declares
    // the alternate as the base. The interpreter then expects nOut bytes per entry, not one for
    // each original colorant.
    if (base->getKind() == csDeviceN && !isLevel3()) {
        deviceN = static_cast<GfxDeviceNColorSpace *>(base);
        if (deviceN->getFunc()) {
            // The conversion below runs on a copy of the function, which tint owns and frees on
            // return.
            tint = deviceN->getFunc()->copy();
        }
        deviceN->getDefaultRanges(low, range, indexHigh);
    }
    const GfxColorSpace *alt = deviceN ? deviceN->getAlt() : nullptr;
    const int nOut = alt ? alt->getComponentCount() : nBaseComps;

    std::string line;
    char hex[3];
    double in[Function::maxArgs], out[Function::maxArgs];
    // The bound is inclusive, so indexHigh + 1 entries are read and lookup must hold that many
    // times nBaseComps bytes.
    for (int i = 0; i <= indexHigh; ++i) {
        if (i % 8 == 0) {
            line = "  ";
        }
        const unsigned char *entry = lookup + static_cast<size_t>(i) * static_cast<size_t>(nBaseComps);
        if (deviceN && tint) {
            const int nIn = std::min(nBaseComps, Function::maxArgs);
            for (int k = 0; k < nIn; ++k) {
                // Spreads a byte over the colorant's range: with low 0 and range 1, 0 gives 0, 255
                // gives 1 and 128 gives about 0.502.
                in[k] = low[k] + (entry[k] / 255.0) * range[k];
            }
            std::fill(out, out + Function::maxArgs, 0.0);
            tint->transform(in, out);
            if (alt->getKind() == csLab) {
                const auto *lab = static_cast<const GfxLabColorSpace *>(alt);
                // Brings Lab results to 0..1 to fit the mapToUnit form of writeLab, which undoes
                // it. An L* of 50 becomes 0.5; an a* of 0 in a range of -128 to 127 becomes 128 /
                // 255.
                out[0] /= 100.0;
                out[1] = (out[1] - lab->getAMin()) / (lab->getAMax() - lab->getAMin());
                out[2] = (out[2] - lab->getBMin()) / (lab->getBMax() - lab->getBMin());
            }
            for (int k = 0; k < nOut && k < Function::maxArgs; ++k) {
                // Rounds to the nearest byte, so 0.5 gives 128, written "80". The clamp keeps
                // results outside 0..1 in range and also within two hex digits, which is all hex
                // has room for beside its terminator.
                const int v = std::clamp(saturatingCast<int>(out[k] * 255 + 0.5), 0, 255);
                std::snprintf(hex, sizeof hex, "%02x", v);
                line += hex;
            }
        } else {
            for (int k = 0; k < nBaseComps; ++k) {
                std::snprintf(hex, sizeof hex, "%02x", entry[k]);
                line += hex;
            }
        }
        // Eight entries go on a line, and the last entry flushes a shorter one: an indexHigh of 9
        // gives lines of eight and two. Line breaks and indents are ignored inside a PostScript
        // hex string.
        if (i % 8 == 7 || i == indexHigh) {
            line += "\n";
            writePS(line);
        }
        if (recordColors) {
            GfxColor color;
            // The component of an Indexed colour is the index itself, not a fraction, so the entry
            // number is converted directly. Each entry's CMYK then marks just the inks it needs,
            // whether or not the index is ever painted.
            color.c[0] = doubleToComp(i);
            GfxCMYK cmyk;
            indexed->getCMYK(&color, &cmyk);
            addProcessColor(compToDouble(cmyk.c), compToDouble(cmyk.m), compToDouble(cmyk.y), compToDouble(cmyk.k));
        }
    }
}
