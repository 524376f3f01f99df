/*
 * Turns the bytes of an sfnt font, or of one face of a collection, into a table directory, cmap
 * records and a few header values, then answers queries from them. Both factories construct the
 * font, whose constructor runs the parse, and hand it out only if the parse reached its end and
 * set the valid flag. Within the parse the directory comes first, because the required-table
 * check, the cmap records and the header reads find their tables through it. The CFF and embedding
 * queries go back to that directory on each call and cache nothing.
 */
#include "fontfiles/FoFiTrueType.h"

#include "fontfiles/FoFiType1C.h"

namespace {

constexpr unsigned int collectionTag = 0x74746366;  // 'ttcf'
constexpr unsigned int openTypeCFFTag = 0x4f54544f; // 'OTTO'

constexpr int tableRecordSize = 16;
constexpr int cmapRecordSize = 8;

} // namespace

std::unique_ptr<FoFiTrueType> FoFiTrueType::make(std::span<const unsigned char> bytes, int faceIndex)
{
    auto font = std::make_unique<FoFiTrueType>(bytes, faceIndex, PrivateTag());
    return font->valid ? std::move(font) : nullptr;
}

std::unique_ptr<FoFiTrueType> FoFiTrueType::load(const char *path, int faceIndex)
{
    std::optional<std::vector<unsigned char>> bytes = readFile(path);
    if (!bytes) {
        return nullptr;
    }
    // The bytes are moved in, so a loaded font owns its data, while one from make only borrows it.
    auto font = std::make_unique<FoFiTrueType>(std::move(*bytes), faceIndex, PrivateTag());
    return font->valid ? std::move(font) : nullptr;
}

FoFiTrueType::FoFiTrueType(std::vector<unsigned char> &&bytes, int faceIndexA, PrivateTag)
    : FoFiBase(std::move(bytes)), faceIndex(faceIndexA)
{
    parse();
}

FoFiTrueType::FoFiTrueType(std::span<const unsigned char> bytes, int faceIndexA, PrivateTag)
    : FoFiBase(bytes), faceIndex(faceIndexA)
{
    parse();
}

FoFiTrueType::~FoFiTrueType() = default;

void FoFiTrueType::parse()
{
    bool ok = true;
    int offsetTable = 0;
    if (getU32BE(0, &ok) == collectionTag) {
        // The face count is at byte 8 and the face offsets start at byte 12, so face 2 has its
        // offset at 12 + 4 * 2 = 20.
        const unsigned int faceCount = getU32BE(8, &ok);
        if (!ok || faceCount == 0) {
            return;
        }
        // A negative index converts to a huge unsigned value and so selects face 0 as well.
        if (static_cast<unsigned int>(faceIndex) >= faceCount) {
            faceIndex = 0;
        }
        // An offset of 2^31 or more turns negative here, and the version read below then refuses
        // it and clears ok.
        offsetTable = static_cast<int>(getU32BE(position(12 + 4LL * faceIndex), &ok));
    }
    if (!ok) {
        return;
    }
    // Must be set before hasRequiredTables runs, which chooses the outline tables to demand by it.
    openTypeCFF = getU32BE(offsetTable, &ok) == openTypeCFFTag;
    if (!ok || !parseTableDirectory(offsetTable, &ok) || !hasRequiredTables() || !parseCmapRecords(&ok)) {
        return;
    }
    // The index needs no test against -1: hasRequiredTables has already found both maxp and head.
    const int maxp = tableDirectory[seekTable("maxp")].offset;
    glyphCount = getU16BE(position(maxp + 4LL), &ok);
    const int head = tableDirectory[seekTable("head")].offset;
    for (int i = 0; i < 4; ++i) {
        fontBBox[i] = getS16BE(position(head + 36LL + 2 * i), &ok);
    }
    locaFormat = getS16BE(position(head + 50LL), &ok);
    if (!ok) {
        return;
    }
    valid = true;
}

