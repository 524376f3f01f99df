/*
 * Builds small PDF files in memory, parses a function object out of each and compares its
 * messages, properties and outputs with expected values. Most tests follow one path: a body string
 * goes through parseFunction, or through PdfObjects when objects refer to each other by number,
 * and the result is passed to eval. An ErrorCapture has to be alive before the parse or evaluation
 * whose messages it is to see, so it is declared just ahead of them in an inner scope or loop
 * pass. The tables cover refusals, sampled, exponential and stitching functions in turn. The last
 * test runs a list of reference functions with recorded results through the same path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/Function.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

using functiontest::eval;
using functiontest::pairs;
using functiontest::parseFunction;
using functiontest::PdfObjects;
using functiontest::readReference;
using functiontest::ReferenceCase;
using functiontest::ReferenceFunction;
using functiontest::streamBody;
using testsupport::ErrorCapture;

namespace {

// A sampled function with one output in 0..1 over the given samples of 8 bits.
std::string sampled1D(const std::string &samples, const std::string &extra = "")
{
    // Size is taken from the sample count, one byte each, so table and data agree by default. The
    // extra entries come last, which lets a caller give a second /Size that replaces the first:
    // two bytes with "/Size [4]" parse as a table of four samples.
    return streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 /Size [" +
                          std::to_string(samples.size()) + "] " + extra,
                      samples);
}

// C0 and C1 are left out and so default to 0 and 1, which with N 1 makes the output equal the
// input. That makes it a handy valid sub-function with one output.
const char *const linear = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";

// Every refusal says why, once, as a syntax error without a position.
TEST(Function, RefusesBadDictionariesWithTheirMessages)
{
    // Complete except for Size, so that a case adds just the entry it wants to be wrong. Without a
    // stream around it, the same text serves the cases that need a type 0 dictionary.
    const std::string sampledHead = "/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 ";
    // Several bodies have more than one thing wrong, so the table also fixes the order of the
    // checks. The one with 17 inputs has no Size either, yet the input count is reported; a bad
    // sub-function is reported before the missing Bounds of its parent. Counts are in pairs, so a
    // Domain of [0] has 1 / 2 = 0 inputs. An empty Functions array fails on Bounds, since no array
    // can have -1 entries. A missing C0 or C1 counts as one value, which is why it clashes with
    // two outputs.
    functiontest::expectRefusals({
        {"/Foo", "Expected function dictionary or stream"},
        {"42", "Expected function dictionary or stream"},
        {"<< /Domain [0 1] >>", "Function type is missing or wrong type"},
        {"<< /FunctionType 2.0 /Domain [0 1] /N 1 >>", "Function type is missing or wrong type"},
        {"<< /FunctionType 1 /Domain [0 1] >>", "Unimplemented function type (1)"},
        {"<< /FunctionType 5 /Domain [0 1] >>", "Unimplemented function type (5)"},
        {"<< /FunctionType 2 /N 1 >>", "Function is missing domain"},
        {"<< /FunctionType 2 /Domain 1 /N 1 >>", "Function is missing domain"},
        {"<< /FunctionType 2 /Domain [] /N 1 >>", "Functions with 0 inputs are malformed"},
        {"<< /FunctionType 2 /Domain [0] /N 1 >>", "Functions with 0 inputs are malformed"},
        {"<< /FunctionType 2 /Domain [" + pairs(33, "0", "1") + "] /N 1 >>",
         "Functions with more than 32 inputs are unsupported"},
        {"<< /FunctionType 2 /Domain [0 /x] /N 1 >>", "Illegal value in function domain array"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [" + pairs(33, "0", "1") + "] /N 1 >>",
         "Functions with more than 32 outputs are unsupported"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 (a)] /N 1 >>", "Illegal value in function range array"},
        // Sampled.
        {streamBody("/FunctionType 0 /Domain [0 1] /BitsPerSample 8 /Size [2]", "ab"),
         "Type 0 function is missing range"},
        {streamBody("/FunctionType 0 /Domain [" + pairs(17, "0", "1") + "] /Range [0 1]", ""),
         "Sampled functions with more than 16 inputs are unsupported"},
        {"<< " + sampledHead + "/Size [2] >>", "Type 0 function isn't a stream"},
        {streamBody(sampledHead, "ab"), "Function has missing or invalid size array"},
        {streamBody(sampledHead + "/Size [2 2]", "ab"), "Function has missing or invalid size array"},
        {streamBody(sampledHead + "/Size [1.5]", "ab"), "Illegal value in function size array"},
        {streamBody(sampledHead + "/Size [0]", "ab"), "Illegal non-positive value in function size array"},
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2]", "ab"),
         "Function has missing or invalid BitsPerSample"},
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33", "ab"),
         "Function invalid BitsPerSample"},
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0", "ab"),
         "Function invalid BitsPerSample"},
        {streamBody(sampledHead + "/Size [2] /Encode [0 /a]", "ab"), "Illegal value in function encode array"},
        {streamBody("/FunctionType 0 /Domain [1 1] /Range [0 1] /BitsPerSample 8 /Size [2]", "ab"),
         "Illegal value in function domain array"},
        {streamBody(sampledHead + "/Size [2] /Decode [0 /a]", "ab"), "Illegal value in function decode array"},
        // The table of a few bytes of PDF would take 80 GB.
        {streamBody("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /BitsPerSample 8 /Size [100000 100000]", "ab"),
         "Function has invalid number of samples"},
        {streamBody("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /BitsPerSample 8 /Size [2147483647 "
                    "2147483647 2147483647]",
                    "ab"),
         "Function has invalid number of samples"},
        // Exponential.
        {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>", "Exponential function with more than one input"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1] /C0 [0 0] /N 1 >>", "Function's C0 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1 >>", "Function's C0 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [/a] /N 1 >>", "Illegal value in function C0 array"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>", "Function's C1 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>", "Function's C1 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C1 [true] /N 1 >>", "Illegal value in function C1 array"},
        {"<< /FunctionType 2 /Domain [0 1] /N /One >>", "Function has missing or invalid N"},
        // Stitching.
        {"<< /FunctionType 3 /Domain [0 1 0 1] >>", "Stitching function with more than one input"},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] >>",
         "Missing 'Functions' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
         "Missing or invalid 'Bounds' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(linear) +
             " << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] /Bounds [0.5] /Encode [0 1 0 1] >>",
         "Incompatible subfunctions in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< " + sampledHead + "/Size [2] >>] >>",
         "Type 0 function isn't a stream"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity] /Bounds [] /Encode [0 1] >>",
         "Incompatible subfunctions in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 9 >>] /Bounds [] /Encode [0 1] >>",
         "Unimplemented function type (9)"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(linear) + "] /Bounds [0.5] /Encode [0 1] >>",
         "Missing or invalid 'Bounds' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(linear) + " " + linear +
             "] /Bounds [/a] /Encode [0 1 0 1] >>",
         "Invalid type in 'Bounds' array in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(linear) + "] /Bounds [] /Encode [0 1 0] >>",
         "Missing or invalid 'Encode' entry in stitching function"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(linear) + "] /Bounds [] /Encode [0 /b] >>",
         "Invalid type in 'Encode' array in stitching function"},
    });
}

TEST(Function, IdentityCopiesThirtyTwoValues)
{
    // A bare name is enough here; the other kinds need a dictionary or a stream.
    auto f = parseFunction("/Identity");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getKind(), Function::kindIdentity);
    EXPECT_EQ(f->getInputSize(), 32);
    EXPECT_EQ(f->getOutputSize(), 32);
    EXPECT_FALSE(f->getHasRange());
    EXPECT_EQ(f->getDomainMin(31), 0);
    EXPECT_EQ(f->getDomainMax(31), 1);
    // The values run from -7 to 31 * 1.5 - 7 = 39.5, mostly outside the reported domain of 0 to 1,
    // so an identity that clamped its inputs would fail.
    std::vector<double> in(32);
    for (int i = 0; i < 32; ++i) {
        in[i] = i * 1.5 - 7;
    }
    // Evaluating a copy checks copy() and the evaluation in one step.
    EXPECT_EQ(eval(*f->copy(), in), in);
}

// Inputs and outputs of one-input sampled functions over 8-bit samples.
TEST(SampledFunction, InterpolatesAndClampsInSampleSpace)
{
    // One function body with a single input and the output expected for it.
    struct Case
    {
        std::string body;
        double in;
        double out;
    };
    // A NaN compares false with both ends of the domain, so a plain pair of comparisons would let
    // it through to the table index. The expected 0 is the output at the low end.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The length is given because the data start with a zero byte; built from the bare literal,
    // the string would end there and be empty.
    const std::string ramp("\x00\xff", 2);
    const std::string three("\x00\x80\xff", 3);
    // An input goes from Domain through Encode to a sample position, is interpolated, then goes
    // through Decode and Range. With three samples the default Encode is 0 to 2, so 0.75 lands at
    // 1.5, halfway between 128/255 and 1. Encode [-1 1] sends 0.25 to -0.5, clamped to sample 0,
    // and 0.75 to 0.5, halfway between 0 and 128/255. A Decode of three numbers has the wrong
    // length and is passed over without a message, so Range takes its place and 0.5 gives 50. With
    // Domain [1 0], 0.25 gives (0.25 - 1) / (0 - 1) = 0.75.
    const Case cases[] = {
        {sampled1D(ramp), 0.25, 0.25},
        {sampled1D(ramp), 2, 1},
        {sampled1D(ramp), -1, 0},
        {sampled1D(ramp), nan, 0},
        // Size 1: the one sample everywhere.
        {sampled1D("\x80"), 0, 128 / 255.0},
        {sampled1D("\x80"), 0.7, 128 / 255.0},
        // The top input lands on the far corner of the last cell.
        {sampled1D(three), 1, 1},
        {sampled1D(three), 0.75, (128 / 255.0 + 1) / 2},
        {sampled1D(three), 0.5, 128 / 255.0},
        // Encode maps the domain beyond the table: clamped there, not in the domain.
        {sampled1D(three, "/Encode [0 4]"), 0.5, 1},
        {sampled1D(three, "/Encode [-1 1]"), 0.25, 0},
        {sampled1D(three, "/Encode [-1 1]"), 0.75, 0.5 * 128 / 255.0},
        {sampled1D(three, "/Encode [2 0]"), 0, 1},
        // Decode scales, then Range clips.
        {sampled1D(ramp, "/Decode [10 20]"), 0.5, 1},
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 100] /Decode [10 20] /BitsPerSample 8 /Size [2]", ramp),
         0.5, 15},
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 100] /Decode [10 20 30] /BitsPerSample 8 /Size [2]", ramp),
         0.5, 50},
        // A domain that falls: the input multiplier is negative.
        {streamBody("/FunctionType 0 /Domain [1 0] /Range [0 1] /BitsPerSample 8 /Size [2]", ramp), 0.25, 0.75},
    };
    for (const Case &c : cases) {
        ErrorCapture capture;
        auto f = parseFunction(c.body);
        ASSERT_NE(f, nullptr) << c.body;
        EXPECT_EQ(f->getKind(), Function::kindSampled);
        EXPECT_NEAR(eval(*f, {c.in})[0], c.out, 1e-12) << c.body << " at " << c.in;
        EXPECT_TRUE(capture.records().empty()) << c.body;
    }
}

TEST(SampledFunction, InterpolatesMultilinearlyWithInputZeroFastest)
{
    // Two outputs on a 3 x 2 grid; sample (e0, e1) of output j is at 2 * (e0 + 3 * e1) + j.
    std::string data;
    // Input 0 must be the inner loop, since its samples lie next to each other in the stream.
    // Swapping the loops would still give twelve bytes, but for a 2 x 3 grid.
    for (int e1 = 0; e1 < 2; ++e1) {
        for (int e0 = 0; e0 < 3; ++e0) {
            // The first output reaches at most 20 + 100 = 120 and the second falls to 80 at the
            // lowest, so both fit a byte without wrapping.
            data += static_cast<char>(10 * e0 + 100 * e1);
            data += static_cast<char>(200 - 10 * e0 - 100 * e1);
        }
    }
    // Domain [0 2 0 1] over Size [3 2] makes an input equal to its sample index, and Range and
    // Decode of 0 to 255 give back the byte values. The expected results can then be written
    // straight from the formula that filled the table.
    auto f = parseFunction(streamBody("/FunctionType 0 /Domain [0 2 0 1] /Range [0 255 0 255] /Decode [0 255 0 255] "
                                      "/BitsPerSample 8 /Size [3 2]",
                                      data));
    ASSERT_NE(f, nullptr);
    struct Case
    {
        double x, y;
    };
    // The data are linear in each input, so interpolation between the four corners gives the
    // formula exactly: (1.25, 0.5) yields 12.5 + 50 = 62.5 and 137.5. The last point, (3, -1), is
    // outside on both axes and must act as (2, 0), giving 20 and 180.
    for (const Case c : std::vector<Case>{{0, 0}, {0.5, 0}, {1.25, 0.5}, {2, 1}, {1.9, 0.1}, {3, -1}}) {
        const double cx = std::clamp(c.x, 0.0, 2.0);
        const double cy = std::clamp(c.y, 0.0, 1.0);
        const std::vector<double> out = eval(*f, {c.x, c.y});
        EXPECT_NEAR(out[0], 10 * cx + 100 * cy, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(out[1], 200 - 10 * cx - 100 * cy, 1e-9) << c.x << " " << c.y;
    }
}

// Samples of every width from 1 to 32 bits, packed without regard to byte boundaries.
TEST(SampledFunction, ReadsSamplesPackedAcrossBytesForEveryWidth)
{
    for (int bps = 1; bps <= 32; ++bps) {
        // The shift is done in 64 bits because a 32-bit one would be undefined at a width of 32.
        const unsigned long long max = (1ULL << bps) - 1;
        // Each value fits the width, even at one bit, where the list becomes 1, 0, 1, 0, 0, 1, 0.
        // The mix of full, empty and patterned samples makes a bit taken from a neighbour show up.
        // Seven samples leave the end of the data off a byte boundary unless the width is a
        // multiple of 8.
        std::vector<unsigned long long> values = {max, 0, 1, max - 1, max / 3, max / 2 + 1, 0x5a5a5a5aULL & max};
        std::string data;
        // acc holds the bits not yet written, high bits first, and nBits says how many there are.
        // At most 7 stay between samples, so acc needs no more than 39 bits. At 12 bits the
        // samples fff and 000 are written as ff, then f0 and 00, with four bits carried over after
        // the first.
        unsigned long long acc = 0;
        int nBits = 0;
        for (unsigned long long v : values) {
            acc = (acc << bps) | v;
            nBits += bps;
            while (nBits >= 8) {
                nBits -= 8;
                data += static_cast<char>((acc >> nBits) & 0xff);
            }
            // Drops the bits already written, so that old ones don't pile up in the high part of
            // acc.
            acc &= (1ULL << nBits) - 1;
        }
        if (nBits > 0) {
            // The last bits go to the top of the final byte and zeros fill the rest: at width 1
            // the seven bits are shifted left by one.
            data += static_cast<char>((acc << (8 - nBits)) & 0xff);
        }
        const int count = static_cast<int>(values.size());
        const std::string maxText = std::to_string(max);
        ErrorCapture capture;
        // The domain runs over the sample indices, so input i hits sample i with nothing to
        // interpolate, and Decode up to the largest value returns the packed integers.
        auto f = parseFunction(streamBody("/FunctionType 0 /Domain [0 " + std::to_string(count - 1) + "] /Range [0 " +
                                              maxText + "] /Decode [0 " + maxText + "] /BitsPerSample " +
                                              std::to_string(bps) + " /Size [" + std::to_string(count) + "]",
                                          data));
        ASSERT_NE(f, nullptr) << bps;
        EXPECT_TRUE(capture.records().empty()) << bps;
        auto *s = static_cast<const SampledFunction *>(f.get());
        ASSERT_EQ(s->getSampleNumber(), count);
        for (int i = 0; i < count; ++i) {
            // The table is kept scaled to 0..1, so it is multiplied back before the comparison.
            // Reading it directly tells an unpacking error from one made in the evaluation checked
            // next.
            EXPECT_DOUBLE_EQ(s->getSamples()[i] * static_cast<double>(max), static_cast<double>(values[i]))
                << bps << " bits, sample " << i;
            // The tolerance grows with the output range: 1e-12 at one bit, about 0.004 at 32 bits,
            // where the values reach 4294967295.
            EXPECT_NEAR(eval(*f, {static_cast<double>(i)})[0], static_cast<double>(values[i]), max * 1e-12)
                << bps << " bits, sample " << i;
        }
    }
}

TEST(SampledFunction, MissingDataReadsAsZeroAfterOneWarning)
{
    struct Case
    {
        std::string body;
        std::vector<double> samples;
        std::string warning;
    };
    // A sample counts as read when all its bits are there. In the 12-bit case ff f0 gives fff,
    // which is 1, and the four bits left over are dropped rather than padded into a partial value.
    const Case cases[] = {
        {sampled1D(std::string("\x40\xff", 2), "/Size [4]"),
         {64 / 255.0, 1, 0, 0},
         "Sampled function data end after 2 of 4 samples; the rest read as 0"},
        // Twelve bits: the third byte would complete the second sample.
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 12 /Size [3]", "\xff\xf0"),
         {1, 0, 0},
         "Sampled function data end after 1 of 3 samples; the rest read as 0"},
        {streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 32 /Size [2]", ""),
         {0, 0},
         "Sampled function data end after 0 of 2 samples; the rest read as 0"},
    };
    for (const Case &c : cases) {
        ErrorCapture capture;
        auto f = parseFunction(c.body);
        ASSERT_NE(f, nullptr) << c.body;
        // This has to stop the test on a mismatch, because the next lines read the first record.
        ASSERT_EQ(capture.records().size(), 1u) << c.body;
        EXPECT_EQ(capture.records()[0].message, c.warning);
        EXPECT_EQ(capture.records()[0].category, errSyntaxWarning);
        auto *s = static_cast<const SampledFunction *>(f.get());
        ASSERT_EQ(s->getSampleNumber(), static_cast<int>(c.samples.size()));
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_NEAR(s->getSamples()[i], c.samples[i], 1e-15) << c.body << " sample " << i;
        }
    }
}

// A low end of the domain beyond 2^53 equals itself minus one; the first evaluation must still compute.
TEST(SampledFunction, FirstEvaluationAtAHugeDomainLowIsComputed)
{
    // Doubles near 1e17 are 16 apart, so subtracting 1 changes nothing. The low end must be the
    // first input evaluated on this fresh function; any other evaluation before it would defeat
    // the test. It is asked again after the high end to see that the answer stays the same.
    auto f = parseFunction(streamBody("/FunctionType 0 /Domain [100000000000000000 200000000000000000] /Range [0 1] "
                                      "/BitsPerSample 8 /Size [2]",
                                      std::string("\x40\xff", 2)));
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(eval(*f, {1e17})[0], 64 / 255.0, 1e-15);
    EXPECT_NEAR(eval(*f, {2e17})[0], 1, 1e-15);
    EXPECT_NEAR(eval(*f, {1e17})[0], 64 / 255.0, 1e-15);
}

TEST(SampledFunction, CopiesAndComparesTables)
{
    const std::string ramp("\x00\xff", 2);
    auto a = parseFunction(sampled1D(ramp));
    auto same = parseFunction(sampled1D(ramp));
    auto other = parseFunction(sampled1D(std::string("\x00\xfe", 2)));
    auto longer = parseFunction(sampled1D(std::string("\x00\x80\xff", 3)));
    auto exponential = parseFunction(linear);
    ASSERT_TRUE(a && same && other && longer && exponential);
    EXPECT_FALSE(a->resultsDiffer(*same));
    EXPECT_TRUE(a->resultsDiffer(*other));
    EXPECT_TRUE(a->resultsDiffer(*longer));
    // Functions of different kinds are reported as not differing, in both directions, though this
    // ramp and the linear function do not share a table at all. A false result therefore tells
    // something just for two functions of the same kind.
    EXPECT_FALSE(a->resultsDiffer(*exponential));
    EXPECT_FALSE(exponential->resultsDiffer(*a));

    // The original is evaluated before it is copied and destroyed before the copy is used. The
    // copy must then answer both for the input already seen, 0.3, and for a new one, 0.6, from a
    // table of its own.
    eval(*a, {0.3});
    std::unique_ptr<Function> copy = a->copy();
    a.reset();
    EXPECT_EQ(copy->getKind(), Function::kindSampled);
    EXPECT_FALSE(copy->resultsDiffer(*same));
    EXPECT_NEAR(eval(*copy, {0.3})[0], 0.3, 1e-12);
    EXPECT_NEAR(eval(*copy, {0.6})[0], 0.6, 1e-12);
}

// Tables are charged to the parse: a few large ones can pass alone and still not all fit into one function.
TEST(SampledFunction, TablesShareTheBudgetOfTheirParse)
{
    // Four million samples are declared over one byte of data, so a tiny file asks for a large
    // table. The missing samples read as 0 and do not stop the parse.
    const std::string body =
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 /Size [4000000] /Length 1 >>\nstream\n\x80"
        "\nendstream";
    {
        // Takes the warning about the missing samples, which is not what this block is about.
        ErrorCapture capture;
        ASSERT_NE(parseFunction(body), nullptr);
    }
    std::string funcs;
    std::string bounds;
    std::string encode;
    for (int i = 0; i < 6; ++i) {
        funcs += "3 0 R ";
        // Six sub-functions need five inner bounds, so the first pass adds none; the others add
        // 1/6, 2/6 and so on up to 5/6.
        bounds += i ? std::to_string(i / 6.0) + " " : "";
        encode += "0 1 ";
    }
    // The six references name the same object 3, yet each counts as a table of its own: 6 *
    // 4000000 samples are asked for in one parse. The refusal appears once, and the whole
    // stitching function is lost with it.
    PdfObjects objects({"<< /FunctionType 3 /Domain [0 1] /Functions [" + funcs + "] /Bounds [" + bounds +
                            "] /Encode [" + encode + "] >>",
                        body});
    ErrorCapture capture;
    EXPECT_EQ(objects.parse(2), nullptr);
    EXPECT_EQ(capture.count("Function has invalid number of samples"), 1);
}

TEST(ExponentialFunction, MapsThePowerBetweenC0AndC1)
{
    struct Case
    {
        std::string body;
        double in;
        std::vector<double> out;
    };
    // The output is C0 + x^N * (C1 - C0) after the input is clamped to the domain. For input 9
    // with N 0.5 the power is 3, giving 10 + 3 * 10 = 40 and 0 + 3 * 1 = 3. In the last case the
    // true power is about 3.6e-12 below 0.3, outside the tolerance, so an exponent this close to 1
    // has to be treated as exactly 1.
    const Case cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /N 2 >>", 0.5, {0.25}},
        {"<< /FunctionType 2 /Domain [0 1] /N 2 >>", 3, {1}},
        {"<< /FunctionType 2 /Domain [0 1] /N 2 >>", -1, {0}},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0.5] /C1 [0 1 0.5] /N 1 >>", 0.25, {0.75, 0.25, 0.5}},
        {"<< /FunctionType 2 /Domain [0 10] /Range [0 50] /C0 [10] /C1 [20] /N 0.5 >>", 4, {30}},
        {"<< /FunctionType 2 /Domain [0 10] /Range [0 50 0 50] /C0 [10 0] /C1 [20 1] /N 0.5 >>", 9, {40, 3}},
        {"<< /FunctionType 2 /Domain [0 1] /N 1.00000000001 >>", 0.3, {0.3}},
    };
    for (const Case &c : cases) {
        ErrorCapture capture;
        auto f = parseFunction(c.body);
        ASSERT_NE(f, nullptr) << c.body;
        EXPECT_EQ(f->getKind(), Function::kindExponential);
        const std::vector<double> out = eval(*f->copy(), {c.in});
        ASSERT_EQ(out.size(), c.out.size()) << c.body;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-12) << c.body << " at " << c.in;
        }
        EXPECT_TRUE(capture.records().empty()) << c.body;
    }
}

TEST(ExponentialFunction, MoreThanThirtyTwoCoefficientsAreCut)
{
    ErrorCapture capture;
    // Each pair is two numbers, so C0 has 34 entries and C1 has 32. After the cut to 32 the
    // lengths agree, and the parse succeeds although it reports the C0 length; the same message in
    // the refusal table goes with a failed parse.
    const std::string c0 = "[" + pairs(17, "0", "0") + "]";
    const std::string c1 = "[" + pairs(16, "1", "1") + "]";
    auto f = parseFunction("<< /FunctionType 2 /Domain [0 1] /C0 " + c0 + " /C1 " + c1 + " /N 1 >>");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getOutputSize(), 32);
    EXPECT_EQ(capture.count("Function's C0 array is wrong length"), 1);
    // The last output kept is 0 + 0.5 * (1 - 0), which shows that the cut leaves the coefficients
    // up to index 31 in place.
    EXPECT_NEAR(eval(*f, {0.5})[31], 0.5, 1e-15);
}

TEST(StitchingFunction, ChoosesTheSegmentAndEncodesIntoIt)
{
    // Segment outputs: the first 10 + t, the second 20 + t, the third 30 + t.
    auto seg = [](int base) {
        // The wide domain lets encoded values above 1 through unclamped, so the tens digit of a
        // result names the segment and the rest shows the encoded input.
        return "<< /FunctionType 2 /Domain [0 100] /C0 [" + std::to_string(base) + "] /C1 [" +
               std::to_string(base + 1) + "] /N 1 >>";
    };
    const std::string two = "/Functions [" + seg(10) + seg(20) + "] /Bounds [0.5] /Encode [0 1 2 3]";
    struct Case
    {
        std::string entries;
        double in;
        double out;
    };
    // An input goes to the first segment whose upper bound lies above it, or to the last one. In
    // the first body 0.75 becomes 2 + 0.25 * (3 - 2) / 0.5 = 2.5 in the second segment, hence
    // 22.5. With bounds 0.7 and 0.3, 0.5 is below 0.7 and stays in the first segment, while 0.8 is
    // below neither and goes to the third, which starts at 0.3: (0.8 - 0.3) / 0.7. With the bound
    // at 1, input 1 gets the encode low 5 of the second segment, hence 25.
    const Case cases[] = {
        {two, 0.25, 10.5},
        // A value on an inner bound starts the next segment at its encode low.
        {two, 0.5, 22},
        {two, 0.75, 22.5},
        {two, 2, 23},
        {two, -1, 10},
        // Bounds out of order are searched as stored.
        {"/Functions [" + seg(10) + seg(20) + seg(30) + "] /Bounds [0.7 0.3] /Encode [0 1 0 1 0 1]", 0.5,
         10 + 0.5 / 0.7},
        {"/Functions [" + seg(10) + seg(20) + seg(30) + "] /Bounds [0.7 0.3] /Encode [0 1 0 1 0 1]", 0.8,
         30 + 0.5 / 0.7},
        // A segment of zero width has no scale: the domain's high end sits on its start.
        {"/Functions [" + seg(10) + seg(20) + "] /Bounds [1] /Encode [0 1 5 6]", 1, 25},
        {"/Functions [" + seg(10) + seg(20) + seg(30) + "] /Bounds [0.25 0.75] /Encode [0 1 0 1 0 1]", 0.875, 30.5},
        {"/Functions [" + seg(10) + seg(20) + seg(30) + "] /Bounds [0.25 0.75] /Encode [0 1 0 1 0 1]", 0.5, 20.5},
    };
    for (const Case &c : cases) {
        ErrorCapture capture;
        // The stitching function's own Range is not applied.
        auto f = parseFunction("<< /FunctionType 3 /Domain [0 1] /Range [0 1] " + c.entries + " >>");
        ASSERT_NE(f, nullptr) << c.entries;
        EXPECT_EQ(f->getKind(), Function::kindStitching);
        EXPECT_EQ(f->getOutputSize(), 1);
        EXPECT_NEAR(eval(*f, {c.in})[0], c.out, 1e-12) << c.entries << " at " << c.in;
        EXPECT_TRUE(capture.records().empty()) << c.entries;
    }
}

TEST(StitchingFunction, CopiesItsSubFunctions)
{
    // Both halves use the same ramp, the second with its encoding reversed, so the function rises
    // to 1 at the middle and falls back to 0.
    PdfObjects objects({"<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 3 0 R] /Bounds [0.5] /Encode [0 1 1 0] >>",
                        sampled1D(std::string("\x00\xff", 2))});
    auto f = objects.parse(2);
    ASSERT_NE(f, nullptr);
    std::unique_ptr<Function> copy = f->copy();
    // The original goes first, so the checks below hold just if the copy has its own sub-functions
    // and arrays.
    f.reset();
    auto *s = static_cast<const StitchingFunction *>(copy.get());
    ASSERT_EQ(s->getNumFuncs(), 2);
    EXPECT_EQ(s->getFunc(1)->getKind(), Function::kindSampled);
    // Entry 0 is the low end of the domain, which puts the inner bound at index 1.
    EXPECT_EQ(s->getBounds()[1], 0.5);
    EXPECT_EQ(s->getEncode()[2], 1);
    // The scale is the encode span over the segment width: (0 - 1) / (1 - 0.5) = -2. Input 0.75
    // then encodes to 1 - 2 * 0.25 = 0.5.
    EXPECT_EQ(s->getScale()[1], -2);
    EXPECT_NEAR(eval(*copy, {0.25})[0], 0.5, 1e-12);
    EXPECT_NEAR(eval(*copy, {0.75})[0], 0.5, 1e-12);
}

TEST(StitchingFunction, ReferenceLoopsEndSilently)
{
    // The first file's function names itself. The second goes round through object 3, whose first
    // sub-function is valid, so the loop is met after part of the work is done. Both must end in a
    // null result without a message.
    const std::vector<std::vector<std::string>> files = {
        {"<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R] /Bounds [] /Encode [0 1] >>",
         "<< /FunctionType 3 /Domain [0 1] /Functions [" + std::string(linear) +
             " 2 0 R] /Bounds [0.5] /Encode [0 1 "
             "0 1] >>"},
    };
    for (const auto &bodies : files) {
        PdfObjects objects(bodies);
        ErrorCapture capture;
        EXPECT_EQ(objects.parse(2), nullptr);
        EXPECT_TRUE(capture.records().empty());
    }
}

// Stitching functions that nest without a loop, or name one sub-function many times, describe trees far larger
// than the file; the parse stops at its limits instead of recursing or working for ever.
TEST(StitchingFunction, NestingAndFanOutAreBounded)
{
    // Object i + 2 names object i + 3 fanOut times, and the linear function closes the chain, so
    // length counts the stitching levels above it. Each level maps 0..1 onto itself when fanOut is
    // 1. The padding makes the objects longer without changing what they compute.
    auto chain = [](int length, int fanOut, const std::string &padding = "") {
        std::vector<std::string> bodies;
        for (int i = 0; i < length; ++i) {
            std::string funcs, bounds, encode;
            for (int j = 0; j < fanOut; ++j) {
                funcs += std::to_string(i + 3) + " 0 R ";
                // One bound fewer than there are sub-functions: none for a fan-out of 1, one for a
                // fan-out of 2.
                bounds += j ? "0.5 " : "";
                encode += "0 1 ";
            }
            bodies.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + funcs + "] /Bounds [" + bounds +
                             "] /Encode [" + encode + "] /Padding [" + padding + "] >>");
        }
        bodies.push_back(linear);
        return bodies;
    };
    {
        // Exactly at the limit: 100 stitching levels with the linear function below them still
        // parse, and 0.25 comes through unchanged.
        PdfObjects objects(chain(100, 1));
        auto f = objects.parse(2);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(eval(*f->copy(), {0.25})[0], 0.25, 1e-12);
    }
    {
        PdfObjects objects(chain(101, 1));
        ErrorCapture capture;
        EXPECT_EQ(objects.parse(2), nullptr);
        // Comparing the whole list shows that the enclosing levels, which fail as well, add no
        // messages of their own.
        EXPECT_EQ(capture.formatted(), std::vector<std::string>{"1 -1 Stitching functions nested more than 100 deep"});
    }
    {
        // Each object is read from the file once however often it is named: 20 KB lexed 16384 times would
        // take minutes.
        std::string padding;
        for (int i = 0; i < 4000; ++i) {
            padding += "1234 ";
        }
        // Forty levels that each double the count describe 2^40 leaves, about 10^12, while the
        // nesting stays well under 100. The limit on the number of sub-functions has to stop this
        // one, not the limit on depth.
        PdfObjects objects(chain(40, 2, padding));
        const auto start = std::chrono::steady_clock::now();
        ErrorCapture capture;
        EXPECT_EQ(objects.parse(2), nullptr);
        EXPECT_EQ(capture.formatted(), std::vector<std::string>{"1 -1 Function has more than 16384 sub-functions"});
        // A generous limit, meant to tell work bounded by the file's size from work repeated for
        // each reference, not to measure speed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

} // namespace

namespace {

// Compares one output with its reference. A NaN matches a NaN, and an infinity must have the same
// sign. Other values may differ by 1e-9 up to a size of 1 and in proportion above it: for 1000000
// the allowance is 0.001. A NaN where a number is expected fails, as its comparison is false.
bool close(double got, double want)
{
    if (std::isnan(want) || std::isinf(want)) {
        return std::isnan(want) ? std::isnan(got) : got == want;
    }
    return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

// tests/data/graphics/function_reference.py evaluates each function in code of its own, calculator programs
// among them partly random: outputs agree, and so does the number of messages each evaluation makes.
TEST(Function, AgreesWithAnIndependentEvaluator)
{
    const std::vector<ReferenceFunction> funcs = readReference();
    // Without this, a reference list that came back empty or cut short would let the loop pass
    // without checking much.
    ASSERT_GT(funcs.size(), 70u);
    for (const ReferenceFunction &ref : funcs) {
        PdfObjects objects(ref.objects);
        ErrorCapture capture;
        auto f = objects.parse(2);
        ASSERT_NE(f, nullptr) << ref.name;
        // These sizes must match before the cases run, since the loop below indexes the outputs up
        // to ref.n.
        ASSERT_EQ(f->getInputSize(), ref.m) << ref.name;
        ASSERT_EQ(f->getOutputSize(), ref.n) << ref.name;
        int failures = 0;
        for (const ReferenceCase &c : ref.cases) {
            // Clears what the parse or the case before has reported, so the count below belongs to
            // this evaluation alone.
            capture.clear();
            const std::vector<double> out = eval(*f, c.in);
            bool same = static_cast<int>(capture.records().size()) == c.messages;
            for (int j = 0; j < ref.n; ++j) {
                same = same && close(out[j], c.out[j]);
            }
            // Each mismatch is counted but just the first three of a function are printed in full,
            // so one broken function doesn't flood the log. The check after the loop gives the
            // total.
            if (!same && ++failures <= 3) {
                ADD_FAILURE() << ref.name << " at " << ::testing::PrintToString(c.in) << ": "
                              << ::testing::PrintToString(out) << " with " << capture.records().size()
                              << " messages, expected " << ::testing::PrintToString(c.out) << " with " << c.messages;
            }
        }
        EXPECT_EQ(failures, 0) << ref.name;
    }
}

} // namespace
