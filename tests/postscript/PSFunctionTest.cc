// Functions written as PostScript procedures: each kind, the counter that names their definitions, the
// inversion tail, calculator programs without their comments, and sampled functions too large to unroll.

#include <gtest/gtest.h>

#include <string>

#include "graphics/Function.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using pstest::contains;
using testsupport::PdfBuilder;

// Adds the body as an object and fetches it back by number, so dictionaries, names and streams
// take the same path. The result is tested for null by its caller.
std::unique_ptr<Function> functionOf(const std::string &body)
{
    PdfBuilder pdf;
    const int num = pdf.add(body);
    return Function::parse(pdf.fetch(num));
}

// Writes functions through a device that writes nothing else.
class FunctionWriter
{
public:
    std::string write(const std::string &body, bool invert = false)
    {
        std::unique_ptr<Function> f = functionOf(body);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and the null pointer is skipped below.
        EXPECT_TRUE(f) << body;
        if (f) {
            quiet.device().cvtFunction(f.get(), invert);
        }
        return quiet.take();
    }
    PSOutputDev &device() { return quiet.device(); }

private:
    // One device serves all writes of a test, so the definition counter runs on from one function
    // to the next while take() hands over the text written since the last call.
    pstest::QuietDevice quiet;
};

// Opens the procedure and clamps the input to the domain 0..1, leaving it on the stack for the
// code that follows.
const std::string clampInput = "{ dup 0 lt { pop 0 } { dup 1 gt { pop 1 } if } ifelse\n";

TEST(PSFunctions, IdentityAndExponential)
{
    FunctionWriter w;
    EXPECT_EQ(w.write("/Identity"), "{}\n");
    // Each output is x^N * (C1 - C0) + C0, so the second has the factor 0.5 - 1 = -0.5. The input
    // lies one place deeper after each result, hence 0 index and then 1 index; the final roll
    // brings it up to be popped. Input 0.5 gives 0.25 and 0.875.
    EXPECT_EQ(w.write("<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0.5] /N 2 >>"),
              clampInput + "0 index 2 exp 1 mul 0 add\n1 index 2 exp -0.5 mul 1 add\n3 2 roll pop \n}\n");
    // Without a Range there is nothing to invert.
    EXPECT_EQ(w.write("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>", true),
              clampInput + "0 index 1 exp 1 mul 0 add\n2 1 roll pop \n}\n");
    // With a Range the result is clamped to it and then mapped to 0..1: input 0.5 gives 0.5 * 0.4
    // + 0.2 = 0.4, and the tail makes (0.4 - 0.2) / 0.4 = 0.5 of it.
    EXPECT_EQ(w.write("<< /FunctionType 2 /Domain [0 1] /Range [0.2 0.6] /C0 [0.2] /C1 [0.6] /N 1 >>", true),
              clampInput +
                  "0 index 1 exp 0.4 mul 0.2 add\n"
                  "dup 0.2 lt { pop 0.2 } { dup 0.6 gt { pop 0.6 } if } ifelse\n"
                  "2 1 roll pop \n1 -1 roll 0.2 sub 0.4 div }\n");
}

