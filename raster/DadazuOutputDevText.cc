// The text face of the raster device: the rasteriser font of each PDF font, glyphs in the eight render modes
// with the text clip, and Type 3 glyphs drawn once into a cache slot and blitted from there afterwards.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GfxFont.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"

namespace {

// A loaded font program is known by the reference of its font dictionary.
class DadazuOutFontFileID : public DadazuFontFileID
{
public:
    explicit DadazuOutFontFileID(Ref refA) : ref(refA) {}

    // IDs of another class fail the dynamic_cast and count as different. Only the reference is
    // compared, so substitute plays no part in whether two IDs match.
    bool matches(const DadazuFontFileID &id) const override
    {
        const auto *other = dynamic_cast<const DadazuOutFontFileID *>(&id);
        return other && other->ref == ref;
    }

    // The program came from a file standing in for the font, whose glyphs may be wider than the PDF's.
    bool substitute = false;

private:
    Ref ref;
};

// The pointer leads into the font's own name string, so it is good only while the font lives. A
// font without a name still gives printable text for the messages.
const char *nameOf(const GfxFont &font)
{
    return font.getName() ? font.getName()->c_str() : "(unnamed)";
}

// A code above INT_MAX saturates to INT_MAX, because a plain cast could turn it into a negative
// index.
int codeAsInt(CharCode code)
{
    return static_cast<int>(std::min<CharCode>(code, INT_MAX));
}

// Saturates at both ends: 5000000000 becomes INT_MAX, 2147483647, where a plain cast would keep
// only the low bits.
int clampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The device-space box of a glyph-space rectangle under the CTM, relative to the CTM's translation.
struct Box
{
    double xMin, yMin, xMax, yMax;
};

// All four corners are transformed, since under rotation or skew any of them can be the extreme
// one. With ctm {0, 2, -2, 0} the rectangle 0,0 to 1,3 gives x from -6 to 0 and y from 0 to 2. The
// translation in ctm[4] and ctm[5] is left for the caller to add.
Box transformedBox(const double *ctm, double x0, double y0, double x1, double y1)
{
    const double xs[4] = {x0, x0, x1, x1};
    const double ys[4] = {y0, y1, y0, y1};
    Box box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i] * ctm[0] + ys[i] * ctm[2];
        const double y = xs[i] * ctm[1] + ys[i] * ctm[3];
        box.xMin = std::min(box.xMin, x);
        box.xMax = std::max(box.xMax, x);
        box.yMin = std::min(box.yMin, y);
        box.yMax = std::max(box.yMax, y);
    }
    return box;
}

// Null for a font that is not an 8-bit font, which callers take to mean that there are no glyph
// names by code. The pointer is into the font object and must not outlive it.
const std::array<const char *, 256> *encodingOf(const GfxFont &font)
{
    const auto *simple = dynamic_cast<const Gfx8BitFont *>(&font);
    return simple ? &simple->getEncoding() : nullptr;
}

// Reads the font program from wherever src keeps it; the result may be null and callers test it.
// Call it before src is moved into the font engine, as both callers in loadFontFile do.
std::unique_ptr<FoFiTrueType> parseTrueType(const DadazuFontSrc &src, int faceIndex)
{
    if (src.isFile()) {
        return FoFiTrueType::load(src.getFileName().c_str(), faceIndex);
    }
    return FoFiTrueType::make(std::span<const unsigned char>(src.getData()), faceIndex);
}

} // namespace

//------------------------------------------------------------------------
// Font selection
//------------------------------------------------------------------------

DadazuFont *DadazuOutputDev::getCurrentFont(GfxState *state)
{
    if (needFontUpdate) {
        doUpdateFont(state);
    }
    return font;
}

