/*
 * Keeps one colour, copied whole at construction and handed back for every position.
 */
#include "raster/DadazuPattern.h"

#include <cstring>

DadazuPattern::~DadazuPattern() = default;

DadazuSolidColor::DadazuSolidColor(DadazuConstColorPtr colorA)
{
    std::memcpy(color, colorA, sizeof(color));
}

DadazuSolidColor::~DadazuSolidColor() = default;

std::unique_ptr<DadazuPattern> DadazuSolidColor::copy() const
{
    return std::make_unique<DadazuSolidColor>(color);
}

bool DadazuSolidColor::getColor(int, int, DadazuColorPtr c)
{
    // Writes sizeof(color) bytes whatever the bitmap's mode, so c needs room for them all.
    std::memcpy(c, color, sizeof(color));
    return true;
}
