// Decryption throughput of the crypt streams next to the plain read of the same bytes, and the cost of one
// revision 6 password check (the hardened hash dominates opening such a file).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "objects/Decrypt.h"
#include "objects/Stream.h"

namespace {

// Supplies the bytes that the plain read and the decryption benchmarks both drain, so their rates
// differ by the cipher work and not by the input. The 4 MiB string is built once from a fixed
// seed, which makes runs comparable, and being static it outlives the streams that are given a
// pointer into it.
const std::string &payload()
{
    static const std::string data = [] {
        std::string d(4 << 20, '\0');
        unsigned x = 12345;
        for (auto &c : d) {
            x = x * 1103515245 + 12345;
            // The top byte is taken because the low bits of a generator modulo a power of two
            // repeat after short periods.
            c = static_cast<char>(x >> 24);
        }
        return d;
    }();
    return data;
}

const unsigned char benchKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Rewinding first lets one stream be read in full again on each iteration. The sum gives the
// caller a result that depends on every byte read; -1 means the rewind failed and nothing was
// read.
long long drain(Stream *str)
{
    long long sum = 0;
    if (!str->rewind()) {
        return -1;
    }
    for (int c; (c = str->getChar()) != EOF;) {
        sum += c;
    }
    str->close();
    return sum;
}

void BM_PlainRead(benchmark::State &state)
{
    const std::string &data = payload();
    MemStream str(data.data(), 0, static_cast<Goffset>(data.size()), Object());
    for (auto _ : state) {
        benchmark::DoNotOptimize(drain(&str));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_Decrypt(benchmark::State &state)
{
    const std::string &data = payload();
    auto algo = static_cast<CryptAlgorithm>(state.range(0));
    // AES-256 takes all 32 bytes of benchKey, RC4 and AES-128 the first 16.
    int keyLength = algo == cryptAES256 ? 32 : 16;
    DecryptStream dec(std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object()),
                      benchKey, algo, keyLength, Ref{10, 0});
    for (auto _ : state) {
        benchmark::DoNotOptimize(drain(&dec));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(algo == cryptRC4 ? "RC4" : algo == cryptAES ? "AES-128" : "AES-256");
}
BENCHMARK(BM_Decrypt)->Arg(cryptRC4)->Arg(cryptAES)->Arg(cryptAES256)->Unit(benchmark::kMillisecond);

// The aes-256-r6 file of the crypt fixtures: its dictionary values and user password.
std::map<std::string, std::string> r6Case()
{
    // Records are runs of "key value" lines, and one is checked only at the blank line that ends
    // it, so the wanted record needs a blank line after it. An empty map means it was not found.
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/data/objects/crypt/cases.txt");
    std::map<std::string, std::string> current;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            if (current["name"] == "aes-256-r6") {
                return current;
            }
            current.clear();
            continue;
        }
        size_t space = line.find(' ');
        // Splits at the first space, so a value may contain spaces; a line without one becomes a
        // key with an empty value.
        current[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return {};
}

std::string fromHex(const std::string &hex)
{
    std::string out;
    // Two digits make one byte: "4a6f" gives 0x4a, 0x6f. An unpaired last digit is dropped, and
    // empty input gives an empty string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

void BM_Revision6PasswordCheck(benchmark::State &state)
{
    auto c = r6Case();
    if (c.empty()) {
        state.SkipWithError("crypt fixtures not found");
        return;
    }
    // Hex decoding is done before the loop, so it is not timed.
    GooString o(fromHex(c["O"])), u(fromHex(c["U"])), oe(fromHex(c["OE"])), ue(fromHex(c["UE"]));
    GooString user(fromHex(c["user"])), id;
    unsigned char fileKey[32];
    bool ownerOk;
    for (auto _ : state) {
        bool ok =
            deriveFileKey(6, 32, &o, &u, &oe, &ue, std::stoi(c["P"]), &id, nullptr, &user, fileKey, true, &ownerOk);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_Revision6PasswordCheck)->Unit(benchmark::kMillisecond);

} // namespace