// Turns the state's font, text matrix and CTM into a rasteriser font. The flag and the old font
// are cleared first, so an early return leaves font null and drawChar draws no glyphs until
// another update is asked for.
void DadazuOutputDev::doUpdateFont(GfxState *state)
{
    needFontUpdate = false;
    font = nullptr;
    GfxFont *gfxFont = state->getFont().get();
    // Type 3 glyphs are drawing procedures rather than outlines in a font program, so they have no
    // rasteriser font and go through beginType3Char instead.
    if (!gfxFont || gfxFont->getType() == fontType3 || !fontEngine) {
        return;
    }
    // Glyphs of hundreds of inches would cost their size squared in memory and time; such text is not drawn.
    if (state->getTransformedFontSize() > 10 * (state->getHDPI() + state->getVDPI())) {
        // At 72 dpi both ways the limit is 10 * (72 + 72) = 1440 device units.
        return;
    }
    const std::shared_ptr<DadazuFontFile> fontFile = selectFontFile(gfxFont);
    if (!fontFile) {
        return;
    }

    const double *tm = state->getTextMat();
    const double size = state->getFontSize();
    const double hs = state->getHorizScaling();
    // Horizontal scaling multiplies only the first pair, the image of the glyph's x axis. Size 12
    // with an identity text matrix and a scaling of 0.5 gives {6, 0, 0, 12}: half as wide, equally
    // tall.
    std::array<double, 4> textMat = {size * tm[0] * hs, size * tm[1] * hs, size * tm[2], size * tm[3]};
    const double *c = state->getCTM();
    const std::array<double, 6> ctm = {c[0], c[1], c[2], c[3], c[4], c[5]};
    font = fontEngine->getFont(fontFile, textMat, ctm);

    // A substitute is usually wider than the font it stands for; narrow it to the PDF's width of "m", so that
    // words keep their lengths and do not run into each other.
    const auto *id = dynamic_cast<const DadazuOutFontFileID *>(&fontFile->getID());
    const std::array<const char *, 256> *encoding = encodingOf(*gfxFont);
    if (!font || !id || !id->substitute || !encoding || gfxFont->isCIDFont()) {
        return;
    }
    const int code = codeOfM(state->getFont(), *encoding);
    if (code < 0) {
        return;
    }
    const double w1 = gfxFont->getWidth(static_cast<CharCode>(code));
    const double w2 = font->getGlyphAdvance(code);
    const double w0 = gfxFont->getWidth(0);
    // Narrowing starts only when the PDF's "m" is over a tenth narrower than the substitute's: 0.6
    // against 0.8 passes, as 0.6 < 0.72, and gives the factor 0.75. The test on w2 guards the
    // division; those on 0.01 and on the width of code 0 reject a width for "m" too small to be
    // believed.
    if (w2 > 0 && !gfxFont->isSymbolic() && w1 < 0.9 * w2 && w1 > 0.01 && w1 > w0) {
        textMat[0] *= w1 / w2;
        textMat[2] *= w1 / w2;
        // The matrix is part of the request to the engine, so the narrowed font has to be fetched
        // anew from the same font file.
        font = fontEngine->getFont(fontFile, textMat, ctm);
    }
}

// Finds the lowest code whose glyph name is "m", or -1. The answer is kept for the last font asked
// about, a -1 included, so repeated updates with one font skip the scan. The font is held weakly:
// once it is gone, lock() gives null and cannot match a live font.
int DadazuOutputDev::codeOfM(const std::shared_ptr<GfxFont> &gfxFont, const std::array<const char *, 256> &encoding)
{
    if (mCodeFont.lock() == gfxFont) {
        return mCode;
    }
    mCodeFont = gfxFont;
    mCode = -1;
    for (int code = 0; code < 256; ++code) {
        const char *glyphName = encoding[static_cast<size_t>(code)];
        if (glyphName && std::strcmp(glyphName, "m") == 0) {
            mCode = code;
            break;
        }
    }
    return mCode;
}

// Looks the font up by its reference and loads it at most once per entry in fontFiles. A null
// result is a valid entry meaning that no program could be used, so callers must test for it.
std::shared_ptr<DadazuFontFile> DadazuOutputDev::selectFontFile(GfxFont *gfxFont)
{
    const Ref ref = gfxFont->getID();
    if (const auto it = fontFiles.find(ref); it != fontFiles.end()) {
        return it->second;
    }
    bool retry = false;
    std::shared_ptr<DadazuFontFile> fontFile = loadFontFile(gfxFont, &retry);
    if (!fontFile && retry) {
        // The embedded program is broken: remember it for this document and draw with a substitute.
        brokenEmbeddedFonts.insert(ref);
        // The reference is now in brokenEmbeddedFonts, which makes loadFontFile skip the embedded
        // program and look for a substitute. The flag it sets this time is not read, so there is
        // no third attempt.
        fontFile = loadFontFile(gfxFont, &retry);
    }
    // A font with no usable program is remembered too: otherwise every text update would look for one again.
    fontFiles.emplace(ref, fontFile);
    return fontFile;
}

