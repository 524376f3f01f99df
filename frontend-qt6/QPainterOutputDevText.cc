/*
 * Draws page text through QPainter: updateFont chooses the font, and drawChar then paints one
 * character with the pointers the last updateFont left behind. Ordinary fonts become a QRawFont
 * plus a table from character codes to glyph indices. Type 3 glyphs are content streams, which a
 * nested device records into a QPicture on first use and drawChar replays from then on. Recording
 * one glyph can record others, so the nested devices share one set of counters that bounds the
 * work.
 */
#include <cstring>

#include <QByteArray>
#include <QDebug>
#include <QGlyphRun>
#include <QPainter>
#include <QPicture>
#include <QRawFont>
#include <QString>

#include "base/Error.h"
#include "base/FTFace.h"
#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GfxFont.h"
#include "frontend-qt6/QPainterOutputDev.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"

namespace {

// Glyph recordings nest no deeper than the interpreter nests content. Every recording device has caches of its
// own, so a glyph that shows two glyphs of the next font in a chain doubles the recordings at every level; real
// Type 3 fonts that show others need some hundreds, and ten thousand cost a fifth of a second.
constexpr int maxRecordingDepth = 100;
constexpr long long maxRecordings = 10000;

// A picture holds the pictures it draws as copies, so a glyph that shows two glyphs of the next font in a
// chain doubles in size at every level even where each is recorded once. Real glyphs take some kilobytes.
constexpr qsizetype maxGlyphPictureBytes = 4 << 20;

// Reports once per recordings object, which getGlyph hands on to the devices it nests, so many
// refused glyphs still give one message.
void reportRecordingLimit(QPainterType3Recordings *recordings)
{
    if (!recordings->limitReported) {
        recordings->limitReported = true;
        error(errSyntaxError, -1, "Type 3 glyphs nest too deep, too often or too large; further glyphs are left empty");
    }
}

const QPicture &emptyPicture()
{
    static const QPicture picture;
    return picture;
}

const char *fontNameOf(const GfxFont *font)
{
    return font->getName() ? font->getName()->c_str() : "(unnamed)";
}

} // namespace

//------------------------------------------------------------------------
// Type 3 glyphs
//------------------------------------------------------------------------

Type3FontCache::Type3FontCache(PDFDoc *docA, std::shared_ptr<Gfx8BitFont> fontA, QPainterOutputDev *ownerA)
    : doc(docA), font(std::move(fontA)), owner(ownerA), codeToGlyph(256, 0)
{
    const Object &charProcs = font->getCharProcs();
    // Without a dictionary glyphs stays empty, and getGlyph answers every index with the empty
    // picture.
    if (!charProcs.isDictObject()) {
        return;
    }
    Dict *procs = charProcs.getDictPtr();
    const int n = procs->getLength();
    // A glyph's index is its position in the CharProcs dictionary; codeToGlyph, these slots and
    // the getVal call in getGlyph must agree on it. A null slot is not recorded yet.
    glyphs.resize(static_cast<size_t>(n));
    const std::array<const char *, 256> &encoding = font->getEncoding();
    for (int code = 0; code < 256; ++code) {
        const char *name = encoding[static_cast<size_t>(code)];
        if (!name) {
            continue;
        }
        const size_t length = std::strlen(name);
        // The first key equal to the encoding's name wins: if code 65 is named A and A is the
        // fourth key, codeToGlyph[65] becomes 3.
        for (int i = 0; i < n; ++i) {
            const char *key = procs->getKey(i);
            if (std::strlen(key) == length && std::memcmp(key, name, length) == 0) {
                codeToGlyph[static_cast<size_t>(code)] = i;
                break;
            }
        }
    }
}

Type3FontCache::~Type3FontCache() = default;

