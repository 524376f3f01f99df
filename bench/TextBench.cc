// The text device: pages of the documentation PDFs through display, layout and word list beside PyMuPDF's
// get_text("words") in the same run, and generated pages of 10^4 to 10^6 characters whose time and memory per
// character must stay flat. Both run as child processes (the text harness and Python), one page after another,
// so that each peak memory is its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchPdfFile.h"
#include "bench/BenchStatistics.h"
#include "bench/ChildRun.h"
#include "objects/Stream.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"

// Reaches the page's switch to the direct layout searches, which the benchmark compares with the indexed ones.
struct TextPageTestAccess
{
    static void setDirectLayout(TextPage *page, bool direct) { page->directLayout = direct; }
};

namespace {

const char *const documents[] = {
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf",
    "/usr/share/doc/r-doc-pdf/manual/refman.pdf",  "/usr/share/debian-reference/debian-reference.en.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",          "/usr/share/doc/octave/octave.pdf",
};

// Per-page milliseconds from lines "page N ms [ms]": the sum of the numbers after the page number.
std::vector<double> pageTimes(const std::string &output)
{
    std::vector<double> ms;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("page ", 0) != 0) {
            continue;
        }
        std::istringstream fields(line.substr(5));
        int page;
        double a = 0, b = 0;
        fields >> page >> a >> b;
        ms.push_back(a + b);
    }
    return ms;
}

// Our per-page distribution beside the reference's: its median and 95th percentile, both peaks, and the ratio of
// the medians.
void reportBeside(benchmark::State &state, const ChildRun &ours, const ChildRun &theirs)
{
    const std::vector<double> ourMs = pageTimes(ours.output);
    const std::vector<double> theirMs = pageTimes(theirs.output);
    reportDistribution(state, ourMs);
    state.counters["pages"] = static_cast<double>(ourMs.size());
    state.counters["peak_MiB"] = ours.maxRssKiB / 1024;
    state.counters["ref_median_ms"] = benchQuantile(theirMs, 0.5);
    state.counters["ref_p95_ms"] = benchQuantile(theirMs, 0.95);
    state.counters["ref_peak_MiB"] = theirs.maxRssKiB / 1024;
    const double ourMedian = benchQuantile(ourMs, 0.5);
    state.counters["median_ratio_ref_over_ours"] = ourMedian > 0 ? benchQuantile(theirMs, 0.5) / ourMedian : 0;
}

// Our harness with `ourArgs` before the document's path beside a PyMuPDF script that prints "page N ms" lines.
void runBeside(benchmark::State &state, const char *path, std::vector<std::string> ourArgs,
               const std::string &script)
{
    if (access(path, R_OK) != 0) {
        state.SkipWithError("document not installed");
        return;
    }
    ourArgs.insert(ourArgs.begin(), CORVANE_TEXT_TOOL);
    ourArgs.push_back(path);
    ChildRun ours, theirs;
    for (auto _ : state) {
        ours = runChild(ourArgs);
        theirs = runChild({"/usr/bin/python3", "-c", script, path});
    }
    reportBeside(state, ours, theirs);
}

// A PyMuPDF script timing `call` on every page.
std::string timedPerPage(const std::string &call)
{
    return "import fitz, sys, time\n"
           "doc = fitz.open(sys.argv[1])\n"
           "for i, page in enumerate(doc):\n"
           "    t = time.perf_counter()\n"
           "    " +
           call +
           "\n"
           "    print('page', i + 1, (time.perf_counter() - t) * 1000)\n";
}

void BM_TextDocument(benchmark::State &state, const char *path)
{
    runBeside(state, path, {"--time"}, timedPerPage("page.get_text('words')"));
}

// Plain text in reading order (display at 72 dpi, layout, getText) beside PyMuPDF's page.get_text().
void BM_TextPlainDocument(benchmark::State &state, const char *path)
{
    runBeside(state, path, {"--time", "--plain", "0"}, timedPerPage("page.get_text()"));
}

// A search for every distinct word of each page (display at 72 dpi, layout, then every hit of each word walked
// case-insensitively over line ends) beside PyMuPDF's search_for of every distinct word of its own word list on
// one text page per page; both times hold the text analysis and the searches.
void BM_TextSearchDocument(benchmark::State &state, const char *path)
{
    const std::string script = "import fitz, sys, time\n"
                               "doc = fitz.open(sys.argv[1])\n"
                               "for i, page in enumerate(doc):\n"
                               "    t = time.perf_counter()\n"
                               "    tp = page.get_textpage()\n"
                               "    hits = 0\n"
                               "    for w in sorted(set(w[4] for w in page.get_text('words', textpage=tp))):\n"
                               "        hits += len(page.search_for(w, quads=True, textpage=tp))\n"
                               "    print('page', i + 1, (time.perf_counter() - t) * 1000, 0, hits)\n";
    runBeside(state, path, {"--time", "--search-words"}, script);
}

