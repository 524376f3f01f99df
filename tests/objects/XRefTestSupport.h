/*
 * Builds small PDF files in memory, opens them as cross-reference tables and turns parsed objects
 * into text that a test can compare. PdfBuilder appends bytes to one growing string and records
 * where each object starts, so an object has to be added before a section that lists it.
 * objectStreamFile and classicFile run that sequence from start to finish: objects first, then the
 * cross-reference data, then the startxref pointing to it. The resulting string goes to
 * OpenedTable, which keeps the bytes alive under the stream and the XRef. render and renderDict
 * call each other to walk nested objects.
 */
#ifndef CORVANE_TESTS_OBJECTS_XREFTESTSUPPORT_H
#define CORVANE_TESTS_OBJECTS_XREFTESTSUPPORT_H

// Shared by the cross-reference tests: building small PDF files from bytes, opening them as tables, and
// rendering objects the way tests/data/objects/xref/dump_objects.py renders pikepdf's.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/Error.h"
#include "base/gtypes.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"

namespace xreftest {

// Collects error() messages while it lives; count matches whole messages, contains a part of one.
class ErrorLog : public testsupport::ErrorCapture
{
public:
    bool contains(const std::string &fragment) const { return countContaining(fragment) > 0; }
};

// A PDF file under construction: objects are appended with their offsets recorded.
class PdfBuilder
{
public:
    PdfBuilder();
    Goffset offset() const { return static_cast<Goffset>(data.size()); }
    Goffset addObject(int num, int gen, const std::string &body);
    void append(const std::string &bytes) { data += bytes; }
    // A classic section listing the given objects (consecutive runs become subsections), entry 0 first.
    Goffset addClassicSection(const std::vector<int> &nums, const std::string &trailerEntries, bool withZero = true);
    void addStartXRef(Goffset pos);
    Goffset objectOffset(int num) const { return offsets.at(num); }

    // The length of this string is the current file offset, so bytes may only be added at the end;
    // an insertion further up would invalidate the recorded offsets.
    std::string data;
    std::map<int, Goffset> offsets;
};

// One row of a cross-reference stream.
struct StreamRow
{
    // Type 1 rows carry a byte offset in field2, and type 2 rows carry the object stream's number
    // in field2 and the index within it in field3, as objectStreamFile fills them.
    int type;
    unsigned long long field2;
    unsigned long long field3;
};
// The uncompressed data of a cross-reference stream with the given widths.
std::string xrefStreamData(const std::vector<StreamRow> &rows, int w0, int w1, int w2);
// "num gen obj << dictEntries /Length n >> stream ... endstream endobj".
std::string streamObjectBody(const std::string &dictEntries, const std::string &data);

// The offset after the last "startxref" of a file, 0 when there is none.
Goffset findStartXRef(const std::string &data);

// A table over bytes held by the object.
struct OpenedTable
{
    explicit OpenedTable(std::string bytes, Goffset pos = -1, Goffset mainEntriesOffset = 0, bool reconstruct = false);
    // Declared before stream and xref so that it is destroyed last: the stream reads this buffer
    // and the XRef is given a raw pointer to the stream. The constructor also hands out this and
    // the address of wasReconstructed, so the object should stay where it was constructed.
    std::string data;
    std::unique_ptr<MemStream> stream;
    std::unique_ptr<XRef> xref;
    bool wasReconstructed = false;
    int notices = 0;
};

// The rendering of dump_objects.py.
std::string render(const Object &obj, bool top = true);

// ---- definitions ----

inline PdfBuilder::PdfBuilder() : data("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") {}

inline Goffset PdfBuilder::addObject(int num, int gen, const std::string &body)
{
    const Goffset pos = offset();
    // Adding a number again replaces its offset while the earlier bytes stay in the file, so a
    // later section points to the newer copy.
    offsets[num] = pos;
    data += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return pos;
}

inline Goffset PdfBuilder::addClassicSection(const std::vector<int> &nums, const std::string &trailerEntries,
                                             bool withZero)
{
    const Goffset pos = offset();
    std::vector<int> sorted = nums;
    std::sort(sorted.begin(), sorted.end());
    data += "xref\n";
    // Entry 0 gets a subsection of its own, so a run starting at object 1 is not merged with it.
    // Without it, the section lists just the given objects.
    if (withZero) {
        data += "0 1\n0000000000 65535 f\r\n";
    }
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        // Extends j to the last number of the consecutive run starting at i. For 1, 2, 4 the first
        // pass writes the header "1 2" and two rows, the second "4 1" and one row.
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) {
            ++j;
        }
        data += std::to_string(sorted[i]) + " " + std::to_string(j - i + 1) + "\n";
        for (size_t k = i; k <= j; ++k) {
            char row[32];
            // Each row is exactly 20 bytes, counting the two-byte line end, because classic tables
            // are addressed by fixed row size. The at() call throws for a number that was never
            // added.
            std::snprintf(row, sizeof(row), "%010lld 00000 n\r\n", static_cast<long long>(offsets.at(sorted[k])));
            data += row;
        }
        i = j + 1;
    }
    data += "trailer\n<< " + trailerEntries + " >>\n";
    return pos;
}