// Returns a glyph's picture, recording it on first use by running its content stream on a nested
// device. The cache owns the result, which is never null: a bad index, a reached limit or an
// oversized recording yields an empty picture.
const QPicture *Type3FontCache::getGlyph(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= glyphs.size()) {
        return &emptyPicture();
    }
    if (glyphs[static_cast<size_t>(index)]) {
        return glyphs[static_cast<size_t>(index)].get();
    }
    // The slot is filled before the limits are checked, so a glyph refused below keeps its empty
    // picture and is not tried again.
    auto picture = std::make_unique<QPicture>(-1);
    QPicture *recorded = picture.get();
    glyphs[static_cast<size_t>(index)] = std::move(picture);

    QPainterType3Recordings *recordings = owner->recordings();
    if (recordings->depth >= maxRecordingDepth || recordings->count >= maxRecordings) {
        reportRecordingLimit(recordings);
        return recorded;
    }
    // count only grows and bounds the total work; depth is lowered again after the recording and
    // bounds the nesting.
    ++recordings->count;
    ++recordings->depth;

    QPainter glyphPainter(recorded);
    QPainterOutputDev glyphDev(&glyphPainter);
    glyphDev.outerRecordings = recordings;
    Gfx *parent = owner->recordingGfx;
    // If the owner is itself recording a glyph, that glyph's interpreter is the parent. Otherwise
    // a root interpreter with an empty box is made once and reused.
    if (!parent) {
        if (!recordings->root) {
            const PDFRectangle none;
            recordings->root = std::make_unique<Gfx>(doc, owner, nullptr, &none, nullptr);
        }
        parent = recordings->root.get();
    }
    const Object &resources = font->getResources();
    const std::array<double, 4> &fontBox = font->getFontBBox();
    const PDFRectangle box(fontBox[0], fontBox[1], fontBox[2], fontBox[3]);
    {
        // gfx is destroyed at the end of this block, while glyphDev and the painter it draws
        // through still exist.
        Gfx gfx(doc, &glyphDev, resources.isDictObject() ? resources.getDictPtr() : nullptr, &box, nullptr, nullptr,
                nullptr, parent);
        glyphDev.recordingGfx = &gfx;
        glyphDev.startDoc(doc);
        glyphDev.startPage(1, gfx.getState(), gfx.getXRef());
        Object proc = font->getCharProcs().getDictPtr()->getVal(index);
        gfx.display(&proc);
    }
    glyphPainter.end();
    --recordings->depth;
    // The size is judged only after the painter has ended and the picture is complete. Replacing
    // the slot frees the large picture, so recorded must be fetched again.
    if (recorded->size() > maxGlyphPictureBytes) {
        glyphs[static_cast<size_t>(index)] = std::make_unique<QPicture>(-1);
        recorded = glyphs[static_cast<size_t>(index)].get();
        reportRecordingLimit(recordings);
    }
    return recorded;
}

//------------------------------------------------------------------------
// Font selection
//------------------------------------------------------------------------

void QPainterOutputDev::updateFont(GfxState *state)
{
    const std::shared_ptr<GfxFont> &font = state->getFont();
    if (!font) {
        return;
    }
    const Ref ref = font->getID();
    // The size is in this key because a QRawFont is made for one pixel size: a font shown at 10
    // and at 12 gets two raw fonts but shares one code table, whose key leaves the size out.
    const FontKey key(ref.num, ref.gen, state->getFontSize());

    if (font->getType() == fontType3) {
        auto it = type3FontCache.find(key);
        if (it == type3FontCache.end()) {
            auto cache = std::make_unique<Type3FontCache>(doc, std::static_pointer_cast<Gfx8BitFont>(font), this);
            it = type3FontCache.emplace(key, std::move(cache)).first;
        }
        currentType3Font = it->second.get();
        return;
    }

    auto it = rawFontCache.find(key);
    if (it != rawFontCache.end()) {
        currentRawFont = it->second.get();
    } else {
        std::optional<GfxFontLoc> loc = font->locateFont(xref, nullptr);
        if (!loc) {
            qDebug() << "Font location not found!";
            return;
        }
        const auto pixelSize = static_cast<float>(state->getFontSize());
        std::unique_ptr<QRawFont> rawFont;
        switch (loc->locType) {
        case gfxFontLocResident:
            qDebug() << "Resident Font Resident not implemented yet!";
            break;
        case gfxFontLocExternal:
            rawFont = std::make_unique<QRawFont>(QString::fromUtf8(loc->path.c_str()), pixelSize, hintingPreference);
            break;
        case gfxFontLocEmbedded: {
            std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(xref);
            QByteArray data;
            if (bytes) {
                data = QByteArray(reinterpret_cast<const char *>(bytes->data()), static_cast<qsizetype>(bytes->size()));
            }
            rawFont = std::make_unique<QRawFont>(data, pixelSize, hintingPreference);
            break;
        }
        }
        if (rawFont) {
            // Moving the unique_ptr into the cache does not move the font, so this pointer stays
            // valid while the entry exists.
            currentRawFont = rawFont.get();
            rawFontCache.emplace(key, std::move(rawFont));
        }
    }

    if (!currentRawFont) {
        return;
    }
    if (!currentRawFont->isValid()) {
        qDebug() << "RawFont is not valid";
    }

    // Cleared first, so that a font whose table cannot be built does not use the previous font's
    // table; drawChar then takes the code itself as the glyph index.
    currentCodeToGlyph = nullptr;
    const FontRefKey refKey(ref.num, ref.gen);
    auto table = codeToGlyphCache.find(refKey);
    if (table == codeToGlyphCache.end()) {
        std::optional<std::vector<int>> built = buildCodeToGlyph(font.get());
        // A failure is not cached and is tried again at the next updateFont; an empty table counts
        // as a result and is kept.
        if (!built) {
            return;
        }
        table = codeToGlyphCache.emplace(refKey, std::move(*built)).first;
    }
    currentCodeToGlyph = &table->second;
}

