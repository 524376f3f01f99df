/*
 * Stands in for real fonts in tests that need to see which glyphs were rendered and when. A
 * FakeFontFile makes FakeFont objects that fill bitmaps with a computable pattern and log every
 * rendering in the FakeGlyphs owned by the file. All fonts made from one file share that log, and
 * they hold it by plain pointer, so the file has to outlive them. Tests can change the glyph size
 * there between renderings.
 */
#ifndef CORVANE_TESTS_RASTER_FAKEFONT_H
#define CORVANE_TESTS_RASTER_FAKEFONT_H

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/DadazuClip.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuPath.h"

namespace fakefont {

// A font whose glyph of code c is a w × h bitmap of bytes that name the code and the sub-pixel position, so a
// cached copy can be told from a fresh rendering and from another glyph's.
struct FakeGlyphs
{
    int w = 6, h = 8;
    int calls = 0;
    std::vector<int> xFracs; // of every rendering, in order
    // Every rendering's code, sub-pixel position and origin, in order.
    struct Render
    {
        int c, xFrac, yFrac, x0, y0;
    };
    std::vector<Render> renders;
};

class FakeFont : public DadazuFont
{
public:
    FakeFont(std::shared_ptr<DadazuFontFile> file, const std::array<double, 4> &m, const std::array<double, 4> &tm,
             bool aaA, const std::array<int, 4> &box, FakeGlyphs *glyphsA)
        : DadazuFont(std::move(file), m, tm, aaA), glyphs(glyphsA)
    {
        xMin = box[0];
        yMin = box[1];
        xMax = box[2];
        yMax = box[3];
    }

    // Code 2 at xFrac 1 has 14 + 1 + 3 = 18 as byte 3. Sums above 255 wrap around, and yFrac does
    // not enter, so bitmaps differing only in yFrac look alike.
    static unsigned char pattern(int c, int xFrac, int i) { return static_cast<unsigned char>(c * 7 + xFrac + i); }

    bool makeGlyph(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap, int x0, int y0, const DadazuClip &clip,
                   DadazuClipResult *clipRes) override
    {
        ++glyphs->calls;
        glyphs->xFracs.push_back(xFrac);
        glyphs->renders.push_back({c, xFrac, yFrac, x0, y0});
        // A negative code simulates a glyph that cannot be rendered; the attempt has already been
        // logged above.
        if (c < 0) {
            return false;
        }
        *bitmap = DadazuGlyphBitmap{1, glyphs->h - 1, glyphs->w, glyphs->h, aa, nullptr, true};
        const int bytes = bitmap->h * bitmap->rowBytes();
        bitmap->data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bytes)));
        for (int i = 0; i < bytes; ++i) {
            bitmap->data[i] = pattern(c, xFrac, i);
        }
        testGlyphRect(clip, x0, y0, bitmap->x, bitmap->y, bitmap->w, bitmap->h, 1, clipRes);
        return true;
    }
    std::unique_ptr<DadazuPath> getGlyphPath(int) override { return nullptr; }

private:
    FakeGlyphs *glyphs;
};

class FakeID : public DadazuFontFileID
{
public:
    explicit FakeID(int nA) : n(nA) {}
    bool matches(const DadazuFontFileID &id) const override
    {
        // An ID of another class gives a null pointer here and so compares unequal.
        const auto *other = dynamic_cast<const FakeID *>(&id);
        return other && other->n == n;
    }

private:
    int n;
};

class FakeFontFile : public DadazuFontFile, public std::enable_shared_from_this<FakeFontFile>
{
public:
    FakeFontFile(int id, bool aaA = true, std::array<int, 4> boxA = {0, 0, 10, 20})
        : DadazuFontFile(std::make_unique<FakeID>(id), DadazuFontSrc::fromData({1, 2, 3})), aa(aaA), box(boxA)
    {
    }
    // The file must already be owned by a shared_ptr, or shared_from_this() fails. initCache()
    // follows construction, when the bounding box has been set.
    std::unique_ptr<DadazuFont> makeFont(const std::array<double, 4> &m, const std::array<double, 4> &tm) override
    {
        ++fontsMade;
        auto font = std::make_unique<FakeFont>(shared_from_this(), m, tm, aa, box, &glyphs);
        font->initCache();
        return font;
    }

    bool aa;
    std::array<int, 4> box;
    int fontsMade = 0;
    FakeGlyphs glyphs;
};

} // namespace fakefont

#endif
