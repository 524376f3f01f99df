// Simple fonts built per second from the font dictionaries of the Debian documentation PDFs: what a viewer pays
// for every font of a page it opens (descriptor, encoding, Unicode from glyph names, ToUnicode CMap, widths, and
// for embedded Type 1 and Type 1C programs the decoding of the program for its built-in encoding).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

struct FontDict
{
    XRef *xref;
    Ref ref;
    Object dict;
    GfxFontType type;
    std::optional<std::string> name;
    Ref embedded;
};

// The type a simple font's Subtype and font-file entry declare, which is what its program is in these files.
GfxFontType declaredType(const Dict *font, Ref *embedded)
{
    *embedded = Ref::INVALID();
    const Object subtype = font->lookup("Subtype");
    if (subtype.isNameEqual("Type3")) {
        return fontType3;
    }
    GfxFontType type = subtype.isNameEqual("TrueType") ? fontTrueType : fontType1;
    if (const Object desc = font->lookup("FontDescriptor"); desc.isDictObject()) {
        const GfxFontType kinds[] = {fontType1, fontTrueType, fontType1C};
        const char *keys[] = {"FontFile", "FontFile2", "FontFile3"};
        for (int i = 0; i < 3; ++i) {
            if (const Object &obj = desc.dictLookupUnfetched(keys[i]); obj.isRefObject()) {
                *embedded = obj.getRefValue();
                return kinds[i];
            }
        }
    }
    return type;
}

// The documents stay open for the whole run: the fonts read their embedded programs through them.
class DocumentationFonts
{
public:
    DocumentationFonts() : initer(nullptr)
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
            FontDict font{xref, {num, 0}, Object(objNull), fontUnknownType, std::nullopt, Ref::INVALID()};
            font.type = declaredType(dict, &font.embedded);
            if (const Object base = dict->lookup("BaseFont"); base.isName()) {
                font.name = base.getNameString();
            }
            font.dict = std::move(obj);
            fonts.push_back(std::move(font));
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
        const bool embedded = font.embedded != Ref::INVALID();
        if (state.range(0) == 0 || (state.range(0) == 1) != embedded) {
            selected.push_back(&font);
        }
    }
    if (selected.empty()) {
        state.SkipWithError("no documentation PDFs under /usr/share/doc");
        return;
    }
    for (auto _ : state) {
        for (const FontDict *font : selected) {
            std::optional<std::string> name = font->name;
            Gfx8BitFont built(font->xref, "F", font->ref, std::move(name), font->type, font->embedded,
                              font->dict.getDictPtr());
            benchmark::DoNotOptimize(built.getWidth(32));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(selected.size()));
    const char *labels[] = {" simple fonts", " without a program", " with an embedded program"};
    state.SetLabel(std::to_string(selected.size()) + labels[state.range(0)]);
}
BENCHMARK(BM_BuildSimpleFonts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