// Maps the 256 codes of a simple font by looking up each code's encoding name in the font program.
// bytes holds an embedded program, or is null to open the file at loc.path.
std::optional<std::vector<int>>
QPainterOutputDev::type1CodeToGlyph(GfxFont *font, const std::vector<unsigned char> *bytes, const GfxFontLoc &loc)
{
    if (!ftLibrary) {
        if (!freeTypeFailureReported) {
            freeTypeFailureReported = true;
            error(errSyntaxError, -1, "FreeType is not available: Type 1 glyphs are drawn by their codes");
        }
        return std::nullopt;
    }
    FT_Face face = nullptr;
    // FreeType reads a memory face from the caller's buffer without copying it, so bytes must stay
    // alive until FT_Done_Face.
    const FT_Error err =
        bytes ? FT_New_Memory_Face(ftLibrary, bytes->data(), static_cast<FT_Long>(bytes->size()), loc.fontNum, &face)
              : ft_new_face_from_file(ftLibrary, loc.path.c_str(), loc.fontNum, &face);
    if (err != 0 || !face) {
        error(errSyntaxError, -1, "Couldn't create a FreeType face for '{0:s}'", fontNameOf(font));
        return std::nullopt;
    }
    std::vector<int> table(256, 0);
    const std::array<const char *, 256> &encoding = static_cast<Gfx8BitFont *>(font)->getEncoding();
    for (size_t code = 0; code < 256; ++code) {
        const char *name = encoding[code];
        if (!name) {
            continue;
        }
        FT_UInt glyph = FT_Get_Name_Index(face, name);
        // Index 0 means the name is unknown, so an alternate name is tried; if that fails too, the
        // code keeps 0, the missing glyph.
        if (glyph == 0) {
            if (const char *alternate = GfxFont::getAlternateName(name)) {
                glyph = FT_Get_Name_Index(face, alternate);
            }
        }
        table[code] = static_cast<int>(glyph);
    }
    FT_Done_Face(face);
    return table;
}