// A one-page file of Courier text in a page of the given size.
std::string pagePdf(const std::string &content, double width, double height)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    };
    return benchPdfFile(objects);
}

struct GeneratedPage
{
    std::string pdf;
    long chars;
};

// The generated shapes, each with about n characters.
GeneratedPage generate(const std::string &shape, long n)
{
    std::string c;
    double width = 612, height = 792;
    const std::string word = "abcdefghij";
    if (shape == "columns") {
        // Three columns of lines of 30 characters.
        const long lines = n / 90 + 1;
        height = 12.0 * static_cast<double>(lines) + 100;
        for (int col = 0; col < 3; ++col) {
            c += "BT /F1 10 Tf " + std::to_string(40 + 200 * col) + " " + std::to_string(height - 50) + " Td 12 TL\n";
            for (long l = 0; l < lines; ++l) {
                c += "(" + word + " " + word.substr(0, 9) + " " + word.substr(0, 8) + ") '\n";
            }
            c += "ET\n";
        }
    } else if (shape == "letters") {
        // One-letter words 2 em apart across and down, 200 a line, as TJ arrays: every letter a block.
        const long lines = n / 200 + 1;
        width = 200 * 26 + 100;
        height = 26.0 * static_cast<double>(lines) + 100;
        c += "BT /F1 10 Tf 50 " + std::to_string(height - 50) + " Td 26 TL\n";
        for (long l = 0; l < lines; ++l) {
            c += "[";
            for (int i = 0; i < 200; ++i) {
                c += "(" + std::string(1, static_cast<char>('a' + (i + l) % 26)) + ") -2000 ";
            }
            c += "] TJ T*\n";
        }
        c += "ET\n";
    } else if (shape == "long line") {
        // Words of ten letters on one line.
        width = 6.6 * static_cast<double>(n) + 100;
        c += "BT /F1 10 Tf 50 400 Td (";
        for (long i = 0; i < n / 11 + 1; ++i) {
            c += word + " ";
        }
        c += ") Tj ET\n";
    } else if (shape == "tall two columns") {
        const long lines = n / 80 + 1;
        height = 12.0 * static_cast<double>(lines) + 100;
        for (int col = 0; col < 2; ++col) {
            c += "BT /F1 10 Tf " + std::to_string(40 + 280 * col) + " " + std::to_string(height - 50) + " Td 12 TL\n";
            for (long l = 0; l < lines; ++l) {
                c += "(" + word + " " + word + " " + word + " " + word.substr(0, 7) + ") '\n";
            }
            c += "ET\n";
        }
    } else if (shape == "shadowed line") {
        // A line and a different line a unit lower and a little to the right, their base lines in neighbouring
        // bins: the duplicate search of every word of the first looks along the second.
        width = 3.0 * static_cast<double>(n) + 200;
        std::string first, second;
        for (long i = 0; i < n / 6 + 1; ++i) {
            first += "ab ";
            second += "xy ";
        }
        c = "BT /F1 10 Tf 50 692.5 Td (" + first + ") Tj ET BT /F1 10 Tf 50.4 691.5 Td (" + second + ") Tj ET\n";
    } else {
        // A page 10^9 units square with two words far apart.
        width = height = 1e9;
        c = "BT /F1 10 Tf 10 10 Td (first) Tj ET BT /F1 10 Tf 999999000 999999000 Td (second) Tj ET\n";
        n = 11;
    }
    return {pagePdf(c, width, height), n};
}

std::string describeLayout(const TextPage &page)
{
    std::string out;
    char buf[400];
    for (const TextBlock *blk : page.getBlocks()) {
        double x0, y0, x1, y1, e0, f0, e1, f1;
        blk->getBBox(&x0, &y0, &x1, &y1);
        blk->getExtendedBBox(&e0, &f0, &e1, &f1);
        std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %d %d %d\n",
                      x0, y0, x1, y1, e0, f0, e1, f1, blk->getPriMin(), blk->getPriMax(), blk->getColumn(),
                      blk->getColumnCount(), blk->getTableId(), blk->isTableEnd(), blk->getLineCount());
        out += buf;
    }
    for (const TextFlow *flow = page.getFlows(); flow; flow = flow->getNext()) {
        out += "flow\n";
    }
    return out;
}

// The layout of an in-memory file, with the direct or the indexed searches.
std::string layoutOf(std::string pdf, bool direct)
{
    PDFDoc doc(std::make_unique<MemStream>(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull)));
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    TextPageTestAccess::setDirectLayout(dev.getTextPage(), direct);
    doc.displayPage(&dev, 1, 72, 72, 0, true, false, false);
    return describeLayout(*dev.getTextPage());
}

