#ifndef CORVANE_TESTS_SUPPORT_DADAZUPATHS_H
#define CORVANE_TESTS_SUPPORT_DADAZUPATHS_H

// Rasteriser paths for tests: built from point lists or from text such as "0,0 10,0 10,-10", and read back.

#include <sstream>
#include <string>
#include <vector>

#include "raster/DadazuPath.h"

namespace testsupport {

struct Pt
{
    double x, y;
};

using Pts = std::vector<Pt>;

// One subpath per list, each closed when asked.
inline DadazuPath dadazuPolyline(const std::vector<Pts> &subpaths, bool closed = false)
{
    DadazuPath p;
    for (const Pts &s : subpaths) {
        p.moveTo(s[0].x, s[0].y);
        for (size_t i = 1; i < s.size(); ++i) {
            p.lineTo(s[i].x, s[i].y);
        }
        if (closed) {
            p.close(false);
        }
    }
    return p;
}

// The closed rectangle with corners (x0, y0) and (x1, y1), drawn from (x0, y0) towards x1 first.
inline DadazuPath dadazuRect(double x0, double y0, double x1, double y1)
{
    return dadazuPolyline({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, true);
}

inline Pts dadazuPoints(const DadazuPath &p)
{
    Pts v;
    for (int i = 0; i < p.getLength(); ++i) {
        v.push_back({p.getPoints()[i].x, p.getPoints()[i].y});
    }
    return v;
}

// Points written "x,y x,y ...". A coordinate may name a constant k: "k", "-k", "10+k" or "5-k".
inline Pts parsePts(const std::string &text, double k = 0)
{
    auto coord = [k](const std::string &t) {
        const size_t pos = t.find('k');
        if (pos == std::string::npos) {
            return std::stod(t);
        }
        if (pos == 0) {
            return k;
        }
        const double base = pos == 1 ? 0 : std::stod(t.substr(0, pos - 1));
        return t[pos - 1] == '-' ? base - k : base + k;
    };
    Pts pts;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const size_t comma = token.find(',');
        pts.push_back({coord(token.substr(0, comma)), coord(token.substr(comma + 1))});
    }
    return pts;
}

} // namespace testsupport

#endif