// Entries whose region does not lie inside the data are dropped here, so that no later user of the directory
// needs to check them again.
bool FoFiTrueType::parseTableDirectory(int offsetTable, bool *ok)
{
    const int count = getU16BE(position(offsetTable + 4LL), ok);
    tableDirectory.reserve(*ok ? count : 0);
    for (int i = 0; i < count && *ok; ++i) {
        // Records follow a 12-byte header, so record 2 starts 12 + 16 * 2 = 44 bytes in. A record
        // cut off by the end of the data fails the whole font, unlike one whose table region is
        // bad.
        const int pos = position(offsetTable + 12LL + static_cast<long long>(tableRecordSize) * i);
        SfntTableRecord record;
        record.tag = getU32BE(pos, ok);
        record.checksum = getU32BE(position(pos + 4LL), ok);
        record.offset = getS32BE(position(pos + 8LL), ok);
        record.length = getS32BE(position(pos + 12LL), ok);
        if (*ok && checkRegion(record.offset, record.length)) {
            tableDirectory.push_back(record);
        }
    }
    return *ok;
}

// Works on the filtered directory, so a required table whose region was out of bounds counts as
// absent. A font with only CFF2 passes, yet getCFFBlock gives no value for it.
bool FoFiTrueType::hasRequiredTables() const
{
    if (seekTable("head") < 0 || seekTable("hhea") < 0 || seekTable("maxp") < 0) {
        return false;
    }
    if (openTypeCFF) {
        return seekTable("CFF ") >= 0 || seekTable("CFF2") >= 0;
    }
    return seekTable("loca") >= 0 && seekTable("glyf") >= 0;
}

// A font without a cmap table is valid and has no records; a record that cannot be read fails the font.
bool FoFiTrueType::parseCmapRecords(bool *ok)
{
    const int index = seekTable("cmap");
    if (index < 0) {
        return true;
    }
    const int cmap = tableDirectory[index].offset;
    const int count = getU16BE(position(cmap + 2LL), ok);
    cmapSubtables.reserve(*ok ? count : 0);
    for (int i = 0; i < count && *ok; ++i) {
        const long long record = cmap + 4LL + static_cast<long long>(cmapRecordSize) * i;
        CmapSubtableRecord subtable;
        subtable.platform = getU16BE(position(record), ok);
        subtable.encoding = getU16BE(position(record + 2), ok);
        // A sum beyond INT_MAX becomes -1, which the format read refuses. The length read then
        // lands at position 1 and may succeed, but ok stays cleared, so the record is discarded
        // after the loop.
        subtable.offset = position(cmap + static_cast<long long>(getU32BE(position(record + 4), ok)));
        subtable.format = getU16BE(subtable.offset, ok);
        subtable.length = getU16BE(position(subtable.offset + 2LL), ok);
        cmapSubtables.push_back(subtable);
    }
    if (!*ok) {
        cmapSubtables.clear();
    }
    return *ok;
}

int FoFiTrueType::seekTable(std::string_view tag) const
{
    const unsigned int wanted = charToTag(tag);
    for (size_t i = 0; i < tableDirectory.size(); ++i) {
        if (tableDirectory[i].tag == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The span points into the font's own data and must not be used after the font is gone.
std::optional<std::span<const unsigned char>> FoFiTrueType::getCFFBlock() const
{
    const int index = openTypeCFF ? seekTable("CFF ") : -1;
    if (index < 0) {
        return {};
    }
    const SfntTableRecord &table = tableDirectory[index];
    return std::span<const unsigned char>(fileData + table.offset, static_cast<size_t>(table.length));
}

std::unique_ptr<FoFiType1C> FoFiTrueType::makeCFFParser() const
{
    const std::optional<std::span<const unsigned char>> block = getCFFBlock();
    return block ? FoFiType1C::make(*block) : nullptr;
}

std::vector<int> FoFiTrueType::getCIDToGIDMap() const
{
    const std::unique_ptr<FoFiType1C> cff = makeCFFParser();
    return cff ? cff->getCIDToGIDMap() : std::vector<int>();
}

int FoFiTrueType::getEmbeddingRights() const
{
    const int index = seekTable("OS/2");
    if (index < 0) {
        return 4;
    }
    bool ok = true;
    const int fsType = getU16BE(position(tableDirectory[index].offset + 8LL), &ok);
    if (!ok) {
        return 4;
    }
    // The order of the tests decides when several bits are set: 0x0006 has both 0x0004 and 0x0002
    // and gives 1, not 0.
    if (fsType & 0x0008) {
        return 2;
    }
    if (fsType & 0x0004) {
        return 1;
    }
    if (fsType & 0x0002) {
        return 0;
    }
    return 3;
}
