#ifndef CORVANE_TESTS_GRAPHICS_SHADINGTESTSUPPORT_H
#define CORVANE_TESTS_GRAPHICS_SHADINGTESTSUPPORT_H

// Shadings and patterns for the tests, parsed from the objects of a small PDF file built from bytes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace shadingtest {

// Functions of one input: t to (t, t, t) and to (t, 1 - t, t^2) through exponentials; t to one value.
inline const std::string grayRamp3 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";
inline const std::string ramp1 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
inline const std::string square1 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";
inline const std::string ramp2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";

// A calculator function of two inputs over [0 1] x [0 1] with `outputs` outputs.
inline std::string twoInputs(const std::string &program, int outputs)
{
    return functiontest::postScriptBody(program, "0 1 0 1", functiontest::pairs(outputs, "0", "1"));
}

// "category message", the way the tests compare reports.
inline std::string warning(const std::string &message)
{
    return std::to_string(errSyntaxWarning) + " " + message;
}

// The reports of one capture as "category message", checking that none carries a position.
inline std::vector<std::string> reportsOf(const testsupport::ErrorCapture &capture)
{
    std::vector<std::string> out;
    for (const testsupport::ErrorRecord &r : capture.records()) {
        EXPECT_EQ(r.pos, -1) << r.message;
        out.push_back(std::to_string(r.category) + " " + r.message);
    }
    return out;
}

// A file whose objects 2, 3, ... are the bodies; shadings and patterns made from it keep Objects that refer to
// its data, so it outlives them.
class ShadingFile
{
public:
    explicit ShadingFile(const std::vector<std::string> &bodies) : objects(bodies) {}

    Object fetch(int num) { return objects.fetch(num); }
    std::unique_ptr<GfxShading> parseShading(int num = 2)
    {
        Object obj = fetch(num);
        return GfxShading::parse(nullptr, &obj, nullptr, nullptr);
    }
    std::unique_ptr<GfxPattern> parsePattern(int num = 2)
    {
        Object obj = fetch(num);
        return GfxPattern::parse(nullptr, &obj, nullptr, nullptr, num);
    }

private:
    functiontest::PdfObjects objects;
};

// What parsing object 2 gave and reported.
struct ParsedShading
{
    std::unique_ptr<GfxShading> shading;
    std::vector<std::string> reports;
};

inline ParsedShading parseShading(const std::vector<std::string> &bodies)
{
    ShadingFile file(bodies);
    testsupport::ErrorCapture capture;
    ParsedShading parsed;
    parsed.shading = file.parseShading();
    parsed.reports = reportsOf(capture);
    return parsed;
}

// A parsed shading of a known class; null when the parse failed or gave another class.
template <typename Shading> std::unique_ptr<Shading> parseAs(const std::vector<std::string> &bodies)
{
    std::unique_ptr<GfxShading> shading = parseShading(bodies).shading;
    if (!dynamic_cast<Shading *>(shading.get())) {
        return nullptr;
    }
    return std::unique_ptr<Shading>(static_cast<Shading *>(shading.release()));
}

// Packs fields most significant bit first, the way mesh streams hold them.
class BitWriter
{
public:
    // The low `bits` bits of value (0 to 32 of them).
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            acc = static_cast<unsigned char>((acc << 1) | ((value >> i) & 1));
            if (++nBits == 8) {
                out += static_cast<char>(acc);
                acc = 0;
                nBits = 0;
            }
        }
    }
    // Zero bits up to the next byte boundary, where each vertex and patch starts.
    void align()
    {
        if (nBits > 0) {
            put(0, 8 - nBits);
        }
    }
    // The bytes so far, with the last partial byte padded.
    std::string bytes() const
    {
        BitWriter padded = *this;
        padded.align();
        return padded.out;
    }

private:
    std::string out;
    unsigned char acc = 0;
    int nBits = 0;
};

// "/Key value " for every entry of a mesh dictionary: the defaults of ShadingType `type` (DeviceGray, 8 bits a
// field, Decode giving the coordinates 0 to 255 and one component 0 to 1) with `changes` applied, an empty
// value dropping the entry.
inline std::string meshEntries(int type, const std::vector<std::pair<std::string, std::string>> &changes = {})
{
    std::vector<std::pair<std::string, std::string>> entries = {{"ShadingType", std::to_string(type)},
                                                                {"ColorSpace", "/DeviceGray"},
                                                                {"BitsPerCoordinate", "8"},
                                                                {"BitsPerComponent", "8"},
                                                                {"Decode", "[0 255 0 255 0 1]"}};
    entries.push_back(type == 5 ? std::pair<std::string, std::string>("VerticesPerRow", "2")
                                : std::pair<std::string, std::string>("BitsPerFlag", "8"));
    for (const auto &change : changes) {
        const std::string &key = change.first;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == key; });
        if (it == entries.end()) {
            entries.push_back(change);
        } else {
            it->second = change.second;
        }
    }
    std::string text;
    for (const auto &[key, value] : entries) {
        if (!value.empty()) {
            text += "/" + key + " " + value + " ";
        }
    }
    return text;
}

// What parsing a mesh of the given entries and data gave and reported; further bodies are objects 3, 4, ...
inline ParsedShading parseMesh(const std::string &entries, const std::string &data,
                               const std::vector<std::string> &more = {})
{
    std::vector<std::string> bodies{functiontest::streamBody(entries, data)};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return parseShading(bodies);
}

template <typename Shading>
std::unique_ptr<Shading> parseMeshAs(const std::string &entries, const std::string &data,
                                     const std::vector<std::string> &more = {})
{
    std::vector<std::string> bodies{functiontest::streamBody(entries, data)};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return parseAs<Shading>(bodies);
}

} // namespace shadingtest

#endif
