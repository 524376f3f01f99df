#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string_view>
#include <string>
#include <vector>

#include "fonts/CMap.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"

// The predefined CMaps of the data directory that the build generates from the vendored Adobe resources, checked
// against each collection's cid2code.txt, the table Adobe publishes beside them: per CID, the codes that each
// family of CMaps maps to it, "v" marking a code of the vertical CMap only.
namespace {

namespace fs = std::filesystem;

const std::string buildDataDir = CORVANE_BUILD_DATA_DIR;
const std::string resourceDir = std::string(CORVANE_SOURCE_DIR) + "/data/cmap-resources";

// Resource folder (with its supplement) and the collection that the data directory names.
const std::pair<const char *, const char *> collections[] = {
    {"Adobe-CNS1-7", "Adobe-CNS1"}, {"Adobe-GB1-6", "Adobe-GB1"},       {"Adobe-Japan1-7", "Adobe-Japan1"},
    {"Adobe-KR-9", "Adobe-KR"},     {"Adobe-Korea1-2", "Adobe-Korea1"}, {"Adobe-Manga1-0", "Adobe-Manga1"},
};

// One code of a cid2code column: its value, its length in bytes, its CID and whether only the vertical CMap has
// it.
struct Code
{
    std::uint32_t value;
    int length;
    CID cid;
    bool vertical;

    // Orders by length, then value, vertical entries of a code first.
    std::uint64_t key() const
    {
        return (std::uint64_t(length) << 34) | (std::uint64_t(value) << 1) | (vertical ? 0 : 1);
    }
};

struct Column
{
    std::string name;
    std::vector<Code> codes;
};

// The table has a few codes that no CMap can hold: code points written without their UTF-16 surrogates, UTF-32
// values in a UTF-16 column and Latin-1 bytes in a UTF-8 column. Only codes in the form of their column count.
bool wellFormed(const std::string &column, std::string_view hex, std::uint32_t value)
{
    if (hex.size() % 2 != 0 || hex.size() > 8) {
        return false;
    }
    const size_t length = hex.size() / 2;
    if (column.find("UTF8") != std::string::npos) {
        const std::uint32_t lead = value >> (8 * (length - 1));
        return length == (lead < 0x80 ? 1u : lead >= 0xf0 ? 4u : lead >= 0xe0 ? 3u : lead >= 0xc2 ? 2u : 0u);
    }
    if (column.find("UTF16") != std::string::npos) {
        return length == 2 || (length == 4 && (value >> 26) == (0xd800 >> 10) && ((value >> 10) & 0x3f) == 0x37);
    }
    if (column.find("UTF32") != std::string::npos) {
        return length == 4;
    }
    return true;
}

struct Cid2Code
{
    std::vector<Column> columns;
    size_t cidCount = 0;
    size_t codeCount = 0;
    size_t malformed = 0;
};

// Splits `text` at `separator`, calling visit with each piece.
template <typename Visit> void split(std::string_view text, char separator, Visit visit)
{
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

Cid2Code readCid2Code(const std::string &path)
{
    std::ifstream in(path);
    Cid2Code table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (table.columns.empty()) {
            split(line, '\t', [&](std::string_view name) { table.columns.push_back({std::string(name), {}}); });
            table.columns.erase(table.columns.begin()); // the CID column
            continue;
        }
        CID cid = 0;
        size_t index = 0;
        split(line, '\t', [&](std::string_view field) {
            if (index++ == 0) {
                std::from_chars(field.data(), field.data() + field.size(), cid);
                table.cidCount = std::max<size_t>(table.cidCount, cid + 1);
                return;
            }
            if (field == "*" || index - 1 > table.columns.size()) {
                return;
            }
            Column &column = table.columns[index - 2];
            split(field, ',', [&](std::string_view code) {
                const bool vertical = !code.empty() && code.back() == 'v';
                if (vertical) {
                    code.remove_suffix(1);
                }
                std::uint32_t value = 0;
                std::from_chars(code.data(), code.data() + code.size(), value, 16);
                ++table.codeCount;
                if (!wellFormed(column.name, code, value)) {
                    ++table.malformed;
                    return;
                }
                column.codes.push_back({value, static_cast<int>(code.size() / 2), cid, vertical});
            });
        });
    }
    for (Column &column : table.columns) {
        std::sort(column.codes.begin(), column.codes.end(),
                  [](const Code &a, const Code &b) { return a.key() < b.key(); });
    }
    return table;
}

// Calls visit(code, cids) with each code of one CMap and the CIDs it may map to. A vertical CMap maps a code that
// has vertical-only entries to one of their CIDs, every other code as the horizontal CMap does. The vertical
// Manga1 CMaps remap only the vertical presentation forms, so there a code keeps its horizontal CIDs as well.
template <typename Visit> void forEachCode(const Column &column, bool vertical, bool keepHorizontal, Visit visit)
{
    const std::vector<Code> &codes = column.codes;
    std::vector<CID> cids;
    for (size_t i = 0; i < codes.size();) {
        size_t end = i;
        while (end < codes.size() && codes[end].length == codes[i].length && codes[end].value == codes[i].value) {
            ++end;
        }
        const bool remapped = vertical && codes[i].vertical;
        cids.clear();
        for (size_t k = i; k < end; ++k) {
            if (codes[k].vertical ? vertical : (!remapped || keepHorizontal)) {
                cids.push_back(codes[k].cid);
            }
        }
        if (!cids.empty()) {
            visit(codes[i], cids);
        }
        i = end;
    }
}

// The CMap files of a column: "H" stands for the CMaps H and V, a name X for X-H and X-V, or for the file X
// itself when there is one of that name.
std::pair<std::string, std::string> cMapNames(const std::string &folder, const std::string &column)
{
    if (column == "H") {
        return {"H", "V"};
    }
    const auto exists = [&](const std::string &name) { return fs::exists(folder + "/" + name); };
    if (exists(column + "-H")) {
        return {column + "-H", exists(column + "-V") ? column + "-V" : ""};
    }
    return {exists(column) ? column : "", ""};
}

class PredefinedCMaps : public testing::Test
{
protected:
    testsupport::GlobalParamsScope scope{buildDataDir};
    testsupport::ErrorCapture errors;
};

// Every file of every collection folder reads as a CMap without a message, and each CMap that a cid2code column
// describes maps each of its codes, consuming all its bytes, to a CID that the column gives the code.
TEST_F(PredefinedCMaps, EveryCMapMapsItsCodesToTheCidsOfCid2Code)
{
    size_t files = 0, checkedCMaps = 0, codes = 0;
    for (const auto &[resource, collection] : collections) {
        const std::string folder = buildDataDir + "/cMap/" + collection;
        for (const auto &entry : fs::directory_iterator(folder)) {
            ++files;
            std::shared_ptr<CMap> cMap = globalParams->getCMap(collection, entry.path().filename().string());
            ASSERT_TRUE(cMap) << entry.path();
            EXPECT_EQ(cMap->getCollection(), collection);
        }
        const Cid2Code table = readCid2Code(resourceDir + "/" + resource + "/cid2code.txt");
        EXPECT_LT(table.malformed, table.codeCount / 50) << collection;
        for (const Column &column : table.columns) {
            const auto [hName, vName] = cMapNames(folder, column.name);
            ASSERT_FALSE(hName.empty()) << collection << " " << column.name;
            for (const std::string &name : {hName, vName}) {
                if (name.empty()) {
                    continue;
                }
                const bool vertical = name == vName;
                std::shared_ptr<CMap> cMap = globalParams->getCMap(collection, name);
                ASSERT_TRUE(cMap) << name;
                EXPECT_EQ(cMap->getWMode(), vertical ? 1 : 0) << name;
                ++checkedCMaps;
                const bool manga = std::string(collection) == "Adobe-Manga1";
                forEachCode(column, vertical, manga, [&](const Code &code, const std::vector<CID> &cids) {
                    char bytes[4];
                    for (int i = 0; i < code.length; ++i) {
                        bytes[i] = static_cast<char>(code.value >> (8 * (code.length - 1 - i)));
                    }
                    CharCode c = 0;
                    int nUsed = 0;
                    const CID cid = cMap->lookupCid(bytes, code.length, &c, &nUsed);
                    ++codes;
                    EXPECT_EQ(c, code.value) << name;
                    EXPECT_EQ(nUsed, code.length) << name << " " << std::hex << code.value;
                    EXPECT_NE(std::find(cids.begin(), cids.end(), cid), cids.end())
                        << name << " code " << std::hex << code.value << " CID " << std::dec << cid;
                });
            }
        }
    }
    EXPECT_GT(files, 190u);
    EXPECT_GT(checkedCMaps, 140u);
    EXPECT_GT(codes, 1000000u);
    EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();
}

// The CMaps named after a collection and supplement map each two-byte code to the CID of the same number, up to
// the CIDs of their supplement.
TEST_F(PredefinedCMaps, SupplementCMapsAreTwoByteIdentities)
{
    for (const auto &[folderName, collection] : collections) {
        static_cast<void>(folderName);
        const std::string folder = buildDataDir + "/cMap/" + collection;
        // The cidToUnicode file has a line per CID of the collection.
        const size_t cidCount = globalParams->getCIDToUnicode(collection)->getLength();
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(collection) + "-", 0) != 0 || name.find("UCS2") != std::string::npos) {
                continue;
            }
            std::shared_ptr<CMap> cMap = globalParams->getCMap(collection, name);
            ASSERT_TRUE(cMap) << name;
            size_t same = 0;
            for (CID c = 0; c < cidCount && c <= 0xffff; ++c) {
                const char bytes[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xff)};
                CharCode code = 0;
                int nUsed = 0;
                const CID cid = cMap->lookupCid(bytes, 2, &code, &nUsed);
                EXPECT_TRUE((cid == c && nUsed == 2) || cid == 0) << name << " " << c;
                same += cid == c ? 1 : 0;
            }
            EXPECT_GT(same, 1000u) << name;
        }
    }
    EXPECT_TRUE(errors.messages().empty());
}

