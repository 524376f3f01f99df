#ifndef CORVANE_TESTS_GRAPHICS_FUNCTIONTESTSUPPORT_H
#define CORVANE_TESTS_GRAPHICS_FUNCTIONTESTSUPPORT_H

// Functions for the tests, parsed from the objects of a small PDF file built from bytes.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/Function.h"
#include "objects/Object.h"
#include "tests/objects/XRefTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace functiontest {

// A file whose object 1 is a catalog and whose objects 2, 3, ... are the given bodies.
class PdfObjects
{
public:
    explicit PdfObjects(const std::vector<std::string> &bodies) : table(file(bodies)) {}

    Object fetch(int num) { return table.xref->fetch(num, 0); }
    // Object num parsed as a function.
    std::unique_ptr<Function> parse(int num) { return Function::parse(fetch(num)); }

private:
    static std::string file(const std::vector<std::string> &bodies)
    {
        std::vector<std::string> all{"<< /Type /Catalog >>"};
        all.insert(all.end(), bodies.begin(), bodies.end());
        return xreftest::classicFile(all);
    }

    xreftest::OpenedTable table;
};

// The function that one object body describes (it may be a stream).
inline std::unique_ptr<Function> parseFunction(const std::string &body)
{
    PdfObjects objects({body});
    return objects.parse(2);
}

// The function of one object body and what its parse reported.
struct Refusal
{
    std::string body;
    std::string message;
};

// Each body is refused with exactly its message, once, as a syntax error without a position.
inline void expectRefusals(const std::vector<Refusal> &cases)
{
    for (const Refusal &c : cases) {
        testsupport::ErrorCapture capture;
        EXPECT_EQ(parseFunction(c.body), nullptr) << c.body;
        ASSERT_EQ(capture.records().size(), 1u) << c.body;
        EXPECT_EQ(capture.records()[0].message, c.message) << c.body;
        EXPECT_EQ(capture.records()[0].category, errSyntaxError) << c.body;
        EXPECT_EQ(capture.records()[0].pos, -1) << c.body;
    }
}

// A stream object with the given dictionary entries and data.
inline std::string streamBody(const std::string &dictEntries, const std::string &data)
{
    return xreftest::streamObjectBody(dictEntries, data);
}

// A calculator function over program text.
inline std::string postScriptBody(const std::string &program, const std::string &domain, const std::string &range)
{
    return streamBody("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]", program);
}

// "lo hi lo hi ..." for count pairs.
inline std::string pairs(int count, const std::string &lo, const std::string &hi)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += lo + " " + hi + " ";
    }
    return out;
}

// All outputs of f at the given inputs.
inline std::vector<double> eval(Function &f, const std::vector<double> &in)
{
    std::vector<double> inputs(Function::maxArgs, 0.0);
    std::copy(in.begin(), in.end(), inputs.begin());
    std::vector<double> out(Function::maxArgs, -12345.0);
    f.transform(inputs.data(), out.data());
    out.resize(f.getOutputSize());
    return out;
}

} // namespace functiontest

#endif
