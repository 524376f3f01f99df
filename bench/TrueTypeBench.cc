// What the font layer and the form code ask of TrueType and OpenType programs: parsing (table directory, cmap
// records, post-table names), code-to-glyph lookups through the subtables a code-to-glyph map uses (every 16-bit
// code of a format-4 subtable, the Mac Roman format-6 one, the first three planes of a CJK format-12 one),
// glyph-name lookups, and the vertical forms of a CJK font. Each beside FreeType doing the same on the same bytes,
// except the vertical forms, for which FreeType has no interface. Then the conversions that PostScript output
// makes of whole TrueType programs, which have no FreeType counterpart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/FontProgramFiles.h"
#include "fontfiles/FoFiTrueType.h"

namespace {

using benchfiles::Program;

const std::vector<Program> &sfntFonts()
{
    static const std::vector<Program> fonts =
        benchfiles::readFiles({"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/urw-base35",
                               "/usr/share/fonts/opentype/ipafont-gothic"},
                              {".ttf", ".otf"});
    return fonts;
}

// The bytes of one font file, read once; empty when it is not installed.
const Program &fontFile(const std::string &path)
{
    static std::map<std::string, Program> files;
    auto [it, added] = files.try_emplace(path);
    if (added) {
        std::ifstream in(path, std::ios::binary);
        it->second.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return it->second;
}

// A subtable and the codes a code-to-glyph map or a text layout runs through it.
struct CmapCase
{
    const char *label;
    const char *path;
    int platform;
    int encoding;
    unsigned int codes;
};

const CmapCase cmapCases[] = {
    {"DejaVuSans (3,1) format 4", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 3, 1, 0x10000},
    {"DejaVuSans (1,0) format 6", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1, 0, 0x100},
    {"IPAGothic (3,10) format 12", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 3, 10, 0x30000},
    {"NimbusSans (3,1) format 4", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 3, 1, 0x10000},
};

void BM_TrueTypeParse(benchmark::State &state)
{
    const std::vector<Program> &fonts = sfntFonts();
    if (fonts.empty()) {
        state.SkipWithError("no installed TrueType or OpenType fonts");
        return;
    }
    for (auto _ : state) {
        for (const Program &p : fonts) {
            benchmark::DoNotOptimize(FoFiTrueType::make(p, 0));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fonts.size()));
    state.SetLabel(std::to_string(fonts.size()) + " fonts");
}
BENCHMARK(BM_TrueTypeParse)->Unit(benchmark::kMicrosecond);

// The reference: FreeType opening the same fonts, which also reads their directory, cmaps and metrics headers.
void BM_FreeTypeOpenSfnt(benchmark::State &state)
{
    const std::vector<Program> &fonts = sfntFonts();
    benchfiles::openEachWithFreeType(state, fonts);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fonts.size()));
    state.SetLabel(std::to_string(fonts.size()) + " fonts");
}
BENCHMARK(BM_FreeTypeOpenSfnt)->Unit(benchmark::kMicrosecond);

void BM_CmapLookup(benchmark::State &state)
{
    const CmapCase &c = cmapCases[state.range(0)];
    const Program &bytes = fontFile(c.path);
    const auto font = FoFiTrueType::make(bytes, 0);
    const int cmap = font ? font->findCmap(c.platform, c.encoding) : -1;
    if (cmap < 0) {
        state.SkipWithError("font or subtable missing");
        return;
    }
    for (auto _ : state) {
        unsigned int sum = 0;
        for (unsigned int code = 0; code < c.codes; ++code) {
            sum += static_cast<unsigned int>(font->mapCodeToGID(cmap, code));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.codes));
    state.SetLabel(c.label);
}
BENCHMARK(BM_CmapLookup)->DenseRange(0, std::size(cmapCases) - 1)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeCmapLookup(benchmark::State &state)
{
    const CmapCase &c = cmapCases[state.range(0)];
    const Program &bytes = fontFile(c.path);
    FT_Library library;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("no FreeType");
        return;
    }
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        face = nullptr;
    }
    FT_CharMap charmap = nullptr;
    for (int k = 0; face && k < face->num_charmaps; ++k) {
        if (face->charmaps[k]->platform_id == c.platform && face->charmaps[k]->encoding_id == c.encoding) {
            charmap = face->charmaps[k];
            break;
        }
    }
    if (!charmap || FT_Set_Charmap(face, charmap) != 0) {
        state.SkipWithError("font or charmap missing");
    } else {
        for (auto _ : state) {
            unsigned int sum = 0;
            for (unsigned int code = 0; code < c.codes; ++code) {
                sum += FT_Get_Char_Index(face, code);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.codes));
        state.SetLabel(c.label);
    }
    if (face) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeCmapLookup)->DenseRange(0, std::size(cmapCases) - 1)->Unit(benchmark::kMicrosecond);

