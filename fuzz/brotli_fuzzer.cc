// Brotli decoding of hostile data: no input may read out of bounds, hang or buffer without bound. The whole
// input is the compressed data; it is read once in bulk and once byte by byte after a partial read.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "filters/BrotliStream.h"
#include "objects/Stream.h"

static void quiet(ErrorCategory, Goffset, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(quiet);
    BrotliStream s(
        std::make_unique<MemStream>(reinterpret_cast<const char *>(data), 0, static_cast<Goffset>(size), Object()));
    unsigned char buf[3000];
    // Output is capped: a small input may legitimately expand to gigabytes.
    constexpr long long cap = 1 << 24;
    if (s.rewind()) {
        long long total = 0;
        int n;
        while (total < cap && (n = s.getChars(sizeof buf, buf)) > 0) {
            total += n;
        }
        s.close();
    }
    if (s.rewind()) {
        s.getChars(100, buf);
        if (s.rewind()) {
            for (long long total = 0; total < cap && s.lookChar() != EOF && s.getChar() != EOF; ++total) {
            }
        }
        s.close();
    }
    return 0;
}