// A generated page in a temporary file for the harness, removed again with this object.
class GeneratedFile
{
public:
    explicit GeneratedFile(const std::string &pdf)
    {
        const int fd = mkstemp(name);
        if (fd < 0) {
            name[0] = 0;
            return;
        }
        close(fd);
        std::ofstream(name, std::ios::binary) << pdf;
    }
    ~GeneratedFile()
    {
        if (name[0]) {
            unlink(name);
        }
    }
    GeneratedFile(const GeneratedFile &) = delete;
    GeneratedFile &operator=(const GeneratedFile &) = delete;

    bool ok() const { return name[0] != 0; }
    const char *path() const { return name; }

private:
    char name[32] = "/tmp/corvane-text-bench-XXXXXX";
};

void BM_TextGenerated(benchmark::State &state, const char *shape)
{
    static GlobalParamsIniter initer(BenchRenderer::silenced);
    const GeneratedPage page = generate(shape, state.range(0));
    // The direct searches are quadratic in the blocks: they are compared where they finish in seconds.
    if (state.range(0) <= 10000) {
        state.counters["direct_equal"] = layoutOf(page.pdf, true) == layoutOf(page.pdf, false) ? 1 : 0;
    }
    const GeneratedFile file(page.pdf);
    if (!file.ok()) {
        state.SkipWithError("no temporary file");
        return;
    }
    ChildRun run;
    for (auto _ : state) {
        run = runChild({CORVANE_TEXT_TOOL, "--time", file.path()});
    }
    const std::vector<double> ms = pageTimes(run.output);
    const double total = ms.empty() ? 0 : ms[0];
    state.counters["page_ms"] = total;
    state.counters["ns_per_char"] = total * 1e6 / static_cast<double>(page.chars);
    state.counters["peak_MiB"] = run.maxRssKiB / 1024;
    state.counters["bytes_per_char"] = run.maxRssKiB * 1024 / static_cast<double>(page.chars);
}

// The text of a generated page in one output mode: "reading", "phys", "phys-area" (every character inside an
// area, which places the fragments in columns again) or "raw"; only the getText time is counted.
void BM_TextGeneratedOutput(benchmark::State &state, const char *shape, const char *mode)
{
    static GlobalParamsIniter initer(BenchRenderer::silenced);
    const GeneratedPage page = generate(shape, state.range(0));
    const GeneratedFile file(page.pdf);
    if (!file.ok()) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string m = mode;
    std::vector<std::string> args = {CORVANE_TEXT_TOOL, "--time", "--plain", "0"};
    if (m.rfind("phys", 0) == 0) {
        args.push_back("--phys");
    }
    if (m == "phys-area") {
        args.push_back("--area");
    }
    if (m == "raw") {
        args.push_back("--raw");
    }
    args.push_back(file.path());
    ChildRun run;
    for (auto _ : state) {
        run = runChild(args);
    }
    double textMs = 0;
    std::istringstream in(run.output);
    std::string word;
    int pageNum;
    double layoutMs;
    if (in >> word >> pageNum >> layoutMs >> textMs) {
        state.counters["text_ms"] = textMs;
    }
    state.counters["text_ns_per_char"] = textMs * 1e6 / static_cast<double>(page.chars);
    state.counters["peak_MiB"] = run.maxRssKiB / 1024;
}

} // namespace

BENCHMARK_CAPTURE(BM_TextDocument, R_intro, documents[0])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextDocument, R_exts, documents[1])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextDocument, refman, documents[2])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextDocument, debian_reference, documents[3])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextDocument, gnuplot, documents[4])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextDocument, octave, documents[5])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextGenerated, columns, "columns")->RangeMultiplier(10)->Range(10000, 1000000)->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGenerated, letters, "letters")->RangeMultiplier(10)->Range(10000, 1000000)->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGenerated, long_line, "long line")->RangeMultiplier(10)->Range(10000, 1000000)->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGenerated, tall_two_columns, "tall two columns")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGenerated, shadowed_line, "shadowed line")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGenerated, huge_page, "huge page")->Arg(11)->Iterations(1);
BENCHMARK_CAPTURE(BM_TextPlainDocument, R_intro, documents[0])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPlainDocument, R_exts, documents[1])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPlainDocument, refman, documents[2])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPlainDocument, debian_reference, documents[3])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPlainDocument, gnuplot, documents[4])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPlainDocument, octave, documents[5])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextSearchDocument, R_intro, documents[0])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextSearchDocument, R_exts, documents[1])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextSearchDocument, gnuplot, documents[4])->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextGeneratedOutput, columns_reading, "columns", "reading")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGeneratedOutput, columns_phys, "columns", "phys")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGeneratedOutput, columns_phys_area, "columns", "phys-area")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGeneratedOutput, columns_raw, "columns", "raw")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextGeneratedOutput, tall_two_columns_phys_area, "tall two columns", "phys-area")
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Iterations(1);
