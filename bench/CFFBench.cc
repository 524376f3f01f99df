// Parsing CFF programs as the font layer does for every embedded Type1C, CIDFontType0C and OpenType CFF font
// (name, built-in encoding, CID-to-glyph map), over the CFF tables of the URW base-35 OpenType fonts and the
// subsets cairo writes into PDF files, beside FreeType opening the same bare CFF data, as the raster device does
// next.
#include <benchmark/benchmark.h>

#include <string>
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

} // namespace
