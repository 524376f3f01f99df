// Parses arbitrary bytes as one PDF object, builds the function it describes and evaluates it (and a copy) at
// points inside, on the edges of and outside its domain, NaN and infinities among them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/Error.h"
#include "graphics/Function.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

void evaluate(Function &f, const uint8_t *data, size_t size)
{
    const int m = f.getInputSize();
    double in[Function::maxArgs];
    double out[Function::maxArgs];
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e300, -1e300};
    for (int point = 0; point < 12; ++point) {
        for (int i = 0; i < m; ++i) {
            const double lo = f.getDomainMin(i);
            const double hi = f.getDomainMax(i);
            // Some points come from the input bytes so that the fuzzer can steer them.
            const uint8_t b = size ? data[(static_cast<size_t>(point) * 31 + i) % size] : 0;
            if (point < 5) {
                in[i] = lo + (hi - lo) * (point / 4.0);
            } else if (point < 10) {
                in[i] = specials[(point + i) % 5];
            } else {
                in[i] = lo + (hi - lo) * ((b - 64) / 128.0);
            }
        }
        f.transform(in, out);
        f.transform(in, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Sample tables and programs grow with the data; larger inputs add nothing but time.
    if (size > 65536) {
        return 0;
    }
    setErrorCallback(quiet);
    {
        XRef xref;
        const char *bytes = reinterpret_cast<const char *>(data);
        Parser parser(&xref, std::make_unique<MemStream>(bytes, 0, static_cast<Goffset>(size), Object(objNull)), true);
        const Object obj = parser.getObj();
        if (std::unique_ptr<Function> f = Function::parse(obj)) {
            evaluate(*f, data, size);
            std::unique_ptr<Function> copy = f->copy();
            f.reset();
            evaluate(*copy, data, size);
            copy->resultsDiffer(*copy);
        }
    }
    setErrorCallback(nullptr);
    return 0;
}
