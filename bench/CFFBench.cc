// Parsing CFF programs as the font layer does for every embedded Type1C, CIDFontType0C and OpenType CFF font
// (name, built-in encoding, CID-to-glyph map), over the CFF tables of the URW base-35 OpenType fonts and the
// subsets cairo writes into PDF files, beside FreeType opening the same bare CFF data, as the raster device does
// next; and converting them to the PostScript font programs that PostScript output embeds.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "bench/FontProgramFiles.h"
#include "fontfiles/FoFiType1C.h"

namespace {

using benchfiles::Program;
using benchfiles::readFiles;

// The 'CFF ' table of an OpenType font, read through FreeType; empty when there is none.
Program cffTable(FT_Library library, const Program &font)
{
    FT_Face face;
    Program table;
    if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) {
        return table;
    }
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, nullptr, &length) == 0) {
        table.resize(length);
        FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, table.data(), &length);
    }
    FT_Done_Face(face);
    return table;
}

const std::vector<Program> &urwTables()
{
    static const std::vector<Program> tables = [] {
        std::vector<Program> out;
        FT_Library library;
        if (FT_Init_FreeType(&library) != 0) {
            return out;
        }
        for (const Program &otf : readFiles({"/usr/share/fonts/opentype/urw-base35"}, {".otf"})) {
            if (Program t = cffTable(library, otf); !t.empty()) {
                out.push_back(std::move(t));
            }
        }
        FT_Done_FreeType(library);
        return out;
    }();
    return tables;
}

const std::vector<Program> &cairoSubsets()
{
    static const std::vector<Program> subsets = readFiles({CORVANE_SOURCE_DIR "/tests/data/fontfiles/cff"}, {".cff"});
    return subsets;
}

// Per font rather than per byte: neither reader touches the charstrings.
void report(benchmark::State &state, const std::vector<Program> &programs)
{
    state.counters["fonts"] = static_cast<double>(programs.size());
    state.counters["per font"] =
        benchmark::Counter(static_cast<double>(programs.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The borrowed form, as the OpenType parser and the font layer use it over bytes they hold.
void BM_CFFParse(benchmark::State &state, const std::vector<Program> &(*programs)())
{
    const std::vector<Program> &set = programs();
    if (set.empty()) {
        state.SkipWithError("no CFF programs (fonts-urw-base35 missing?)");
        return;
    }
    for (auto _ : state) {
        for (const Program &p : set) {
            const std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::span<const unsigned char>(p));
            if (!font) {
                state.SkipWithError("a program does not parse");
                return;
            }
            benchmark::DoNotOptimize(font->getName());
            benchmark::DoNotOptimize(font->getEncodingA());
            benchmark::DoNotOptimize(font->getCIDToGIDMap().size());
        }
    }
    report(state, set);
}
BENCHMARK_CAPTURE(BM_CFFParse, urw, &urwTables)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CFFParse, cairo_subsets, &cairoSubsets)->Unit(benchmark::kMicrosecond);

// The reference: FreeType opening the same bare CFF programs, which reads the same dictionaries and tables.
void BM_FreeTypeOpenCFF(benchmark::State &state, const std::vector<Program> &(*programs)())
{
    const std::vector<Program> &set = programs();
    benchfiles::openEachWithFreeType(state, set);
    report(state, set);
}
BENCHMARK_CAPTURE(BM_FreeTypeOpenCFF, urw, &urwTables)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeOpenCFF, cairo_subsets, &cairoSubsets)->Unit(benchmark::kMicrosecond);

enum class Form
{
    type1,
    cidType0,
    type0,
};

// The output's size only: the PostScript writer's own buffering is not measured here.
void countBytes(void *stream, std::string_view data)
{
    *static_cast<size_t *>(stream) += data.size();
}

// Each program parsed once, then converted whole (every glyph, subroutines expanded, encrypted, hex) per iteration.
void BM_CFFConvert(benchmark::State &state, const std::vector<Program> &(*programs)(), Form form)
{
    std::vector<std::unique_ptr<FoFiType1C>> fonts;
    for (const Program &p : programs()) {
        if (std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::span<const unsigned char>(p))) {
            fonts.push_back(std::move(font));
        }
    }
    if (fonts.empty()) {
        state.SkipWithError("no CFF programs (fonts-urw-base35 missing?)");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::unique_ptr<FoFiType1C> &font : fonts) {
            switch (form) {
            case Form::type1:
                font->convertToType1(nullptr, &countBytes, &bytes);
                break;
            case Form::cidType0:
                font->convertToCIDType0("F", {}, &countBytes, &bytes);
                break;
            case Form::type0:
                font->convertToType0("F", {}, &countBytes, &bytes);
                break;
            }
        }
    }
    state.counters["fonts"] = static_cast<double>(fonts.size());
    state.counters["per font"] = benchmark::Counter(static_cast<double>(fonts.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["output KB per font"] =
        static_cast<double>(bytes) / 1024.0 / static_cast<double>(fonts.size()) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_CFFConvert, urw_type1, &urwTables, Form::type1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CFFConvert, urw_cidtype0, &urwTables, Form::cidType0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CFFConvert, urw_type0, &urwTables, Form::type0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CFFConvert, cairo_subsets_type1, &cairoSubsets, Form::type1)->Unit(benchmark::kMicrosecond);

} // namespace
