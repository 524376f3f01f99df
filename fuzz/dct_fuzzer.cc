// DCT decoding of hostile data through libjpeg: no input may read out of bounds, hang or leave libjpeg in a
// state that a later read trips over. Layout: one control byte (bit 0: the data have a Length, so that they are
// read in blocks; bits 1-2: ColorTransform -1, 0 or 1; bit 3: Width and Height hints), then the JPEG data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "filters/DCTStream.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

static void quiet(ErrorCategory, Goffset, const char *) {}

// libjpeg allocates the whole coefficient buffer of a progressive image from the frame header, gigabytes for a
// hostile one; such inputs only measure the machine's memory, so frames above 16 megapixels are skipped.
static bool declaresHugeFrame(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i + 8 < size; ++i) {
        const int m = data[i + 1];
        if (data[i] == 0xff && m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            const long long height = data[i + 5] << 8 | data[i + 6];
            const long long width = data[i + 7] << 8 | data[i + 8];
            if (width * height > (1LL << 24)) {
                return true;
            }
        }
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || declaresHugeFrame(data, size)) {
        return 0;
    }
    setErrorCallback(quiet);
    const unsigned control = data[0];
    const int colorXform = static_cast<int>((control >> 1) & 3) % 3 - 1;
    auto dict = std::make_unique<Dict>(nullptr);
    if (control & 1) {
        dict->add("Length", Object(static_cast<int>(size - 1)));
    }
    if (control & 8) {
        dict->add("Width", Object(64));
        dict->add("Height", Object(64));
    }
    Dict *hints = dict.get();
    auto src = std::make_unique<MemStream>(reinterpret_cast<const char *>(data + 1), 0, static_cast<Goffset>(size - 1),
                                           Object(std::move(dict)));
    DCTStream s(std::move(src), colorXform, hints, 0);
    unsigned char buf[4096];
    for (int pass = 0; pass < 2; ++pass) {
        if (!s.rewind()) {
            continue;
        }
        // Output is capped so that a header declaring a huge image cannot make one input slow.
        for (int total = 0; total < (1 << 22);) {
            const int n = s.getChars(sizeof buf, buf);
            if (n <= 0) {
                break;
            }
            total += n;
        }
        s.close();
    }
    return 0;
}
