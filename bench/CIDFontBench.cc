// getNextChar of a composite font, which the interpreter and text extraction call for every character of CJK
// text: the CMap walk of a two-byte code, the ToUnicode lookup and the binary search over a long W (or W2)
// array. The font is read from a PDF made in memory, over the predefined UniJIS-UCS2-H and -V CMaps of the
// vendored resources. No other tool exposes this step alone; BM_CMapLookupCid (CharacterMapsBench) measures the
// CMap walk that is its floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GfxCIDFont.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

const std::string sourceDir = CORVANE_SOURCE_DIR;

// The Unicode values of the text: hiragana, katakana and the first 6,000 unified ideographs, which
// UniJIS-UCS2 maps to CIDs spread over the whole collection.
std::vector<unsigned> textUnicode(size_t length)
{
    std::vector<unsigned> out;
    std::uint32_t x = 12345;
    for (size_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        const unsigned r = (x >> 8) % 1000;
        out.push_back(r < 300 ? 0x3041 + r % 0x53 : r < 400 ? 0x30a1 + r % 0x56 : 0x4e00 + (x >> 4) % 6000);
    }
    return out;
}

std::string stream(const std::string &dict, const std::string &data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A W array over 20,000 CIDs as producers write them: runs of single widths, with ranges between.
std::string widthArray(bool vertical)
{
    std::string w = vertical ? "/W2 [" : "/W [";
    for (int cid = 1; cid < 20000; cid += 25) {
        w += std::to_string(cid) + " [";
        for (int i = 0; i < 20; ++i) {
            w += vertical ? "-1000 " + std::to_string(400 + i) + " 880 " : std::to_string(500 + (cid + i) % 500) + " ";
        }
        w +=
            "] " + std::to_string(cid + 20) + " " + std::to_string(cid + 24) + (vertical ? " -900 500 870 " : " 1000 ");
    }
    return w + "]";
}

// A ToUnicode CMap that maps every two-byte code to itself, in ranges as producers write them.
std::string toUnicode()
{
    std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <0000> "
                       "<ffff> endcodespacerange\n256 beginbfrange\n";
    char line[48];
    for (unsigned hi = 0; hi < 256; ++hi) {
        std::snprintf(line, sizeof line, "<%02x00> <%02xff> <%02x00>\n", hi, hi, hi);
        text += line;
    }
    return text + "endbfrange\nendcmap end end\n";
}

class CIDFontFixture
{
public:
    explicit CIDFontFixture(bool vertical) : initer([](ErrorCategory, Goffset, const char *) {})
    {
        globalParams->addCMapDir("Adobe-Japan1", sourceDir + "/data/cmap-resources/Adobe-Japan1-7/CMap");
        file = "%PDF-1.7\n1 0 obj\n" + stream("", toUnicode()) +
               "\nendobj\n2 0 obj\n<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Face /CIDSystemInfo << "
               "/Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 " +
               widthArray(vertical) +
               " >>\nendobj\n3 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /Face /Encoding /" +
               (vertical ? "UniJIS-UCS2-V" : "UniJIS-UCS2-H") +
               " /ToUnicode 1 0 R /DescendantFonts [2 0 R] >>\nendobj\ntrailer\n<< /Root 3 0 R >>\n%%EOF\n";
        str = std::make_unique<MemStream>(file.data(), 0, static_cast<Goffset>(file.size()), Object(objNull));
        bool reconstructed = false;
        xref = std::make_unique<XRef>(str.get(), 0, 0, &reconstructed, true);
        const Object dict = xref->fetch(3, 0);
        if (dict.isDictObject()) {
            font = GfxFont::makeFont(xref.get(), "F1", {3, 0}, dict.getDictPtr());
        }
        for (unsigned u : textUnicode(20000)) {
            text.push_back(static_cast<char>(u >> 8));
            text.push_back(static_cast<char>(u & 0xff));
        }
    }

    GlobalParamsIniter initer;
    std::string file;
    std::unique_ptr<MemStream> str;
    std::unique_ptr<XRef> xref;
    std::unique_ptr<GfxFont> font;
    std::string text;
};

// Arg 0: horizontal with W; 1: vertical with W2.
void BM_CIDFontGetNextChar(benchmark::State &state)
{
    CIDFontFixture fixture(state.range(0) == 1);
    const GfxFont *font = fixture.font.get();
    if (!font || !font->isOk() || !font->isCIDFont()) {
        state.SkipWithError("the font could not be made");
        return;
    }
    const std::string &text = fixture.text;
    size_t chars = 0;
    for (auto _ : state) {
        double advance = 0;
        Unicode unicode = 0;
        chars = 0;
        for (size_t i = 0; i < text.size(); ++chars) {
            CharCode cid = 0;
            const Unicode *u = nullptr;
            int n = 0;
            double dx = 0, dy = 0, ox = 0, oy = 0;
            i += static_cast<size_t>(font->getNextChar(text.data() + i, static_cast<int>(text.size() - i), &cid, &u, &n,
                                                       &dx, &dy, &ox, &oy));
            advance += dx + dy + ox;
            unicode += n ? u[0] : 0;
        }
        benchmark::DoNotOptimize(advance);
        benchmark::DoNotOptimize(unicode);
    }
    const auto *cidFont = static_cast<const GfxCIDFont *>(font);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chars));
    // Seconds per character, printed with its SI prefix ("48n" is 48 ns).
    state.counters["time/char"] = benchmark::Counter(
        static_cast<double>(chars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(state.range(0) == 1 ? cidFont->getVerticalExceptions().size()
                                                      : cidFont->getWidthExceptions().size()) +
                   " width entries");
}
BENCHMARK(BM_CIDFontGetNextChar)->Arg(0)->Arg(1);

} // namespace