// *retry is set when an embedded program failed to load and a substitute may still be found.
std::shared_ptr<DadazuFontFile> DadazuOutputDev::loadFontFile(GfxFont *gfxFont, bool *retry)
{
    *retry = false;
    XRef *fontXRef = xref ? xref : doc ? doc->getXRef() : nullptr;
    // selectFontFile adds a font to this set after its embedded program has failed; the choice
    // below then goes straight to a font from outside the document.
    const bool useEmbedded = !brokenEmbeddedFonts.contains(gfxFont->getID());
    std::optional<GfxFontLoc> loc =
        useEmbedded ? gfxFont->locateFont(fontXRef, nullptr) : gfxFont->locateNonEmbeddedFont(nullptr);
    if (!loc) {
        error(errSyntaxError, -1, "Couldn't find a font for '{0:s}'", nameOf(*gfxFont));
        return nullptr;
    }

    auto id = std::make_unique<DadazuOutFontFileID>(gfxFont->getID());
    std::unique_ptr<DadazuFontSrc> src;
    GfxFontType fontType = gfxFont->getType();
    if (loc->locType == gfxFontLocEmbedded) {
        std::optional<std::vector<unsigned char>> bytes = gfxFont->readEmbFontFile(fontXRef);
        if (!bytes) {
            return nullptr;
        }
        src = DadazuFontSrc::fromData(std::move(*bytes));
    } else {
        src = DadazuFontSrc::fromFile(loc->path);
        // The loader is chosen by the type of the file found, not by the type the PDF declares. A
        // Type 1 font replaced by a TrueType file takes the TrueType branch below.
        fontType = loc->fontType;
        id->substitute = true;
    }

    const int faceIndex = loc->fontNum;
    const std::array<const char *, 256> *encoding = encodingOf(*gfxFont);
    auto *cidFont = dynamic_cast<GfxCIDFont *>(gfxFont);
    // Stays null when a branch lacks what it needs, such as an encoding or a CID font; the check
    // after the switch reports that together with a failed load.
    std::shared_ptr<DadazuFontFile> fontFile;
    switch (fontType) {
    case fontType1:
        if (encoding) {
            fontFile = fontEngine->loadType1Font(std::move(id), std::move(src), *encoding, faceIndex);
        }
        break;
    case fontType1C:
        if (encoding) {
            fontFile = fontEngine->loadType1CFont(std::move(id), std::move(src), *encoding, faceIndex);
        }
        break;
    case fontType1COT:
        if (encoding) {
            fontFile = fontEngine->loadOpenTypeT1CFont(std::move(id), std::move(src), *encoding, faceIndex);
        }
        break;
    case fontTrueType:
    case fontTrueTypeOT: {
        std::vector<int> codeToGID;
        const auto *simple = dynamic_cast<const Gfx8BitFont *>(gfxFont);
        // The program is parsed here only to build the code-to-glyph map, and that must come
        // before src is moved away below. If parsing fails or the font is not an 8-bit one, the
        // engine gets an empty map.
        if (std::unique_ptr<FoFiTrueType> ff = parseTrueType(*src, faceIndex); ff && simple) {
            codeToGID = simple->getCodeToGIDMap(*ff);
            // A TrueType file standing in for another kind of font has no glyph for some codes; those are
            // left out rather than drawn as the missing-glyph box.
            if (gfxFont->getType() != fontTrueType && gfxFont->getType() != fontTrueTypeOT) {
                // Glyph 0 is the missing-glyph box in TrueType, so an entry of 0 turns into -1
                // while real glyph numbers stay as they are.
                std::replace(codeToGID.begin(), codeToGID.end(), 0, -1);
            }
        }
        fontFile = fontEngine->loadTrueTypeFont(std::move(id), std::move(src), std::move(codeToGID), faceIndex);
        break;
    }
    case fontCIDType0:
    case fontCIDType0C:
        fontFile = fontEngine->loadCIDFont(std::move(id), std::move(src), faceIndex);
        break;
    case fontCIDType0COT:
        if (cidFont) {
            std::vector<int> codeToGID = cidFont->getCIDToGID();
            fontFile = fontEngine->loadOpenTypeCFFFont(std::move(id), std::move(src), std::move(codeToGID), faceIndex);
        }
        break;
    case fontCIDType2:
    case fontCIDType2OT: {
        if (!cidFont) {
            break;
        }
        std::vector<int> codeToGID = cidFont->getCIDToGID();
        // With no ready map from CIDs to glyphs, one is worked out from the font program itself,
        // so here a program that cannot be parsed ends the load.
        if (codeToGID.empty()) {
            std::unique_ptr<FoFiTrueType> ff = parseTrueType(*src, faceIndex);
            if (!ff) {
                error(errSyntaxError, -1, "Couldn't create a font for '{0:s}'", nameOf(*gfxFont));
                return nullptr;
            }
            codeToGID = cidFont->getCodeToGIDMap(*ff);
        }
        fontFile = fontEngine->loadTrueTypeFont(std::move(id), std::move(src), std::move(codeToGID), faceIndex);
        break;
    }
    case fontUnknownType:
    case fontType3:
        return nullptr;
    }

    // Every branch that left fontFile null arrives here. A retry is asked for only when the
    // program was embedded, since after a failed substitute the same search would find the same
    // file.
    if (!fontFile) {
        error(errSyntaxError, -1, "Couldn't create a font for '{0:s}'", nameOf(*gfxFont));
        *retry = loc->locType == gfxFontLocEmbedded;
    }
    return fontFile;
}

