// Opens arbitrary bytes as a document from memory and renders its first page through the raster device, so that
// the interpreter, the device's text, image, group, pattern and shading faces and the rasteriser see hostile
// files whole. Its seeds are the raster device's fault fixtures (fuzz/corpus/render, written small by
// tests/data/raster/faults/make_fault_fixtures.py) and the document target's seeds:
//   render_fuzzer -dict=fuzz/pdf.dict NEW_CORPUS fuzz/corpus/render fuzz/corpus/document
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "fuzz/PdfFuzzing.h"
#include "raster/DadazuOutputDev.h"

namespace {

constexpr double dpi = 36;
// A larger page costs the run its time clearing and compositing pixels rather than reading the file.
constexpr double maxPagePixels = 16'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static GlobalParamsIniter initer(&pdffuzzing::quiet);
    const std::unique_ptr<PDFDoc> doc = pdffuzzing::openDocument(data, size);
    if (!doc || doc->getNumPages() < 1) {
        return 0;
    }
    Page *page = doc->getPage(1);
    if (!page) {
        return 0;
    }
    const double pixels = std::fabs(page->getCropWidth() * dpi / 72) * std::fabs(page->getCropHeight() * dpi / 72);
    if (!(pixels <= maxPagePixels)) {
        return 0;
    }
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 4, white);
    dev.startDoc(doc.get());
    doc->displayPage(&dev, 1, dpi, dpi, 0, false, true, false);
    return 0;
}
