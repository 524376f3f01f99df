// CCITT fax decoding of hostile data: no input may read out of bounds, overflow or hang. Layout: K (first byte,
// -1 to 2), flags (EndOfLine, EncodedByteAlign, EndOfBlock, BlackIs1, then Rows in the high nibble), two bytes
// of Columns (1 to 4096, kept small so that each input stays fast), then the coded data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "filters/CCITTFaxStream.h"
#include "objects/Stream.h"

static void quiet(ErrorCategory, Goffset, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    setErrorCallback(quiet);
    const int k = data[0] % 4 - 1;
    const unsigned flags = data[1];
    const int columns = 1 + ((data[2] << 8 | data[3]) % 4096);
    const int rows = static_cast<int>(flags >> 4);
    CCITTFaxStream s(std::make_unique<MemStream>(reinterpret_cast<const char *>(data + 4), 0,
                                                 static_cast<Goffset>(size - 4), Object()),
                     k, flags & 1, flags & 2, columns, rows, flags & 4, flags & 8, 0);
    for (int pass = 0; pass < 2; ++pass) {
        if (!s.rewind()) {
            break;
        }
        while (s.getChar() != EOF) {
        }
        s.close();
    }
    return 0;
}