//------------------------------------------------------------------------
// Glyphs
//------------------------------------------------------------------------

bool DadazuOutputDev::textIsFiltered(GfxState *state) const
{
    // With neither kind of text being skipped, the matrix need not be worked out for the glyph.
    if (!skipHorizontalText && !skipRotatedText) {
        return false;
    }
    double m[4];
    state->getFontTransMat(&m[0], &m[1], &m[2], &m[3]);
    // Device y runs downwards, so upright text has a negative m[3]: {12, 0, 0, -12} is upright.
    // Anything else, mirrored or slanted text included, counts as rotated.
    const bool upright = m[0] > 0 && std::fabs(m[1]) < 0.001 && std::fabs(m[2]) < 0.001 && m[3] < 0;
    return upright ? skipHorizontalText : skipRotatedText;
}

void DadazuOutputDev::beginTextObject(GfxState * /*state*/) {}

// The clip is applied once, after the last glyph of the text object. Clipping glyph by glyph would
// intersect the outlines and leave almost nothing, where their union is wanted. The reset lets the
// next text object start its own clip.
void DadazuOutputDev::endTextObject(GfxState * /*state*/)
{
    if (textClip) {
        dadazu->clipToPath(*textClip, false);
        textClip.reset();
    }
}

// Modes 0 to 3 fill, stroke, do both or draw nothing; 4 to 7 do the same and also add the outline
// to textClip, which endTextObject applies. A plain fill goes through fillChar, while stroking and
// clipping work on the glyph's path.
void DadazuOutputDev::drawChar(GfxState *state, double x, double y, double /*dx*/, double /*dy*/, double originX,
                               double originY, CharCode code, int /*nBytes*/, const Unicode * /*u*/, int /*uLen*/)
{
    if (textIsFiltered(state)) {
        return;
    }
    const int render = state->getRender();
    if (render == 3) {
        return;
    }
    const bool doClip = render >= 4 && render <= 7;
    if (doClip && !textClip) {
        // The clip is the union of the outlines: glyphs that give none (no font, a broken glyph) clip away
        // everything, rather than leave the clip as it was for the fill that follows.
        textClip = std::make_unique<DadazuPath>();
    }
    if (needFontUpdate) {
        doUpdateFont(state);
    }
    // This comes after textClip is created on purpose: a clipping mode without a font must still
    // leave an empty clip path behind.
    if (!font) {
        return;
    }

    GfxColorSpace *fillSpace = state->getFillColorSpace();
    GfxColorSpace *strokeSpace = state->getStrokeColorSpace();
    const bool doFill =
        (render == 0 || render == 2 || render == 4 || render == 6) && fillSpace && !fillSpace->isNonMarkingSpace();
    const bool doStroke =
        (render == 1 || render == 2 || render == 5 || render == 6) && strokeSpace && !strokeSpace->isNonMarkingSpace();
    const int c = codeAsInt(code);
    const double gx = x - originX, gy = y - originY;

    // Line width and stroke adjustment are changed for this glyph only and put back below, so no
    // return may be added between here and there.
    const double lineWidth = dadazu->getLineWidth();
    const bool strokeAdjust = dadazu->getStrokeAdjust();
    // A zero width is replaced by 1 / vdpi for the stroke, about 0.0033 at 300 dpi.
    if (doStroke && lineWidth == 0) {
        dadazu->setLineWidth(1 / state->getVDPI());
    }
    std::unique_ptr<DadazuPath> outline;
    // The path is fetched and moved into place once, so that fill, stroke and clip all use the
    // same coordinates. It may be null for a glyph without an outline.
    if (doStroke || doClip) {
        outline = font->getGlyphPath(c);
        if (outline) {
            outline->offset(gx, gy);
        }
    }

    if (doStroke) {
        dadazu->setStrokeAdjust(false);
        if (outline) {
            // The fill goes first so that the stroke lies over its edge. The overprint mask is set
            // again before the stroke, because the two may use different colour spaces.
            if (doFill) {
                setOverprintMask(fillSpace, state->getFillOverprint(), state->getOverprintMode(),
                                 state->getFillColor());
                dadazu->fill(outline.get(), false);
            }
            setOverprintMask(strokeSpace, state->getStrokeOverprint(), state->getOverprintMode(),
                             state->getStrokeColor());
            dadazu->stroke(*outline);
        }
    } else if (doFill) {
        setOverprintMask(fillSpace, state->getFillOverprint(), state->getOverprintMode(), state->getFillColor());
        dadazu->fillChar(gx, gy, c, font);
    }
    dadazu->setLineWidth(lineWidth);
    dadazu->setStrokeAdjust(strokeAdjust);

    if (doClip && outline) {
        textClip->append(outline.get());
    }
}

