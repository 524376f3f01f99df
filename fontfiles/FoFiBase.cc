/*
 * Holds the bytes of a font program, owned or borrowed, and reads big-endian numbers from them
 * with bounds checks. All access goes through fileData and fileLength, whichever way the bytes
 * came in.
 */
#include "fontfiles/FoFiBase.h"

#include <climits>
#include <cstdio>

#include "base/Error.h"
#include "base/gfile.h"

namespace {

int modelLength(size_t size)
{
    // An oversized input counts as empty, so the bounds checks refuse it instead of working with a
    // wrapped length.
    return size > static_cast<size_t>(INT_MAX) ? 0 : static_cast<int>(size);
}

} // namespace

FoFiBase::FoFiBase(std::vector<unsigned char> &&bytes)
    : ownedData(std::move(bytes)), fileData(ownedData.data()), fileLength(modelLength(ownedData.size()))
{
}

// Borrows the bytes without copying, so the caller must keep them alive.
FoFiBase::FoFiBase(std::span<const unsigned char> bytes) : fileData(bytes.data()), fileLength(modelLength(bytes.size()))
{
}

FoFiBase::~FoFiBase() = default;

void FoFiBase::replaceData(std::vector<unsigned char> &&bytes)
{
    ownedData = std::move(bytes);
    // The move replaces the storage, so pointers into the old data are invalid from here on.
    fileData = ownedData.data();
    fileLength = modelLength(ownedData.size());
}

std::optional<std::vector<unsigned char>> FoFiBase::readFile(const char *path)
{
    FILE *f = openFile(path, "rb");
    if (!f) {
        error(errIO, -1, "Cannot open '{0:s}'", path);
        return {};
    }
    const char *failure = nullptr;
    Goffset length = 0;
    if (Gfseek(f, 0, SEEK_END) != 0) {
        failure = "Cannot seek to end of '{0:s}'";
    } else if ((length = Gftell(f)) < 0) {
        failure = "Cannot determine length of '{0:s}'";
    } else if (length > INT_MAX) {
        // Positions in font programs are ints; a longer file would be read truncated.
        failure = "File '{0:s}' is too large";
    } else if (Gfseek(f, 0, SEEK_SET) != 0) {
        failure = "Cannot seek to start of '{0:s}'";
    }
    if (failure) {
        error(errIO, -1, failure, path);
        std::fclose(f);
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    const size_t n = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n != bytes.size()) {
        return {};
    }
    return bytes;
}

unsigned int FoFiBase::getUVarBE(int pos, int size, bool *ok) const
{
    if (size < 1) {
        return 0;
    }
    if (pos < 0 || pos > INT_MAX - size || pos + size > fileLength) {
        *ok = false;
        return 0;
    }
    unsigned int x = 0;
    for (int i = 0; i < size; ++i) {
        // The bytes 0x01 0x02 give 258.
        x = (x << 8) + fileData[pos + i];
    }
    return x;
}

bool FoFiBase::checkRegion(int pos, int size) const
{
    // The comparisons with INT_MAX come first so that pos + size cannot overflow.
    return pos >= 0 && size >= 0 && pos < INT_MAX - size && size < INT_MAX - pos && pos + size <= fileLength;
}
