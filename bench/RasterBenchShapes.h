#ifndef CORVANE_BENCH_RASTERBENCHSHAPES_H
#define CORVANE_BENCH_RASTERBENCHSHAPES_H

// Shapes for the rasteriser benchmarks, and the same shapes as FreeType outlines for FreeType's rasteriser as
// the reference: glyph outlines of a line of real text, decomposed by FreeType into rasteriser paths.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/DadazuPath.h"

namespace benchshapes {

inline FT_Library ftLibrary()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

// FreeType outline decomposition straight into a rasteriser path (quadratic pieces raised to cubics), offset
// to (dx, dy) with y pointing down.
struct Decomposer
{
    DadazuPath *path;
    double dx, dy;
    double lastX = 0, lastY = 0;

    double x(FT_Pos v) const { return dx + v / 64.0; }
    double y(FT_Pos v) const { return dy - v / 64.0; }

    static int moveTo(const FT_Vector *to, void *user)
    {
        auto *d = static_cast<Decomposer *>(user);
        double cx, cy;
        if (d->path->getCurPt(&cx, &cy)) {
            d->path->close(false);
        }
        d->lastX = d->x(to->x);
        d->lastY = d->y(to->y);
        d->path->moveTo(d->lastX, d->lastY);
        return 0;
    }
    static int lineTo(const FT_Vector *to, void *user)
    {
        auto *d = static_cast<Decomposer *>(user);
        d->lastX = d->x(to->x);
        d->lastY = d->y(to->y);
        d->path->lineTo(d->lastX, d->lastY);
        return 0;
    }
    static int conicTo(const FT_Vector *c, const FT_Vector *to, void *user)
    {
        auto *d = static_cast<Decomposer *>(user);
        const double qx = d->x(c->x), qy = d->y(c->y);
        const double ex = d->x(to->x), ey = d->y(to->y);
        d->path->curveTo(d->lastX + 2.0 / 3 * (qx - d->lastX), d->lastY + 2.0 / 3 * (qy - d->lastY),
                         ex + 2.0 / 3 * (qx - ex), ey + 2.0 / 3 * (qy - ey), ex, ey);
        d->lastX = ex;
        d->lastY = ey;
        return 0;
    }
    static int cubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user)
    {
        auto *d = static_cast<Decomposer *>(user);
        d->lastX = d->x(to->x);
        d->lastY = d->y(to->y);
        d->path->curveTo(d->x(c1->x), d->y(c1->y), d->x(c2->x), d->y(c2->y), d->lastX, d->lastY);
        return 0;
    }
};

struct GlyphLine
{
    std::vector<DadazuPath> paths;
    std::string font; // empty when no font was found
};

// The glyphs of `text` at `pixelSize` pixels to the em, each as a path of its own at its place on lines that
// wrap before `lineEnd`, as a text fill draws them.
inline GlyphLine glyphPaths(const std::string &text, int pixelSize, double lineEnd)
{
    GlyphLine line;
    const char *fonts[] = {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    FT_Face face = nullptr;
    for (const char *f : fonts) {
        if (FT_New_Face(ftLibrary(), f, 0, &face) == 0) {
            line.font = f;
            break;
        }
    }
    if (!face) {
        return line;
    }
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    FT_Outline_Funcs funcs = {
        &Decomposer::moveTo, &Decomposer::lineTo, &Decomposer::conicTo, &Decomposer::cubicTo, 0, 0};
    double penX = 10, penY = 40;
    for (char ch : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            continue;
        }
        if (face->glyph->outline.n_points > 0) {
            DadazuPath path;
            Decomposer d{&path, penX, penY};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
            path.close(false);
            line.paths.push_back(std::move(path));
        }
        penX += face->glyph->advance.x / 64.0;
        if (penX > lineEnd) {
            penX = 10;
            penY += 1.25 * pixelSize;
        }
    }
    FT_Done_Face(face);
    return line;
}

// One star polygon of 2000 vertices over most of a page: long rows with many crossings.
inline DadazuPath starPolygon(int pageWidth, int pageHeight)
{
    std::mt19937 rng(2000);
    std::uniform_real_distribution<double> r(200, 600);
    DadazuPath path;
    for (int i = 0; i < 2000; ++i) {
        const double a = i * 2 * M_PI / 2000;
        const double rr = i % 2 ? r(rng) : 600;
        const double x = pageWidth / 2.0 + rr * std::cos(a), y = pageHeight / 2.0 + 1.2 * rr * std::sin(a);
        i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
    }
    path.close(false);
    return path;
}

// A rasteriser path as a FreeType outline in 26.6 fixed point, y flipped into FreeType's upward axis on a page
// `pageHeight` pixels high. Closed subpaths become closed contours; open ones stay open for the stroker.
struct FTOutline
{
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Outline outline{};
};

inline std::unique_ptr<FTOutline> toFreeType(const DadazuPath &path, int pageHeight)
{
    auto o = std::make_unique<FTOutline>();
    const DadazuPathPoint *pts = path.getPoints();
    const unsigned char *flags = path.getFlags();
    for (int i = 0; i < path.getLength(); ++i) {
        // A closed subpath's repeated first point is left out: FreeType closes contours itself.
        if ((flags[i] & dadazuPathLast) && (flags[i] & dadazuPathClosed) && !(flags[i] & dadazuPathFirst)) {
            o->contours.push_back(static_cast<short>(o->points.size() - 1));
            continue;
        }
        o->points.push_back({static_cast<FT_Pos>(std::lround(pts[i].x * 64)),
                             static_cast<FT_Pos>(std::lround((pageHeight - pts[i].y) * 64))});
        o->tags.push_back(flags[i] & dadazuPathCurve ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON);
        if ((flags[i] & dadazuPathLast)) {
            o->contours.push_back(static_cast<short>(o->points.size() - 1));
        }
    }
    o->outline.n_points = static_cast<short>(o->points.size());
    o->outline.n_contours = static_cast<short>(o->contours.size());
    o->outline.points = o->points.data();
    o->outline.tags = o->tags.data();
    o->outline.contours = o->contours.data();
    o->outline.flags = FT_OUTLINE_NONE;
    return o;
}

} // namespace benchshapes

#endif