//------------------------------------------------------------------------
// Type 3 glyphs
//------------------------------------------------------------------------

bool DadazuOutputDev::isOnGlyphStack(const T3FontCache *cache) const
{
    // Stack entries hold plain pointers to caches, so a cache found here must not be destroyed.
    // Type 3 glyphs can nest, which is why the whole stack is searched.
    return std::any_of(t3GlyphStack.begin(), t3GlyphStack.end(),
                       [cache](const T3GlyphStackEntry &e) { return e.cache == cache; });
}

// Finds or makes the cache for this font under the linear part of the CTM. The translation is no
// part of the key, so one cache serves a glyph wherever it stands on the page. The list runs from
// the most to the least recently used.
T3FontCache *DadazuOutputDev::findT3FontCache(GfxState *state, const GfxFont &gfxFont)
{
    const double *ctm = state->getCTM();
    const Ref fontID = gfxFont.getID();
    for (size_t i = 0; i < t3FontCaches.size(); ++i) {
        if (t3FontCaches[i]->matches(fontID, ctm[0], ctm[1], ctm[2], ctm[3])) {
            // Moves the hit to the front and keeps the order of the others: with A B C D and a hit
            // on C the list becomes C A B D.
            std::rotate(t3FontCaches.begin(), t3FontCaches.begin() + static_cast<std::ptrdiff_t>(i),
                        t3FontCaches.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return t3FontCaches.front().get();
        }
    }

    // Only the last, least recently used cache is considered for removal. If a glyph being drawn
    // still points to it, null is returned and beginType3Char skips the new glyph.
    if (t3FontCaches.size() == maxT3FontCaches) {
        if (isOnGlyphStack(t3FontCaches.back().get())) {
            error(errSyntaxWarning, -1,
                  "t3FontCache reaches limit but font still on stack in DadazuOutputDev::beginType3Char");
            return nullptr;
        }
        t3FontCaches.pop_back();
    }

    // The glyph box around the origin, from the font's bounding box; a font without one gets a box about the
    // size of a letter at 12 points, and glyphs beyond it are drawn without the cache.
    const std::array<double, 4> &bbox = gfxFont.getFontBBox();
    Box box;
    bool validBBox = true;
    if (bbox[0] == 0 && bbox[1] == 0 && bbox[2] == 0 && bbox[3] == 0) {
        // This is x from -5 to 25 and y from -30 to 15 in device pixels, taken without regard to
        // the CTM.
        box = {-5, 15 - 45, -5 + 30, 15};
        validBBox = false;
    } else {
        box = transformedBox(ctm, bbox[0], bbox[1], bbox[2], bbox[3]);
    }
    // Beyond the int range the position saturates, and glyphs of such a cache are drawn uncached.
    const int glyphX = saturatingCast<int>(std::floor(box.xMin) - 2);
    const int glyphY = saturatingCast<int>(std::floor(box.yMin) - 2);
    // The extremes are taken in device space, where the translation decides on which side of a pixel edge they
    // fall.
    const double xt = ctm[4], yt = ctm[5];
    // The 4 extra pixels match the 2 taken off the position, leaving a margin of 2 on both sides.
    // For xMin -0.4, xMax 7.3 and xt 10.5, glyphX is -3 and the width is 18 - 10 + 4 = 12, which
    // covers -3 to 9.
    const int glyphW = clampToInt(saturatingCast<long long>(std::ceil(box.xMax + xt) - std::floor(box.xMin + xt) + 4));
    const int glyphH = clampToInt(saturatingCast<long long>(std::ceil(box.yMax + yt) - std::floor(box.yMin + yt) + 4));
    t3FontCaches.insert(t3FontCaches.begin(),
                        std::make_unique<T3FontCache>(fontID, ctm[0], ctm[1], ctm[2], ctm[3], glyphX, glyphY, glyphW,
                                                      glyphH, validBBox, colorMode != dadazuModeMono1));
    // The list owns its caches through unique_ptr, so this pointer stays good when later lookups
    // reorder the list; only removal ends it.
    return t3FontCaches.front().get();
}

// True means the glyph is dealt with, either blitted from its slot or skipped. False after a cache
// miss leaves an entry on t3GlyphStack, and the glyph's procedure is to be run: type3D0 or type3D1
// then settles whether it is cached, and endType3Char removes the entry.
bool DadazuOutputDev::beginType3Char(GfxState *state, double /*x*/, double /*y*/, double /*dx*/, double /*dy*/,
                                     CharCode code, const Unicode * /*u*/, int /*uLen*/)
{
    if (state->getRender() == 3 || textIsFiltered(state)) {
        return true;
    }
    const std::shared_ptr<GfxFont> &gfxFont = state->getFont();
    if (!gfxFont) {
        return false;
    }
    T3FontCache *cache = findT3FontCache(state, *gfxFont);
    if (!cache) {
        return true;
    }
    const int slot = cache->findGlyph(code);
    if (slot >= 0) {
        cache->countHit();
        drawType3Glyph(state, cache, cache->getData(slot));
        return true;
    }
    T3GlyphStackEntry entry;
    entry.code = static_cast<unsigned short>(code);
    entry.cache = cache;
    t3GlyphStack.push_back(std::move(entry));
    return false;
}

// Matters only before the glyph's width operator, while haveDx is still false. It marks the
// innermost glyph, and type3D1 then leaves that glyph uncached.
void DadazuOutputDev::noteStateChangeInType3Glyph(const char *message)
{
    if (!t3GlyphStack.empty() && !t3GlyphStack.back().haveDx) {
        t3GlyphStack.back().doNotCache = true;
        error(errSyntaxWarning, -1, message);
    }
}

// A d0 glyph sets its own colours, which a slot holding only coverage cannot keep, so it is drawn
// straight to the page. Setting haveDx also makes a later type3D1 in the same glyph do nothing.
void DadazuOutputDev::type3D0(GfxState * /*state*/, double /*wx*/, double /*wy*/)
{
    if (t3GlyphStack.empty()) {
        error(errSyntaxWarning, -1, "t3GlyphStack was null in DadazuOutputDev::type3D0");
        return;
    }
    t3GlyphStack.back().haveDx = true;
}

// A d1 glyph is a pure shape in the current colour, so it can be drawn once into a bitmap and
// reused. Past the checks, the page's bitmap, rasteriser and matrix are set aside until
// endType3Char. On an early return cacheTag stays null and the procedure paints on the page as
// usual.
void DadazuOutputDev::type3D1(GfxState *state, double /*wx*/, double /*wy*/, double llx, double lly, double urx,
                              double ury)
{
    if (t3GlyphStack.empty() || t3GlyphStack.back().haveDx) {
        return;
    }
    T3GlyphStackEntry &entry = t3GlyphStack.back();
    entry.haveDx = true;
    if (entry.doNotCache) {
        return;
    }
    if (entry.origBitmap) {
        error(errSyntaxWarning, -1, "t3GlyphStack origBitmap was not null in DadazuOutputDev::type3D1");
        return;
    }
    if (entry.origDadazu) {
        error(errSyntaxWarning, -1, "t3GlyphStack origDadazu was not null in DadazuOutputDev::type3D1");
        return;
    }
    T3FontCache *cache = entry.cache;
    // INT_MIN marks a saturated position, and it has no positive counterpart in an int, so the
    // negation further down would overflow.
    if (cache->getGlyphX() == INT_MIN || cache->getGlyphY() == INT_MIN) {
        return;
    }

    const double *ctm = state->getCTM();
    const Box box = transformedBox(ctm, llx, lly, urx, ury);
    // Both boxes are relative to the glyph origin. The far edges are added up as doubles, since
    // position plus size could exceed an int. With glyphX -3 and a width of 12, a glyph reaching x
    // = 9.5 does not fit.
    const bool fits = box.xMin >= cache->getGlyphX() && box.yMin >= cache->getGlyphY() &&
                      box.xMax <= static_cast<double>(cache->getGlyphX()) + cache->getGlyphW() &&
                      box.yMax <= static_cast<double>(cache->getGlyphY()) + cache->getGlyphH();
    if (!fits) {
        if (cache->isValidBBox()) {
            error(errSyntaxWarning, -1, "Bad bounding box in Type 3 glyph");
        }
        return;
    }
    if (!cache->hasCache()) {
        return;
    }

    const bool aa = cache->isAA();
    auto glyphBitmap = std::make_unique<DadazuBitmap>(cache->getGlyphW(), cache->getGlyphH(), 1,
                                                      aa ? dadazuModeMono8 : dadazuModeMono1, false, true);
    // Checked before a slot is taken, so that running out of memory does not cost a cached glyph
    // its place.
    if (!glyphBitmap->getDataPtr()) {
        return;
    }
    const int slot = cache->replaceOldest(entry.code);
    // A non-null cacheTag is also the sign by which endType3Char knows that drawing was redirected
    // and the page must be restored.
    entry.cacheTag = cache->getTagPtr(slot);
    entry.cacheData = cache->getData(slot);
    cache->countFill();

    // The glyph bitmap stands in for the page with its own mode, so that groups drawn by the procedure match it.
    entry.origBitmap = std::move(bitmap);
    entry.origDadazu = std::move(dadazu);
    entry.origColorMode = colorMode;
    entry.origCTM4 = ctm[4];
    entry.origCTM5 = ctm[5];
    bitmap = std::move(glyphBitmap);
    colorMode = bitmap->getMode();
    // Pushed once for each redirected glyph and popped in endType3Char, so nested glyphs get their
    // states back in reverse order.
    glyphDetachedStates.push_back(detachPageState());
    const DadazuScreen *screen = entry.origDadazu->getScreen();
    dadazu = screen ? std::make_unique<Dadazu>(bitmap.get(), aa && vectorAntialias, *screen)
                    : std::make_unique<Dadazu>(bitmap.get(), aa && vectorAntialias, nullptr);
    const DadazuColor none = {};
    dadazu->clear(none, 0);
    dadazu->setMinLineWidth(0);
    dadazu->setThinLineMode(dadazuThinLineDefault);
    // Paths snap to pixels as they would on the page, so that a glyph from the cache looks like one drawn there.
    dadazu->setStrokeAdjust(entry.origDadazu->getStrokeAdjust());
    // Shapes are painted at full coverage rather than in the text colour. The colour comes in when
    // drawType3Glyph blits the slot, so one bitmap serves text of any colour.
    const DadazuColor coverage = {255};
    dadazu->setFillPattern(std::make_unique<DadazuSolidColor>(coverage));
    dadazu->setStrokePattern(std::make_unique<DadazuSolidColor>(coverage));

    // Moves the glyph origin inside the bitmap: with glyphX -3 it lands at x = 3, and the leftmost
    // column is the cache's left edge. The linear part stays, as it is part of the cache's key.
    state->setCTM(ctm[0], ctm[1], ctm[2], ctm[3], -cache->getGlyphX(), -cache->getGlyphY());
    const double *glyphCTM = state->getCTM();
    updateCTM(state, glyphCTM[0], glyphCTM[1], glyphCTM[2], glyphCTM[3], glyphCTM[4], glyphCTM[5]);
}

// Closes what beginType3Char opened. For a redirected glyph the finished bitmap is copied into its
// slot, the page is put back and the glyph is blitted there; otherwise only the stack entry goes.
void DadazuOutputDev::endType3Char(GfxState *state)
{
    if (t3GlyphStack.empty()) {
        return;
    }
    T3GlyphStackEntry &entry = t3GlyphStack.back();
    if (entry.cacheTag) {
        const T3FontCache *cache = entry.cache;
        // The slot's row length comes from its total size. Rows are copied one by one because the
        // bitmap steps by its own row size, which need not be the same.
        const size_t rowBytes = static_cast<size_t>(cache->getGlyphSize() / cache->getGlyphH());
        for (int row = 0; row < cache->getGlyphH(); ++row) {
            std::memcpy(entry.cacheData + row * rowBytes, bitmap->getDataPtr() + row * bitmap->getRowSize(), rowBytes);
        }
        // The glyph's rasteriser holds a plain pointer to the glyph bitmap, so it has to go before
        // the next line frees that bitmap.
        dadazu.reset();
        bitmap = std::move(entry.origBitmap);
        dadazu = std::move(entry.origDadazu);
        colorMode = entry.origColorMode;
        if (!glyphDetachedStates.empty()) {
            reattachPageState(std::move(glyphDetachedStates.back()));
            glyphDetachedStates.pop_back();
        }
        const double *ctm = state->getCTM();
        // Only the translation was replaced for the glyph bitmap, so only that is restored. It has
        // to happen before the blit, which would otherwise land at the bitmap's origin instead of
        // the glyph's place on the page.
        state->setCTM(ctm[0], ctm[1], ctm[2], ctm[3], entry.origCTM4, entry.origCTM5);
        ctm = state->getCTM();
        updateCTM(state, ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]);
        drawType3Glyph(state, entry.cache, entry.cacheData);
    }
    t3GlyphStack.pop_back();
}

// Serves both a cache hit and the first drawing, so the two look alike. The glyph is placed at the
// CTM's origin, and x and y tell where that origin lies within the bitmap: 3 pixels in for a
// glyphX of -3.
void DadazuOutputDev::drawType3Glyph(GfxState *state, T3FontCache *cache, unsigned char *data)
{
    if (cache->getGlyphX() == INT_MIN || cache->getGlyphY() == INT_MIN) {
        return;
    }
    setOverprintMask(state->getFillColorSpace(), state->getFillOverprint(), state->getOverprintMode(),
                     state->getFillColor());
    DadazuGlyphBitmap glyph;
    glyph.x = -cache->getGlyphX();
    glyph.y = -cache->getGlyphY();
    glyph.w = cache->getGlyphW();
    glyph.h = cache->getGlyphH();
    // As the cache was made: a cache first filled inside a gray tile of a one-bit page holds coverage bytes.
    glyph.aa = cache->isAA();
    glyph.data = data;
    // The bytes belong to the cache slot and are needed for later hits, so the rasteriser must not
    // free them.
    glyph.freeData = false;
    dadazu->fillGlyph(0, 0, &glyph);
}
