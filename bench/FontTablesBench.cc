// Costs of the font layer's fixed data: building the configuration (its glyph-name maps and resident Unicode
// maps), glyph-name lookups as simple fonts make them for every code, and tokenizing a large CMap file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fontfiles/FontEncodingTables.h"
#include "fonts/BuiltinFontTables.h"
#include "fonts/GlobalParams.h"
#include "fonts/PostScriptTokenizer.h"

namespace {

// Each benchmark here stands alone and is registered by the macro after it. Collecting glyph names
// and loading the CMap into memory happen before the timed loops, so they stay out of the figures.
// Sums and token counts go to DoNotOptimize to keep the compiler from dropping the work. The two
// tokenizer runs scan the same CMap, once from memory and once through stdio, so their difference
// shows what the file source costs.
const std::string largeCMap = std::string(CORVANE_SOURCE_DIR) + "/data/cmap-resources/Adobe-CNS1-7/CMap/UniCNS-UCS2-H";

void BM_GlobalParamsConstruction(benchmark::State &state)
{
    for (auto _ : state) {
        // Built and destroyed in each pass, so teardown is timed together with construction.
        GlobalParams params("/nonexistent/corvane");
        benchmark::DoNotOptimize(params.mapNameToUnicodeText("A"));
    }
}
BENCHMARK(BM_GlobalParamsConstruction)->Unit(benchmark::kMicrosecond);

// The 256 names of WinAnsiEncoding and of the Symbol encoding, as a simple font looks them up.
void BM_MapNameToUnicode(benchmark::State &state)
{
    GlobalParams params("/nonexistent/corvane");
    std::vector<const char *> names;
    for (const char *const *encoding : {winAnsiGlyphEncoding, symbolGlyphEncoding}) {
        for (int code = 0; code < 256; ++code) {
            // Codes without a glyph have a null entry; dropping them here keeps that test out of
            // the timed loop and makes names.size() the exact number of lookups per pass.
            if (encoding[code]) {
                names.push_back(encoding[code]);
            }
        }
    }
    for (auto _ : state) {
        Unicode sum = 0;
        for (const char *name : names) {
            sum += params.mapNameToUnicodeAll(name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_MapNameToUnicode);

void BM_StandardFontWidths(benchmark::State &state)
{
    const StandardFontMetrics &helvetica = standardFontTable[4];
    for (auto _ : state) {
        unsigned sum = 0;
        for (int code = 0; code < 256; ++code) {
            if (const char *name = standardGlyphEncoding[code]) {
                // Each non-null name in standardGlyphEncoding must have an entry in this table,
                // because the result is dereferenced directly.
                sum += helvetica.lookupStandardFontWidth(name)->width;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is one width lookup, so 149 has to match the number of non-null names in
    // standardGlyphEncoding.
    state.SetItemsProcessed(state.iterations() * 149);
}
BENCHMARK(BM_StandardFontWidths);

void BM_TokenizeCMapFromMemory(benchmark::State &state)
{
    std::ifstream in(largeCMap, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    char buf[256];
    int length = 0;
    for (auto _ : state) {
        // The tokenizer is given the address of cursor, so each pass starts with a new one at the
        // beginning of data.
        const char *cursor = data.c_str();
        PostScriptTokenizer tokenizer(&PostScriptTokenizer::stringSource, &cursor);
        long tokens = 0;
        while (tokenizer.nextToken(buf, sizeof(buf), &length)) {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_TokenizeCMapFromMemory)->Unit(benchmark::kMillisecond);

void BM_TokenizeCMapFromFile(benchmark::State &state)
{
    char buf[256];
    int length = 0;
    long size = 0;
    for (auto _ : state) {
        // Opening and closing are inside the loop and count towards the time.
        FILE *f = std::fopen(largeCMap.c_str(), "rb");
        if (!f) {
            state.SkipWithError("no CMap file");
            return;
        }
        PostScriptTokenizer tokenizer(&PostScriptTokenizer::fileSource, f);
        long tokens = 0;
        while (tokenizer.nextToken(buf, sizeof(buf), &length)) {
            ++tokens;
        }
        // Read before the close, while f is still valid; the position reached after the last token
        // is the byte count of one pass.
        size = std::ftell(f);
        std::fclose(f);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_TokenizeCMapFromFile)->Unit(benchmark::kMillisecond);

} // namespace