TEST(PSFunctions, SampledFunctionsInterpolateTheirTables)
{
    FunctionWriter w;
    // One input, one output, two samples: one interpolation step and no output index.
    const std::string out = w.write(PdfBuilder::stream(
        "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)));
    // The two-element array keeps the floor and ceiling of the encoded input, the one-element
    // array its fraction. Input 0.25 has floor 0, ceiling 1 and fraction 0.25, so the samples 0
    // and 1 combine to 0 * 0.75 + 1 * 0.25 = 0.25. Both arrays are popped from under the result at
    // the end.
    EXPECT_EQ(out, "/nurkSamples0 [\n0\n1\n] def\n"
                   "{ 2 array 1 array 3 2 roll\n"
                   "0 sub 1 mul 0 add\n"
                   "dup 0 lt { pop 0 } { dup 1 gt { pop 1 } if } ifelse\n"
                   "dup floor cvi exch dup ceiling cvi exch 2 index sub\n"
                   "3 index 0 3 2 roll put\n3 index 1 3 2 roll put\n2 index 0 3 2 roll put\n"
                   "nurkSamples0\n2 index 0 get\nget\n"
                   "nurkSamples0\n3 index 1 get\nget\n"
                   "2 index 0 get dup\n3 2 roll mul exch 1 exch sub 3 2 roll mul add\n1 1 roll\n"
                   "1 mul 0 add\ndup 0 lt { pop 0 } { dup 1 gt { pop 1 } if } ifelse\n"
                   "3 1 roll pop pop \n}\n");
    // The table took number 0, so the next one written through this device is nurkSamples1.
    EXPECT_EQ(PSOutputDevTestAccess::nextFunc(w.device()), 1);

    // Two outputs index their samples; the inversion tail maps each to 0..1.
    const std::string two = w.write(
        PdfBuilder::stream("/FunctionType 0 /Domain [0 1] /Range [0 2 -1 1] /Size [2] /BitsPerSample 8",
                           std::string("\x00\xff\xff\x00", 4)),
        true);
    EXPECT_TRUE(contains(two, "/nurkSamples1 [\n"));
    // Samples of both outputs lie side by side, so the table index is the sample number times 2
    // plus the output number.
    EXPECT_TRUE(contains(two, "2 mul 0 add get\n"));
    EXPECT_TRUE(contains(two, "2 mul 1 add get\n"));
    // Each roll brings up the next result to be scaled, and two of them restore the order. The
    // second output maps -1 to 0 and 1 to 1.
    EXPECT_TRUE(two.ends_with("4 2 roll pop pop \n2 -1 roll 0 sub 2 div 2 -1 roll -1 sub 2 div }\n"));
}

TEST(PSFunctions, StitchingNumbersItselfBeforeItsSubfunctions)
{
    FunctionWriter w;
    // The length is given because the data begins with a zero byte, which would otherwise end the
    // string.
    const std::string sampled =
        PdfBuilder::stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                           std::string("\x00\xff", 2));
    // The stitching function refers to its subfunctions by object number, so all three must be in
    // one builder, which functionOf cannot offer.
    PdfBuilder pdf;
    const int s1 = pdf.add(sampled);
    const int s2 = pdf.add(sampled);
    const int st = pdf.add("<< /FunctionType 3 /Domain [0 1] /Functions [" + PdfBuilder::ref(s1) + " " +
                           PdfBuilder::ref(s2) + "] /Bounds [0.25] /Encode [0 1 1 0] >>");
    std::unique_ptr<Function> f = Function::parse(pdf.fetch(st));
    ASSERT_TRUE(f);
    pstest::QuietDevice quiet;
    quiet.device().cvtFunction(f.get());
    const std::string out = quiet.take();
    // The stitching function has taken number 0, which leaves 1 and 2 for the sample tables. Each
    // subfunction is written and bound to its name before the next begins.
    const size_t first = out.find("/nurkSamples1 [");
    const size_t def0 = out.find("/nurkFunc0_0 exch def\n");
    const size_t second = out.find("/nurkSamples2 [");
    const size_t def1 = out.find("/nurkFunc0_1 exch def\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, def0);
    EXPECT_LT(def0, second);
    EXPECT_LT(second, def1);
    // The first piece scales 0..0.25 to 0..1 by 1 / 0.25 = 4. The second runs backwards, 0.25..1
    // to 1..0, by -1 / 0.75 = -1.333333. An input of exactly 0.25 fails the lt test and goes to
    // the second piece, where it becomes 1.
    EXPECT_TRUE(out.ends_with(clampInput + "dup 0.25 lt { 0 sub 4 mul 0 add nurkFunc0_0 } {\n"
                                           "0.25 sub -1.333333 mul 1 add nurkFunc0_1\n} ifelse\n}\n"));
}

TEST(PSFunctions, CalculatorProgramsLoseTheirComments)
{
    FunctionWriter w;
    // The comment ends at the line feed for the library, at the form feed for PostScript.
    const std::string program = "{ % scale \x0c erasepage (x) = showpage\n 2 mul % last } \r 1 exch sub }";
    const std::string body = PdfBuilder::stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", program);
    // Each comment goes from its percent sign up to the line end, which stays. The brace inside
    // the second comment must not count as the end of the program.
    EXPECT_EQ(w.write(body), "{ \n 2 mul \r 1 exch sub }\n");
    // Inverted: the closing brace goes, and comes back after the tail.
    EXPECT_EQ(w.write(body, true), "{ \n 2 mul \r 1 exch sub \n1 -1 roll 0 sub 1 div }\n");
}

TEST(PSFunctions, SampledFunctionsTooLargeToUnrollAreWrittenAsTheirMiddleValue)
{
    testsupport::ErrorCapture errors;
    FunctionWriter w;
    // Sixteen inputs with two samples each and one output: 65536 corners to fetch for every evaluation.
    std::string size, domain;
    for (int i = 0; i < 16; ++i) {
        size += "2 ";
        domain += "0 1 ";
    }
    const std::string out = w.write(PdfBuilder::stream("/FunctionType 0 /Domain [" + domain +
                                                           "] /Range [0 1] /Size [" + size + "] /BitsPerSample 8",
                                                       std::string(65536, '\x80')));
    // One pop for each input, then the constant. All samples are the byte 0x80, so the value is
    // 128 / 255 = 0.501961 whichever sample is taken.
    EXPECT_EQ(out, "{ pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop 0.501961 }\n");
    EXPECT_EQ(errors.count("Sampled function of 16 inputs and 1 outputs is too large for PostScript"), 1);
}

} // namespace
