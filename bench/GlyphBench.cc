// Glyphs of real text (the GNU FDL's 23 kB of English) at 12 points and 150 dpi in a TrueType, an OpenType CFF and
// a Type 1 font: glyphs drawn onto a page through the cache and the pixel pipeline, lookups answered by a warm
// glyph cache, and glyphs rasterised on a cold one. Drawing also runs over one repeated word set on whole pixels,
// which the cache holds whole. FreeType's own cache subsystem (FTC_SBitCache, with a plain blend of its coverage for
// drawing) and FreeType's load-and-render calls are measured in the same run as the references. Each cache benchmark
// reports the hit rate of one pass over the text from a cold cache.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fontfiles/FoFiType1.h"
#include "fontfiles/FontEncodingTables.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuFTFont.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"

namespace {

// 12 points at 150 dpi.
constexpr double fontPixels = 12.0 * 150 / 72;
constexpr int pageWidth = 1275, pageHeight = 1650;

class NoID : public DadazuFontFileID
{
public:
    bool matches(const DadazuFontFileID &) const override { return false; }
};

// One word over and over, for a cache that holds all it needs.
const std::string &repeatedWord()
{
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) {
            s += "the";
        }
        return s;
    }();
    return text;
}

const std::string &benchText()
{
    static const std::string text = [] {
        std::ifstream in("/usr/share/common-licenses/GFDL-1.3");
        std::ostringstream out;
        out << in.rdbuf();
        std::string s = out.str();
        if (s.empty()) {
            s = "The purpose of this License is to make a manual, textbook, or other functional and useful document "
                "free in the sense of freedom: to assure everyone the effective freedom to copy and redistribute it.";
        }
        return s;
    }();
    return text;
}

enum FontKind
{
    trueTypeFont,
    cffFont,
    type1Font
};

const char *const fontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                                 "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"};

