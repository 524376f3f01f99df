#ifndef CORVANE_TESTS_DOCUMENT_LINEARIZEDPDF_H
#define CORVANE_TESTS_DOCUMENT_LINEARIZEDPDF_H

// A small linearized file written from scratch, with an uncompressed hint stream whose tables describe it, so
// that tests and the fuzz target can change one value of the tables at a time. Header-only: the fuzz target
// uses it too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace doctest {

// Writes values most significant bit first, as hint tables hold them.
class BitWriter
{
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            putBit((value >> i) & 1);
        }
    }
    // The next value starts a new byte.
    void align() { bitCount = 0; }
    const std::string &bytes() const { return out; }

private:
    void putBit(unsigned int bit)
    {
        if (bitCount == 0) {
            out.push_back(0);
        }
        if (bit) {
            out.back() = static_cast<char>(out.back() | (0x80 >> bitCount));
        }
        bitCount = (bitCount + 1) % 8;
    }

    std::string out;
    int bitCount = 0;
};

struct LinearizedSpec
{
    int numPages = 4;
    // P: the page (from 0) that comes first in the file and in the tables.
    int firstPage = 0;
    // Objects counted for each page in table order; empty: one each (the page object alone). Other values
    // move the page object numbers the tables give.
    std::vector<uint32_t> tableObjects;
    // Replaces the decoded hint stream.
    std::optional<std::string> hintData;
    // S; -1: where the written shared object table starts.
    int sharedTableOffset = -1;
    // H with four elements: the hint stream object in two pieces, the second at the end of the file.
    bool splitHints = false;
    // Kids [] in the page tree, so that only the hint tables reach the pages.
    bool emptyPageTree = false;
    // Written as N in place of the page count.
    std::optional<std::string> linNumPages;
    // Entries of the Pages node, inherited by pages read through the page tree.
    std::string pagesExtra = "/MediaBox [0 0 200 300] /Resources << /ProcSet [/PDF] >>";
};

// Where the parts of the written hint data begin, in bytes.
struct HintSections
{
    int lengths = 0;
    int sharedCounts = 0;
    int sharedIds = 0;
    int sharedTable = 0; // S
};

struct LinearizedFile
{
    std::string bytes;
    std::string hintData; // the decoded hint stream as written
    HintSections sections;
    std::vector<int> pageObjects;  // by page number - 1
    int firstPageObject = 0;       // O
    int sharedObject = 0;          // the one object of the shared group after the first page
    unsigned int hintLength = 0;   // H[1]
    unsigned int mainXRefRows = 0; // T
};

namespace linearized_detail {

inline std::string number10(uint64_t v)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%010llu", static_cast<unsigned long long>(v));
    return buf;
}

inline int bitsFor(uint32_t range)
{
    int bits = 0;
    while (bits < 32 && (range >> bits) != 0) {
        ++bits;
    }
    return bits;
}

// Where the objects of one assembly landed; the next assembly writes the tables from them.
struct Layout
{
    std::map<int, uint64_t> offsets;
    uint64_t hintOffset = 0;
    uint64_t hintLength = 0;
    uint64_t overflowOffset = 0;
    uint64_t overflowLength = 0;
    uint64_t xrefRows = 0;
    uint64_t fileLength = 0;
};

struct Plan
{
    const LinearizedSpec &spec;
    int n;
    std::vector<int> order;    // pages (from 0) in table order
    std::vector<int> objectOf; // object number of table entry t
    std::map<int, std::string> bodies;
    int catalogNum, pagesNum, hintNum, linNum, sharedNum, size;

