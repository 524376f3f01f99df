#ifndef CORVANE_GRAPHICS_FUNCTION_H
#define CORVANE_GRAPHICS_FUNCTION_H

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "objects/Object.h"

class Array;
class Dict;

// The state of one top-level parse. A stitching function may name the same sub-function many times and nest
// through references without a loop, so a few objects can describe a tree of millions of functions or tables:
// the limits bound the whole tree, not each function alone, and each object is read from the file only once.
struct FunctionParseState
{
    // Deeper nesting of stitching functions than real files use, and shallow enough for the recursive parse,
    // copy and evaluation.
    static constexpr int maxNesting = 100;
    // A gradient of a few hundred stops is large; each function costs about a kilobyte.
    static constexpr int maxFunctions = 16384;
    // Bytes of sample tables and calculator programs in one tree: 2^24 samples of 8 bytes. Larger than any
    // tint transform or shading table seen in real files (a 4-input, 4-output table with 32 points per input
    // is 4.2 million samples), and a ceiling on what a few bytes of PDF can make the library allocate.
    static constexpr long long maxTableBytes = 128LL << 20;

    int nesting = 0;
    int functions = 0;
    long long tableBytes = 0;
    // The objects fetched through references so far, by object number.
    std::map<int, Object> fetched;

    // Takes `bytes` from the table allowance; false (and nothing taken) when they do not fit.
    bool takeTableBytes(long long bytes)
    {
        if (bytes < 0 || bytes > maxTableBytes - tableBytes) {
            return false;
        }
        tableBytes += bytes;
        return true;
    }
};

// A PDF function: m inputs to n outputs. Colour spaces evaluate them as tint transforms, shadings for their
// colours and the graphics state as transfer functions, often once per pixel: evaluation does not allocate.
class Function
{
public:
    // Inputs and outputs of any function, and the sizes of the arrays that transform() reads and writes for
    // the identity function.
    static constexpr int maxArgs = 32;

    // Not the PDF FunctionType numbers: the PostScript writer switches on these.
    enum Kind
    {
        kindIdentity = 0,
        kindSampled = 1,
        kindExponential = 2,
        kindStitching = 3,
        kindPostScript = 4
    };

    virtual ~Function();

    // The function that a dictionary, a stream or the name Identity describes; null (with a message) when it
    // cannot be built.
    static std::unique_ptr<Function> parse(const Object &funcObj);
    // usedParents holds the object numbers of the stitching functions being parsed, so a reference loop ends.
    static std::unique_ptr<Function> parse(const Object &funcObj, RefRecursionChecker &usedParents);
    // A function inside the tree of one top-level parse, whose limits and fetched objects state holds.
    static std::unique_ptr<Function> parse(const Object &funcObj, RefRecursionChecker &usedParents,
                                           FunctionParseState &state);

    // Reads Domain and Range; every kind's constructor starts with it.
    bool init(Dict *dict);

    // A deep copy: sub-functions, tables and the cache.
    virtual std::unique_ptr<Function> copy() const = 0;
    virtual Kind getKind() const = 0;
    // True when this function is known to give different results from `other`.
    virtual bool resultsDiffer(const Function & /*other*/) const { return false; }
    // Reads getInputSize() values from `in` and writes getOutputSize() values to `out`.
    virtual void transform(const double *in, double *out) = 0;
    virtual bool isValid() const = 0;

    int getInputSize() const { return m; }
    int getOutputSize() const { return n; }
    double getDomainMin(int i) const { return domain[i][0]; }
    double getDomainMax(int i) const { return domain[i][1]; }
    double getRangeMin(int i) const { return range[i][0]; }
    double getRangeMax(int i) const { return range[i][1]; }
    bool getHasRange() const { return hasRange; }

protected:
    Function();
    Function(const Function &func);
    Function &operator=(const Function &) = delete;

    // Into [low, high] of output i; NaN stays.
    double clipToRange(int i, double x) const
    {
        if (x < range[i][0]) {
            return range[i][0];
        }
        if (x > range[i][1]) {
            return range[i][1];
        }
        return x;
    }

    // Runs transform() once at the low corner of the domain, which fills the cache of the kinds that have one.
    void evaluateAtDomainLow();

    int m = 0;
    int n = 0;
    double domain[maxArgs][2] = {};
    double range[maxArgs][2] = {};
    bool hasRange = false;
};

// While one lives on a thread, a function that fails at run time reports its first failing evaluation only. A
// shading evaluates its functions (and the tint transforms of its colour space) for every sample, and a program
// that fails on each would otherwise fill the error channel with the same message tens of thousands of times.
// What the function computes is unchanged. Scopes nest; the innermost one counts.
class FunctionReportScope
{
public:
    FunctionReportScope();
    ~FunctionReportScope();
    FunctionReportScope(const FunctionReportScope &) = delete;
    FunctionReportScope &operator=(const FunctionReportScope &) = delete;

    // Whether the innermost scope of this thread has heard from func (false without a scope).
    static bool hasReported(const Function *func);
    static void noteReported(const Function *func);

private:
    FunctionReportScope *outer;
    // A shading has a few functions: a scan beats a set.
    std::vector<const Function *> reported;
};

// The last inputs and outputs of the kinds whose evaluation costs more than the comparison: shadings and image
// conversions hand in the same input many times in a row.
class FunctionCache
{
public:
    FunctionCache();

