// JBIG2 decoding of hostile data: no input may read out of bounds, overflow, hang or take memory out of
// proportion. Layout: the first byte says how many leading segments go into a JBIG2Globals stream (0: none), the
// rest is embedded JBIG2 data. The page ceiling and the allowances are smaller than the library's, so that each
// input stays fast; the budgets work the same way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "filters/JBIG2Stream.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

// The end of the first n segments whose headers can be read, or of as many as there are.
size_t splitPoint(const uint8_t *data, size_t size, unsigned int n)
{
    size_t p = 0, cut = 0;
    for (unsigned int i = 0; i < n && p + 11 <= size; ++i) {
        const uint32_t number = (uint32_t{data[p]} << 24) | (data[p + 1] << 16) | (data[p + 2] << 8) | data[p + 3];
        const unsigned int flags = data[p + 4];
        uint64_t count = data[p + 5] >> 5;
        p += 6;
        if (count == 7) {
            count = ((uint32_t{data[p - 1]} << 24) | (data[p] << 16) | (data[p + 1] << 8) | data[p + 2]) & 0x1fffffff;
            p += 3 + (count + 8) / 8;
        }
        p += count * (number <= 256 ? 1 : number <= 65536 ? 2 : 4) + ((flags & 0x40) ? 4 : 1);
        if (p + 4 > size) {
            break;
        }
        const uint32_t length = (uint32_t{data[p]} << 24) | (data[p + 1] << 16) | (data[p + 2] << 8) | data[p + 3];
        p += 4;
        if (length > size - p) {
            break;
        }
        p += length;
        cut = p;
    }
    return cut;
}

std::unique_ptr<Stream> memoryOf(const uint8_t *data, size_t size)
{
    return std::make_unique<AutoFreeMemStream>(std::vector<char>(data, data + size), Object());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    setErrorCallback(quiet);
    const uint8_t *body = data + 1;
    const size_t bodySize = size - 1;
    const size_t cut = data[0] ? splitPoint(body, bodySize, data[0]) : 0;
    Object globals;
    if (cut > 0) {
        globals = Object(memoryOf(body, cut));
    }
    JBIG2Limits limits;
    limits.maxPageBytes = 1 << 15;
    limits.memoryAllowance = 4 << 20;
    limits.workAllowance = 1 << 20;
    JBIG2Stream s(memoryOf(body + cut, bodySize - cut), std::move(globals), Object(), limits);
    unsigned char buf[4096];
    for (int pass = 0; pass < 2; ++pass) {
        (void)s.rewind();
        while (s.getChars(sizeof(buf), buf) > 0) {
        }
    }
    s.close();
    return 0;
}
