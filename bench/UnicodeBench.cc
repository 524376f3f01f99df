// Throughput of the text conversions on real multilingual text (bench/data/multilingual.txt: language and
// country names in thirteen scripts). Text extraction normalises every line it searches and converts every
// string it hands out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/UTF.h"
#include "base/UnicodeTypeTable.h"

namespace {

// Reads the file on the first call and hands out the same string afterwards, so loading stays out
// of the timed loops. If the file cannot be opened the string is empty, and the benchmarks run
// over no text.
const std::string &text()
{
    static const std::string contents = [] {
        std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/bench/data/multilingual.txt", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return contents;
}

// Splits at newlines, which getline removes, and decodes each line once, so neither step counts in
// the per-line timing.
const std::vector<std::vector<Unicode>> &lines()
{
    static const std::vector<std::vector<Unicode>> result = [] {
        std::vector<std::vector<Unicode>> all;
        std::istringstream in(text());
        std::string line;
        while (std::getline(in, line)) {
            all.push_back(utf8ToUCS4(line));
        }
        return all;
    }();
    return result;
}

void BM_Utf8ToUCS4(benchmark::State &state)
{
    const std::string &t = text();
    for (auto _ : state) {
        // Passing on the result's pointer keeps the compiler from dropping the conversion as
        // unused.
        benchmark::DoNotOptimize(utf8ToUCS4(t).data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_Utf8ToUCS4);

void BM_Utf8ToUtf16AndBack(benchmark::State &state)
{
    const std::string &t = text();
    for (auto _ : state) {
        std::u16string u = utf8ToUtf16(t);
        benchmark::DoNotOptimize(utf16ToUtf8(u).data());
    }
    // The input size is counted once although the text is converted twice, so the rate is that of
    // a whole round trip.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_Utf8ToUtf16AndBack);

// One call per line with an index map, as text search does.
void BM_NormalizeNFKCPerLine(benchmark::State &state)
{
    const auto &all = lines();
    int64_t codePoints = 0;
    for (const auto &l : all) {
        codePoints += static_cast<int64_t>(l.size());
    }
    for (auto _ : state) {
        for (const auto &l : all) {
            int len = 0;
            int *idx = nullptr;
            Unicode *out = unicodeNormalizeNFKC(l.data(), static_cast<int>(l.size()), &len, &idx);
            benchmark::DoNotOptimize(out);
            // Both arrays belong to the caller and are released with free, within the timed loop.
            std::free(out);
            std::free(idx);
        }
    }
    state.SetItemsProcessed(state.iterations() * codePoints);
    // These bytes include the newlines, while the item count above covers just the code points
    // that lines() kept.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NormalizeNFKCPerLine);

void BM_NormalizeNFKCWholeText(benchmark::State &state)
{
    // Decoded before timing starts; the newlines stay in this input, unlike in lines().
    std::vector<Unicode> all = utf8ToUCS4(text());
    for (auto _ : state) {
        int len = 0;
        // The null last argument asks for no index map, so there is only one array to free.
        Unicode *out = unicodeNormalizeNFKC(all.data(), static_cast<int>(all.size()), &len, nullptr);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NormalizeNFKCWholeText);

} // namespace
