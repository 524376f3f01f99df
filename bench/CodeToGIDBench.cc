// Code-to-glyph maps that the raster device and the PostScript writer build once per font and program: the 256
// entries of each simple TrueType font of cairo and reportlab output, and the 65536 entries of a Japanese CID font
// that embeds nothing, drawn with IPA Gothic (four Unicode CMaps read backwards, the collection's Unicode
// values, GSUB vertical forms). The CMaps stay in the configuration's cache between iterations, as they do
// between the fonts of one document. Beside it, FreeType looking up every 16-bit code point in the same subtable:
// the lookups alone, which the map cannot do with fewer of.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/FontProgramFiles.h"
#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

const char *const ipaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::string fixture(const char *name)
{
    return std::string(CORVANE_SOURCE_DIR) + "/tests/data/fonts/" + name;
}

// The configuration over the data directory of the build, which holds the collections' Unicode CMaps.
class Configuration
{
public:
    Configuration()
    {
        GlobalParamsIniter::setCustomDataDir(CORVANE_BUILD_DATA_DIR);
        initer = std::make_unique<GlobalParamsIniter>(nullptr);
    }
    ~Configuration()
    {
        initer.reset();
        GlobalParamsIniter::setCustomDataDir("");
    }

private:
    std::unique_ptr<GlobalParamsIniter> initer;
};

// Object 3 of the fixture is reportlab's HeiseiMin-W3 with UniJIS-UCS2-H, object 4 the same with -V.
void BM_CIDCodeToGIDMap(benchmark::State &state)
{
    Configuration configuration;
    PDFDoc doc(std::make_unique<GooString>(fixture("cid-substitute-reportlab.pdf")));
    std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::load(ipaGothic, 0);
    if (!doc.isOk() || !ff) {
        state.SkipWithError("no fixture or no IPA Gothic");
        return;
    }
    const Ref ref{static_cast<int>(3 + state.range(0)), 0};
    const Object dict = doc.getXRef()->fetch(ref);
    const GfxCIDFont font("F1", ref, std::string("HeiseiMin-W3"), fontCIDType0, Ref::INVALID(), dict.getDictPtr());
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.getCodeToGIDMap(*ff));
    }
    state.SetItemsProcessed(state.iterations() * 65536);
    state.SetLabel(state.range(0) ? "Adobe-Japan1 vertical" : "Adobe-Japan1 horizontal");
}
BENCHMARK(BM_CIDCodeToGIDMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FreeTypeBMPLookups(benchmark::State &state)
{
    const std::vector<benchfiles::Program> files =
        benchfiles::readFiles({"/usr/share/fonts/opentype/ipafont-gothic"}, {".ttf"});
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (files.empty() || FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, files[0].data(), static_cast<FT_Long>(files[0].size()), 0, &face) != 0) {
        state.SkipWithError("FreeType cannot open IPA Gothic");
        return;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    for (auto _ : state) {
        unsigned int sum = 0;
        for (FT_ULong u = 0; u < 65536; ++u) {
            sum += FT_Get_Char_Index(face, u);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 65536);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeBMPLookups)->Unit(benchmark::kMillisecond);

void BM_SimpleCodeToGIDMap(benchmark::State &state)
{
    Configuration configuration;
    PDFDoc doc(std::make_unique<GooString>(fixture("truetype-simple.pdf")));
    if (!doc.isOk()) {
        state.SkipWithError("no fixture");
        return;
    }
    XRef *xref = doc.getXRef();
    std::vector<std::unique_ptr<Gfx8BitFont>> fonts;
    std::vector<std::vector<unsigned char>> programs;
    std::vector<std::unique_ptr<FoFiTrueType>> parsed;
    for (int num = 1; num < xref->getEntryCount(); ++num) {
        const Object obj = xref->fetch(num, 0);
        if (!obj.isDictObject() || !obj.dictLookupFetched("Subtype").isNameEqual("TrueType")) {
            continue;
        }
        const Object desc = obj.dictLookupFetched("FontDescriptor");
        if (!desc.isDictObject() || !desc.dictLookupUnfetched("FontFile2").isRefObject()) {
            continue;
        }
        const Ref file = desc.dictLookupUnfetched("FontFile2").getRefValue();
        auto font =
            std::make_unique<Gfx8BitFont>(xref, "F1", Ref{num, 0}, std::nullopt, fontTrueType, file, obj.getDictPtr());
        std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(xref);
        if (!bytes) {
            continue;
        }
        programs.push_back(std::move(*bytes));
        fonts.push_back(std::move(font));
    }
    for (const std::vector<unsigned char> &bytes : programs) {
        parsed.push_back(FoFiTrueType::make(bytes, 0));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < fonts.size(); ++i) {
            benchmark::DoNotOptimize(fonts[i]->getCodeToGIDMap(*parsed[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fonts.size()));
    state.SetLabel(std::to_string(fonts.size()) + " fonts");
}
BENCHMARK(BM_SimpleCodeToGIDMap)->Unit(benchmark::kMicrosecond);

} // namespace
