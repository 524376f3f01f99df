// Regenerating and storing the appearance of every widget of a 500-field reportlab form (bench/data/
// make-field-form.py: text fields of four kinds and five border styles, check boxes, radio buttons, combo and
// list boxes), beside PyMuPDF's Widget.update() over the same widgets in the same run. Opening the document and
// listing its widgets are outside the times on both sides.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "base/Error.h"
#include "base/GooString.h"
#include "bench/BenchStatistics.h"
#include "bench/ChildRun.h"
#include "document/PDFDoc.h"
#include "document/Page.h"

namespace {

// Measures updateAppearanceStream over the form's widgets, then has a Python child do the same job
// with PyMuPDF, and reports both distributions and their ratio. formPath supplies the form,
// widgetsOf lists the widgets, and each iteration adds one time to ourMs. The child starts only
// after the loop, because the size of ourMs tells it how many runs to make; runTimes turns its
// printed lines back into milliseconds.
void quiet(ErrorCategory, Goffset, const char *) {}

// The form, made once per process; empty when reportlab cannot make it.
const std::string &formPath()
{
    static const std::string path = [] {
        const std::string out = (std::filesystem::temp_directory_path() / "corvane-bench-fields.pdf").string();
        // The form is made again in each process, even when the file already exists. A failed
        // script yields an empty path, which the benchmark reports as skipped.
        const ChildRun run =
            runChild({"/usr/bin/python3", std::string(CORVANE_SOURCE_DIR) + "/bench/data/make-field-form.py", out});
        return run.status == 0 ? out : std::string();
    }();
    return path;
}

std::vector<AnnotWidget *> widgetsOf(PDFDoc *doc)
{
    // The pointers own nothing and hold only as long as the document's annotations do, so the
    // caller keeps the list no longer than its PDFDoc.
    std::vector<AnnotWidget *> widgets;
    for (int p = 1; p <= doc->getNumPages(); ++p) {
        for (const std::shared_ptr<Annot> &annot : doc->getPage(p)->getAnnots()->getAnnots()) {
            if (auto *widget = dynamic_cast<AnnotWidget *>(annot.get()); widget && widget->getField()) {
                widgets.push_back(widget);
            }
        }
    }
    return widgets;
}

// The keep list holds pages and widgets until the script ends, so that none is destroyed while the
// clock runs. The document is opened once for all runs, whereas our loop opens it afresh each
// time.
const char *const pyMuPDFUpdate = "import fitz, sys, time\n"
                                  "doc = fitz.open(sys.argv[1])\n"
                                  "keep = []\n"
                                  "for run in range(int(sys.argv[2])):\n"
                                  "    total, count = 0.0, 0\n"
                                  "    for page in doc:\n"
                                  "        widgets = list(page.widgets())\n"
                                  "        keep.append(page)\n"
                                  "        keep.extend(widgets)\n"
                                  "        t = time.perf_counter()\n"
                                  "        for w in widgets:\n"
                                  "            w.update()\n"
                                  "        total += time.perf_counter() - t\n"
                                  "        count += len(widgets)\n"
                                  "    print('run', count, total * 1000)\n";

// Milliseconds per run from lines "run COUNT MS".
std::vector<double> runTimes(const std::string &output, int *count)
{
    std::vector<double> ms;
    static const std::regex line(R"(run (\d+) ([0-9.eE+-]+))");
    // A line "run 500 12.5" sets the count to 500 and appends 12.5. Each match overwrites the
    // count, so the last one stands; with no match it keeps the caller's value.
    for (auto m = std::sregex_iterator(output.begin(), output.end(), line); m != std::sregex_iterator(); ++m) {
        *count = std::stoi((*m)[1].str());
        ms.push_back(std::stod((*m)[2].str()));
    }
    return ms;
}

void BM_FieldAppearances(benchmark::State &state)
{
    setErrorCallback(&quiet);
    if (formPath().empty()) {
        state.SkipWithError("reportlab could not make the form");
        return;
    }
    std::vector<double> ourMs;
    size_t widgetCount = 0;
    for (auto _ : state) {
        PDFDoc doc(std::make_unique<GooString>(formPath()));
        const std::vector<AnnotWidget *> widgets = widgetsOf(&doc);
        widgetCount = widgets.size();
        const auto start = std::chrono::steady_clock::now();
        for (AnnotWidget *widget : widgets) {
            widget->updateAppearanceStream();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // UseManualTime takes the iteration's time from this call, which leaves opening and
        // listing out of it.
        state.SetIterationTime(elapsed.count());
        ourMs.push_back(elapsed.count() * 1000);
    }

    const ChildRun theirs =
        runChild({"/usr/bin/python3", "-c", pyMuPDFUpdate, formPath(), std::to_string(ourMs.size())});
    int theirCount = 0;
    const std::vector<double> theirMs = runTimes(theirs.output, &theirCount);
    reportDistribution(state, ourMs);
    state.counters["widgets"] = static_cast<double>(widgetCount);
    state.counters["ref_widgets"] = theirCount;
    state.counters["ref_median_ms"] = benchQuantile(theirMs, 0.5);
    state.counters["ref_p95_ms"] = benchQuantile(theirMs, 0.95);
    const double ourMedian = benchQuantile(ourMs, 0.5);
    // Above 1 means ours is faster: 30 ms against our 10 ms gives 3. A zero median reports 0
    // instead of dividing.
    state.counters["median_ratio_ref_over_ours"] = ourMedian > 0 ? benchQuantile(theirMs, 0.5) / ourMedian : 0;
}

} // namespace

BENCHMARK(BM_FieldAppearances)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
