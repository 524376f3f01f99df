// The interpreter's shading subdivision for devices that fill shadings piece by piece: pieces per second and
// heap allocations per piece for a patch mesh of 200 Coons patches (starting depth 3, 64 pieces each), a
// triangle mesh whose colours never settle (4096 pieces per triangle), a function-based shading of 4096
// rectangles and a black-to-white axial shading of 256 strips, each drawn by sh on a device that does nothing.
// The meshes of the Debian manuals (two triangles in octave.pdf, seven patches in asymptote.pdf) are of one
// colour each and cost a piece per triangle or patch, so synthetic meshes stand in for them. No other tool
// exposes its subdivision on its own, so there is no reference to run beside these.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "bench/BenchPdfFile.h"
#include "bench/HeapAllocations.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "interpreter/Gfx.h"
#include "interpreter/OutputDev.h"
#include "objects/Stream.h"
#include "tests/support/ShadingMeshData.h"

namespace {

class PieceCounter : public OutputDev
{
public:
    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return true; }
    bool interpretsType3Glyphs() override { return false; }
    void fill(GfxState *) override { ++pieces; }

    long long pieces = 0;
};

void quiet(ErrorCategory, Goffset, const char *) {}

std::string streamObject(const std::string &entries, const std::string &data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page file whose contents are "/Sh sh" with the shading as object 5 and `extra` from object 6 on.
std::string shadingFile(const std::string &shading, const std::vector<std::string> &extra = {})
{
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                                       "/Resources << /Shading << /Sh 5 0 R >> >> >>",
                                       streamObject("", "/Sh sh"), shading};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return benchPdfFile(bodies);
}

std::string patchMesh()
{
    const std::string data = testsupport::coonsSquarePatches(200, {0, 65535, 65535, 0});
    return streamObject("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16 "
                        "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1]",
                        data);
}

std::string triangleMesh()
{
    std::string data;
    for (int i = 0; i < 16; ++i) {
        const int x = (i % 8) * 25, y = (i / 8) * 50;
        const int vertices[3][3] = {{x, y, 0}, {x + 25, y, 65535}, {x, y + 50, 0}};
        for (const auto &v : vertices) {
            data += '\0' + testsupport::be16({v[0], v[1], v[2]});
        }
    }
    return streamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16 "
                        "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1]",
                        data);
}

void runShading(benchmark::State &state, const std::string &file)
{
    setErrorCallback(&quiet);
    auto str = std::make_unique<MemStream>(file.data(), 0, static_cast<Goffset>(file.size()), Object(objNull));
    PDFDoc doc(std::move(str));
    Page *page = doc.getCatalog()->getPage(1);
    if (!page) {
        state.SkipWithError("the benchmark file does not open");
        return;
    }
    PieceCounter dev;
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = heapAllocations();
        page->display(&dev, 72, 72, 0, false, true, false);
        allocations += heapAllocations() - before;
    }
    const double pieces = static_cast<double>(dev.pieces);
    state.counters["pieces/s"] = benchmark::Counter(pieces, benchmark::Counter::kIsRate);
    state.counters["pieces/page"] = pieces / static_cast<double>(state.iterations());
    state.counters["allocs/piece"] = static_cast<double>(allocations) / pieces;
}

void BM_PatchMeshSubdivision(benchmark::State &state)
{
    runShading(state, shadingFile(patchMesh()));
}
BENCHMARK(BM_PatchMeshSubdivision);

void BM_TriangleMeshSubdivision(benchmark::State &state)
{
    runShading(state, shadingFile(triangleMesh()));
}
BENCHMARK(BM_TriangleMeshSubdivision);

void BM_FunctionShadingSubdivision(benchmark::State &state)
{
    runShading(state,
               shadingFile("<< /ShadingType 1 /ColorSpace /DeviceGray /Function 6 0 R /Matrix [200 0 0 100 0 0] >>",
                           {streamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                                         "{ add 100000 mul sin 0.5 mul 0.5 add }")}));
}
BENCHMARK(BM_FunctionShadingSubdivision);

void BM_AxialStrips(benchmark::State &state)
{
    runShading(state, shadingFile("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function "
                                  "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"));
}
BENCHMARK(BM_AxialStrips);

} // namespace
