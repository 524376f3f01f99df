#ifndef CORVANE_TESTS_SUPPORT_SHADINGMESHDATA_H
#define CORVANE_TESTS_SUPPORT_SHADINGMESHDATA_H

// Stream data of small shading meshes, for the tests and benchmarks of their subdivision: 16-bit coordinates
// and components, 8-bit flags.

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

// Big-endian 16-bit values.
inline std::string be16(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) {
        out += static_cast<char>((v >> 8) & 0xff);
        out += static_cast<char>(v & 0xff);
    }
    return out;
}

// n Coons patches of 10 × 10 in rows of 20, each with the corner components given in stream order (corners
// p00, p03, p33, p30).
inline std::string coonsSquarePatches(int n, const std::vector<int> &colors)
{
    std::string data;
    for (int i = 0; i < n; ++i) {
        const int x = (i % 20) * 10, y = (i / 20) * 10;
        data += '\0';
        const int points[12][2] = {{x, y},          {x, y + 3},      {x, y + 7},       {x, y + 10},
                                   {x + 3, y + 10}, {x + 7, y + 10}, {x + 10, y + 10}, {x + 10, y + 7},
                                   {x + 10, y + 3}, {x + 10, y},     {x + 7, y},       {x + 3, y}};
        for (const auto &p : points) {
            data += be16({p[0], p[1]});
        }
        for (int c : colors) {
            data += be16({c});
        }
    }
    return data;
}

} // namespace testsupport

#endif
