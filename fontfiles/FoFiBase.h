#ifndef CORVANE_FONTFILES_FOFIBASE_H
#define CORVANE_FONTFILES_FOFIBASE_H

#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The sink of every font-program converter: the caller's opaque pointer, passed through unchanged, and a run of
// output bytes that is valid only during the call. Converters never learn of a failure of the sink.
using FontFileOutputFunc = void (*)(void *stream, std::string_view data);

// The bytes of one font program, owned or borrowed, and bounds-checked reads of them. Font programs come from
// untrusted files, so parsers derived from this class never index the bytes directly: every multi-byte value
// goes through a typed read and every run that is copied or scanned through checkRegion first.
//
// Every read takes an ok flag that it clears when the read falls outside the bytes and never sets: a caller sets
// the flag, makes a series of reads (each failing one yielding 0) and tests the flag once.
//
// Positions and sizes are ints; a program of 2^31 bytes or more is outside the model (such a buffer is treated
// as empty).
class FoFiBase
{
public:
    // Owns the bytes moved in.
    explicit FoFiBase(std::vector<unsigned char> &&bytes);
    // Borrows the bytes, which the caller keeps alive and unchanged for the parser's whole lifetime.
    explicit FoFiBase(std::span<const unsigned char> bytes);
    virtual ~FoFiBase();

    FoFiBase(const FoFiBase &) = delete;
    FoFiBase &operator=(const FoFiBase &) = delete;

    // The whole file, or no value (reported as an I/O error) when it cannot be opened, measured or is 2^31
    // bytes or longer; a short read gives no value without a message.
    static std::optional<std::vector<unsigned char>> readFile(const char *path);

    // Inline: lookups such as a cmap bisection make a dozen reads per glyph, and a call into the shared library
    // for each one costs more than the read.
    int getS8(int pos, bool *ok) const
    {
        const int x = getU8(pos, ok);
        return x < 0x80 ? x : x - 0x100;
    }
    int getU8(int pos, bool *ok) const
    {
        if (pos < 0 || pos >= fileLength) {
            *ok = false;
            return 0;
        }
        return fileData[pos];
    }
    int getS16BE(int pos, bool *ok) const
    {
        const int x = getU16BE(pos, ok);
        return x < 0x8000 ? x : x - 0x10000;
    }
    int getU16BE(int pos, bool *ok) const
    {
        // pos < fileLength - 1 cannot overflow: fileLength is at least 0.
        if (pos < 0 || pos >= fileLength - 1) {
            *ok = false;
            return 0;
        }
        return (fileData[pos] << 8) | fileData[pos + 1];
    }
    // Two's complement: the conversion of the unsigned bits is exact in C++20.
    int getS32BE(int pos, bool *ok) const { return static_cast<int>(getU32BE(pos, ok)); }
    // The four bytes' 32 bits, unsigned.
    unsigned int getU32BE(int pos, bool *ok) const
    {
        if (pos < 0 || pos >= fileLength - 3) {
            *ok = false;
            return 0;
        }
        const unsigned char *p = fileData + pos;
        return (static_cast<unsigned int>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    }
    unsigned int getU32LE(int pos, bool *ok) const
    {
        if (pos < 0 || pos >= fileLength - 3) {
            *ok = false;
            return 0;
        }
        const unsigned char *p = fileData + pos;
        return (static_cast<unsigned int>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    }
    // `size` big-endian bytes accumulated in 32 bits (so a size above 4 keeps the last four); a size below 1
    // gives 0 without touching the flag.
    unsigned int getUVarBE(int pos, int size, bool *ok) const;

    // True when [pos, pos + size) lies inside the bytes; never overflows.
    bool checkRegion(int pos, int size) const;

    const unsigned char *getData() const { return fileData; }
    int getLength() const { return fileLength; }

protected:
    // For a derived class that rewrites its bytes once while it is constructed (PFB segments unwrapped).
    void replaceData(std::vector<unsigned char> &&bytes);

    std::vector<unsigned char> ownedData;
    const unsigned char *fileData;
    int fileLength;
};

#endif
