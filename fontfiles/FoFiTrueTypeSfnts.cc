// The sfnts array of Type 42 fonts: the TrueType font a PostScript interpreter reads, written as hex strings.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fontfiles/FoFiTrueType.h"
#include "fontfiles/PostScriptNames.h"

namespace {

constexpr int headLength = 54;
constexpr int vheaLength = 36;
// A PostScript string holds at most 65535 bytes; strings are cut at a multiple of the 32 bytes of a hex line.
constexpr size_t stringBytes = 65504;
// With short offsets the loca table stores offset / 2 in 16 bits.
constexpr long long shortLocaLimit = 131070;
// The sum of the whole font that the head's checksum adjustment makes up.
constexpr unsigned int fontChecksumMagic = 0xB1B0AFBA;

// The tables the sfnts font holds, in directory order; the always-written ones get an entry even when the font
// lacks them.
struct Type42Table
{
    const char *tag;
    bool always;
};
constexpr Type42Table type42Tables[] = {
    {"cvt ", true}, {"fpgm", true}, {"glyf", true}, {"head", true},  {"hhea", true},  {"hmtx", true},
    {"loca", true}, {"maxp", true}, {"prep", true}, {"vhea", false}, {"vmtx", false},
};

// Where the data of a new directory entry comes from.
enum class TableSource
{
    glyf,
    head,
    loca,
    font,
    synthesized,
    none
};

struct NewTable
{
    SfntTableRecord record;
    TableSource source = TableSource::none;
    std::span<const unsigned char> bytes; // for tables copied from the font and synthesized ones
};

constexpr char hexDigits[] = "0123456789abcdef";

// The string runs of dumpString, built in `out` (reused across calls) and handed to the sink one PostScript string
// at a time, so that a large table never sits in memory as hex.
void writeHexStrings(std::string &out, std::span<const unsigned char> bytes, FontFileOutputFunc outputFunc,
                     void *outputStream)
{
    const size_t n = bytes.size();
    out.clear();
    out.reserve(std::min(n, stringBytes) * 2 + stringBytes / 32 + 16);
    out += '<';
    for (size_t p = 0; p < n; p += 32) {
        const size_t end = std::min(n, p + 32);
        for (size_t k = p; k < end; ++k) {
            out += hexDigits[bytes[k] >> 4];
            out += hexDigits[bytes[k] & 0x0f];
        }
        if (p % stringBytes == stringBytes - 32) {
            out += ">\n<";
            outputFunc(outputStream, out);
            out.clear();
        } else if (end < n) {
            out += '\n';
        }
    }
    if (n % 4 != 0) {
        out.append(2 * (4 - n % 4), '0');
    }
    // Type 42 strings carry one byte more than their data.
    out += "00>\n";
    outputFunc(outputStream, out);
}

// pos + length raised to a multiple of 4; false, leaving pos alone, when that leaves the int range.
bool advancePadded(int *pos, long long length)
{
    const long long next = *pos + ((length + 3) & ~3LL);
    if (next > INT_MAX) {
        return false;
    }
    *pos = static_cast<int>(next);
    return true;
}

void putU16(unsigned char *p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void putU32(unsigned char *p, unsigned int v)
{
    putU16(p, v >> 16);
    putU16(p + 2, v);
}

} // namespace

unsigned int FoFiTrueType::computeTableChecksum(std::span<const unsigned char> bytes)
{
    unsigned int sum = 0;
    const size_t whole = bytes.size() & ~size_t(3);
    for (size_t i = 0; i < whole; i += 4) {
        sum += (static_cast<unsigned int>(bytes[i]) << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3];
    }
    if (whole < bytes.size()) {
        unsigned int word = 0;
        for (size_t i = whole; i < whole + 4; ++i) {
            word = (word << 8) | (i < bytes.size() ? bytes[i] : 0);
        }
        sum += word;
    }
    return sum;
}

void FoFiTrueType::dumpString(std::span<const unsigned char> bytes, FontFileOutputFunc outputFunc, void *outputStream)
{
    std::string buffer;
    writeHexStrings(buffer, bytes, outputFunc, outputStream);
}

void FoFiTrueType::cvtSfnts(FontFileOutputFunc outputFunc, void *outputStream, std::optional<std::string_view> name,
                            bool needVerticalMetrics, int *maxUsedGlyph) const
{
    int usedGlyph = -1;
    if (maxUsedGlyph) {
        *maxUsedGlyph = -1;
    }
    const int headIndex = seekTable("head");
    if (headIndex < 0 || !checkRegion(tableDirectory[headIndex].offset, headLength)) {
        return;
    }
    const int head = tableDirectory[headIndex].offset;
    std::array<unsigned char, headLength> headCopy;
    std::memcpy(headCopy.data(), fileData + head, headLength);
    putU32(&headCopy[8], 0);
    if (locaFormat != 0 && locaFormat != 1) {
        putU16(&headCopy[50], 1);
    }

    // Glyph locations. Sorting the offsets repairs a loca table out of order: each glyph runs to the next offset
    // above its own, and of glyphs sharing an offset only the last keeps the data.
    const int n = glyphCount;
    const int glyfIndex = seekTable("glyf");
    const int glyfOffset = glyfIndex >= 0 ? tableDirectory[glyfIndex].offset : 0;
    const int glyfLength = glyfIndex >= 0 ? tableDirectory[glyfIndex].length : 0;
    const int locaIndex = seekTable("loca");
    const long long loca = locaIndex >= 0 ? tableDirectory[locaIndex].offset : 0;
    std::vector<int> srcOffset(static_cast<size_t>(n) + 1), length(srcOffset.size()), newOffset(srcOffset.size());
    for (int i = 0; i <= n && locaIndex >= 0; ++i) {
        bool ok = true;
        const unsigned int entry =
            locaFormat == 0 ? 2u * getU16BE(position(loca + 2LL * i), &ok) : getU32BE(position(loca + 4LL * i), &ok);
        srcOffset[i] = ok ? static_cast<int>(std::min(entry, static_cast<unsigned int>(glyfLength))) : 0;
    }
    std::vector<int> order(srcOffset.size());
    std::iota(order.begin(), order.end(), 0);
    if (!std::is_sorted(srcOffset.begin(), srcOffset.end())) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return srcOffset[a] < srcOffset[b]; });
    }
    for (int k = 0; k < n; ++k) {
        length[order[k]] = srcOffset[order[k + 1]] - srcOffset[order[k]];
    }
    length[order[n]] = 0;
    int pos = 0;
    for (int i = 0; i <= n; ++i) {
        newOffset[i] = pos;
        advancePadded(&pos, length[i]);
        if (length[i] >= 1) {
            usedGlyph = i;
        }
    }
    if (maxUsedGlyph) {
        *maxUsedGlyph = usedGlyph;
    }

    // Four-byte alignment can push a table of short offsets past what they reach: the loca table then takes
    // long offsets, and the head says so.
    const bool longLoca = locaFormat != 0 || newOffset[n] > shortLocaLimit;
    if (longLoca) {
        putU16(&headCopy[50], 1);
    }
    std::vector<unsigned char> newLoca(static_cast<size_t>(n + 1) * (longLoca ? 4 : 2));
    for (int i = 0; i <= n; ++i) {
        if (longLoca) {
            putU32(&newLoca[4 * static_cast<size_t>(i)], static_cast<unsigned int>(newOffset[i]));
        } else {
            putU16(&newLoca[2 * static_cast<size_t>(i)], static_cast<unsigned int>(newOffset[i] / 2));
        }
    }

    // Vertical metrics a CID font written vertically needs: one advance of an em for every glyph.
    const bool hasVhea = seekTable("vhea") >= 0;
    const bool hasVmtx = seekTable("vmtx") >= 0;
    std::vector<unsigned char> vhea, vmtx;
    if (needVerticalMetrics && (!hasVhea || !hasVmtx)) {
        bool ok = true;
        const unsigned int advance = static_cast<unsigned int>(getU16BE(position(head + 18LL), &ok));
        if (!hasVhea) {
            vhea.assign(vheaLength, 0);
            putU32(&vhea[0], 0x00010000);
            putU16(&vhea[10], advance);
            putU16(&vhea[20], 1);
            putU16(&vhea[34], 1);
        }
        if (!hasVmtx) {
            vmtx.assign(2 * static_cast<size_t>(n) + 2, 0);
            putU16(&vmtx[0], advance);
        }
    }

    const int count = 9 + (hasVhea || !vhea.empty()) + (hasVmtx || !vmtx.empty());
    std::vector<NewTable> tables;
    tables.reserve(std::size(type42Tables));
    int dataPos = 12 + 16 * count;
    for (const Type42Table &t : type42Tables) {
        NewTable table;
        table.record.tag = charToTag(t.tag);
        table.record.offset = dataPos;
        const int fontIndex = seekTable(t.tag);
        if (std::strcmp(t.tag, "glyf") == 0) {
            long long total = 0;
            unsigned int checksum = 0;
            bool overflow = false;
            for (int i = 0; i < n && !overflow; ++i) {
                total = ((total + length[i]) + 3) & ~3LL;
                if (total > INT_MAX) {
                    error(errSyntaxError, -1, "Integer overflow in glyph table length calculation");
                    overflow = true;
                } else if (checkRegion(glyfOffset + srcOffset[i], length[i])) {
                    checksum += computeTableChecksum(
                        std::span<const unsigned char>(fileData + glyfOffset + srcOffset[i], length[i]));
                }
            }
            if (overflow) {
                continue;
            }
            table.source = TableSource::glyf;
            table.record.length = static_cast<int>(total);
            table.record.checksum = checksum;
        } else if (std::strcmp(t.tag, "head") == 0) {
            table.source = TableSource::head;
            table.record.length = headLength;
            table.record.checksum = computeTableChecksum(headCopy);
        } else if (std::strcmp(t.tag, "loca") == 0) {
            table.source = TableSource::loca;
            table.record.length = static_cast<int>(newLoca.size());
            table.record.checksum = computeTableChecksum(newLoca);
        } else if (fontIndex >= 0) {
            const SfntTableRecord &src = tableDirectory[fontIndex];
            table.source = TableSource::font;
            table.bytes = std::span<const unsigned char>(fileData + src.offset, static_cast<size_t>(src.length));
            table.record.length = src.length;
            table.record.checksum = computeTableChecksum(table.bytes);
        } else if (!t.always) {
            const std::vector<unsigned char> &made = std::strcmp(t.tag, "vhea") == 0 ? vhea : vmtx;
            if (made.empty()) {
                continue;
            }
            table.source = TableSource::synthesized;
            table.bytes = made;
            table.record.length = static_cast<int>(made.size());
            table.record.checksum = computeTableChecksum(made);
        }
        advancePadded(&dataPos, table.record.length);
        tables.push_back(table);
    }
    if (static_cast<int>(tables.size()) != count) {
        error(errSyntaxWarning, -1, "unexpected number of tables");
    }

    const int numTables = static_cast<int>(tables.size());
    std::vector<unsigned char> directory(12 + 16 * static_cast<size_t>(numTables));
    putU32(&directory[0], 0x00010000);
    putU16(&directory[4], static_cast<unsigned int>(numTables));
    putU16(&directory[6], 128);
    putU16(&directory[8], 3);
    putU16(&directory[10], static_cast<unsigned int>(16 * numTables - 128));
    unsigned int fontSum = 0;
    for (int i = 0; i < numTables; ++i) {
        const SfntTableRecord &r = tables[i].record;
        unsigned char *entry = &directory[12 + 16 * static_cast<size_t>(i)];
        putU32(entry, r.tag);
        putU32(entry + 4, r.checksum);
        putU32(entry + 8, static_cast<unsigned int>(r.offset));
        putU32(entry + 12, static_cast<unsigned int>(r.length));
        fontSum += r.checksum;
    }
    fontSum += computeTableChecksum(directory);
    putU32(&headCopy[8], fontChecksumMagic - fontSum);

    std::string text;
    if (name) {
        text = "/";
        appendPSFontName(text, *name);
        text += " [\n";
    } else {
        text = "/sfnts [\n";
    }
    outputFunc(outputStream, text);
    writeHexStrings(text, directory, outputFunc, outputStream);
    std::vector<unsigned char> zeros;
    for (const NewTable &table : tables) {
        switch (table.source) {
        case TableSource::glyf:
            for (int i = 0; i < n; ++i) {
                if (length[i] < 1) {
                    continue;
                }
                if (checkRegion(glyfOffset + srcOffset[i], length[i])) {
                    writeHexStrings(text,
                                    std::span<const unsigned char>(fileData + glyfOffset + srcOffset[i],
                                                                   static_cast<size_t>(length[i])),
                                    outputFunc, outputStream);
                } else {
                    // Declared lengths stay equal to what is written, so that later glyphs stay where loca says.
                    zeros.assign(static_cast<size_t>(length[i]), 0);
                    writeHexStrings(text, zeros, outputFunc, outputStream);
                }
            }
            break;
        case TableSource::head:
            writeHexStrings(text, headCopy, outputFunc, outputStream);
            break;
        case TableSource::loca:
            writeHexStrings(text, newLoca, outputFunc, outputStream);
            break;
        case TableSource::font:
        case TableSource::synthesized:
            if (!table.bytes.empty()) {
                writeHexStrings(text, table.bytes, outputFunc, outputStream);
            }
            break;
        case TableSource::none:
            break;
        }
    }
    outputFunc(outputStream, "] def\n");
}
