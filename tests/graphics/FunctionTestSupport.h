#ifndef CORVANE_TESTS_GRAPHICS_FUNCTIONTESTSUPPORT_H
#define CORVANE_TESTS_GRAPHICS_FUNCTIONTESTSUPPORT_H

// Functions for the tests, parsed from the objects of a small PDF file built from bytes.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/Function.h"
#include "objects/Object.h"
#include "tests/objects/XRefTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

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

// One evaluation of the committed reference: inputs, outputs and the number of messages it makes.
struct ReferenceCase
{
    std::vector<double> in;
    std::vector<double> out;
    int messages;
};

// A function of the committed reference: its objects (2, 3, ... of a file; 2 is the function) and evaluations.
struct ReferenceFunction
{
    std::string name;
    int m = 0;
    int n = 0;
    std::vector<std::string> objects;
    std::vector<ReferenceCase> cases;
};

inline std::vector<double> parseNumbers(const std::string &text)
{
    std::vector<double> values;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        values.push_back(std::strtod(word.c_str(), nullptr));
    }
    return values;
}

inline std::string fromHex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The functions of tests/data/graphics/function_reference.txt, made and evaluated by function_reference.py.
inline std::vector<ReferenceFunction> readReference()
{
    std::ifstream file(testsupport::dataPath("graphics/function_reference.txt"));
    std::vector<ReferenceFunction> funcs;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("function ", 0) == 0) {
            std::istringstream words(line.substr(9));
            ReferenceFunction f;
            int nObjects;
            words >> f.name >> nObjects >> f.m >> f.n;
            funcs.push_back(f);
        } else if (line.rfind("object ", 0) == 0) {
            funcs.back().objects.push_back(fromHex(line.substr(7)));
        } else if (!funcs.empty() && line != "end" && line[0] != '#') {
            const size_t a = line.find(" : ");
            const size_t b = line.find(" : ", a + 3);
            funcs.back().cases.push_back({parseNumbers(line.substr(0, a)), parseNumbers(line.substr(a + 3, b - a - 3)),
                                          std::stoi(line.substr(b + 3))});
        }
    }
    return funcs;
}

} // namespace functiontest

#endif
