// Costs of the character maps on the paths that run once per character of every text page: the code-to-Unicode
// lookup (single values from a real pdfTeX ToUnicode CMap, strings from a ToUnicode CMap with thousands of
// multi-value entries, codes above 0xFFFF) and the CMap lookup of a two-byte CJK CMap; beside them the parses a
// font makes once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/CMap.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"

namespace {

const std::string sourceDir = CORVANE_SOURCE_DIR;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A pdfTeX ToUnicode CMap of the Debian documentation (CMR10 of CAD.pdf).
std::string pdfTeXToUnicode()
{
    return readFile(sourceDir + "/tests/data/fonts/tounicode/18.cmap");
}

// 4,100 two-byte codes mapped to strings of two units, as a font with many ligatures and decompositions writes
// them, among as many codes with single values.
std::string multiValueToUnicode()
{
    std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
    char line[64];
    for (int block = 0; block < 82; ++block) {
        text += "100 beginbfchar\n";
        for (int i = 0; i < 100; ++i) {
            const unsigned code = static_cast<unsigned>(block * 100 + i);
            if (code % 2) {
                std::snprintf(line, sizeof(line), "<%04x> <%04x%04x>\n", code, 0x61 + code % 26, 0x300 + code % 64);
            } else {
                std::snprintf(line, sizeof(line), "<%04x> <%04x>\n", code, 0x4e00 + code);
            }
            text += line;
        }
        text += "endbfchar\n";
    }
    return text + "endcmap\n";
}

// Codes of a text of `length` characters drawn from the first `codes` codes, spread like text (a fixed
// pseudo-random walk, so that every run looks up the same codes).
std::vector<CharCode> textCodes(CharCode codes, size_t length, CharCode base = 0)
{
    std::vector<CharCode> out(length);
    std::uint32_t x = 12345;
    for (CharCode &c : out) {
        x = x * 1103515245u + 12345u;
        c = base + (x >> 8) % codes;
    }
    return out;
}

void lookUp(benchmark::State &state, const CharCodeToUnicode &ctu, const std::vector<CharCode> &codes)
{
    for (auto _ : state) {
        Unicode sum = 0;
        for (CharCode c : codes) {
            const Unicode *u = nullptr;
            Unicode scratch = 0;
            const int n = ctu.mapToUnicode(c, &u, &scratch);
            sum += n > 0 ? u[n - 1] : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}

void BM_MapToUnicodeSimpleFont(benchmark::State &state)
{
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(pdfTeXToUnicode(), 16);
    if (!ctu) {
        state.SkipWithError("no ToUnicode CMap");
        return;
    }
    lookUp(state, *ctu, textCodes(128, 4096));
}
BENCHMARK(BM_MapToUnicodeSimpleFont);

void BM_MapToUnicodeMultiValue(benchmark::State &state)
{
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(multiValueToUnicode(), 16);
    lookUp(state, *ctu, textCodes(8200, 4096));
}
BENCHMARK(BM_MapToUnicodeMultiValue);

// Four-byte codes, each kept on its own beside the flat table.
void BM_MapToUnicodeHighCodes(benchmark::State &state)
{
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(
        "1 beginbfrange <00010000> <00011fff> <4E00> endbfrange 1 beginbfrange <0000> <00ff> <0020> endbfrange", 32);
    lookUp(state, *ctu, textCodes(0x2000, 4096, 0x10000));
}
BENCHMARK(BM_MapToUnicodeHighCodes);

void BM_ParseToUnicodeCMap(benchmark::State &state)
{
    const std::string pdfTeX = pdfTeXToUnicode();
    const std::string multiValue = multiValueToUnicode();
    const std::string &text = state.range(0) ? multiValue : pdfTeX;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CharCodeToUnicode::createFromCMapString(text, 16));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(state.range(0) ? "8,200 entries" : "pdfTeX");
}
BENCHMARK(BM_ParseToUnicodeCMap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The configuration, reading the Japanese CMaps straight from the vendored resources.
class JapaneseCMaps
{
public:
    JapaneseCMaps() : initer(nullptr)
    {
        globalParams->addCMapDir("Adobe-Japan1", sourceDir + "/data/cmap-resources/Adobe-Japan1-7/CMap");
    }

private:
    GlobalParamsIniter initer;
};

// Two-byte codes of Japanese text in UTF-16: kana, the common kanji, punctuation.
std::string japaneseText(size_t length)
{
    std::string bytes;
    for (CharCode u : textCodes(0x5200, length)) {
        const CharCode c = u < 0x100 ? 0x3041 + u % 0x5f : u < 0x180 ? 0x3001 + u % 0x10 : 0x4e00 + u;
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xff));
    }
    return bytes;
}

void BM_CMapLookupCid(benchmark::State &state)
{
    JapaneseCMaps configuration;
    std::shared_ptr<CMap> cMap = globalParams->getCMap("Adobe-Japan1", "UniJIS-UCS2-H");
    if (!cMap) {
        state.SkipWithError("no UniJIS-UCS2-H");
        return;
    }
    const std::string text = japaneseText(4096);
    for (auto _ : state) {
        CID sum = 0;
        for (size_t i = 0; i < text.size();) {
            CharCode code = 0;
            int nUsed = 0;
            sum += cMap->lookupCid(text.data() + i, static_cast<int>(text.size() - i), &code, &nUsed);
            i += static_cast<size_t>(nUsed);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size() / 2));
}
BENCHMARK(BM_CMapLookupCid);

// A large CMap file read through the configuration (its cache bypassed) and a vertical one that uses it.
void BM_ParseCMapFile(benchmark::State &state)
{
    JapaneseCMaps configuration;
    const char *name = state.range(0) ? "UniJIS-UTF16-V" : "UniJIS-UCS2-H";
    for (auto _ : state) {
        CMapMruCache cache;
        benchmark::DoNotOptimize(cache.get("Adobe-Japan1", name));
    }
    state.SetLabel(name);
}
BENCHMARK(BM_ParseCMapFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