    explicit Plan(const LinearizedSpec &s) : spec(s), n(s.numPages)
    {
        order.push_back(spec.firstPage);
        for (int p = 0; p < n; ++p) {
            if (p != spec.firstPage) {
                order.push_back(p);
            }
        }
        // Pages after the first are objects 1 to n - 1 in table order, the first page is object n.
        for (int t = 0; t < n; ++t) {
            objectOf.push_back(t == 0 ? n : t);
        }
        catalogNum = n + 1;
        pagesNum = n + 2;
        hintNum = n + 3;
        linNum = n + 4;
        sharedNum = n + 5;
        size = n + 6;

        std::vector<int> kids(n);
        for (int t = 0; t < n; ++t) {
            kids[order[t]] = objectOf[t];
            // Pages of different lengths, so that the lengths take bits in the tables.
            bodies[objectOf[t]] = "<< /Type /Page /Parent " + std::to_string(pagesNum) + " 0 R /PieceInfo (" +
                                  std::string(static_cast<size_t>(t), 'x') + ") >>";
        }
        std::string kidList;
        for (int k : kids) {
            kidList += std::to_string(k) + " 0 R ";
        }
        bodies[catalogNum] = "<< /Type /Catalog /Pages " + std::to_string(pagesNum) + " 0 R >>";
        bodies[pagesNum] = "<< /Type /Pages /Kids [" + (spec.emptyPageTree ? std::string() : kidList) + "] /Count " +
                           std::to_string(n) + " " + spec.pagesExtra + " >>";
        bodies[sharedNum] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    }

    std::string objectText(int num) const { return std::to_string(num) + " 0 obj\n" + bodies.at(num) + "\nendobj\n"; }

    // Offsets in the tables leave out the primary hint stream.
    uint64_t tableOffset(const Layout &l, uint64_t offset) const
    {
        return offset >= l.hintOffset + l.hintLength ? offset - l.hintLength : offset;
    }

    uint32_t tableObjects(int t) const
    {
        return t < static_cast<int>(spec.tableObjects.size()) ? spec.tableObjects[t] : 1;
    }

    // The page offset table, then the shared object table.
    std::string hintTables(const Layout &l, HintSections *sections) const
    {
        std::vector<uint32_t> objects, lengths;
        for (int t = 0; t < n; ++t) {
            objects.push_back(tableObjects(t));
            lengths.push_back(static_cast<uint32_t>(objectText(objectOf[t]).size()));
        }
        const uint32_t leastObjects = *std::min_element(objects.begin(), objects.end());
        const uint32_t mostObjects = *std::max_element(objects.begin(), objects.end());
        const uint32_t leastLength = *std::min_element(lengths.begin(), lengths.end());
        const uint32_t mostLength = *std::max_element(lengths.begin(), lengths.end());
        const int objectBits = bitsFor(mostObjects - leastObjects);
        const int lengthBits = bitsFor(mostLength - leastLength);

        BitWriter w;
        w.put(leastObjects, 32);
        w.put(static_cast<uint32_t>(tableOffset(l, l.offsets.count(n) ? l.offsets.at(n) : 0)), 32);
        w.put(static_cast<uint32_t>(objectBits), 16);
        w.put(leastLength, 32);
        w.put(static_cast<uint32_t>(lengthBits), 16);
        w.put(0, 32); // content streams: none
        w.put(0, 16);
        w.put(0, 32);
        w.put(0, 16);
        w.put(1, 16); // a page refers to at most one shared group...
        w.put(1, 16); // ...whose identifier is 0 or 1
        w.put(0, 16);
        w.put(1, 16);
        for (uint32_t o : objects) {
            w.put(o - leastObjects, objectBits);
        }
        w.align();
        sections->lengths = static_cast<int>(w.bytes().size());
        for (uint32_t len : lengths) {
            w.put(len - leastLength, lengthBits);
        }
        w.align();
        sections->sharedCounts = static_cast<int>(w.bytes().size());
        for (int t = 0; t < n; ++t) {
            w.put(t == 0 ? 0 : 1, 1);
        }
        w.align();
        sections->sharedIds = static_cast<int>(w.bytes().size());
        for (int t = 1; t < n; ++t) {
            w.put(1, 1);
        }
        w.align();
        sections->sharedTable = static_cast<int>(w.bytes().size());

        // Group 0 belongs to the first page; group 1, the shared font, to the pages after it.
        const uint32_t sharedLength = static_cast<uint32_t>(objectText(sharedNum).size());
        const uint32_t firstGroupLength = 40;
        w.put(static_cast<uint32_t>(sharedNum), 32);
        w.put(static_cast<uint32_t>(l.offsets.count(sharedNum) ? l.offsets.at(sharedNum) - l.hintLength : 0), 32);
        w.put(1, 32);
        w.put(2, 32);
        w.put(0, 16); // one object per group
        const uint32_t leastGroup = std::min(sharedLength, firstGroupLength);
        w.put(leastGroup, 32);
        w.put(16, 16);
        w.put(firstGroupLength - leastGroup, 16);
        w.put(sharedLength - leastGroup, 16);
        w.align();
        w.put(0, 1); // no signatures
        w.put(0, 1);
        w.align();
        return w.bytes();
    }

