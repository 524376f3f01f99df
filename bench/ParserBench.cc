// Objects per second read the way the cross-reference table reads them: a parser over the file from each
// object's offset, the header checked, the object parsed and, for a stream, its data read. The file is a
// 30-page reportlab document stored uncompressed (tests/data/objects/parser/make_fixtures.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Error.h"
#include "objects/Parser.h"
#include "objects/Stream.h"

namespace {

// Measures object parsing and plain tokenising over one PDF held in memory. The parsing benchmark
// takes its offsets from a saved cross-reference listing and starts a new Parser at each of them;
// the lexing benchmark runs one Lexer from the first byte to the end. Both silence error messages
// while they run and put the callback back to null afterwards.
const std::string fixtureDir = CORVANE_SOURCE_DIR "/tests/data/objects/parser/";

std::string readWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The object offsets that qpdf --show-xref lists.
std::vector<Goffset> objectOffsets(const std::string &xrefListing)
{
    std::vector<Goffset> offsets;
    std::string text = readWholeFile(xrefListing);
    size_t pos = 0;
    while ((pos = text.find("offset = ", pos)) != std::string::npos) {
        // Skips the 9 characters of the match, leaving pos on the number.
        pos += 9;
        // stoll stops at the first character that is not a digit, so the 20-character excerpt may
        // run into the next entry: "15" followed by a newline and more text gives 15.
        offsets.push_back(std::stoll(text.substr(pos, 20)));
    }
    return offsets;
}

void quiet(ErrorCategory, Goffset, const char *) {}

void BM_ParseObjectsAtOffsets(benchmark::State &state)
{
    const std::string data = readWholeFile(fixtureDir + "bench-reportlab.pdf");
    const std::vector<Goffset> offsets = objectOffsets(fixtureDir + "bench-reportlab.pdf.xref");
    if (data.empty() || offsets.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    setErrorCallback(quiet);
    MemStream file(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    unsigned char buf[4096];
    int64_t objects = 0;
    int64_t bad = 0;
    for (auto _ : state) {
        for (Goffset offset : offsets) {
            // Substreams are made from file, whose bytes belong to data, so both must outlive the
            // loop.
            Parser parser(nullptr, file.makeSubStream(offset, false, 0, Object(objNull)), true);
            // Each call consumes the next object, so these must stay in the order of a header such
            // as "12 0 obj".
            const Object num = parser.getObj();
            const Object gen = parser.getObj();
            const Object keyword = parser.getObj();
            Object obj = parser.getObj(false, nullptr, cryptRC4, 0, num.isInt() ? num.getInt() : 0, 0);
            // A bad object is only counted here, so the loop runs on; one is enough to mark the
            // whole benchmark as failed below.
            if (!num.isInt() || !gen.isInt() || !keyword.isCmd() || obj.isError()) {
                ++bad;
            }
            // Parsing a stream object does not read its data through to the end, so it is drained
            // here to include that cost.
            if (obj.isStream() && obj.getStream()->rewind()) {
                while (obj.getStream()->fetchChars(sizeof buf, buf) > 0) {
                }
                obj.getStream()->close();
            }
            benchmark::DoNotOptimize(obj);
            ++objects;
        }
    }
    setErrorCallback(nullptr);
    if (bad) {
        state.SkipWithError("objects failed to parse");
    }
    // objects adds up over all iterations: 200 offsets and 50 passes make 10,000 items, while the
    // counter below stays at 200.
    state.SetItemsProcessed(objects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["objects"] = static_cast<double>(offsets.size());
}
BENCHMARK(BM_ParseObjectsAtOffsets)->Unit(benchmark::kMicrosecond);

// The lexer alone over the same file: tokens per second.
void BM_LexTokens(benchmark::State &state)
{
    const std::string data = readWholeFile(fixtureDir + "bench-reportlab.pdf");
    setErrorCallback(quiet);
    int64_t tokens = 0;
    for (auto _ : state) {
        // A new lexer per pass, since the previous one has reached the end of its stream. The end
        // marker itself is not counted as a token.
        Lexer lexer(nullptr,
                    std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull)));
        for (Object obj = lexer.getObj(); !obj.isEOF(); obj = lexer.getObj()) {
            ++tokens;
        }
    }
    setErrorCallback(nullptr);
    state.SetItemsProcessed(tokens);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LexTokens)->Unit(benchmark::kMicrosecond);

} // namespace
