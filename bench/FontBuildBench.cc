// Simple fonts built per second from the font dictionaries of the Debian documentation PDFs: what a viewer pays
// for every font of a page it opens (the kind of font and program, descriptor, encoding, Unicode from glyph names,
// ToUnicode CMap, widths, and for embedded Type 1 and Type 1C programs the decoding of the program for its
// built-in encoding).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

struct FontDict
{
    XRef *xref;
    Ref ref;
    Object dict;
    bool embedded;
};

// The documents stay open for the whole run: the fonts read their embedded programs through them.
class DocumentationFonts
{
public:
    DocumentationFonts() : initer([](ErrorCategory, Goffset, const char *) {})
    {
        std::vector<std::string> paths;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".pdf") {
                paths.push_back(it->path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const std::string &path : paths) {
            auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
            if (doc->isOk()) {
                collect(doc->getXRef());
                docs.push_back(std::move(doc));
            }
        }
    }

    std::vector<FontDict> fonts;

private:
    void collect(XRef *xref)
    {
        for (int num = 1; num < xref->getEntryCount(); ++num) {
            Object obj = xref->fetch(num, 0);
            if (!obj.isDictObject() || !obj.getDictPtr()->is("Font")) {
                continue;
            }
            const Dict *dict = obj.getDictPtr();
            const Object subtype = dict->lookup("Subtype");
            if (!subtype.isNameEqual("Type1") && !subtype.isNameEqual("TrueType") && !subtype.isNameEqual("Type3") &&
                !subtype.isNameEqual("MMType1")) {
                continue;
            }
            Ref embedded = Ref::INVALID();
            GfxFont::getFontType(xref, dict, &embedded);
            fonts.push_back({xref, {num, 0}, std::move(obj), embedded != Ref::INVALID()});
        }
    }

    GlobalParamsIniter initer;
    std::vector<std::unique_ptr<PDFDoc>> docs;
};

DocumentationFonts &documentationFonts()
{
    static DocumentationFonts fonts;
    return fonts;
}

// Arg 0: every simple font; 1: those without an embedded program; 2: those with one.
void BM_BuildSimpleFonts(benchmark::State &state)
{
    std::vector<const FontDict *> selected;
    for (const FontDict &font : documentationFonts().fonts) {
        if (state.range(0) == 0 || (state.range(0) == 1) != font.embedded) {
            selected.push_back(&font);
        }
    }
    if (selected.empty()) {
        state.SkipWithError("no documentation PDFs under /usr/share/doc");
        return;
    }
    for (auto _ : state) {
        for (const FontDict *font : selected) {
            std::unique_ptr<GfxFont> built = GfxFont::makeFont(font->xref, "F", font->ref, font->dict.getDictPtr());
            benchmark::DoNotOptimize(built->getWidth(32));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(selected.size()));
    const char *labels[] = {" simple fonts", " without a program", " with an embedded program"};
    state.SetLabel(std::to_string(selected.size()) + labels[state.range(0)]);
}
BENCHMARK(BM_BuildSimpleFonts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
