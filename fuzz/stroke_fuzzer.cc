// Arbitrary paths and line state through the rasteriser's fills and strokes, on a small bitmap of any colour
// mode, with and without anti-aliasing: dashes, caps, joins, stroke adjustment, thin-line modes, clips and
// matrices, NaN, infinities and huge numbers among the values.
//
// Input: a flags byte (bit 0 anti-aliasing, bits 1-3 the colour mode, bit 4 stroke adjustment, bits 5-6 the
// thin-line mode, bit 7 clip to the path itself), cap, join, then the numbers miter limit, line width, minimum
// line width, flatness, the six of the matrix, a dash count byte with that many numbers and the phase, the clip
// rectangle's four, and path operations to the end: a byte (0 moveTo, 1 lineTo, 2 curveTo, 3 close) and its
// numbers. A number is a tag byte, 0xf9..0xff for raw bits, 1e-9, -1e300, 1e300, -inf, inf and NaN, else with
// the next byte a 16-bit value in sixteenths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"

namespace {

struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t pos = 0;

    bool done() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    double number()
    {
        const uint8_t tag = byte();
        switch (tag) {
        case 0xff:
            return std::numeric_limits<double>::quiet_NaN();
        case 0xfe:
            return std::numeric_limits<double>::infinity();
        case 0xfd:
            return -std::numeric_limits<double>::infinity();
        case 0xfc:
            return 1e300;
        case 0xfb:
            return -1e300;
        case 0xfa:
            return 1e-9;
        case 0xf9: {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits = bits << 8 | byte();
            }
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        default:
            return static_cast<int16_t>(tag << 8 | byte()) / 16.0;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every curve may become 1024 lines and every line an outline of ten points: larger inputs add only time.
    if (size > 1024) {
        return 0;
    }
    Reader in{data, size};
    const uint8_t flags = in.byte();
    const auto mode = static_cast<DadazuColorMode>((flags >> 1 & 7) % dadazuColorModeCount);
    DadazuBitmap bitmap(61, 37, 1, mode, mode != dadazuModeMono1);
    Dadazu dz(&bitmap, flags & 1, nullptr);
    dz.setLineCap(static_cast<DadazuLineCap>(in.byte() % 3));
    dz.setLineJoin(static_cast<DadazuLineJoin>(in.byte() % 3));
    dz.setMiterLimit(in.number());
    dz.setLineWidth(in.number());
    dz.setMinLineWidth(in.number());
    dz.setFlatness(in.number());
    dz.setStrokeAdjust(flags & 0x10);
    dz.setThinLineMode(static_cast<DadazuThinLineMode>((flags >> 5 & 3) % 3));
    DadazuMatrix m;
    for (double &v : m) {
        v = in.number();
    }
    dz.setMatrix(m);
    std::vector<double> dash(in.byte() % 7);
    for (double &d : dash) {
        d = in.number();
    }
    const double phase = in.number();
    dz.setLineDash(std::move(dash), phase);
    const double cx0 = in.number(), cy0 = in.number(), cx1 = in.number(), cy1 = in.number();
    dz.clipToRect(cx0, cy0, cx1, cy1);

    DadazuPath path;
    while (!in.done()) {
        switch (in.byte() % 4) {
        case 0: {
            const double x = in.number();
            path.moveTo(x, in.number());
            break;
        }
        case 1: {
            const double x = in.number();
            path.lineTo(x, in.number());
            break;
        }
        case 2: {
            double v[6];
            for (double &d : v) {
                d = in.number();
            }
            path.curveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        }
        default:
            path.close(in.byte() & 1);
            break;
        }
    }
    dz.pathAllOutside(path);
    dz.stroke(path);
    dz.strokeNarrow(path);
    dz.makeStrokePath(path, dz.getLineWidth(), true);
    if (flags & 0x80) {
        dz.clipToPath(path, flags & 0x40);
    }
    dz.strokeWide(path, 3.5);
    dz.fill(&path, false);
    dz.fill(&path, true);
    return 0;
}