// The generated Unicode CMap of a collection, read as a ToUnicode CMap file, gives each CID the value of the
// collection's cidToUnicode file.
TEST_F(PredefinedCMaps, UnicodeCMapFilesAgreeWithCidToUnicode)
{
    for (const char *collection : {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1"}) {
        std::unique_ptr<CharCodeToUnicode> fromCMap =
            CharCodeToUnicode::createFromCMapFile(std::string(collection) + "-UCS2", 16);
        std::shared_ptr<CharCodeToUnicode> cidToUnicode = globalParams->getCIDToUnicode(collection);
        ASSERT_TRUE(fromCMap && cidToUnicode) << collection;
        size_t mapped = 0;
        for (CharCode cid = 0; cid <= 0xffff; ++cid) {
            const Unicode *a = nullptr, *b = nullptr;
            Unicode scratchA = 0, scratchB = 0;
            const int n = fromCMap->mapToUnicode(cid, &a, &scratchA);
            const int m = cidToUnicode->mapToUnicode(cid, &b, &scratchB);
            ASSERT_EQ(n, m) << collection << " " << cid;
            if (n == 1) {
                EXPECT_EQ(*a, *b) << collection << " " << cid;
                ++mapped;
            }
        }
        EXPECT_GT(mapped, 10000u) << collection;
    }
    EXPECT_TRUE(errors.messages().empty());
}

} // namespace
