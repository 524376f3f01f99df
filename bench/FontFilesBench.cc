// What the font layer asks of font programs before anything is drawn: the kind of every embedded program, and the
// name and built-in encoding of every Type 1 program. Measured over the URW base-35 fonts (PFA with a binary eexec
// part, and PFB) and every installed font file, beside FreeType opening the same bytes, which the raster device
// does next.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H

#include "bench/FontProgramFiles.h"
#include "fontfiles/FoFiIdentifier.h"
#include "fontfiles/FoFiType1.h"

namespace {

using benchfiles::Program;
using benchfiles::readFiles;

const std::vector<Program> &type1Programs()
{
    static const std::vector<Program> programs =
        readFiles({"/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/X11/Type1"}, {".t1", ".pfb"});
    return programs;
}

const std::vector<Program> &allPrograms()
{
    static const std::vector<Program> programs =
        readFiles({"/usr/share/fonts"}, {".t1", ".pfb", ".pfa", ".otf", ".ttf", ".ttc", ".otc"});
    return programs;
}

// Per program rather than per byte: the readers stop long before the end of most programs.
void report(benchmark::State &state, const std::vector<Program> &programs)
{
    state.counters["programs"] = static_cast<double>(programs.size());
    state.counters["per program"] =
        benchmark::Counter(static_cast<double>(programs.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// make takes the bytes by value, as the font layer hands over the stream it read; the copy is part of the cost.
void BM_Type1NameAndEncoding(benchmark::State &state)
{
    const std::vector<Program> &programs = type1Programs();
    if (programs.empty()) {
        state.SkipWithError("fonts-urw-base35 is not installed");
        return;
    }
    for (auto _ : state) {
        for (const Program &p : programs) {
            std::unique_ptr<FoFiType1> t1 = FoFiType1::make(Program(p));
            benchmark::DoNotOptimize(t1->getName().size());
            benchmark::DoNotOptimize(t1->getEncoding());
        }
    }
    report(state, programs);
}
BENCHMARK(BM_Type1NameAndEncoding)->Unit(benchmark::kMicrosecond);

// The reference: FreeType opening the same programs and answering the same two questions.
void BM_FreeTypeType1NameAndEncoding(benchmark::State &state)
{
    const std::vector<Program> &programs = type1Programs();
    FT_Library library;
    if (programs.empty() || FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("no Type 1 programs or no FreeType");
        return;
    }
    for (auto _ : state) {
        for (const Program &p : programs) {
            FT_Face face;
            if (FT_New_Memory_Face(library, p.data(), static_cast<FT_Long>(p.size()), 0, &face) == 0) {
                char name[128];
                T1_EncodingType type;
                benchmark::DoNotOptimize(FT_Get_PS_Font_Value(face, PS_DICT_FONT_NAME, 0, name, sizeof(name)));
                benchmark::DoNotOptimize(FT_Get_PS_Font_Value(face, PS_DICT_ENCODING_TYPE, 0, &type, sizeof(type)));
                FT_Done_Face(face);
            }
        }
    }
    FT_Done_FreeType(library);
    report(state, programs);
}
BENCHMARK(BM_FreeTypeType1NameAndEncoding)->Unit(benchmark::kMicrosecond);

struct Source
{
    const Program *bytes;
    size_t pos;
};

int getChar(void *data)
{
    auto *s = static_cast<Source *>(data);
    return s->pos < s->bytes->size() ? (*s->bytes)[s->pos++] : -1;
}

void BM_IdentifyFontStream(benchmark::State &state)
{
    const std::vector<Program> &programs = allPrograms();
    for (auto _ : state) {
        for (const Program &p : programs) {
            Source source{&p, 0};
            benchmark::DoNotOptimize(identifyFontStream(&getChar, &source));
        }
    }
    report(state, programs);
}
BENCHMARK(BM_IdentifyFontStream)->Unit(benchmark::kMicrosecond);

// The reference: FreeType finding the format of the same programs, which it does by opening them.
void BM_FreeTypeFontFormat(benchmark::State &state)
{
    const std::vector<Program> &programs = allPrograms();
    benchfiles::openEachWithFreeType(state, programs);
    report(state, programs);
}
BENCHMARK(BM_FreeTypeFontFormat)->Unit(benchmark::kMicrosecond);

} // namespace
