// Operators per second through the content-stream interpreter, driving a device that does nothing, over every
// page of the Debian documentation PDFs: the page display decodes and tokenises each content stream,
// dispatches each operator through the table and keeps the state stack. Operators whose drawing is not built
// yet (text, colour, paths, forms) cost only their dispatch, so this measures the interpreter's loop itself.
//
// Beside it, in the same run, MuPDF (through PyMuPDF) runs the same pages into a display list, its lightest
// device that sees every drawing call; it also lays out text and interprets forms, so it does more per page.
// Its rate is given over our operator count of the same pages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "interpreter/Gfx.h"
#include "interpreter/OutputDev.h"
#include "objects/Stream.h"

namespace {

class NullOutputDev : public OutputDev
{
public:
    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return true; }
    bool interpretsType3Glyphs() override { return false; }
};

void quiet(ErrorCategory, Goffset, const char *) {}

void displayAllPages(PDFDoc *doc, OutputDev *out)
{
    Catalog *catalog = doc->getCatalog();
    const int pages = catalog->getNumPages();
    for (int i = 1; i <= pages; ++i) {
        if (Page *page = catalog->getPage(i)) {
            page->display(out, 72, 72, 0, false, true, false);
        }
    }
}

// The operators a display of every page runs, counted once through the interpreter's profiling table.
long long countOperators(PDFDoc *doc)
{
    static std::map<PDFDoc *, long long> counted;
    if (auto it = counted.find(doc); it != counted.end()) {
        return it->second;
    }
    GlobalParamsIniter params(&quiet);
    globalParams->setProfileCommands(true);
    NullOutputDev dev;
    dev.startProfile();
    displayAllPages(doc, &dev);
    globalParams->setProfileCommands(false);
    long long total = 0;
    const std::unique_ptr<ProfileTable> table = dev.endProfile();
    for (const auto &[name, record] : *table) {
        total += record.count;
    }
    counted[doc] = total;
    return total;
}

PDFDoc *openDoc(benchmark::State &state, const char *path)
{
    static std::map<std::string, std::unique_ptr<PDFDoc>> docs;
    setErrorCallback(&quiet);
    auto &doc = docs[path];
    if (!doc && std::filesystem::exists(path)) {
        doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    }
    if (!doc || !doc->isOk()) {
        state.SkipWithError("the documentation PDF is missing");
        return nullptr;
    }
    return doc.get();
}

void report(benchmark::State &state, PDFDoc *doc, long long operators)
{
    const int pages = doc->getCatalog()->getNumPages();
    state.counters["pages"] = pages;
    state.counters["ops/page"] = static_cast<double>(operators) / pages;
    state.counters["ops/s"] =
        benchmark::Counter(static_cast<double>(operators), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per page"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InterpretPages(benchmark::State &state, const char *path)
{
    PDFDoc *doc = openDoc(state, path);
    if (!doc) {
        return;
    }
    const long long operators = countOperators(doc);
    NullOutputDev dev;
    for (auto _ : state) {
        displayAllPages(doc, &dev);
    }
    report(state, doc, operators);
}

// The decoded bytes of every page's contents, kept in memory.
const std::vector<std::string> &decodedContents(PDFDoc *doc)
{
    static std::map<PDFDoc *, std::vector<std::string>> cache;
    auto &contents = cache[doc];
    if (!contents.empty()) {
        return contents;
    }
    Catalog *catalog = doc->getCatalog();
    for (int i = 1; i <= catalog->getNumPages(); ++i) {
        Page *page = catalog->getPage(i);
        if (!page) {
            continue;
        }
        Object obj = page->getContents();
        std::string bytes;
        auto append = [&bytes](const Object &stream) {
            if (!stream.isStream() || !stream.getStream()->rewind()) {
                return;
            }
            unsigned char buf[4096];
            int n;
            while ((n = stream.getStream()->getChars(sizeof buf, buf)) > 0) {
                bytes.append(reinterpret_cast<const char *>(buf), static_cast<size_t>(n));
            }
            stream.getStream()->close();
            bytes += '\n';
        };
        if (obj.isArray()) {
            for (int j = 0; j < obj.arrayGetLength(); ++j) {
                append(obj.getArrayItem(j));
            }
        } else {
            append(obj);
        }
        contents.push_back(std::move(bytes));
    }
    return contents;
}

// The loop alone: the same operators read from decoded content in memory, one page interpreter per page.
void BM_InterpretDecodedContent(benchmark::State &state, const char *path)
{
    PDFDoc *doc = openDoc(state, path);
    if (!doc) {
        return;
    }
    const long long operators = countOperators(doc);
    const std::vector<std::string> &contents = decodedContents(doc);
    NullOutputDev dev;
    const PDFRectangle box(0, 0, 612, 792);
    for (auto _ : state) {
        for (const std::string &bytes : contents) {
            Object stream(
                std::make_unique<MemStream>(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)));
            Gfx gfx(doc, &dev, 1, nullptr, 72, 72, &box, nullptr, 0, nullptr, nullptr);
            gfx.display(&stream);
        }
    }
    report(state, doc, operators);
}

// Seconds per pass of PyMuPDF making the display list of every page: the median of three passes after a
// warm-up pass; negative when PyMuPDF cannot run.
double referenceSeconds(const char *path)
{
    const std::string script = "import fitz, statistics, sys, time\n"
                               "doc = fitz.open(sys.argv[1])\n"
                               "def run():\n"
                               "    t = time.perf_counter()\n"
                               "    for page in doc:\n"
                               "        page.get_displaylist()\n"
                               "    return time.perf_counter() - t\n"
                               "run()\n"
                               "print(statistics.median(run() for _ in range(3)))\n";
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) {
        seconds = -1;
    }
    pclose(pipe);
    return seconds;
}

void BM_ReferenceDisplayList(benchmark::State &state, const char *path)
{
    PDFDoc *doc = openDoc(state, path);
    if (!doc) {
        return;
    }
    const long long operators = countOperators(doc);
    for (auto _ : state) {
        const double seconds = referenceSeconds(path);
        if (seconds < 0) {
            state.SkipWithError("PyMuPDF is not available");
            return;
        }
        state.SetIterationTime(seconds);
    }
    report(state, doc, operators);
}

#define INTERPRETER_BENCH(name, path)                                                                                  \
    BENCHMARK_CAPTURE(BM_InterpretPages, name, path)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(BM_InterpretDecodedContent, name, path)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK_CAPTURE(BM_ReferenceDisplayList, name, path)                                                             \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseManualTime()                                                                                              \
        ->Iterations(1)

INTERPRETER_BENCH(R_intro, "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf");
INTERPRETER_BENCH(R_exts, "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf");
INTERPRETER_BENCH(refman, "/usr/share/doc/r-doc-pdf/manual/refman.pdf");
INTERPRETER_BENCH(gnuplot, "/usr/share/doc/gnuplot/gnuplot.pdf");
INTERPRETER_BENCH(octave, "/usr/share/doc/octave/octave.pdf");
INTERPRETER_BENCH(asymptote, "/usr/share/doc/asymptote/asymptote.pdf");
INTERPRETER_BENCH(CAD, "/usr/share/doc/asymptote/CAD.pdf");
INTERPRETER_BENCH(pixel, "/usr/share/doc/asymptote/examples/pixel.pdf");

} // namespace