    // Copies the outputs and answers true when in[0..m-1] equal the stored inputs exactly.
    bool lookup(const double *in, int m, double *out, int n) const
    {
        if (!std::equal(in, in + m, cacheIn)) {
            return false;
        }
        std::copy(cacheOut, cacheOut + n, out);
        return true;
    }
    void store(const double *in, int m, const double *out, int n)
    {
        std::copy(in, in + m, cacheIn);
        std::copy(out, out + n, cacheOut);
    }

private:
    double cacheIn[Function::maxArgs];
    double cacheOut[Function::maxArgs];
};

// The name Identity: 32 values copied unchanged.
class IdentityFunction : public Function
{
public:
    IdentityFunction();
    ~IdentityFunction() override;

    std::unique_ptr<Function> copy() const override;
    Kind getKind() const override { return kindIdentity; }
    void transform(const double *in, double *out) override;
    bool isValid() const override { return true; }

private:
    IdentityFunction(const IdentityFunction &func);
};

// FunctionType 0: a table of samples on a grid, interpolated multilinearly.
class SampledFunction : public Function
{
public:
    // 2^m corners take part in each evaluation.
    static constexpr int maxSampledInputs = 16;

    // funcObj must be the stream whose dictionary is dict.
    SampledFunction(const Object &funcObj, Dict *dict, FunctionParseState *state = nullptr);
    ~SampledFunction() override;

    std::unique_ptr<Function> copy() const override;
    Kind getKind() const override { return kindSampled; }
    bool resultsDiffer(const Function &other) const override;
    void transform(const double *in, double *out) override;
    bool isValid() const override { return ok; }

    int getSampleSize(int i) const { return sampleSize[i]; }
    double getEncodeMin(int i) const { return encode[i][0]; }
    double getEncodeMax(int i) const { return encode[i][1]; }
    double getDecodeMin(int i) const { return decode[i][0]; }
    double getDecodeMax(int i) const { return decode[i][1]; }
    // The samples scaled into 0..1, output index fastest, then input 0, input 1 and so on.
    const double *getSamples() const { return samples.get(); }
    int getSampleNumber() const { return nSamples; }

private:
    SampledFunction(const SampledFunction &func);

    bool readSize(Dict *dict);
    bool readBitsPerSample(Dict *dict, int *bps);
    bool readEncodeDecode(Dict *dict);
    bool allocateSamples(FunctionParseState &state);
    bool readSamples(const Object &funcObj, int bps);
    void computeCornerOffsets();
    // The index of the low corner of the grid cell that holds the inputs; frac receives the position inside
    // the cell along each input.
    int locateCell(const double *in, double *frac) const;
    void interpolate(int base, const double *frac, double *out);

    int sampleSize[maxArgs] = {};
    double encode[maxArgs][2] = {};
    double decode[maxArgs][2] = {};
    double inputMul[maxArgs] = {};
    // Distance in the table between neighbours along each input: n, n * size0, n * size0 * size1, ...
    int indexStride[maxArgs] = {};
    // For each corner c of a cell, the distance of its samples from the low corner's.
    std::vector<int> cornerOffsets;
    std::unique_ptr<double[]> samples;
    int nSamples = 0;
    std::vector<double> scratch;
    FunctionCache cache;
    bool ok = false;
};

// FunctionType 2: out = C0 + x^N * (C1 - C0).
class ExponentialFunction : public Function
{
public:
    explicit ExponentialFunction(Dict *dict);
    ~ExponentialFunction() override;

    std::unique_ptr<Function> copy() const override;
    Kind getKind() const override { return kindExponential; }
    void transform(const double *in, double *out) override;
    bool isValid() const override { return ok; }

    const double *getC0() const { return c0; }
    const double *getC1() const { return c1; }
    double getE() const { return e; }

private:
    ExponentialFunction(const ExponentialFunction &func);

    bool readC0(Dict *dict);
    bool readC1(Dict *dict);

    double c0[maxArgs] = {};
    double c1[maxArgs] = {};
    double e = 0;
    bool isLinear = false;
    bool ok = false;
};

// FunctionType 3: one input split into segments, each handed to its own function.
class StitchingFunction : public Function
{
public:
    StitchingFunction(Dict *dict, RefRecursionChecker &usedParents, FunctionParseState *state = nullptr);
    ~StitchingFunction() override;

    std::unique_ptr<Function> copy() const override;
    Kind getKind() const override { return kindStitching; }
    void transform(const double *in, double *out) override;
    bool isValid() const override { return ok; }

    int getNumFuncs() const { return static_cast<int>(funcs.size()); }
    const Function *getFunc(int i) const { return funcs[i].get(); }
    // k + 1 entries: the domain low, the k - 1 inner bounds, the domain high.
    const double *getBounds() const { return bounds.data(); }
    // 2k entries, one pair per sub-function.
    const double *getEncode() const { return encode.data(); }
    const double *getScale() const { return scale.data(); }

private:
    StitchingFunction(const StitchingFunction &func);

    bool readFunctions(Dict *dict, RefRecursionChecker &usedParents, FunctionParseState &state);
    static Object fetchElement(const Array *arr, int i, Ref *ref, FunctionParseState &state);
    bool readBounds(Dict *dict);
    bool readEncode(Dict *dict);
    int findSegment(double x) const;

    std::vector<std::unique_ptr<Function>> funcs;
    std::vector<double> bounds;
    std::vector<double> encode;
    std::vector<double> scale;
    // Inner bounds in ascending order allow a binary search; any other order is searched as stored.
    bool boundsAscending = false;
    bool ok = false;
};

#endif
