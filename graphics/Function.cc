/*
 * Turns the function objects of a PDF into evaluators that map m input numbers to n outputs, and
 * does the evaluating for the identity, sampled, exponential and stitching kinds. Control enters
 * at parse, which picks a class by FunctionType; the constructor has init read Domain and Range,
 * then reads its own entries and sets ok last, so that one which stops early is turned down by
 * parse. A stitching constructor calls parse again for its sub-functions and hands on one
 * FunctionParseState, which limits the whole tree. Afterwards transform evaluates, and copy makes
 * an object with tables of its own.
 */
#include "graphics/Function.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "graphics/PostScriptFunction.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

// Fills out[0..count-1] from the first count elements of arr; false at the first element that is not a number.
bool readNumbers(const Object &arr, int first, int count, double *out)
{
    for (int i = 0; i < count; ++i) {
        const Object v = arr.getArrayItem(first + i);
        if (!v.isNum()) {
            return false;
        }
        // out counts from 0 while the array is read from first, so readPairs gets pair i from
        // elements 2i and 2i+1. Values before a bad element have already been stored when false is
        // returned.
        out[i] = v.getNumber();
    }
    return true;
}

// Reads count (low, high) pairs; false at the first element that is not a number.
bool readPairs(const Object &arr, int count, double (*pairs)[2])
{
    for (int i = 0; i < count; ++i) {
        if (!readNumbers(arr, 2 * i, 2, pairs[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

//------------------------------------------------------------------------
// Function
//------------------------------------------------------------------------

Function::Function() = default;

Function::Function(const Function &func) = default;

Function::~Function() = default;

// Runs one transform at the low end of every input and drops the outputs. The sampled constructor
// uses it to fill its cache, so it must come after everything transform reads has been set up.
void Function::evaluateAtDomainLow()
{
    double in[maxArgs];
    double out[maxArgs];
    for (int i = 0; i < m; ++i) {
        in[i] = domain[i][0];
    }
    transform(in, out);
}

namespace {

// Head of a chain of scopes linked through outer, one chain per thread; null while the thread is
// in no scope.
thread_local FunctionReportScope *innermostReportScope = nullptr;

} // namespace

FunctionReportScope::FunctionReportScope() : outer(innermostReportScope)
{
    innermostReportScope = this;
}

// Puts back the scope that was current at construction, so scopes on a thread must end in the
// reverse order of their creation, as local variables do.
FunctionReportScope::~FunctionReportScope()
{
    innermostReportScope = outer;
}

// Looks in the innermost scope alone: a function noted in an outer scope counts as unreported
// here, and without a scope the answer is false.
bool FunctionReportScope::hasReported(const Function *func)
{
    const FunctionReportScope *scope = innermostReportScope;
    return scope && std::find(scope->reported.begin(), scope->reported.end(), func) != scope->reported.end();
}

// Does nothing outside a scope, and adds a function once however often it is noted.
void FunctionReportScope::noteReported(const Function *func)
{
    if (innermostReportScope && !hasReported(func)) {
        innermostReportScope->reported.push_back(func);
    }
}

// NaN never equals an input, so the first lookup misses whatever it is given. (The domain's low end minus 1,
// a value outside the domain, would equal the low end itself beyond 2^53, and hand out outputs never computed.)
FunctionCache::FunctionCache()
{
    std::fill(cacheIn, cacheIn + Function::maxArgs, std::numeric_limits<double>::quiet_NaN());
    std::fill(cacheOut, cacheOut + Function::maxArgs, 0.0);
}

// Starts with an empty set of parents and, through the next overload, fresh limits, so two calls
// from outside do not count against each other.
std::unique_ptr<Function> Function::parse(const Object &funcObj)
{
    RefRecursionChecker usedParents;
    return parse(funcObj, usedParents);
}

std::unique_ptr<Function> Function::parse(const Object &funcObj, RefRecursionChecker &usedParents)
{
    FunctionParseState state;
    return parse(funcObj, usedParents, state);
}

// The overload that does the work. state and usedParents are shared by the whole tree of nested
// functions; null is returned on failure, with nothing left for the caller to free.
std::unique_ptr<Function> Function::parse(const Object &funcObj, RefRecursionChecker &usedParents,
                                          FunctionParseState &state)
{
    Dict *dict;
    if (funcObj.isStream()) {
        dict = funcObj.streamGetDict();
    } else if (funcObj.isDictObject()) {
        dict = funcObj.getDictPtr();
    } else if (funcObj.isNameEqual("Identity")) {
        // Returns before the counters below, so the name Identity does not use up any of the limit
        // on functions.
        return std::make_unique<IdentityFunction>();
    } else {
        error(errSyntaxError, -1, "Expected function dictionary or stream");
        return nullptr;
    }

    const Object typeObj = dict->lookup("FunctionType");
    if (!typeObj.isInt()) {
        error(errSyntaxError, -1, "Function type is missing or wrong type");
        return nullptr;
    }
    const int funcType = typeObj.getInt();
    if (funcType != 0 && funcType != 2 && funcType != 3 && funcType != 4) {
        error(errSyntaxError, -1, "Unimplemented function type ({0:d})", funcType);
        return nullptr;
    }
    // The outermost function has nesting 0 and readFunctions adds one per level, so a function at
    // depth maxNesting still passes and the next level down is refused.
    if (state.nesting > FunctionParseState::maxNesting) {
        error(errSyntaxError, -1, "Stitching functions nested more than {0:d} deep", FunctionParseState::maxNesting);
        return nullptr;
    }
    // Counted before it is built, so a function that then fails has still used its place. Depth
    // alone would not bound the work, since every level may name many sub-functions.
    if (++state.functions > FunctionParseState::maxFunctions) {
        error(errSyntaxError, -1, "Function has more than {0:d} sub-functions", FunctionParseState::maxFunctions);
        return nullptr;
    }

    std::unique_ptr<Function> func;
    switch (funcType) {
    case 0:
        func = std::make_unique<SampledFunction>(funcObj, dict, &state);
        break;
    case 2:
        func = std::make_unique<ExponentialFunction>(dict);
        break;
    case 3:
        func = std::make_unique<StitchingFunction>(dict, usedParents, &state);
        break;
    default:
        func = std::make_unique<PostScriptFunction>(funcObj, dict, &state);
        break;
    }
    // Constructors return early on bad input instead of throwing, so this test is what keeps a
    // partly filled object from the caller.
    if (!func->isValid()) {
        return nullptr;
    }
    return func;
}

// Sets m, n, domain, range and hasRange for the subclasses, which must call it before they use any
// of these. On false some of them may already have been changed.
bool Function::init(Dict *dict)
{
    const Object domainObj = dict->lookup("Domain");
    if (!domainObj.isArray()) {
        error(errSyntaxError, -1, "Function is missing domain");
        return false;
    }
    const int domainLength = domainObj.arrayGetLength();
    // One element more than maxArgs pairs is let through because the halving below drops an odd
    // last element: 5 elements give m = 2 and the fifth is ignored.
    if (domainLength > 2 * maxArgs + 1) {
        error(errSyntaxError, -1, "Functions with more than {0:d} inputs are unsupported", maxArgs);
        return false;
    }
    m = domainLength / 2;
    if (m == 0) {
        error(errSyntaxError, -1, "Functions with 0 inputs are malformed");
        return false;
    }
    if (!readPairs(domainObj, m, domain)) {
        error(errSyntaxError, -1, "Illegal value in function domain array");
        return false;
    }

    // Without a Range array n stays 0, and the subclass has to find the number of outputs
    // elsewhere or fail: the exponential kind takes it from C0, the sampled kind refuses.
    hasRange = false;
    n = 0;
    const Object rangeObj = dict->lookup("Range");
    if (rangeObj.isArray()) {
        hasRange = true;
        const int rangeLength = rangeObj.arrayGetLength();
        if (rangeLength > 2 * maxArgs + 1) {
            error(errSyntaxError, -1, "Functions with more than {0:d} outputs are unsupported", maxArgs);
            return false;
        }
        n = rangeLength / 2;
        if (!readPairs(rangeObj, n, range)) {
            error(errSyntaxError, -1, "Illegal value in function range array");
            return false;
        }
    }
    return true;
}

//------------------------------------------------------------------------
// IdentityFunction
//------------------------------------------------------------------------

IdentityFunction::IdentityFunction()
{
    // Stands for any number of arguments by declaring the maximum. The domain of 0 to 1 is
    // nominal, as transform does not clip to it.
    m = n = maxArgs;
    for (int i = 0; i < maxArgs; ++i) {
        domain[i][0] = 0;
        domain[i][1] = 1;
    }
    hasRange = false;
}

IdentityFunction::IdentityFunction(const IdentityFunction &func) = default;

IdentityFunction::~IdentityFunction() = default;

std::unique_ptr<Function> IdentityFunction::copy() const
{
    return std::unique_ptr<Function>(new IdentityFunction(*this));
}

// Copies maxArgs values whatever the caller needs, so both arrays must have that length.
void IdentityFunction::transform(const double *in, double *out)
{
    std::copy(in, in + maxArgs, out);
}

//------------------------------------------------------------------------
// SampledFunction
//------------------------------------------------------------------------

SampledFunction::SampledFunction(const Object &funcObj, Dict *dict, FunctionParseState *state)
{
    // Takes the place of the shared limits when the caller passes no state.
    FunctionParseState ownState;
    if (!init(dict)) {
        return;
    }
    if (!hasRange) {
        error(errSyntaxError, -1, "Type 0 function is missing range");
        return;
    }
    if (m > maxSampledInputs) {
        error(errSyntaxError, -1, "Sampled functions with more than {0:d} inputs are unsupported", maxSampledInputs);
        return;
    }
    // One slot per corner of a grid cell, 2^m in all: 32 for five inputs. The check on m above
    // must come first, because it bounds the shift.
    scratch.assign(size_t{1} << m, 0.0);
    if (!funcObj.isStream()) {
        error(errSyntaxError, -1, "Type 0 function isn't a stream");
        return;
    }
    int bps;
    // The order matters: the default Encode needs the sizes, the table is sized from them too, and
    // the samples need both the table and bps.
    if (!readSize(dict) || !readBitsPerSample(dict, &bps) || !readEncodeDecode(dict) ||
        !allocateSamples(state ? *state : ownState) || !readSamples(funcObj, bps)) {
        return;
    }
    evaluateAtDomainLow();
    ok = true;
}

// The fixed arrays are copied by hand and the samples into a new block, so the copy shares no
// memory that transform writes. The cache comes along and can answer the last input at once.
SampledFunction::SampledFunction(const SampledFunction &func)
    : Function(func), cornerOffsets(func.cornerOffsets), nSamples(func.nSamples), scratch(func.scratch),
      cache(func.cache), ok(func.ok)
{
    std::copy(func.sampleSize, func.sampleSize + maxArgs, sampleSize);
    std::copy(&func.encode[0][0], &func.encode[0][0] + 2 * maxArgs, &encode[0][0]);
    std::copy(&func.decode[0][0], &func.decode[0][0] + 2 * maxArgs, &decode[0][0]);
    std::copy(func.inputMul, func.inputMul + maxArgs, inputMul);
    std::copy(func.indexStride, func.indexStride + maxArgs, indexStride);
    if (func.samples) {
        samples.reset(new double[nSamples]);
        std::copy(func.samples.get(), func.samples.get() + nSamples, samples.get());
    }
}

SampledFunction::~SampledFunction() = default;

bool SampledFunction::readSize(Dict *dict)
{
    const Object obj = dict->lookup("Size");
    if (!obj.isArray() || obj.arrayGetLength() != m) {
        error(errSyntaxError, -1, "Function has missing or invalid size array");
        return false;
    }
    for (int i = 0; i < m; ++i) {
        const Object v = obj.getArrayItem(i);
        if (!v.isInt()) {
            error(errSyntaxError, -1, "Illegal value in function size array");
            return false;
        }
        sampleSize[i] = v.getInt();
        // Sizes of 1 and more pass, so the highest grid index, size - 1, is never negative. Size 1
        // is a valid grid without neighbours and is handled apart in computeCornerOffsets and
        // locateCell.
        if (sampleSize[i] <= 0) {
            error(errSyntaxError, -1, "Illegal non-positive value in function size array");
            return false;
        }
    }
    return true;
}

bool SampledFunction::readBitsPerSample(Dict *dict, int *bps)
{
    const Object obj = dict->lookup("BitsPerSample");
    if (!obj.isInt()) {
        error(errSyntaxError, -1, "Function has missing or invalid BitsPerSample");
        return false;
    }
    *bps = obj.getInt();
    // The limit of 32 lets readSamples collect bits in a 64-bit word and build its mask without
    // shifting too far.
    if (*bps < 1 || *bps > 32) {
        error(errSyntaxError, -1, "Function invalid BitsPerSample");
        return false;
    }
    return true;
}

bool SampledFunction::readEncodeDecode(Dict *dict)
{
    const Object encodeObj = dict->lookup("Encode");
    // A missing Encode or one of the wrong length falls back to the whole grid, 0 to size - 1; an
    // array of the right length with a non-number in it is an error.
    if (encodeObj.isArray() && encodeObj.arrayGetLength() == 2 * m) {
        if (!readPairs(encodeObj, m, encode)) {
            error(errSyntaxError, -1, "Illegal value in function encode array");
            return false;
        }
    } else {
        for (int i = 0; i < m; ++i) {
            encode[i][0] = 0;
            encode[i][1] = sampleSize[i] - 1;
        }
    }
    for (int i = 0; i < m; ++i) {
        // Equal ends would divide by zero in the next step.
        if (domain[i][0] == domain[i][1]) {
            error(errSyntaxError, -1, "Illegal value in function domain array");
            return false;
        }
        // Grid steps per unit of input: a domain of 0 to 1 with 5 samples and the default Encode
        // gives (4 - 0) / (1 - 0) = 4.
        inputMul[i] = (encode[i][1] - encode[i][0]) / (domain[i][1] - domain[i][0]);
    }
    const Object decodeObj = dict->lookup("Decode");
    if (decodeObj.isArray() && decodeObj.arrayGetLength() == 2 * n) {
        if (!readPairs(decodeObj, n, decode)) {
            error(errSyntaxError, -1, "Illegal value in function decode array");
            return false;
        }
    } else {
        // Without a usable Decode the samples, which lie between 0 and 1, are spread over the
        // Range itself.
        std::copy(&range[0][0], &range[0][0] + 2 * maxArgs, &decode[0][0]);
    }
    return true;
}

bool SampledFunction::allocateSamples(FunctionParseState &state)
{
    // Size comes from the file, and short data are padded with zeros, so a few bytes of PDF could ask for
    // gigabytes. The cap: at most 2^24 samples (128 MiB, FunctionParseState::maxTableBytes) in all the tables
    // of one parse, well above the largest tint transforms and shading tables of real files. The scratch
    // buffer and the corner offsets count too, since they grow with 2^m.
    const long long tableLimit = FunctionParseState::maxTableBytes / static_cast<long long>(sizeof(double));
    // Each grid point holds n values, hence the start at n. The loop stops as soon as the product
    // passes the limit, so the next multiplication by an int cannot overflow 64 bits.
    long long count = n;
    for (int i = 0; i < m && count <= tableLimit; ++i) {
        count *= sampleSize[i];
    }
    const long long corners = 1LL << m;
    // With n = 3, two inputs and a 4 by 4 grid, count is 48; with 8-byte doubles and 4-byte ints
    // that is 384 bytes of samples plus 4 * 12 for the corners, 432 in all. A product over the
    // limit is passed as -1.
    const long long bytes = count <= tableLimit ? count * static_cast<long long>(sizeof(double)) +
                                                      corners * static_cast<long long>(sizeof(double) + sizeof(int))
                                                : -1;
    if (!state.takeTableBytes(bytes)) {
        error(errSyntaxError, -1, "Function has invalid number of samples");
        return false;
    }
    nSamples = static_cast<int>(count);
    // Zero-filled: samples that the data does not reach read as 0.
    samples.reset(new (std::nothrow) double[nSamples]());
    if (!samples) {
        error(errSyntaxError, -1, "Function has invalid number of samples");
        return false;
    }
    computeCornerOffsets();
    return true;
}

// Lays out the table with the outputs of a grid point side by side, then input 0 varying fastest.
// For n = 3 and sizes 4 and 5 the strides are 3 and 12, and the corner offsets 0, 3, 12 and 15.
void SampledFunction::computeCornerOffsets()
{
    int stride = n;
    for (int i = 0; i < m; ++i) {
        indexStride[i] = stride;
        stride *= sampleSize[i];
    }
    const int nCorners = 1 << m;
    cornerOffsets.assign(nCorners, 0);
    for (int c = 0; c < nCorners; ++c) {
        int offset = 0;
        for (int i = 0; i < m; ++i) {
            // Bit i of c selects the far neighbour along input i. An input with one sample has
            // none, so both its corners use the same sample instead of stepping outside the table.
            if ((c >> i) & 1 && sampleSize[i] > 1) {
                offset += indexStride[i];
            }
        }
        cornerOffsets[c] = offset;
    }
}

bool SampledFunction::readSamples(const Object &funcObj, int bps)
{
    Stream *str = funcObj.getStream();
    if (!str->rewind()) {
        error(errSyntaxError, -1, "Stream rewind error");
        return false;
    }
    // Samples are packed big-endian across byte and row boundaries.
    const uint64_t mask = (uint64_t{1} << bps) - 1;
    // Maps the largest code to exactly 1: with 8 bits, 255 becomes 1 and 51 becomes 0.2.
    const double sampleMul = 1.0 / (std::ldexp(1.0, bps) - 1.0);
    unsigned char buf[4096];
    int bufLength = 0;
    int bufPos = 0;
    uint64_t bits = 0;
    int nBits = 0;
    int i = 0;
    for (; i < nSamples; ++i) {
        // Whole bytes are added until one sample is complete. With 12 bits, bytes AB CD give the
        // sample ABC and leave D; the next byte EF makes DEF.
        while (nBits < bps) {
            if (bufPos == bufLength) {
                bufLength = str->fetchChars(sizeof buf, buf);
                bufPos = 0;
                if (bufLength <= 0) {
                    break;
                }
            }
            bits = (bits << 8) | buf[bufPos++];
            nBits += 8;
        }
        // The break above leaves only the inner loop. This one ends the reading when the data stop
        // within a sample, whose few bits are dropped.
        if (nBits < bps) {
            break;
        }
        nBits -= bps;
        samples[i] = static_cast<double>((bits >> nBits) & mask) * sampleMul;
        // Keeps just the bits still unread. nBits stays below bps + 8, well within the 64 of the
        // word.
        bits &= (uint64_t{1} << nBits) - 1;
    }
    str->close();
    if (i < nSamples) {
        error(errSyntaxWarning, -1, "Sampled function data end after {0:d} of {1:d} samples; the rest read as 0", i,
              nSamples);
    }
    // Short data are a warning and not a failure: the table was zeroed when it was allocated, so
    // the remaining samples are defined.
    return true;
}

std::unique_ptr<Function> SampledFunction::copy() const
{
    return std::unique_ptr<Function>(new SampledFunction(*this));
}

// Compares the sample tables alone, first by length and then value by value; Domain, Encode and
// Decode play no part. For another kind of function the answer is false, so false does not mean
// equal results.
bool SampledFunction::resultsDiffer(const Function &other) const
{
    if (other.getKind() != kindSampled) {
        return false;
    }
    const auto &o = static_cast<const SampledFunction &>(other);
    if (o.nSamples != nSamples) {
        return true;
    }
    return !std::equal(samples.get(), samples.get() + nSamples, o.samples.get());
}

// Returns the table index of the cell's near corner for output 0 and puts the position within the
// cell, 0 to 1, in frac. With 5 samples over a domain of 0 to 1, input 0.6 gives x = 2.4, so e = 2
// and the fraction is 0.4.
int SampledFunction::locateCell(const double *in, double *frac) const
{
    int base = 0;
    for (int i = 0; i < m; ++i) {
        const int top = sampleSize[i] - 1;
        double x = (in[i] - domain[i][0]) * inputMul[i] + encode[i][0];
        // Written so that NaN goes to 0 as well.
        if (!(x >= 0)) {
            x = 0;
        } else if (x > top) {
            // The clamp is to the grid and not to the domain, which also covers an Encode that
            // points outside the table.
            x = top;
        }
        int e = saturatingCast<int>(x);
        // The top sample is reached as the far corner of the last cell, with fraction 1.
        if (e == top && top > 0) {
            // Input 1 in the same example gives x = 4, which becomes cell 3 with fraction 1, so
            // the far corner exists. With a single sample, e and the fraction both stay 0.
            e = top - 1;
        }
        frac[i] = x - e;
        base += e * indexStride[i];
    }
    return base;
}

namespace {

// The interpolation of one output over the 2^m corner samples in s (corner bits: input 0 lowest), reduced one
// input at a time, input 0 first. s is overwritten.
inline double reduceCorners(double *s, int m, const double *frac)
{
    // Neighbours 2t and 2t + 1 differ in input i alone, and after each pass the next input is the
    // lowest bit. Corners 0, 1, 2, 3 with fractions 0.5 and 0.25 become 0.5 and 2.5, then 1.
    // Writing in place works because s[t] is never ahead of the values still to be read.
    for (int i = 0, half = (1 << m) >> 1; i < m; ++i, half >>= 1) {
        const double f = frac[i];
        for (int t = 0; t < half; ++t) {
            s[t] = (1 - f) * s[2 * t] + f * s[2 * t + 1];
        }
    }
    return s[0];
}

// Few inputs, the common case, reduce in a local buffer the compiler can keep in registers.
template <int M>
void interpolateFixed(const double *cell, const int *offsets, const double *frac, int n, double *values)
{
    constexpr int nCorners = 1 << M;
    for (int j = 0; j < n; ++j) {
        double s[nCorners];
        for (int c = 0; c < nCorners; ++c) {
            // The outputs of one grid point are adjacent, so the same offsets serve every output
            // once j is added.
            s[c] = cell[j + offsets[c]];
        }
        values[j] = reduceCorners(s, M, frac);
    }
}

} // namespace

// Every corner index lies inside the table: e_i is at most size_i - 2 along the inputs that have a far corner,
// so the far corner of the last cell is sample count - 1 at most.
void SampledFunction::interpolate(int base, const double *frac, double *out)
{
    const double *cell = samples.get() + base;
    const int *offsets = cornerOffsets.data();
    switch (m) {
    case 1:
        interpolateFixed<1>(cell, offsets, frac, n, out);
        break;
    case 2:
        interpolateFixed<2>(cell, offsets, frac, n, out);
        break;
    case 3:
        interpolateFixed<3>(cell, offsets, frac, n, out);
        break;
    case 4:
        interpolateFixed<4>(cell, offsets, frac, n, out);
        break;
    default: {
        const int nCorners = 1 << m;
        // From five inputs on, the corners go to a buffer owned by the object and overwritten for
        // every output. Two evaluations of one object must therefore not overlap; copy gives a
        // separate buffer.
        double *s = scratch.data();
        for (int j = 0; j < n; ++j) {
            for (int c = 0; c < nCorners; ++c) {
                s[c] = cell[j + offsets[c]];
            }
            out[j] = reduceCorners(s, m, frac);
        }
        break;
    }
    }
    for (int j = 0; j < n; ++j) {
        // Decode is applied before the clip, so values it sends beyond the Range are cut back.
        // With Decode -1 to 1, an interpolated 0.75 becomes -1 + 0.75 * 2 = 0.5.
        out[j] = clipToRange(j, decode[j][0] + out[j] * (decode[j][1] - decode[j][0]));
    }
}

void SampledFunction::transform(const double *in, double *out)
{
    // The key is the input as given, before any clamping, and what is stored below is the final
    // clipped output, so a hit needs no further work.
    if (cache.lookup(in, m, out, n)) {
        return;
    }
    double frac[maxArgs];
    const int base = locateCell(in, frac);
    interpolate(base, frac, out);
    cache.store(in, m, out, n);
}

//------------------------------------------------------------------------
// ExponentialFunction
//------------------------------------------------------------------------

ExponentialFunction::ExponentialFunction(Dict *dict)
{
    if (!init(dict)) {
        return;
    }
    if (m != 1) {
        error(errSyntaxError, -1, "Exponential function with more than one input");
        return;
    }
    // readC0 must run first: it settles n, against which readC1 checks its own length.
    if (!readC0(dict) || !readC1(dict)) {
        return;
    }
    const Object nObj = dict->lookup("N");
    if (!nObj.isNum()) {
        error(errSyntaxError, -1, "Function has missing or invalid N");
        return;
    }
    e = nObj.getNumber();
    // An exponent this close to 1 is treated as 1, which spares transform a call of pow for plain
    // linear blends.
    isLinear = std::fabs(e - 1) < 1e-10;
    ok = true;
}

ExponentialFunction::ExponentialFunction(const ExponentialFunction &func) = default;

ExponentialFunction::~ExponentialFunction() = default;

bool ExponentialFunction::readC0(Dict *dict)
{
    const Object obj = dict->lookup("C0");
    if (!obj.isArray()) {
        // The default C0 is the single value 0, so it fits one output only; a Range with another
        // number of outputs makes its absence an error.
        if (hasRange && n != 1) {
            error(errSyntaxError, -1, "Function's C0 array is wrong length");
            return false;
        }
        n = 1;
        c0[0] = 0;
        return true;
    }
    const int length = obj.arrayGetLength();
    // A Range fixes the number of outputs and C0 has to agree with it; without one, the length of
    // C0 decides.
    if (hasRange && length != n) {
        error(errSyntaxError, -1, "Function's C0 array is wrong length");
        return false;
    }
    n = length;
    if (n > maxArgs) {
        error(errSyntaxError, -1, "Function's C0 array is wrong length");
        n = maxArgs;
    }
    if (!readNumbers(obj, 0, n, c0)) {
        error(errSyntaxError, -1, "Illegal value in function C0 array");
        return false;
    }
    return true;
}

bool ExponentialFunction::readC1(Dict *dict)
{
    const Object obj = dict->lookup("C1");
    if (!obj.isArray()) {
        // The default C1 is the single value 1, so it can go only with a C0 of one element.
        if (n != 1) {
            error(errSyntaxError, -1, "Function's C1 array is wrong length");
            return false;
        }
        c1[0] = 1;
        return true;
    }
    if (obj.arrayGetLength() != n) {
        error(errSyntaxError, -1, "Function's C1 array is wrong length");
        return false;
    }
    if (!readNumbers(obj, 0, n, c1)) {
        error(errSyntaxError, -1, "Illegal value in function C1 array");
        return false;
    }
    return true;
}

std::unique_ptr<Function> ExponentialFunction::copy() const
{
    return std::unique_ptr<Function>(new ExponentialFunction(*this));
}

void ExponentialFunction::transform(const double *in, double *out)
{
    double x = in[0];
    // Clamped before the power is taken, so pow does not see numbers outside the domain. NaN fails
    // both comparisons and passes on unchanged.
    if (x < domain[0][0]) {
        x = domain[0][0];
    } else if (x > domain[0][1]) {
        x = domain[0][1];
    }
    const double t = isLinear ? x : std::pow(x, e);
    for (int i = 0; i < n; ++i) {
        // Moves from C0 at t = 0 to C1 at t = 1. With C0 0.2, C1 1 and N 2, input 0.5 gives t =
        // 0.25 and the result 0.2 + 0.25 * 0.8 = 0.4.
        const double v = c0[i] + t * (c1[i] - c0[i]);
        out[i] = hasRange ? clipToRange(i, v) : v;
    }
}

//------------------------------------------------------------------------
// StitchingFunction
//------------------------------------------------------------------------

StitchingFunction::StitchingFunction(Dict *dict, RefRecursionChecker &usedParents, FunctionParseState *state)
{
    FunctionParseState ownState;
    if (!init(dict)) {
        return;
    }
    if (m != 1) {
        error(errSyntaxError, -1, "Stitching function with more than one input");
        return;
    }
    // readFunctions must come first, as it sizes the arrays that the other two fill and gives the
    // number of segments their lengths are checked against.
    if (!readFunctions(dict, usedParents, state ? *state : ownState) || !readBounds(dict) || !readEncode(dict)) {
        return;
    }
    const int k = getNumFuncs();
    for (int i = 0; i < k; ++i) {
        // A segment of no width gets scale 0 instead of a division by zero, so its input maps to
        // the first Encode value. Bounds 0, 0.5, 1 with Encode 0 1 1 0 give the scales 2 and -2.
        scale[i] = bounds[i] == bounds[i + 1] ? 0 : (encode[2 * i + 1] - encode[2 * i]) / (bounds[i + 1] - bounds[i]);
    }
    boundsAscending = true;
    // Compares the inner bounds with each other and leaves out the two domain ends, since
    // findSegment searches the inner ones alone.
    for (int i = 1; i + 1 < k; ++i) {
        // Written so that a NaN bound also counts as out of order.
        if (!(bounds[i] <= bounds[i + 1])) {
            boundsAscending = false;
        }
    }
    // Replaces the count that init took from Range. There is a first function here, because an
    // empty list has already failed in readBounds: no array has -1 elements.
    n = funcs[0]->getOutputSize();
    ok = true;
}

StitchingFunction::StitchingFunction(const StitchingFunction &func)
    : Function(func), bounds(func.bounds), encode(func.encode), scale(func.scale),
      boundsAscending(func.boundsAscending), ok(func.ok)
{
    funcs.reserve(func.funcs.size());
    // Sub-functions are copied in turn, so the new tree shares no cache or buffer with the old
    // one.
    for (const auto &f : func.funcs) {
        funcs.push_back(f->copy());
    }
}

StitchingFunction::~StitchingFunction() = default;

bool StitchingFunction::readFunctions(Dict *dict, RefRecursionChecker &usedParents, FunctionParseState &state)
{
    const Object obj = dict->lookup("Functions");
    if (!obj.isArray()) {
        error(errSyntaxError, -1, "Missing 'Functions' entry in stitching function");
        return false;
    }
    const int k = obj.arrayGetLength();
    // k segments have k + 1 ends: the two of the domain and k - 1 inner bounds.
    bounds.assign(k + 1, 0.0);
    encode.assign(2 * static_cast<size_t>(k), 0.0);
    scale.assign(k, 0.0);
    funcs.reserve(k);
    const Array *arr = obj.getArray();
    for (int i = 0; i < k; ++i) {
        Ref ref;
        const Object elem = fetchElement(arr, i, &ref, state);
        // A sub-function that leads back to a function being parsed is a loop: nothing sensible to say.
        if (!usedParents.insert(ref)) {
            return false;
        }
        // Raised just around the nested parse and lowered again before its result is looked at, so
        // a failure leaves the count right too.
        ++state.nesting;
        std::unique_ptr<Function> func = Function::parse(elem, usedParents, state);
        --state.nesting;
        // Taken out once parsed, so that the set holds the ancestors alone: the same function may
        // appear twice side by side, but not inside itself.
        usedParents.remove(ref);
        if (!func) {
            return false;
        }
        // transform hands a sub-function the address of one double and the caller's output array,
        // so it must take one input and write as many values as its siblings. The test of i keeps
        // funcs[0] from being read while the list is empty.
        if (func->getInputSize() != 1 || (i > 0 && func->getOutputSize() != funcs[0]->getOutputSize())) {
            error(errSyntaxError, -1, "Incompatible subfunctions in stitching function");
            return false;
        }
        funcs.push_back(std::move(func));
    }
    return true;
}

// Element i with a reference resolved, read from the file once per parse however often it is named.
Object StitchingFunction::fetchElement(const Array *arr, int i, Ref *ref, FunctionParseState &state)
{
    // Takes the element unresolved, because the reference itself is needed for the loop check in
    // readFunctions.
    const Object &raw = arr->getNF(i);
    if (!raw.isRefObject()) {
        *ref = Ref::INVALID();
        return raw.copy();
    }
    *ref = raw.getRefValue();
    // Found by object number, without the generation. The stored object stays in the map and
    // callers get copies, so later elements naming it can use it again.
    auto it = state.fetched.find(ref->num);
    if (it == state.fetched.end()) {
        it = state.fetched.emplace(ref->num, arr->get(i)).first;
    }
    return it->second.copy();
}

bool StitchingFunction::readBounds(Dict *dict)
{
    const int k = getNumFuncs();
    const Object obj = dict->lookup("Bounds");
    // One function needs an empty array here; a missing one is an error even then.
    if (!obj.isArray() || obj.arrayGetLength() != k - 1) {
        error(errSyntaxError, -1, "Missing or invalid 'Bounds' entry in stitching function");
        return false;
    }
    bounds[0] = domain[0][0];
    if (!readNumbers(obj, 0, k - 1, bounds.data() + 1)) {
        error(errSyntaxError, -1, "Invalid type in 'Bounds' array in stitching function");
        return false;
    }
    bounds[k] = domain[0][1];
    return true;
}

bool StitchingFunction::readEncode(Dict *dict)
{
    const int k = getNumFuncs();
    const Object obj = dict->lookup("Encode");
    // There is no default here, unlike in the sampled kind: a missing or wrongly sized Encode
    // fails the function.
    if (!obj.isArray() || obj.arrayGetLength() != 2 * k) {
        error(errSyntaxError, -1, "Missing or invalid 'Encode' entry in stitching function");
        return false;
    }
    if (!readNumbers(obj, 0, 2 * k, encode.data())) {
        error(errSyntaxError, -1, "Invalid type in 'Encode' array in stitching function");
        return false;
    }
    return true;
}

std::unique_ptr<Function> StitchingFunction::copy() const
{
    return std::unique_ptr<Function>(new StitchingFunction(*this));
}

// The first segment whose upper bound lies above x; a value on an inner bound starts the next segment.
int StitchingFunction::findSegment(double x) const
{
    const int k = getNumFuncs();
    const double *inner = bounds.data() + 1;
    if (boundsAscending) {
        // Counts the inner bounds at or below x. With inner bounds 0.25 and 0.5, x = 0.25 gives
        // segment 1 and x = 1 gives 2, the last.
        return static_cast<int>(std::upper_bound(inner, inner + (k - 1), x) - inner);
    }
    // A binary search needs sorted bounds, so unsorted ones are scanned in order. The negated test
    // steps over a NaN bound, and the limit k - 1 makes the last segment take whatever is left.
    int i = 0;
    while (i < k - 1 && !(x < inner[i])) {
        ++i;
    }
    return i;
}

void StitchingFunction::transform(const double *in, double *out)
{
    double x = in[0];
    // After both clamps an ordinary x lies within the domain. NaN passes them and, by either
    // search, lands in the last segment.
    if (x > domain[0][1]) {
        x = domain[0][1];
    }
    if (x < domain[0][0]) {
        x = domain[0][0];
    }
    const int i = findSegment(x);
    // Maps the place in the segment to the sub-function's input. For the segment from 0.5 to 1
    // with Encode 1 0 and scale -2, x = 0.75 gives 1 + 0.25 * -2 = 0.5.
    const double t = encode[2 * i] + (x - bounds[i]) * scale[i];
    funcs[i]->transform(&t, out);
}
