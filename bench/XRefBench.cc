// Cross-reference tables of large files: opening (only the newest section is read), fetching every object,
// and the reconstruction scan of a file whose startxref was destroyed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "base/Error.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Swallows reported errors, so that printing them does not disturb the timings.
void quiet(ErrorCategory, Goffset, const char *) {}

struct BigFile
{
    std::string data;
    // Offset of the update's xref section, the newest one, where reading of the table begins.
    Goffset startXRef = 0;
};

// `count` small objects in one classic section, then an incremental update of ten objects on top.
const BigFile &bigFile(int count)
{
    // Keeps each built file for the whole run. Map nodes do not move when others are added, so a
    // returned reference stays valid after a later call with another count.
    static std::map<int, BigFile> cache;
    auto it = cache.find(count);
    if (it != cache.end()) {
        return it->second;
    }
    BigFile f;
    std::string &d = f.data;
    d = "%PDF-1.7\n";
    std::vector<Goffset> offsets(count + 1, 0);
    char line[96];
    for (int i = 1; i <= count; ++i) {
        // Taken before the object is appended. The header is 9 bytes long, so object 1 starts at 9
        // and its row below reads 0000000009 00000 n; object 2 follows at 45.
        offsets[i] = static_cast<Goffset>(d.size());
        if (i == 1) {
            d += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
        } else {
            std::snprintf(line, sizeof(line), "%d 0 obj\n<< /N %d /Next %d 0 R >>\nendobj\n", i, i, i + 1);
            d += line;
        }
    }
    const Goffset base = static_cast<Goffset>(d.size());
    // Each row, this free entry included, must be exactly 20 bytes with its two-byte line end,
    // since classic tables are addressed by fixed row width.
    std::snprintf(line, sizeof(line), "xref\n0 %d\n0000000000 65535 f\r\n", count + 1);
    d += line;
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof(line), "%010lld 00000 n\r\n", static_cast<long long>(offsets[i]));
        d += line;
    }
    std::snprintf(line, sizeof(line), "trailer\n<< /Size %d /Root 1 0 R >>\n", count + 1);
    d += line;

    std::string update;
    const Goffset updateStart = static_cast<Goffset>(d.size());
    std::string rows;
    // Replaces objects 2 to 11, so count must be at least 11 for them to lie within Size. The new
    // objects are collected in update and the rows apart from them, because the rows have to
    // follow all ten objects; each offset is therefore updateStart plus what update holds so far.
    for (int i = 2; i < 12; ++i) {
        std::snprintf(line, sizeof(line), "%010lld 00000 n\r\n",
                      static_cast<long long>(updateStart + static_cast<Goffset>(update.size())));
        rows += line;
        std::snprintf(line, sizeof(line), "%d 0 obj\n(updated %d)\nendobj\n", i, i);
        update += line;
    }
    d += update;
    f.startXRef = static_cast<Goffset>(d.size());
    std::snprintf(line, sizeof(line), "xref\n2 10\n");
    d += line + rows;
    // Prev leads back to the full section at base. For a million objects this text takes about 80
    // characters, which fits the 96 of line; snprintf would cut off a longer one.
    std::snprintf(line, sizeof(line), "trailer\n<< /Size %d /Root 1 0 R /Prev %lld >>\nstartxref\n%lld\n%%%%EOF\n",
                  count + 1, static_cast<long long>(base), static_cast<long long>(f.startXRef));
    d += line;
    return cache.emplace(count, std::move(f)).first->second;
}

void BM_XRefOpen(benchmark::State &state)
{
    setErrorCallback(quiet);
    const BigFile &f = bigFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new stream and table per iteration, so nothing read in one pass is reused by the next.
        MemStream str(f.data.data(), 0, static_cast<Goffset>(f.data.size()), Object(objNull));
        XRef xref(&str, f.startXRef);
        benchmark::DoNotOptimize(xref.isValid());
    }
    state.counters["objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_XRefOpen)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The time includes opening the table; objects 2 to 11 are found through the update, the others
// through the older section.
void BM_XRefFetchAll(benchmark::State &state)
{
    setErrorCallback(quiet);
    const int count = static_cast<int>(state.range(0));
    const BigFile &f = bigFile(count);
    for (auto _ : state) {
        MemStream str(f.data.data(), 0, static_cast<Goffset>(f.data.size()), Object(objNull));
        XRef xref(&str, f.startXRef);
        for (int i = 1; i <= count; ++i) {
            benchmark::DoNotOptimize(xref.fetch(i, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// One iteration is fixed, as a single pass already makes a million fetches.
BENCHMARK(BM_XRefFetchAll)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XRefReconstructScan(benchmark::State &state)
{
    setErrorCallback(quiet);
    // The bytes are the same intact file; the start offset of 0 passed below is what takes
    // startxref away.
    const BigFile &f = bigFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MemStream str(f.data.data(), 0, static_cast<Goffset>(f.data.size()), Object(objNull));
        bool rebuilt = false;
        // No startxref: the table can only be rebuilt by scanning every byte.
        XRef xref(&str, 0, 0, &rebuilt);
        benchmark::DoNotOptimize(rebuilt);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_XRefReconstructScan)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