inline void PdfBuilder::addStartXRef(Goffset pos)
{
    data += "startxref\n" + std::to_string(pos) + "\n%%EOF\n";
}

inline std::string xrefStreamData(const std::vector<StreamRow> &rows, int w0, int w1, int w2)
{
    std::string out;
    auto put = [&](unsigned long long v, int width) {
        // Writes the most significant byte first: 300 in width 2 becomes 01 2c. A width of 0
        // writes nothing, higher bytes that do not fit are dropped, and widths must not exceed 8
        // because the shift would reach the size of the type.
        for (int i = width - 1; i >= 0; --i) {
            out += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    for (const StreamRow &r : rows) {
        put(static_cast<unsigned long long>(r.type), w0);
        put(r.field2, w1);
        put(r.field3, w2);
    }
    return out;
}

// The zlib stream of `plain`.
inline std::string deflate(const std::string &plain)
{
    std::string packed(compressBound(plain.size()), '\0');
    // Passed in as the buffer's capacity and returned as the number of bytes written, which the
    // resize below trims to. compressBound makes the buffer large enough for the worst case.
    uLongf packedSize = packed.size();
    if (compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(plain.data()),
                 plain.size()) != Z_OK) {
        std::abort();
    }
    packed.resize(packedSize);
    return packed;
}

inline std::string streamObjectBody(const std::string &dictEntries, const std::string &data)
{
    // Length counts the data alone; the newline before endstream is outside it.
    return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline Goffset findStartXRef(const std::string &data)
{
    const size_t p = data.rfind("startxref");
    if (p == std::string::npos) {
        return 0;
    }
    // Skips the 9 characters of the keyword; atoll then passes over the line break and stops at
    // the first character that is not a digit.
    return std::atoll(data.c_str() + p + 9);
}

inline OpenedTable::OpenedTable(std::string bytes, Goffset pos, Goffset mainEntriesOffset, bool reconstruct)
    : data(std::move(bytes))
{
    stream = std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    // A negative position means the file's own startxref is used; a test can pass another one to
    // start elsewhere.
    if (pos < 0) {
        pos = findStartXRef(data);
    }
    xref = std::make_unique<XRef>(stream.get(), pos, mainEntriesOffset, &wasReconstructed, reconstruct,
                                  [this] { ++notices; });
}

inline std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string renderDict(const Dict *dict)
{
    std::vector<std::string> keys;
    for (int i = 0; i < dict->getLength(); ++i) {
        keys.emplace_back(dict->getKey(i));
    }
    // Sorting makes the text independent of the order in which the dictionary holds its keys. An
    // empty dictionary gives "<< >>".
    std::sort(keys.begin(), keys.end());
    std::string out = "<<";
    for (const std::string &k : keys) {
        out += " /" + k + " " + render(dict->lookupNF(k), false);
    }
    return out + " >>";
}

inline std::string render(const Object &obj, bool top)
{
    (void)top;
    switch (obj.getType()) {
    case objBool:
        return obj.getBool() ? "true" : "false";
    case objInt:
        return std::to_string(obj.getInt());
    case objInt64:
        return std::to_string(obj.getInt64());
    case objReal: {
        char buf[64];
        // Six significant digits, without trailing zeros: 0.5 gives "0.5", and 1.0 gives "1", the
        // same text as the integer.
        std::snprintf(buf, sizeof(buf), "%.6g", obj.getReal());
        return buf;
    }
    case objName:
        return "/" + obj.getNameString();
    case objString:
        return "<" + hex(*obj.getString()) + ">";
    case objHexString:
        return "<" + hex(*obj.getHexString()) + ">";
    case objNull:
        return "null";
    case objArray: {
        std::string out = "[";
        for (int i = 0; i < obj.getArray()->getLength(); ++i) {
            if (i) {
                out += " ";
            }
            out += render(obj.getArray()->getNF(i), false);
        }
        return out + "]";
    }
    case objDict:
        return renderDict(obj.getDictPtr());
    case objStream:
        // Just the dictionary is rendered; the stream's data does not appear in the text.
        return "stream" + renderDict(obj.getStream()->getDict());
    case objRef:
        // A reference is written as its numbers, for example "5 0 R", and its target is not
        // visited, so objects that refer to each other do not cause endless recursion here.
        return std::to_string(obj.getRefValue().num) + " " + std::to_string(obj.getRefValue().gen) + " R";
    default:
        return std::string("?") + obj.getTypeName();
    }
}

// One object stream holding `objects`, with the given header and N, stored as they are or deflated; object 1
// is the catalog.
inline std::string objectStreamFile(const std::string &header, const std::string &objects, const std::string &n,
                                    const std::vector<std::pair<int, int>> &compressed, bool deflated = false)
{
    PdfBuilder b;
    b.addObject(1, 0, "<< /Type /Catalog >>");
    // First is the header's length, so the header must include whatever separates it from the
    // first object. N is taken as text and is not checked against the header, which lets a test
    // state a different count.
    const std::string entries = "/Type /ObjStm /N " + n + " /First " + std::to_string(header.size());
    const Goffset o2 = b.addObject(2, 0,
                                   deflated ? streamObjectBody(entries + " /Filter /FlateDecode", deflate(header + objects))
                                            : streamObjectBody(entries, header + objects));
    std::vector<StreamRow> rows = {{0, 0, 65535},
                                   {1, static_cast<unsigned long long>(b.objectOffset(1)), 0},
                                   {1, static_cast<unsigned long long>(o2), 0}};
    for (const auto &[num, index] : compressed) {
        (void)num;
        // Rows are assigned to object numbers by position, starting at 3, so the pairs have to
        // list objects 3, 4 and so on in order. The first 2 is the row type, the second the number
        // of the object stream.
        rows.push_back({2, 2, static_cast<unsigned long long>(index)});
    }
    const Goffset pos = b.offset();
    // Also the number of the cross-reference stream itself. With two compressed objects it is 5:
    // Index [0 5] covers objects 0 to 4, leaving out the stream's own entry, and Size is 6.
    const int size = 3 + static_cast<int>(compressed.size());
    b.addObject(size, 0,
                streamObjectBody("/Type /XRef /Root 1 0 R /Size " + std::to_string(size + 1) +
                                     " /W [1 4 2] /Index [0 " + std::to_string(size) + "]",
                                 xrefStreamData(rows, 1, 4, 2)));
    b.addStartXRef(pos);
    return b.data;
}

// A classic file whose objects are given as bodies, numbered from 1; object 1 is the catalog.
inline std::string classicFile(const std::vector<std::string> &bodies)
{
    PdfBuilder b;
    std::vector<int> nums;
    for (size_t i = 0; i < bodies.size(); ++i) {
        b.addObject(static_cast<int>(i) + 1, 0, bodies[i]);
        nums.push_back(static_cast<int>(i) + 1);
    }
    // Size is one more than the number of bodies because entry 0 counts too: three bodies give 4.
    const Goffset pos = b.addClassicSection(nums, "/Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R");
    b.addStartXRef(pos);
    return b.data;
}

} // namespace xreftest

#endif
