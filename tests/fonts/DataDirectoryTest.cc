#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fonts/GlobalParams.h"
#include "fonts/PostScriptTokenizer.h"
#include "tests/support/ErrorCapture.h"

// The data directory that the build generated from the vendored CMap resources (tools/gen-data-dir.py), read
// beside the resources themselves.
namespace {

namespace fs = std::filesystem;

const std::string buildDataDir = CORVANE_BUILD_DATA_DIR;
const std::string resourceDir = std::string(CORVANE_SOURCE_DIR) + "/data/cmap-resources";

// Resource folder (with its supplement) and the collection that the data directory names.
const std::pair<const char *, const char *> collections[] = {
    {"Adobe-CNS1-7", "Adobe-CNS1"}, {"Adobe-GB1-6", "Adobe-GB1"},       {"Adobe-Japan1-7", "Adobe-Japan1"},
    {"Adobe-KR-9", "Adobe-KR"},     {"Adobe-Korea1-2", "Adobe-Korea1"}, {"Adobe-Manga1-0", "Adobe-Manga1"},
};
const char *const ucs2Collections[] = {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1"};

std::vector<std::string> tokens(const std::string &path)
{
    std::vector<std::string> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    PostScriptTokenizer tokenizer(&PostScriptTokenizer::fileSource, f);
    char buf[256];
    int length = 0;
    while (tokenizer.nextToken(buf, sizeof(buf), &length)) {
        out.emplace_back(buf, static_cast<size_t>(length));
    }
    std::fclose(f);
    return out;
}

unsigned hexValue(const std::string &token)
{
    return static_cast<unsigned>(std::stoul(token.substr(1, token.size() - 2), nullptr, 16));
}

// The Unicode values of one CID in the UTF-32 columns of a cid2code table, or in its UCS-2 columns when no
// UTF-32 column maps it: the codes of horizontal CMaps, else those only in vertical ones.
struct CidCodes
{
    std::set<unsigned> horizontal;
    std::set<unsigned> vertical;
};

std::vector<CidCodes> readCid2Code(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::vector<size_t> columns;
    std::vector<size_t> ucs2Columns;
    std::vector<CidCodes> cids;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        if (columns.empty()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].rfind("Uni", 0) != 0) {
                    continue;
                }
                if (fields[i].size() > 6 && fields[i].compare(fields[i].size() - 6, 6, "-UTF32") == 0) {
                    columns.push_back(i);
                } else if (fields[i].find("-UCS2") != std::string::npos) {
                    ucs2Columns.push_back(i);
                }
            }
            continue;
        }
        CidCodes codes;
        for (const std::vector<size_t> *set : {&columns, &ucs2Columns}) {
            for (size_t column : *set) {
                std::istringstream list(fields.at(column));
                for (std::string code; std::getline(list, code, ',');) {
                    if (code == "*") {
                        continue;
                    }
                    const bool vertical = code.back() == 'v';
                    (vertical ? codes.vertical : codes.horizontal)
                        .insert(static_cast<unsigned>(std::stoul(code, nullptr, 16)));
                }
            }
            if (!codes.horizontal.empty() || !codes.vertical.empty()) {
                break;
            }
        }
        cids.push_back(codes);
    }
    return cids;
}

class DataDirectory : public testing::Test
{
protected:
    void SetUp() override { params = std::make_unique<GlobalParams>(buildDataDir); }
    testsupport::ErrorCapture errors;
    std::unique_ptr<GlobalParams> params;
};

