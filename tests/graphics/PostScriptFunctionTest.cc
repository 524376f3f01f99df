/*
 * Runs small calculator programs through PDF Type 4 functions and checks their outputs, the
 * messages they report and the programs that are refused. The table tests go through runCases,
 * which builds a function from each row with calculator, evaluates it at 0.5 and compares numbers
 * and messages. Other tests build functions directly where they need another domain, several
 * evaluations or a preset parse state. An ErrorCapture sees what is reported while it exists, so
 * the place of its declaration decides whether messages from construction, which already evaluates
 * the program once, are counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/PostScriptFunction.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"

using functiontest::eval;
using functiontest::pairs;
using functiontest::parseFunction;
using functiontest::postScriptBody;
using testsupport::ErrorCapture;

namespace {

const std::string underflow = "Stack underflow in PostScript function";
const std::string overflow = "Stack overflow in PostScript function";
const std::string mismatch = "Type mismatch in PostScript function";

// One input in -1000..1000 and nOut outputs with room for every value the cases make.
std::unique_ptr<Function> calculator(const std::string &program, int nOut)
{
    // The range is finite, so the infinite quotient of 1 0 div comes out as 1000000000000. The
    // domain's low corner, -1000, differs from the 0.5 that runCases uses, so the result cached at
    // construction does not answer for it.
    return parseFunction(postScriptBody(program, "-1000 1000", pairs(nOut, "-1000000000000", "1000000000000")));
}

// A program without its outer braces, the outputs in stack order with the top last, and the exact
// messages. Leaving the messages out asserts that the run reports nothing.
struct RunCase
{
    std::string program;
    std::vector<double> out;
    std::vector<std::string> messages = {};
};

// Runs each program at input 0.5 and compares every output and every message of that evaluation.
void runCases(const std::vector<RunCase> &cases)
{
    for (const RunCase &c : cases) {
        // The number of expected values sets the number of outputs, and these are taken from the
        // top of the stack: "pop 1 2" with one output yields just 2.
        auto f = calculator("{ " + c.program + " }", static_cast<int>(c.out.size()));
        ASSERT_NE(f, nullptr) << c.program;
        ErrorCapture capture;
        const std::vector<double> out = eval(*f, {0.5});
        for (size_t i = 0; i < out.size(); ++i) {
            // The tolerance is 1e-9 for values up to 1 in size and grows in proportion above that.
            EXPECT_NEAR(out[i], c.out[i], 1e-9 * std::max(1.0, std::fabs(c.out[i]))) << c.program << " output " << i;
        }
        EXPECT_EQ(capture.messages(), c.messages) << c.program;
    }
}

// Booleans come out through a conditional: 1 for true, 0 for false.
std::string asNumber(const std::string &program)
{
    // A boolean left as an output is itself a type mismatch and reads as 0, so it has to choose a
    // number first.
    return program + " { 1 } { 0 } ifelse";
}

TEST(PostScriptFunction, ArithmeticTakesTheIntegerPathOnlyForIntegers)
{
    // The leading pop removes the input 0.5. Integer sums, differences and negations that leave
    // the 32-bit range are expected as reals, as in 2147483647 + 1 = 2147483648, but an integer
    // product that overflows is reported and gives 0. Writing one factor as 65536.0 makes it a
    // real product, 4294967296. In the last rows the substituted 0 still takes part: 0 idiv 2 puts
    // 0 above the 7 left behind, and true 1 add gives 0 + 1 = 1.
    runCases({
        {"pop -5 abs", {5}},
        {"pop -2147483648 abs", {2147483648.0}},
        {"pop -2.5 abs", {2.5}},
        {"pop 2 3 add", {5}},
        {"pop 2147483647 1 add", {2147483648.0}},
        {"pop -2147483648 -1 add", {-2147483649.0}},
        {"pop 1.5 2 add", {3.5}},
        {"pop 2 5 sub", {-3}},
        {"pop -2147483648 1 sub", {-2147483649.0}},
        {"pop 2.5 1 sub", {1.5}},
        {"pop 6 7 mul", {42}},
        {"pop 65536 65536 mul",
         {0},
         {"PostScriptFunction::exec: Multiplication of two integers overflows: 65536 65536"}},
        {"pop 65536 65536.0 mul", {4294967296.0}},
        {"pop 7 2 div", {3.5}},
        {"pop 1 0 div", {1e12}},
        {"pop 7 2 idiv", {3}},
        {"pop -7 2 idiv", {-3}},
        {"pop 7 0 idiv", {0}, {underflow}},
        {"pop -2147483648 -1 idiv", {0}, {underflow}},
        {"pop 7 3 mod", {1}},
        {"pop -7 3 mod", {-1}},
        {"pop 7 0 mod", {0}, {underflow}},
        {"pop -2147483648 -1 mod", {0}, {"PostScriptFunction::exec: undefined mod behaviour: -2147483648 -1"}},
        {"pop 5 neg", {-5}},
        {"pop -2147483648 neg", {2147483648.0}},
        {"pop 2.5 neg", {-2.5}},
        // A real where an integer must be: reported, left on the stack, and 0 used in its place.
        {"pop 7.0 2 idiv", {7, 0}, {mismatch}},
        {"pop true 1 add", {1}, {mismatch}},
    });
}

TEST(PostScriptFunction, RoundingAndConversions)
{
    // A following idiv tells whether a result is an integer: 7.9 cvi 2 idiv gives 3, but 7 cvr 2
    // idiv is a mismatch. Halves round away from zero, 2.5 to 3 and -2.5 to -3. cvi saturates at
    // the 32-bit limits and turns the NaN of -1 sqrt into 0. Angles are in degrees and atan does
    // not go negative, so -1 0 atan gives 270 rather than -90.
    runCases({
        {"pop 2.3 ceiling", {3}},
        {"pop -2.3 ceiling", {-2}},
        {"pop 2.7 floor", {2}},
        {"pop -2.5 round", {-3}},
        {"pop 2.5 round", {3}},
        {"pop 2.4 round", {2}},
        {"pop -2.7 truncate", {-2}},
        {"pop 2.7 truncate", {2}},
        // Integers stay integers: idiv accepts them afterwards.
        {"pop 7 round 2 idiv", {3}},
        {"pop 7 ceiling 7 floor 7 truncate add add 2 idiv", {10}},
        {"pop -3.9 cvi", {-3}},
        {"pop 7.9 cvi 2 idiv", {3}},
        {"pop 10000000000.0 cvi", {2147483647}},
        {"pop -10000000000.0 cvi", {-2147483648.0}},
        {"pop -1 sqrt cvi", {0}},
        {"pop 7 cvi 2 idiv", {3}},
        {"pop 7 cvr", {7}},
        {"pop 7 cvr 2 idiv", {7, 0}, {mismatch}},
        {"pop 16 sqrt", {4}},
        {"pop 1 ln", {0}},
        {"pop 100 log", {2}},
        {"pop 2 10 exp", {1024}},
        {"pop 30 sin", {0.5}},
        {"pop 60 cos", {0.5}},
        {"pop 0 -1 atan", {180}},
        {"pop -1 0 atan", {270}},
        {"pop 1 1 atan", {45}},
        {"pop 0 1 atan", {0}},
    });
}

TEST(PostScriptFunction, BitwiseAndLogicalOperators)
{
    // A negative shift moves right and fills with zeros, so -8 (fffffff8) by -1 becomes 7ffffffc,
    // 2147483644, not -4. A shift of 32 either way is reported and gives 0. and, or, xor and not
    // work on bits for integers, as 5 not gives -6, and logically for booleans. Comparisons mix
    // integers and reals, so 1 equals 1.0.
    runCases({
        {"pop -8 -1 bitshift", {2147483644}},
        {"pop 1 31 bitshift", {-2147483648.0}},
        {"pop 3 2 bitshift", {12}},
        {"pop 5 0 bitshift", {5}},
        {"pop 1 32 bitshift", {0}, {"PostScriptFunction::exec: undefined bitshift behaviour: 1 32"}},
        {"pop 1 -32 bitshift", {0}, {"PostScriptFunction::exec: undefined bitshift behaviour: 1 -32"}},
        {"pop 12 10 and", {8}},
        {"pop 12 10 or", {14}},
        {"pop 12 10 xor", {6}},
        {"pop 5 not", {-6}},
        {asNumber("pop true false and"), {0}},
        {asNumber("pop true false or"), {1}},
        {asNumber("pop true true xor"), {0}},
        {asNumber("pop false not"), {1}},
        {asNumber("pop 1 1.0 eq"), {1}},
        {asNumber("pop 2 3 eq"), {0}},
        {asNumber("pop 2 3 ne"), {1}},
        {asNumber("pop true true eq"), {1}},
        {asNumber("pop true false ne"), {1}},
        {asNumber("pop 3 2 ge"), {1}},
        {asNumber("pop 2 2 gt"), {0}},
        {asNumber("pop 2 2.5 le"), {1}},
        {asNumber("pop -2147483648 2147483647 lt"), {1}},
        {asNumber("pop 2.5 2 lt"), {0}},
        {asNumber("pop true"), {1}},
        {asNumber("pop false"), {0}},
    });
}

TEST(PostScriptFunction, StackOperators)
{
    // The stack holds 100 entries, so these ones fill it and one more push overflows. Cutting the
    // last four characters leaves 98 ones; 3 copy would then need 101 places, so it reports the
    // overflow and copies nothing.
    std::string hundred = "pop";
    for (int i = 0; i < 100; ++i) {
        hundred += " 1";
    }
    // An amount of 4 over three entries rolls like 1, and -1 takes the lowest entry to the top, 1
    // 2 3 to 2 3 1. A count of 4 over three entries changes nothing and reports nothing. dup on an
    // empty stack leads to two messages, one for itself and one when the missing output is read.
    runCases({
        {"pop 1 2 3 3 1 roll", {3, 1, 2}},
        {"pop 1 2 3 3 -1 roll", {2, 3, 1}},
        {"pop 1 2 3 3 4 roll", {3, 1, 2}},
        {"pop 1 2 3 4 5 4 2 roll", {1, 4, 5, 2, 3}},
        {"pop 1 2 3 4 5 4 3 roll", {1, 3, 4, 5, 2}},
        {"pop 1 2 3 4 1 roll", {1, 2, 3}},
        {"pop 1 2 3 0 1 roll", {1, 2, 3}},
        {"pop 1 2 3 3 0 roll", {1, 2, 3}},
        {"pop 1 2 3 3 -2147483648 roll", {1, 2, 3}},
        {"pop 1 2 3 2 copy", {1, 2, 3, 2, 3}},
        {"pop 1 2 3 0 copy", {1, 2, 3}},
        {"pop 1 2 3 -2 copy", {1}},
        {"pop 1 2 3 4 copy", {1, 2, 3}, {underflow}},
        {"pop 1 2 -3 copy", {1, 2}, {underflow}},
        {hundred.substr(0, hundred.size() - 4) + " 3 copy", {1, 1, 1}, {overflow}},
        {"pop 1 2 3 2 index", {1, 2, 3, 1}},
        {"pop 1 2 3 0 index", {1, 2, 3, 3}},
        {"pop 1 2 3 -1 index", {1, 2, 3, -1}, {overflow}},
        {"pop 1 2 3 3 index", {1, 2, 3, 3}, {underflow}},
        {"pop 3 dup add", {6}},
        {"pop dup", {0}, {underflow, underflow}},
        {"pop pop 1", {1}, {underflow}},
        {"pop 1 2 exch", {2, 1}},
        {"exch", {0.5}},
        {"pop 1 2", {1, 2}},
        {"pop 1 2", {2}},
        {"", {0.5}},
        {"pop", {0}, {underflow}},
        {"pop true", {0}, {mismatch}},
        {hundred + " 2", {1}, {overflow}},
    });
}

TEST(PostScriptFunction, ConditionalsRunTheirBlocks)
{
    // gt is strict, so 0.5 takes the second block. dup keeps the input on the stack for either
    // block to pop.
    auto f = calculator("{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(eval(*f, {0.25})[0], 0);
    EXPECT_EQ(eval(*f, {0.5})[0], 0);
    EXPECT_EQ(eval(*f, {0.75})[0], 1);
    // A condition that is not a boolean is reported, stays on the stack and counts as false, which
    // is why the first row ends with 1.
    runCases({
        {"pop 1 { 2 } if", {1}, {mismatch}},
        {"pop true { 2 } if", {2}},
        {"pop false { 2 } if 3", {3}},
        {"pop 1 true { 2 true { 3 } if } if 4", {1, 2, 3, 4}},
        {"pop false { 1 } { true { 2 } { 3 } ifelse } ifelse", {2}},
    });
}

TEST(PostScriptFunction, OutputsAreClippedAndCached)
{
    // The input is not clipped to the domain, only the output to the range: 30 doubles to 60 and
    // comes out as 10, where an input clipped to 1 would have given 2.
    auto f = parseFunction(postScriptBody("{ 2 mul }", "0 1", "0 10"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getKind(), Function::kindPostScript);
    EXPECT_EQ(eval(*f, {0.25})[0], 0.5);
    EXPECT_EQ(eval(*f, {-3})[0], 0);
    EXPECT_EQ(eval(*f, {30})[0], 10);

    // A program that complains on every run shows when the cache answers: right after construction the
    // domain's low corner is cached, and so is the last input.
    auto noisy = parseFunction(postScriptBody("{ pop pop 1 }", "0 1", "0 1"));
    ASSERT_NE(noisy, nullptr);
    // Each real run pops one value too many, so the underflow count is the number of runs since
    // this point: 0 for the stored corner, 1 after the first 0.5 and still 1 after the second.
    ErrorCapture capture;
    EXPECT_EQ(eval(*noisy, {0})[0], 1);
    EXPECT_EQ(capture.count(underflow), 0);
    EXPECT_EQ(eval(*noisy, {0.5})[0], 1);
    EXPECT_EQ(capture.count(underflow), 1);
    EXPECT_EQ(eval(*noisy, {0.5})[0], 1);
    EXPECT_EQ(capture.count(underflow), 1);
    std::unique_ptr<Function> copy = noisy->copy();
    // With the original gone the copy has to stand alone. It also carries the stored result for
    // 0.5, so the next run is counted only at 0.25.
    noisy.reset();
    EXPECT_EQ(eval(*copy, {0.5})[0], 1);
    EXPECT_EQ(capture.count(underflow), 1);
    EXPECT_EQ(eval(*copy, {0.25})[0], 1);
    EXPECT_EQ(capture.count(underflow), 2);
}

TEST(PostScriptFunction, SixtyFiveDomainNumbersGiveThirtyTwoInputs)
{
    // The 7 has no partner and is dropped, which leaves 32 pairs. The empty program leaves its
    // inputs on the stack, and they become the outputs.
    auto f = parseFunction(postScriptBody("{ }", pairs(32, "0", "100") + " 7", pairs(32, "0", "100")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getInputSize(), 32);
    EXPECT_EQ(f->getOutputSize(), 32);
    std::vector<double> in(32);
    for (int i = 0; i < 32; ++i) {
        // Distinct values make a swapped or reversed order show.
        in[i] = i;
    }
    EXPECT_EQ(eval(*f, in), in);
}

TEST(PostScriptFunction, TokensNumbersAndProgramText)
{
    // A number is read as far as it stays valid and the rest of the token is dropped: 1.5.5 is 1.5
    // and 12-3 is 12. Braces end a token without a space, and a comment runs to either line
    // ending, hiding the braces inside it.
    runCases({
        {"pop --", {0}},
        {"pop -.5", {-0.5}},
        {"pop 1.5.5", {1.5}},
        {"pop 12-3", {12}},
        // Beyond 32 bits an integer literal saturates instead of wrapping.
        {"pop 99999999999", {2147483647}},
        {"pop -99999999999", {-2147483648.0}},
        {"pop 3 true{4}{5}ifelse", {3, 4}},
        {"pop true{false}{true}ifelse{6}{7}ifelse", {7}},
        {"pop%comment } {\n 1 %another\r 2 add", {3}},
    });
    // The code string runs from the start of the stream to the brace that closes the program, so
    // the leading spaces and the comment stay while the trailing junk goes.
    const std::string program = "{ 2 mul % double it\n}";
    auto f = parseFunction(postScriptBody("  " + program + " trailing junk", "0 1", "0 10"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(static_cast<const PostScriptFunction *>(f.get())->getCodeString(), "  " + program);
    EXPECT_EQ(static_cast<const PostScriptFunction &>(*f->copy()).getCodeString(), "  " + program);
}

TEST(PostScriptFunction, RefusesBadProgramsWithTheirMessages)
{
    // A program that ends before its closing brace is reported through the unknown operator
    // '<ff>'. if is accepted only after a block, so on its own it counts as unknown too. In the
    // last row the inner block is followed by a brace where if or ifelse has to stand.
    functiontest::expectRefusals({
        {functiontest::streamBody("/FunctionType 4 /Domain [0 1]", "{ }"), "Type 4 function is missing range"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "Type 4 function isn't a stream"},
        {postScriptBody("1 2 }", "0 1", "0 1"), "Expected '{' at start of PostScript function"},
        {postScriptBody("", "0 1", "0 1"), "Expected '{' at start of PostScript function"},
        {postScriptBody("{ 1 2", "0 1", "0 1"), "Unknown operator '<ff>' in PostScript function"},
        {postScriptBody("{ 1 foo }", "0 1", "0 1"), "Unknown operator 'foo' in PostScript function"},
        {postScriptBody("{ 1 if }", "0 1", "0 1"), "Unknown operator 'if' in PostScript function"},
        {postScriptBody("{ (a) }", "0 1", "0 1"), "Unknown operator '(a' in PostScript function"},
        {postScriptBody("{ true { 1 } { 2 } if }", "0 1", "0 1"),
         "Got 'if' operator with two blocks in PostScript function"},
        {postScriptBody("{ true { 1 } ifelse }", "0 1", "0 1"),
         "Got 'ifelse' operator with one block in PostScript function"},
        {postScriptBody("{ true { 1 } add }", "0 1", "0 1"), "Expected if/ifelse operator in PostScript function"},
        {postScriptBody("{ true { 1 { 2 } }", "0 1", "0 1"), "Expected if/ifelse operator in PostScript function"},
    });
}

// Nesting is bounded, not the number of blocks: 1024 levels below the outer block compile and run.
TEST(PostScriptFunction, BlocksNestUpToTheLimit)
{
    // For a depth of 2 this gives "{ pop true { true { 7 } if } if }", so the 7 is reached only
    // when every level runs.
    auto nested = [](int depth) {
        std::string program = "{ pop ";
        for (int i = 0; i < depth; ++i) {
            program += "true { ";
        }
        program += "7 ";
        for (int i = 0; i < depth; ++i) {
            program += "} if ";
        }
        return program + "}";
    };
    {
        // Declared before the parse, so neither construction nor the evaluation may report
        // anything.
        ErrorCapture capture;
        auto f = calculator(nested(1024), 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(eval(*f, {0.5})[0], 7);
        EXPECT_TRUE(capture.records().empty());
    }
    {
        ErrorCapture capture;
        // One level more gives no function, and a single message rather than one for each open
        // block.
        EXPECT_EQ(calculator(nested(1025), 1), nullptr);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"PostScript function recursion too deep"});
    }
    // Each block closes before the next one opens, so the depth stays at one level while 5000
    // additions run.
    std::string siblings = "{ pop 0 ";
    for (int i = 0; i < 5000; ++i) {
        siblings += "true { 1 add } if ";
    }
    auto f = calculator(siblings + "}", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(eval(*f, {0.5})[0], 5000);
}

// A program counts against the same allowance as sample tables: a few bytes of compressed data can expand
// into a program of gigabytes.
TEST(PostScriptFunction, ProgramsShareTheAllowanceOfTheirParse)
{
    const std::string body = postScriptBody("{ 1 2 add pop pop 3 }", "0 1", "0 10");
    functiontest::PdfObjects objects({body});
    const Object obj = objects.fetch(2);
    {
        FunctionParseState state;
        // With 1000 bytes left the program fits, and the counter has to rise by what it uses.
        state.tableBytes = FunctionParseState::maxTableBytes - 1000;
        PostScriptFunction f(obj, obj.streamGetDict(), &state);
        EXPECT_TRUE(f.isValid());
        EXPECT_GT(state.tableBytes, FunctionParseState::maxTableBytes - 1000);
    }
    {
        FunctionParseState state;
        // The program text is 21 characters long and would fit into 40 bytes by itself, so the
        // charge covers more than the text.
        state.tableBytes = FunctionParseState::maxTableBytes - 40;
        ErrorCapture capture;
        PostScriptFunction f(obj, obj.streamGetDict(), &state);
        EXPECT_FALSE(f.isValid());
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"PostScript function is too large"});
    }
}

} // namespace