    std::string hintObject(const std::string &data, int sharedOffset) const
    {
        return std::to_string(hintNum) + " 0 obj\n<< /S " + number10(static_cast<uint64_t>(sharedOffset)) +
               " /Length " + number10(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    }

    std::string assemble(const Layout &prev, Layout *next, std::string *data, HintSections *sections) const
    {
        *data = hintTables(prev, sections);
        if (spec.hintData) {
            *data = *spec.hintData;
        }
        if (spec.sharedTableOffset >= 0) {
            sections->sharedTable = spec.sharedTableOffset;
        }
        const std::string hint = hintObject(*data, sections->sharedTable);
        const size_t primary = spec.splitHints ? hint.size() / 2 : hint.size();

        std::string lin = std::to_string(linNum) + " 0 obj\n<< /Linearized 1 /L " + number10(prev.fileLength) +
                          " /H [ " + number10(prev.hintOffset) + " " + number10(prev.hintLength);
        if (spec.splitHints) {
            lin += " " + number10(prev.overflowOffset) + " " + number10(prev.overflowLength);
        }
        lin += " ] /O " + std::to_string(n) + " /E " + number10(prev.offsets.count(1) ? prev.offsets.at(1) : 1) +
               " /N " + spec.linNumPages.value_or(std::to_string(n)) + " /T " + number10(prev.xrefRows);
        if (spec.firstPage != 0) {
            lin += " /P " + std::to_string(spec.firstPage);
        }
        lin += " >>\nendobj\n";

        std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
        next->offsets[linNum] = out.size();
        out += lin;

        const uint64_t xrefPos = out.size();
        out += "xref\n0 " + std::to_string(size) + "\n";
        next->xrefRows = out.size();
        out += "0000000000 65535 f \n";
        for (int num = 1; num < size; ++num) {
            out += number10(prev.offsets.count(num) ? prev.offsets.at(num) : 0) + " 00000 n \n";
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(catalogNum) +
               " 0 R /ID [<00112233445566778899aabbccddeeff><ffeeddccbbaa99887766554433221100>] >>\n";

        next->hintOffset = out.size();
        next->hintLength = primary;
        next->offsets[hintNum] = out.size();
        out += hint.substr(0, primary);
        for (int t = 0; t < n; ++t) {
            next->offsets[objectOf[t]] = out.size();
            out += objectText(objectOf[t]);
        }
        for (int num : {catalogNum, pagesNum, sharedNum}) {
            next->offsets[num] = out.size();
            out += objectText(num);
        }
        if (spec.splitHints) {
            next->overflowOffset = out.size();
            next->overflowLength = hint.size() - primary;
            out += hint.substr(primary);
        }
        out += "startxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
        next->fileLength = out.size();
        return out;
    }
};

} // namespace linearized_detail

// Every number in the file is written at a fixed width, so a second assembly from the first one's offsets
// is consistent.
inline LinearizedFile buildLinearized(const LinearizedSpec &spec)
{
    const linearized_detail::Plan plan(spec);
    linearized_detail::Layout first, second, third;
    std::string data;
    HintSections sections;
    plan.assemble(first, &second, &data, &sections);
    LinearizedFile file;
    file.bytes = plan.assemble(second, &third, &file.hintData, &file.sections);
    file.pageObjects.resize(plan.n);
    for (int t = 0; t < plan.n; ++t) {
        file.pageObjects[plan.order[t]] = plan.objectOf[t];
    }
    file.firstPageObject = plan.n;
    file.sharedObject = plan.sharedNum;
    file.hintLength = static_cast<unsigned int>(third.hintLength);
    file.mainXRefRows = static_cast<unsigned int>(third.xrefRows);
    return file;
}

} // namespace doctest

#endif