// Collections are named without their supplement; Identity is built in, not a file.
TEST_F(DataDirectory, FoldersNamedLikeTheCollections)
{
    std::set<std::string> cMapFolders, cidFiles;
    for (const auto &entry : fs::directory_iterator(buildDataDir + "/cMap")) {
        cMapFolders.insert(entry.path().filename().string());
    }
    for (const auto &entry : fs::directory_iterator(buildDataDir + "/cidToUnicode")) {
        cidFiles.insert(entry.path().filename().string());
    }
    std::set<std::string> expected;
    for (const auto &[folder, collection] : collections) {
        expected.insert(collection);
        // Every CMap of the resource folder, plus the generated Unicode CMap.
        size_t resourceCount = 0;
        for (const auto &entry : fs::directory_iterator(resourceDir + "/" + folder + "/CMap")) {
            ++resourceCount;
            FILE *f = params->findCMapFile(collection, entry.path().filename().string());
            EXPECT_TRUE(f) << collection << " " << entry.path().filename();
            if (f) {
                std::fclose(f);
            }
        }
        size_t count = static_cast<size_t>(
            std::distance(fs::directory_iterator(buildDataDir + "/cMap/" + collection), fs::directory_iterator()));
        const bool withUcs2 = std::find(std::begin(ucs2Collections), std::end(ucs2Collections),
                                        std::string(collection)) != std::end(ucs2Collections);
        EXPECT_EQ(count, resourceCount + (withUcs2 ? 1 : 0)) << collection;
    }
    EXPECT_EQ(cMapFolders, expected);
    EXPECT_EQ(cidFiles, expected);
    EXPECT_EQ(params->findCMapFile("Adobe-Identity", "Identity-H"), nullptr);
    EXPECT_EQ(params->findCMapFile("Adobe-Japan1", "Identity-H"), nullptr);

    FILE *f = params->findCMapFile("Adobe-GB1", "GBK-EUC-H");
    ASSERT_TRUE(f);
    std::fclose(f);
    f = params->findToUnicodeFile("Adobe-Japan1-UCS2");
    ASSERT_TRUE(f);
    std::fclose(f);
    EXPECT_TRUE(errors.records().empty());
}

// Each cidToUnicode file has a line per CID of the collection; a CID with one code point gets it, a CID with
// several one of them (from a horizontal CMap when it has one), a CID with none nothing.
TEST_F(DataDirectory, CidToUnicodeAgreesWithCid2Code)
{
    for (const auto &[folder, collection] : collections) {
        const std::vector<CidCodes> cids = readCid2Code(resourceDir + "/" + folder + "/cid2code.txt");
        std::shared_ptr<CharCodeToUnicode> ctu = params->getCIDToUnicode(collection);
        ASSERT_TRUE(ctu) << collection;
        ASSERT_EQ(ctu->getLength(), cids.size()) << collection;
        size_t single = 0;
        for (size_t cid = 0; cid < cids.size(); ++cid) {
            const CidCodes &codes = cids[cid];
            const std::set<unsigned> &pool = codes.horizontal.empty() ? codes.vertical : codes.horizontal;
            const Unicode *u = nullptr;
            Unicode scratch = 0;
            const int n = ctu->mapToUnicode(static_cast<CharCode>(cid), &u, &scratch);
            if (pool.empty()) {
                EXPECT_EQ(n, 0) << collection << " CID " << cid;
                continue;
            }
            ASSERT_EQ(n, 1) << collection << " CID " << cid;
            EXPECT_TRUE(pool.count(*u)) << collection << " CID " << cid << " U+" << std::hex << *u;
            if (pool.size() == 1) {
                ++single;
            }
        }
        EXPECT_GT(single, cids.size() / 2) << collection;
    }
    // Choices among several code points: the space over the no-break space, ASCII over a combining mark or a
    // non-breaking hyphen, the quote over the modifier letter, the minus over the soft hyphen, the unified
    // ideograph over its compatibility form or radical, the ellipsis, and a horizontal code over a vertical-only
    // one.
    const std::tuple<const char *, CharCode, Unicode> chosen[] = {
        {"Adobe-Japan1", 1, 0x20},
        {"Adobe-Manga1", 1, 0x20},
        {"Adobe-Japan1", 14, 0x2d},
        {"Adobe-Japan1", 64, 0x5f},
        {"Adobe-Japan1", 96, 0x2019},
        {"Adobe-Japan1", 151, 0x2212},
        {"Adobe-Japan1", 1614, 0x9b3c},
        {"Adobe-CNS1", 148, 0x3008},
        {"Adobe-Korea1", 3460, 0x8cc8},
        {"Adobe-Korea1", 101, 0x3000},
        {"Adobe-Korea1", 106, 0x2026},
        {"Adobe-GB1", 573, 0xfe10},
        // The proportional Roman glyphs, which only the UCS-2 columns map: ASCII over the overline.
        {"Adobe-Japan1", 232, 0x21},
        {"Adobe-Japan1", 324, 0x7d},
        {"Adobe-Japan1", 325, 0x7e},
    };
    for (const auto &[collection, cid, expected] : chosen) {
        const Unicode *u = nullptr;
        Unicode scratch = 0;
        ASSERT_EQ(params->getCIDToUnicode(collection)->mapToUnicode(cid, &u, &scratch), 1) << collection << " " << cid;
        EXPECT_EQ(*u, expected) << collection << " CID " << cid;
    }
    EXPECT_TRUE(errors.records().empty());
}

