// ToUnicode CMaps and embedded CMap streams come straight from documents: the same bytes go through both
// parsers, and the maps they give are looked up. The first byte picks the ToUnicode code width.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "fonts/CMap.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

// Every code that maps to one value is found again by the reverse lookup, at a code with that same value.
void checkToUnicode(const CharCodeToUnicode &ctu)
{
    for (CharCode c : {0u, 1u, 0x20u, 0x41u, 0xffu, 0x100u, 0x1234u, 0xffffu, 0x10000u, 0xffffffu, 0x1000000u}) {
        const Unicode *u = nullptr;
        Unicode scratch = 0;
        const int n = ctu.mapToUnicode(c, &u, &scratch);
        if (n < 0 || n > 64) {
            __builtin_trap();
        }
        CharCode found = 0;
        if (n == 1 && u[0] != 0 && (!ctu.mapToCharCode(u, 1, &found) || found > c)) {
            __builtin_trap();
        }
    }
}

// Decodes the input itself as a string of codes: each lookup takes 1 to 4 bytes, never more than remain.
void checkCMap(const CMap &cMap, std::string_view bytes)
{
    while (!bytes.empty()) {
        CharCode code = 0;
        int nUsed = 0;
        cMap.lookupCid(bytes.data(), static_cast<int>(bytes.size()), &code, &nUsed);
        if (nUsed < 1 || nUsed > 4 || static_cast<size_t>(nUsed) > bytes.size()) {
            __builtin_trap();
        }
        bytes.remove_prefix(static_cast<size_t>(nUsed));
    }
    std::vector<CharCode> rmap(64 * 2, 0);
    cMap.fillReverseMap(rmap.data(), 64, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A configuration without a data directory: usecmap names find no file, only the built-in Identity CMaps.
    static GlobalParamsIniter initer([](ErrorCategory, Goffset, const char *) {});
    if (size == 0) {
        return 0;
    }
    const int widths[] = {8, 16, 32};
    const int nBits = widths[data[0] % 3];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(text, nBits)) {
        checkToUnicode(*ctu);
    }
    MemStream stream(text.data(), 0, static_cast<Goffset>(text.size()), Object(std::make_unique<Dict>(nullptr)));
    RefRecursionChecker visited;
    if (std::shared_ptr<CMap> cMap = CMap::parseFromStream(nullptr, "Adobe-Fuzz", &stream, visited)) {
        checkCMap(*cMap, text.substr(0, 4096));
    }
    return 0;
}
