// Embedded font programs come straight from PDF files: the raster font layer loads any bytes through every loader
// and renders, caches and outlines their glyphs at an upright and a skewed matrix, anti-aliased and not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fontfiles/FontEncodingTables.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuPath.h"

namespace {

// Matches nothing, so by this identifier no font file loaded earlier can be taken for the one
// being loaded.
class NoID : public DadazuFontFileID
{
public:
    bool matches(const DadazuFontFileID &) const override { return false; }
};

// Picks the loader: 0 is Type 1, 1 is CID, anything else TrueType. The result may be null, which
// the caller checks.
std::shared_ptr<DadazuFontFile> load(DadazuFontEngine &engine, int loader, const std::vector<unsigned char> &bytes)
{
    std::array<const char *, 256> encoding;
    std::copy(standardGlyphEncoding, standardGlyphEncoding + 256, encoding.begin());
    auto src = DadazuFontSrc::fromData(bytes);
    switch (loader) {
    case 0:
        return engine.loadType1Font(std::make_unique<NoID>(), std::move(src), encoding, 0);
    case 1:
        return engine.loadCIDFont(std::make_unique<NoID>(), std::move(src), 0);
    default:
        // The list holds a negative entry and one above 65535, and has only four entries while
        // drawGlyphs() asks for codes up to 47.
        return engine.loadTrueTypeFont(std::make_unique<NoID>(), std::move(src), {3, -1, 70000, 1}, 0);
    }
}

void drawGlyphs(DadazuFont *font)
{
    const DadazuClip clip(true, 0, 0, 299.999, 299.999);
    for (int c = 0; c < 48; ++c) {
        // The second pass repeats the same request, so a glyph kept from the first can be served
        // again.
        for (int pass = 0; pass < 2; ++pass) {
            DadazuGlyphBitmap glyph;
            DadazuClipResult clipRes;
            // The fraction argument cycles through 0 to 3, so code 6 uses 2. The bitmap's data is
            // released only when the call succeeds.
            if (font->getGlyph(c, c & 3, 0, &glyph, 150, 150, clip, &clipRes)) {
                glyph.releaseData();
            }
        }
        font->getGlyphPath(c);
        font->getGlyphAdvance(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    // A new engine for each setting, so no fonts carry over from the anti-aliased round to the
    // other.
    for (bool aa : {true, false}) {
        DadazuFontEngine engine(true, true, !aa, aa);
        for (int loader = 0; loader < 3; ++loader) {
            std::shared_ptr<DadazuFontFile> file = load(engine, loader, bytes);
            if (!file) {
                continue;
            }
            drawGlyphs(engine.getFont(file, {24, 0, 0, 24}, {1, 0, 0, -1, 0, 0}));
            // The skewed case: the rows (10, 3) and (-6, 12) have the dot product -24, so they are
            // not perpendicular.
            drawGlyphs(engine.getFont(file, {10, 3, -6, 12}, {2, 0, 0, -2, 0, 0}));
        }
    }
    return 0;
}