// The generated Unicode CMaps read with the tokenizer give exactly the cidToUnicode values.
TEST_F(DataDirectory, UnicodeCMapsMatchCidToUnicode)
{
    for (const char *collection : ucs2Collections) {
        const std::vector<std::string> t = tokens(buildDataDir + "/cMap/" + collection + "/" + collection + "-UCS2");
        std::map<unsigned, Unicode> fromCMap;
        for (size_t i = 1; i < t.size(); ++i) {
            const bool chars = t[i] == "beginbfchar";
            if (!chars && t[i] != "beginbfrange") {
                continue;
            }
            const int count = std::stoi(t[i - 1]);
            const size_t width = chars ? 2 : 3;
            for (int e = 0; e < count; ++e, i += width) {
                const unsigned first = hexValue(t[i + 1]);
                const unsigned last = chars ? first : hexValue(t[i + 2]);
                const std::string &value = t[i + width];
                Unicode u = hexValue(value);
                if (value.size() == 10) { // a surrogate pair
                    u = 0x10000 + (((u >> 16) - 0xd800) << 10) + ((u & 0xffff) - 0xdc00);
                }
                for (unsigned cid = first; cid <= last; ++cid) {
                    EXPECT_TRUE(fromCMap.emplace(cid, u + (cid - first)).second) << collection << " " << cid;
                }
            }
            ASSERT_EQ(t.at(i + 1), chars ? "endbfchar" : "endbfrange") << collection;
        }
        std::shared_ptr<CharCodeToUnicode> ctu = params->getCIDToUnicode(collection);
        ASSERT_TRUE(ctu);
        size_t mapped = 0;
        for (CharCode cid = 0; cid < ctu->getLength(); ++cid) {
            const Unicode *u = nullptr;
            Unicode scratch = 0;
            if (ctu->mapToUnicode(cid, &u, &scratch)) {
                ++mapped;
                EXPECT_EQ(fromCMap[cid], *u) << collection << " CID " << cid;
            }
        }
        EXPECT_EQ(fromCMap.size(), mapped) << collection;
    }
}

// Every CMap file of the data directory tokenizes into well-formed blocks: each "n beginX" holds n entries of
// X's size before "endX", and the file names itself.
TEST_F(DataDirectory, EveryCMapFileTokenizes)
{
    const std::map<std::string, size_t> entrySize = {
        {"codespacerange", 2}, {"cidrange", 3}, {"cidchar", 2}, {"notdefrange", 3},
        {"notdefchar", 2},     {"bfrange", 3},  {"bfchar", 2},
    };
    size_t files = 0;
    for (const auto &folder : fs::directory_iterator(buildDataDir + "/cMap")) {
        for (const auto &file : fs::directory_iterator(folder.path())) {
            ++files;
            const std::string name = file.path().filename().string();
            const std::vector<std::string> t = tokens(file.path().string());
            bool named = false;
            for (size_t i = 0; i + 1 < t.size(); ++i) {
                if (t[i] == "/CMapName") {
                    named = named || t[i + 1] == "/" + name;
                }
                if (t[i + 1].rfind("begin", 0) != 0 || !entrySize.count(t[i + 1].substr(5))) {
                    continue;
                }
                const std::string kind = t[i + 1].substr(5);
                const size_t end = i + 2 + static_cast<size_t>(std::stoi(t[i])) * entrySize.at(kind);
                ASSERT_LT(end, t.size()) << name;
                EXPECT_EQ(t[end], "end" + kind) << name << " at token " << i;
                for (size_t k = i + 2; k < end; ++k) {
                    EXPECT_TRUE(t[k][0] == '<' || std::isdigit(static_cast<unsigned char>(t[k][0])))
                        << name << " " << t[k];
                }
                i = end;
            }
            EXPECT_TRUE(named) << name;
        }
    }
    EXPECT_GT(files, 150u);
}

} // namespace
