#ifndef CORVANE_TESTS_SUPPORT_DADAZUIMAGESOURCES_H
#define CORVANE_TESTS_SUPPORT_DADAZUIMAGESOURCES_H

// Row sources for the rasteriser's image and mask operations, built from bytes in a test, counting the rows they
// are asked for.

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// A one-bit mask from rows of text: '#' paints, anything else does not.
struct MaskRows
{
    std::vector<std::string> rows;
    int calls = 0;

    int width() const { return rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
    int height() const { return static_cast<int>(rows.size()); }

    static bool next(void *data, unsigned char *line)
    {
        auto *self = static_cast<MaskRows *>(data);
        if (self->calls >= self->height()) {
            ++self->calls;
            return false;
        }
        const std::string &row = self->rows[self->calls++];
        for (size_t i = 0; i < row.size(); ++i) {
            line[i] = row[i] == '#' ? 1 : 0;
        }
        return true;
    }
};

// An image of width × height pixels of nComps bytes (canonical order), with an optional alpha byte a pixel.
struct ImageRows
{
    int width = 0, height = 0, nComps = 1;
    std::vector<unsigned char> pixels; // row after row
    std::vector<unsigned char> alpha;  // empty: no alpha
    int calls = 0;

    static bool next(void *data, unsigned char *colorLine, unsigned char *alphaLine)
    {
        auto *self = static_cast<ImageRows *>(data);
        if (self->calls >= self->height) {
            ++self->calls;
            return false;
        }
        const size_t rowBytes = static_cast<size_t>(self->width) * self->nComps;
        std::memcpy(colorLine, self->pixels.data() + self->calls * rowBytes, rowBytes);
        if (alphaLine && !self->alpha.empty()) {
            std::memcpy(alphaLine, self->alpha.data() + static_cast<size_t>(self->calls) * self->width,
                        static_cast<size_t>(self->width));
        }
        ++self->calls;
        return true;
    }
};

// A source whose rows never arrive: it writes nothing and fails, as a broken image stream does.
struct FailingRows
{
    int calls = 0;
    static bool nextMask(void *data, unsigned char *)
    {
        ++static_cast<FailingRows *>(data)->calls;
        return false;
    }
    static bool nextImage(void *data, unsigned char *, unsigned char *)
    {
        ++static_cast<FailingRows *>(data)->calls;
        return false;
    }
};

} // namespace testsupport

#endif