// Chooses the mapping by the kind of font program in use. No value means failure, while an empty
// vector is a table that covers no code, so drawChar uses each code as the glyph index.
std::optional<std::vector<int>> QPainterOutputDev::buildCodeToGlyph(GfxFont *font)
{
    std::optional<GfxFontLoc> loc = font->locateFont(xref, nullptr);
    if (!loc) {
        error(errSyntaxError, -1, "Couldn't find a font for '{0:s}'", fontNameOf(font));
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
    const bool embedded = loc->locType == gfxFontLocEmbedded;
    if (embedded) {
        bytes = font->readEmbFontFile(xref);
        if (!bytes) {
            return std::nullopt;
        }
    }
    const auto parseTrueType = [&]() {
        return embedded ? FoFiTrueType::make(std::span<const unsigned char>(*bytes), loc->fontNum)
                        : FoFiTrueType::load(loc->path.c_str(), loc->fontNum);
    };
    // For a file outside the document the file's type decides, even if the font's differs: a Type
    // 1 font located as a TrueType file is mapped as TrueType. Hence the isCIDFont tests before
    // the casts.
    const GfxFontType type = embedded ? font->getType() : loc->fontType;
    switch (type) {
    case fontType1:
    case fontType1C:
    case fontType1COT:
        if (font->isCIDFont()) {
            return std::nullopt;
        }
        return type1CodeToGlyph(font, embedded ? &*bytes : nullptr, *loc);
    case fontTrueType:
    case fontTrueTypeOT: {
        if (font->isCIDFont()) {
            return std::nullopt;
        }
        std::unique_ptr<FoFiTrueType> ff = parseTrueType();
        return ff ? static_cast<Gfx8BitFont *>(font)->getCodeToGIDMap(*ff) : std::vector<int>();
    }
    case fontCIDType0:
    case fontCIDType0C:
        return std::vector<int>();
    case fontCIDType0COT:
        if (!font->isCIDFont()) {
            return std::vector<int>();
        }
        return static_cast<GfxCIDFont *>(font)->getCIDToGID();
    case fontCIDType2:
    case fontCIDType2OT: {
        if (!font->isCIDFont()) {
            return std::nullopt;
        }
        auto *cidFont = static_cast<GfxCIDFont *>(font);
        // A map the font already has takes precedence; the font program is parsed only without
        // one.
        if (!cidFont->getCIDToGID().empty()) {
            return cidFont->getCIDToGID();
        }
        std::unique_ptr<FoFiTrueType> ff = parseTrueType();
        if (!ff) {
            return std::nullopt;
        }
        return cidFont->getCodeToGIDMap(*ff);
    }
    case fontUnknownType:
    case fontType3:
        break;
    }
    return std::nullopt;
}

//------------------------------------------------------------------------
// Glyphs
//------------------------------------------------------------------------

void QPainterOutputDev::drawChar(GfxState *state, double x, double y, double /*dx*/, double /*dy*/, double originX,
                                 double originY, CharCode code, int /*nBytes*/, const Unicode * /*u*/, int /*uLen*/)
{
    const std::shared_ptr<GfxFont> &font = state->getFont();
    if (!font) {
        return;
    }
    const QPointF p(x - originX, y - originY);
    const double *tm = state->getTextMat();
    const double hs = state->getHorizScaling();
    QPainter *current = painter();

    if (font->getType() == fontType3) {
        if (!currentType3Font) {
            return;
        }
        const std::array<double, 6> &fm = font->getFontMatrix();
        const double size = state->getFontSize();
        const std::vector<int> &table = currentType3Font->getCodeToGlyph();
        const int glyph = code < table.size() ? table[code] : 0;
        const QPicture *picture = currentType3Font->getGlyph(glyph);
        current->save();
        current->translate(p);
        current->setTransform(QTransform(fm[0] * size, fm[1] * size, fm[2] * size, fm[3] * size, fm[4], fm[5]), true);
        current->setTransform(QTransform(tm[0] * hs, tm[1] * hs, tm[2], tm[3], 0, 0), true);
        current->drawPicture(0, 0, *picture);
        current->restore();
        return;
    }

    const int render = state->getRender();
    if (render == 3 || !currentRawFont) {
        qDebug() << "Invisible text found!";
        return;
    }
    // Stroked and clipping text is not drawn; the fill part of modes 2, 4 and 6 is.
    if (render & 1) {
        return;
    }
    quint32 glyph = code;
    if (currentCodeToGlyph && code < currentCodeToGlyph->size()) {
        glyph = static_cast<quint32>((*currentCodeToGlyph)[code]);
    }
    QGlyphRun run;
    // setRawData keeps pointers and copies nothing, so glyph and p must live until the run is
    // drawn.
    run.setRawData(&glyph, &p, 1);
    run.setRawFont(*currentRawFont);

    current->save();
    current->translate(p);
    // The font size is already in the raw font, so only the text matrix and horizontal scaling
    // apply here. The second row is negated because Qt's glyphs have y pointing down: an identity
    // text matrix gives (1, 0, 0, -1).
    current->setTransform(QTransform(tm[0] * hs, tm[1] * hs, -tm[2], -tm[3], 0, 0), true);
    QColor color;
    GfxRGB rgb;
    state->getFillColorSpace()->getRGB(state->getFillColor(), &rgb);
    // Colour components are fixed-point numbers with 65536 as 1.0, so 32768 becomes 0.5.
    color.setRgbF(static_cast<float>(rgb.r / 65536.0), static_cast<float>(rgb.g / 65536.0),
                  static_cast<float>(rgb.b / 65536.0));
    color.setAlphaF(static_cast<float>(std::clamp(state->getFillOpacity(), 0.0, 1.0)));
    current->setPen(color);
    // Drawing at -p cancels the position stored in the run, leaving the glyph at the origin that
    // translate moved to p. With p at (100, 700) the glyph would otherwise be offset twice.
    current->drawGlyphRun(-p, run);
    current->restore();
}