std::vector<unsigned char> readBytes(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A font engine with one loaded program whose codes are the text's bytes.
struct LoadedFont
{
    std::unique_ptr<DadazuFontEngine> engine;
    std::shared_ptr<DadazuFontFile> file;
    std::unique_ptr<FoFiType1> type1;
};

LoadedFont loadFont(FontKind kind)
{
    LoadedFont f;
    f.engine = std::make_unique<DadazuFontEngine>(true, true, false, true);
    std::vector<unsigned char> bytes = readBytes(fontPaths[kind]);
    std::array<const char *, 256> encoding{};
    if (kind == type1Font) {
        f.type1 = FoFiType1::make(std::vector<unsigned char>(bytes));
    }
    const char *const *names = f.type1 && f.type1->getEncoding() ? f.type1->getEncoding() : standardGlyphEncoding;
    std::copy(names, names + 256, encoding.begin());
    auto src = DadazuFontSrc::fromData(std::move(bytes));
    if (kind == trueTypeFont) {
        FT_Library lib;
        FT_Face face;
        std::vector<int> map(256, 0);
        if (FT_Init_FreeType(&lib) == 0) {
            if (FT_New_Face(lib, fontPaths[kind], 0, &face) == 0) {
                for (int c = 0; c < 256; ++c) {
                    map[static_cast<size_t>(c)] = static_cast<int>(FT_Get_Char_Index(face, static_cast<FT_ULong>(c)));
                }
                FT_Done_Face(face);
            }
            FT_Done_FreeType(lib);
        }
        f.file = f.engine->loadTrueTypeFont(std::make_unique<NoID>(), std::move(src), std::move(map), 0);
    } else if (kind == cffFont) {
        f.file = f.engine->loadOpenTypeT1CFont(std::make_unique<NoID>(), std::move(src), encoding, 0);
    } else {
        f.file = f.engine->loadType1Font(std::make_unique<NoID>(), std::move(src), encoding, 0);
    }
    return f;
}

constexpr std::array<double, 6> pageCTM = {150.0 / 72, 0, 0, -150.0 / 72, 0, pageHeight};
constexpr std::array<double, 4> textMat = {12, 0, 0, 12};

// The text set in lines across the page: each glyph's code and device position.
struct PlacedGlyph
{
    int c;
    double x, y;
};

// With `wholePixels` every glyph starts on a pixel boundary, so that each glyph has one cache entry.
std::vector<PlacedGlyph> layOut(DadazuFont *font, const std::string &text = benchText(), bool wholePixels = false)
{
    std::vector<PlacedGlyph> glyphs;
    double x = 40, y = 60;
    for (unsigned char ch : text) {
        if (ch == '\n' || x > pageWidth - 60) {
            x = 40;
            y = y > pageHeight - 60 ? 60 : y + fontPixels * 1.2;
            if (ch == '\n') {
                continue;
            }
        }
        glyphs.push_back({ch, x, y});
        const double advance = font->getGlyphAdvance(ch);
        x += (advance > 0 ? advance : 0.5) * fontPixels;
        if (wholePixels) {
            x = std::ceil(x);
        }
    }
    return glyphs;
}

// One lookup a glyph as the rasteriser makes it: whole pixel and quarter-pixel offset.
void lookUp(DadazuFont *font, const PlacedGlyph &g, const DadazuClip &clip)
{
    const int x0 = static_cast<int>(std::floor(g.x)), y0 = static_cast<int>(std::floor(g.y));
    const int xFrac = static_cast<int>(std::floor((g.x - x0) * 4));
    DadazuGlyphBitmap glyph;
    DadazuClipResult clipRes;
    if (font->getGlyph(g.c, xFrac, 0, &glyph, x0, y0, clip, &clipRes)) {
        benchmark::DoNotOptimize(glyph.data);
        glyph.releaseData();
    }
}

double hitRate(const DadazuFont &font)
{
    const double total = static_cast<double>(font.getCacheHits() + font.getCacheMisses());
    return total > 0 ? font.getCacheHits() / total : 0;
}

void BM_GlyphCacheWarm(benchmark::State &state)
{
    LoadedFont f = loadFont(static_cast<FontKind>(state.range(0)));
    if (!f.file) {
        state.SkipWithError("font not found");
        return;
    }
    DadazuFont *font = f.engine->getFont(f.file, textMat, pageCTM);
    const std::vector<PlacedGlyph> glyphs = layOut(font);
    const DadazuClip clip(true, 0, 0, pageWidth - 0.001, pageHeight - 0.001);
    for (const PlacedGlyph &g : glyphs) {
        lookUp(font, g, clip);
    }
    const double firstPass = hitRate(*font);
    for (auto _ : state) {
        for (const PlacedGlyph &g : glyphs) {
            lookUp(font, g, clip);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
    state.counters["first_pass_hit_rate"] = firstPass;
    state.counters["hit_rate"] = hitRate(*font);
    state.SetLabel(fontPaths[state.range(0)]);
}

// Every glyph rendered afresh: a font whose cache has never seen the text.
void BM_GlyphRasteriseCold(benchmark::State &state)
{
    LoadedFont f = loadFont(static_cast<FontKind>(state.range(0)));
    if (!f.file) {
        state.SkipWithError("font not found");
        return;
    }
    DadazuFont *font = f.engine->getFont(f.file, textMat, pageCTM);
    std::vector<PlacedGlyph> glyphs = layOut(font);
    glyphs.resize(std::min<size_t>(glyphs.size(), 2000));
    const DadazuClip clip(true, 0, 0, pageWidth - 0.001, pageHeight - 0.001);
    for (auto _ : state) {
        for (const PlacedGlyph &g : glyphs) {
            const int x0 = static_cast<int>(std::floor(g.x)), y0 = static_cast<int>(std::floor(g.y));
            DadazuGlyphBitmap glyph;
            DadazuClipResult clipRes;
            if (font->makeGlyph(g.c, static_cast<int>(std::floor((g.x - x0) * 4)), 0, &glyph, x0, y0, clip, &clipRes)) {
                benchmark::DoNotOptimize(glyph.data);
                glyph.releaseData();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
    state.SetLabel(fontPaths[state.range(0)]);
}

// Text drawn onto a page in XBGR8 with alpha, as a viewer renders it: black, opaque, through fillChar. Glyph
// positions are user space (points) under the page transformation.
void BM_GlyphDraw(benchmark::State &state)
{
    LoadedFont f = loadFont(static_cast<FontKind>(state.range(0)));
    if (!f.file) {
        state.SkipWithError("font not found");
        return;
    }
    DadazuBitmap page(pageWidth, pageHeight, 4, dadazuModeXBGR8, true);
    Dadazu dadazu(&page, true, nullptr);
    const DadazuColor white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    dadazu.clear(white, 255);
    dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(black));
    dadazu.setMatrix(pageCTM);
    DadazuFont *font = f.engine->getFont(f.file, textMat, pageCTM);
    std::vector<PlacedGlyph> glyphs = state.range(1) ? layOut(font, repeatedWord(), true) : layOut(font, benchText());
    for (PlacedGlyph &g : glyphs) {
        g.x /= pageCTM[0];
        g.y = (g.y - pageCTM[5]) / pageCTM[3];
    }
    for (const PlacedGlyph &g : glyphs) {
        dadazu.fillChar(g.x, g.y, g.c, font);
    }
    const double firstPass = hitRate(*font);
    for (auto _ : state) {
        for (const PlacedGlyph &g : glyphs) {
            dadazu.fillChar(g.x, g.y, g.c, font);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
    state.counters["first_pass_hit_rate"] = firstPass;
    state.counters["hit_rate"] = hitRate(*font);
    state.SetLabel(std::string(state.range(1) ? "one word on whole pixels, " : "real text, ") +
                   fontPaths[state.range(0)]);
}

// The references: FreeType alone, with the same size and load flags.
struct FreeTypeReference
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FTC_Manager manager = nullptr;
    FTC_SBitCache sbits = nullptr;
    std::vector<FT_UInt> gids; // of the text's characters
    FT_Int32 flags = 0;
    FTC_ImageTypeRec type{}; // the cache's key: face, size and flags

    static FT_Error requester(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face *face)
    {
        return FT_New_Face(lib, static_cast<const char *>(id), 0, face);
    }

    explicit FreeTypeReference(FontKind kind)
    {
        // The cache manager first: with the Type 1 font, a manager made after the face kept re-rendering glyphs.
        if (FT_Init_FreeType(&lib) != 0 || FTC_Manager_New(lib, 0, 0, 0, &requester, nullptr, &manager) != 0 ||
            FTC_SBitCache_New(manager, &sbits) != 0 || FT_New_Face(lib, fontPaths[kind], 0, &face) != 0) {
            face = nullptr;
            return;
        }
        flags = getFTLoadFlags(true, true, false, kind == trueTypeFont, kind != trueTypeFont);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(fontPixels)));
        type.face_id = const_cast<char *>(fontPaths[kind]);
        type.width = type.height = static_cast<FT_UShort>(std::lround(fontPixels));
        type.flags = flags;
        for (unsigned char ch : benchText()) {
            if (ch != '\n') {
                gids.push_back(FT_Get_Char_Index(face, ch));
            }
        }
    }
    ~FreeTypeReference()
    {
        if (manager) {
            FTC_Manager_Done(manager);
        }
        if (face) {
            FT_Done_Face(face);
        }
        if (lib) {
            FT_Done_FreeType(lib);
        }
    }
};

void BM_FreeTypeCacheWarm(benchmark::State &state)
{
    const FontKind kind = static_cast<FontKind>(state.range(0));
    FreeTypeReference ref(kind);
    if (!ref.face) {
        state.SkipWithError("font not found");
        return;
    }
    for (auto _ : state) {
        for (FT_UInt gid : ref.gids) {
            FTC_SBit sbit;
            FTC_SBitCache_Lookup(ref.sbits, &ref.type, gid, &sbit, nullptr);
            benchmark::DoNotOptimize(sbit);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ref.gids.size()));
    state.SetLabel(std::string("FTC_SBitCache, ") + fontPaths[kind]);
}

// FreeType's cache with the coverage blended straight into an XBGR8 page: what drawing cached glyphs costs
// without a pipeline.
void BM_FreeTypeCacheDraw(benchmark::State &state)
{
    const FontKind kind = static_cast<FontKind>(state.range(0));
    FreeTypeReference ref(kind);
    if (!ref.face) {
        state.SkipWithError("font not found");
        return;
    }
    std::vector<unsigned char> page(static_cast<size_t>(pageWidth) * pageHeight * 4, 255);
    for (auto _ : state) {
        int x = 40, y = 60;
        for (FT_UInt gid : ref.gids) {
            FTC_SBit sbit;
            if (FTC_SBitCache_Lookup(ref.sbits, &ref.type, gid, &sbit, nullptr) != 0 || !sbit->buffer) {
                x += 6;
                continue;
            }
            const int left = x + sbit->left, top = y - sbit->top;
            for (int r = 0; r < sbit->height; ++r) {
                if (top + r < 0 || top + r >= pageHeight) {
                    continue;
                }
                unsigned char *dst = page.data() + (static_cast<size_t>(top + r) * pageWidth + left) * 4;
                const unsigned char *cov = sbit->buffer + r * sbit->pitch;
                for (int c = 0; c < sbit->width && left + c < pageWidth; ++c, dst += 4) {
                    const int a = cov[c];
                    for (int k = 0; k < 3; ++k) {
                        dst[k] = static_cast<unsigned char>(dst[k] * (255 - a) / 255);
                    }
                }
            }
            x += sbit->xadvance;
            if (x > pageWidth - 60) {
                x = 40;
                y = y > pageHeight - 60 ? 60 : y + 30;
            }
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ref.gids.size()));
    state.SetLabel(std::string("FTC_SBitCache and a blend, real text, ") + fontPaths[kind]);
}

void BM_FreeTypeRasterise(benchmark::State &state)
{
    const FontKind kind = static_cast<FontKind>(state.range(0));
    FreeTypeReference ref(kind);
    if (!ref.face) {
        state.SkipWithError("font not found");
        return;
    }
    ref.gids.resize(std::min<size_t>(ref.gids.size(), 2000));
    FT_Matrix identity = {65536, 0, 0, 65536};
    FT_Vector offset = {16, 0};
    for (auto _ : state) {
        for (FT_UInt gid : ref.gids) {
            FT_Set_Transform(ref.face, &identity, &offset);
            if (FT_Load_Glyph(ref.face, gid, ref.flags) == 0 &&
                FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                benchmark::DoNotOptimize(ref.face->glyph->bitmap.buffer);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ref.gids.size()));
    state.SetLabel(std::string("FT_Load_Glyph + FT_Render_Glyph, ") + fontPaths[kind]);
}

void fontKinds(benchmark::internal::Benchmark *b)
{
    b->ArgName("font")->Arg(trueTypeFont)->Arg(cffFont)->Arg(type1Font);
}

void fontKindsAndTexts(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"font", "word"});
    for (int kind : {trueTypeFont, cffFont, type1Font}) {
        for (int word : {0, 1}) {
            b->Args({kind, word});
        }
    }
}

} // namespace

BENCHMARK(BM_GlyphDraw)->Apply(fontKindsAndTexts);
BENCHMARK(BM_FreeTypeCacheDraw)->Apply(fontKinds);
BENCHMARK(BM_GlyphCacheWarm)->Apply(fontKinds);
BENCHMARK(BM_FreeTypeCacheWarm)->Apply(fontKinds);
BENCHMARK(BM_GlyphRasteriseCold)->Apply(fontKinds);
BENCHMARK(BM_FreeTypeRasterise)->Apply(fontKinds);
