#ifndef CORVANE_GRAPHICS_GFXMESHBITREADER_H
#define CORVANE_GRAPHICS_GFXMESHBITREADER_H

// Reading the packed data of triangle and patch meshes (ShadingTypes 4 to 7): a reader of bit fields, the
// header entries that say how wide the fields are and how they map to coordinates and colour values, and the
// growing arrays the decoded vertices and patches are collected in.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/gmem.h"
#include "graphics/GfxColor.h"

class Dict;
class Stream;

// Bit fields of a stream, most significant bit of each byte first. The stream is rewound when the reader is
// made and closed when it goes.
class GfxMeshBitReader
{
public:
    explicit GfxMeshBitReader(Stream *strA);
    ~GfxMeshBitReader();
    GfxMeshBitReader(const GfxMeshBitReader &) = delete;
    GfxMeshBitReader &operator=(const GfxMeshBitReader &) = delete;

    // The next n bits as an unsigned value (bits beyond 32 shift out); n = 0 gives 0 and reads nothing. False
    // at the end of the data.
    bool takeBits(int n, unsigned int *val);
    // The next value starts at a byte boundary: each vertex and each patch does.
    void skipToByte() { bitsLeft = 0; }

private:
    bool nextByte();

    Stream *str;
    // Meshes of many thousand vertices are read in blocks, not with a virtual call per byte.
    unsigned char buf[1024];
    int bufPos = 0;
    int bufLen = 0;
    bool atEnd = false;
    unsigned int curByte = 0;
    // Bits of curByte not yet used, the lowest ones.
    int bitsLeft = 0;
};

// The entries of a mesh dictionary that describe its data (all but Function). Shifts by the bit widths must be
// defined, so widths are limited to what a 32-bit field holds.
struct GfxMeshHeader
{
    int bitsPerCoordinate = 0; // 1 to 32
    int bitsPerComponent = 0;  // 1 to 31
    int bitsPerFlag = 0;       // 1 to 8; 0 for type 5, which has no flags
    int verticesPerRow = 0;    // type 5 only, not checked
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double xScale = 0, yScale = 0;
    // The component ranges of Decode; the colour space does not count.
    int nComps = 0;
    double cMin[gfxColorMaxComps] = {};
    double cMax[gfxColorMaxComps] = {};
    double cScale[gfxColorMaxComps] = {};

    // The entries of a mesh of ShadingType `type` (4 to 7); false with a warning at the first bad one.
    bool read(int type, Dict *dict);

    // The flag of a vertex or patch.
    bool readFlag(GfxMeshBitReader *reader, unsigned int *flag) const { return reader->takeBits(bitsPerFlag, flag); }
    // One point, x then y, in shading space.
    bool readPoint(GfxMeshBitReader *reader, double *x, double *y) const;
    // The nComps decoded values of one colour: cMin + raw × cScale.
    bool readColor(GfxMeshBitReader *reader, double *values) const;

private:
    bool readBitWidths(int type, Dict *dict);
    bool readDecode(Dict *dict);
};

enum class GfxMeshAddResult
{
    added,
    overLimit,
    outOfMemory // reported on standard error; the items are gone
};

// A heap block of trivially copyable items that starts with room for 16 and doubles when full, up to a limit.
// The block comes from the checked allocation functions, so a shading can take it over as its own.
template <typename T> class GfxMeshArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit GfxMeshArray(int limitA) : limit(limitA) {}
    ~GfxMeshArray() { std::free(items); }
    GfxMeshArray(const GfxMeshArray &) = delete;
    GfxMeshArray &operator=(const GfxMeshArray &) = delete;

    GfxMeshAddResult add(const T &item)
    {
        if (count == capacity) {
            if (count >= limit) {
                return GfxMeshAddResult::overLimit;
            }
            const int newCapacity = std::min(capacity ? 2 * capacity : 16, limit);
            items = static_cast<T *>(reallocArrayChecked(items, newCapacity, static_cast<int>(sizeof(T)), true));
            if (!items) {
                count = capacity = 0;
                return GfxMeshAddResult::outOfMemory;
            }
            capacity = newCapacity;
        }
        // memcpy, so that arrays such as a triangle's three indices can be items too.
        std::memcpy(&items[count++], &item, sizeof(T));
        return GfxMeshAddResult::added;
    }

    int size() const { return count; }
    T &operator[](int i) { return items[i]; }
    const T &operator[](int i) const { return items[i]; }
    T &back() { return items[count - 1]; }
    // The block, owned by the caller from now on (null when empty); the array is empty afterwards.
    T *release()
    {
        T *block = items;
        items = nullptr;
        count = capacity = 0;
        return block;
    }

private:
    T *items = nullptr;
    int count = 0;
    int capacity = 0;
    int limit;
};

// Deletes the heap blocks of the mesh shadings.
struct GfxMeshFree
{
    void operator()(void *p) const { std::free(p); }
};

#endif