const char *const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The names of every glyph of DejaVu Sans, as FreeType reads them from the post table.
std::vector<std::string> glyphNames(FT_Face face)
{
    std::vector<std::string> names;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        char name[128];
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof(name)) == 0) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Name lookups as the fallback of a simple font's code-to-glyph map makes them, for every name of the font.
void BM_GlyphNameLookup(benchmark::State &state)
{
    const Program &bytes = fontFile(dejaVuSans);
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::vector<std::string> names = glyphNames(face);
    const auto font = FoFiTrueType::make(bytes, 0);
    const bool reference = state.range(0) == 1;
    for (auto _ : state) {
        unsigned int sum = 0;
        for (const std::string &name : names) {
            sum += reference ? FT_Get_Name_Index(face, name.c_str()) : font->mapNameToGID(name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
    state.SetLabel(reference ? "FreeType FT_Get_Name_Index" : "mapNameToGID");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_GlyphNameLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Selecting the vertical feature of IPA Gothic and asking for the vertical form of every glyph, as the CID-to-glyph
// map of a vertical font does.
void BM_VerticalForms(benchmark::State &state)
{
    const Program &bytes = fontFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    auto font = FoFiTrueType::make(bytes, 0);
    if (!font) {
        state.SkipWithError("IPA Gothic is not installed");
        return;
    }
    const unsigned int glyphs = static_cast<unsigned int>(font->getNumGlyphs());
    for (auto _ : state) {
        font->setupGSUB("kana", "JAN");
        unsigned int sum = 0;
        for (unsigned int gid = 0; gid < glyphs; ++gid) {
            sum += font->mapToVertGID(gid);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs));
}
BENCHMARK(BM_VerticalForms)->Unit(benchmark::kMicrosecond);

enum class Form
{
    type42,
    cidType2,
    type0,
};

// The output's size only: the PostScript writer's own buffering is not measured here.
void countBytes(void *stream, std::string_view data)
{
    *static_cast<size_t *>(stream) += data.size();
}

// One font parsed once, then converted whole per iteration: loca rebuilt, every glyph checksummed and written as
// hex, with the identity map of the CID forms.
void BM_TrueTypeConvert(benchmark::State &state, const char *path, Form form)
{
    const Program &bytes = fontFile(path);
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(bytes, 0);
    if (!font) {
        state.SkipWithError("the font is not installed");
        return;
    }
    std::vector<int> codeToGID(256);
    const int cmap = std::max(font->findCmap(3, 1), 0);
    for (unsigned int code = 0; code < 256; ++code) {
        codeToGID[code] = font->mapCodeToGID(cmap, code);
    }
    size_t written = 0;
    int maxValidGlyph = -1;
    for (auto _ : state) {
        switch (form) {
        case Form::type42:
            font->convertToType42("F", nullptr, codeToGID, &countBytes, &written);
            break;
        case Form::cidType2:
            font->convertToCIDType2("F", {}, false, &countBytes, &written);
            break;
        case Form::type0:
            font->convertToType0("F", {}, false, &maxValidGlyph, &countBytes, &written);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["output KB"] = static_cast<double>(written) / 1024.0 /
                                  static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK_CAPTURE(BM_TrueTypeConvert, dejavu_type42, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", Form::type42)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrueTypeConvert, ipag_cidtype2, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                  Form::cidType2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrueTypeConvert, ipag_type0, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", Form::type0)
    ->Unit(benchmark::kMillisecond);

} // namespace
