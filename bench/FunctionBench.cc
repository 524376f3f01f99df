// Function evaluation: tint transforms and shading colour functions run once per pixel. Each benchmark reports
// evaluations per second, over random inputs (every call computes) and over one repeated input (the cache
// answers). No other tool evaluates PDF functions on their own, so there is no reference to run beside these.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/Function.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// The function that PDF object text describes; the text and table outlive the parse's streams.
struct ParsedFunction
{
    explicit ParsedFunction(std::string textA) : text(std::move(textA))
    {
        Parser parser(&xref, std::make_unique<MemStream>(text.data(), 0, static_cast<Goffset>(text.size()), Object()),
                      true);
        func = Function::parse(parser.getObj());
    }
    std::string text;
    XRef xref;
    std::unique_ptr<Function> func;
};

std::string streamObject(const std::string &entries, const std::string &data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\n";
}

std::string randomBytes(size_t n)
{
    std::mt19937 gen(7);
    std::string out(n, '\0');
    for (char &c : out) {
        c = static_cast<char>(gen() & 0xff);
    }
    return out;
}

// A separation tint to CMYK through 256 samples.
std::string sampledTint()
{
    return streamObject("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [256] /BitsPerSample 8",
                        randomBytes(256 * 4));
}

// A CMYK to RGB lookup of 16 points per input.
std::string sampledCmykToRgb()
{
    return streamObject("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Size [16 16 16 16] "
                        "/BitsPerSample 8",
                        randomBytes(16 * 16 * 16 * 16 * 3));
}

// A two-ink tint transform of 20 operators as design tools write them.
std::string calculatorTint()
{
    return streamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                        "{ 2 copy add 1 gt { 0.5 mul exch 0.5 mul } if dup 0.9 mul 3 1 roll 0.2 mul exch dup 0.35 "
                        "mul 3 1 roll add 1 exch sub abs 2 div 0 }");
}

std::string exponentialGamma()
{
    return "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1] /C1 [1 0.7 0] /N 2.2 >>";
}

void runFunction(benchmark::State &state, const std::string &object)
{
    ParsedFunction parsed(object);
    if (!parsed.func) {
        state.SkipWithError("function did not parse");
        return;
    }
    Function &f = *parsed.func;
    const bool repeated = state.range(0) != 0;
    const int m = f.getInputSize();
    constexpr int batch = 1024;
    std::vector<double> inputs(static_cast<size_t>(batch) * m);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    for (double &x : inputs) {
        x = dist(gen);
    }
    double out[Function::maxArgs];
    double sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            f.transform(&inputs[repeated ? 0 : static_cast<size_t>(i) * m], out);
            sink += out[0];
        }
        benchmark::DoNotOptimize(sink);
    }
    const auto evaluations = static_cast<double>(state.iterations()) * batch;
    state.counters["evals/s"] = benchmark::Counter(evaluations, benchmark::Counter::kIsRate);
    state.SetLabel(repeated ? "repeated input" : "random inputs");
}

void BM_FunctionSampled1In4Out(benchmark::State &state)
{
    runFunction(state, sampledTint());
}
BENCHMARK(BM_FunctionSampled1In4Out)->ArgName("repeated")->Arg(0)->Arg(1);

void BM_FunctionSampled4In3Out(benchmark::State &state)
{
    runFunction(state, sampledCmykToRgb());
}
BENCHMARK(BM_FunctionSampled4In3Out)->ArgName("repeated")->Arg(0)->Arg(1);

void BM_FunctionCalculator20Ops(benchmark::State &state)
{
    runFunction(state, calculatorTint());
}
BENCHMARK(BM_FunctionCalculator20Ops)->ArgName("repeated")->Arg(0)->Arg(1);

void BM_FunctionExponential(benchmark::State &state)
{
    runFunction(state, exponentialGamma());
}
BENCHMARK(BM_FunctionExponential)->ArgName("repeated")->Arg(0)->Arg(1);

} // namespace
