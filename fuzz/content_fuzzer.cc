// Runs arbitrary bytes as the content stream of a page through the interpreter, with a device that does
// nothing, and once more as a nested stream of that page, so that operand handling, dispatch, the state stack
// and inline images see hostile input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "document/PageAttrs.h"
#include "fuzz/PdfFuzzing.h"
#include "interpreter/Gfx.h"
#include "interpreter/OutputDev.h"
#include "objects/Stream.h"

namespace {

using pdffuzzing::NullOutputDev;
using pdffuzzing::quiet;

Object contentStream(const uint8_t *data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    return Object(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    NullOutputDev dev;
    const PDFRectangle box(0, 0, 612, 792);
    const PDFRectangle crop(10, 10, 600, 780);
    Gfx page(nullptr, &dev, 1, nullptr, 72, 72, &box, &crop, 90, nullptr, nullptr);
    Object contents = contentStream(data, size);
    page.saveState();
    page.display(&contents);
    page.restoreState();

    Gfx child(nullptr, &dev, nullptr, &box, nullptr, nullptr, nullptr, &page);
    Object again = contentStream(data, size);
    child.display(&again, Gfx::DisplayType::form);
    return 0;
}
