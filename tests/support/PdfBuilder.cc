/*
 * Builds small PDF files in memory from object bodies, opens them, and writes parsed objects as
 * text for comparison. buildPdf lays out the objects, the cross-reference table and the trailer;
 * buildPagesPdf and PdfBuilder both go through it. PdfBuilder gathers bodies first and builds the
 * file on the first call of xref, fetch or bytes. canonicalObject and printObject walk an object
 * recursively and leave references unresolved, so a cycle between objects cannot trap them.
 */
#include "tests/support/PdfBuilder.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <zlib.h>

#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/support/StreamReading.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

std::string buildPdf(const PdfSpec &spec, std::size_t *xrefPos)
{
    std::string out = spec.header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < spec.bodies.size(); ++i) {
        // The table needs the byte position where "N 0 obj" starts, so it is taken before the
        // object is appended. The body at index i becomes object i + 1.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + spec.bodies[i] + "\nendobj\n";
    }
    const size_t tablePos = out.size();
    // Entry 0 is the head of the free list, which is why the count is one more than the number of
    // bodies.
    out += "xref\n0 " + std::to_string(spec.bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char row[32];
        // Each row must be exactly 20 bytes, line end included, because readers find entries by
        // multiplying; the blank before the newline makes up the length.
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(spec.bodies.size() + 1) + " /Root " + std::to_string(spec.root) +
           " 0 R " + spec.trailerExtra + " >>\nstartxref\n" + std::to_string(tablePos) + "\n%%EOF\n";
    if (xrefPos) {
        *xrefPos = tablePos;
    }
    return out;
}

std::string buildPagesPdf(const std::vector<std::string> &pageBodies, const std::string &pagesExtra,
                          const std::vector<std::string> &extra)
{
    PdfSpec spec;
    // The numbering is fixed: the catalog is 1, the page tree 2, the pages start at 3 and the
    // extra objects follow. With two pages the first extra object is 5, and bodies that refer to
    // each other must count on that.
    spec.bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pageBodies.size(); ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
    }
    spec.bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageBodies.size()) + " " +
                          pagesExtra + " >>");
    spec.bodies.insert(spec.bodies.end(), pageBodies.begin(), pageBodies.end());
    spec.bodies.insert(spec.bodies.end(), extra.begin(), extra.end());
    return buildPdf(spec);
}

std::unique_ptr<PDFDoc> openPdf(const std::string &bytes, const std::optional<GooString> &owner,
                                const std::optional<GooString> &user, const std::function<void()> &notice)
{
    std::vector<char> data(bytes.begin(), bytes.end());
    return std::make_unique<PDFDoc>(std::make_unique<AutoFreeMemStream>(std::move(data), Object(objNull)), owner, user,
                                    notice);
}

PdfBuilder::PdfBuilder() = default;

PdfBuilder::~PdfBuilder() = default;

// Returns the object number that buildPdf will give the body. Bodies added after the file has been
// built do not get into it, so add them all before calling xref, fetch or bytes.
int PdfBuilder::add(std::string body)
{
    bodies.push_back(std::move(body));
    return static_cast<int>(bodies.size());
}

std::string PdfBuilder::ref(int num)
{
    return std::to_string(num) + " 0 R";
}

std::string PdfBuilder::stream(std::string_view dictEntries, std::string_view data)
{
    std::string body = "<< ";
    body.append(dictEntries);
    // The length counts the data alone, not the newline before "endstream".
    body += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body.append(data);
    body += "\nendstream";
    return body;
}

void PdfBuilder::finish()
{
    // Built once; later calls keep the same table and bytes.
    if (table) {
        return;
    }
    PdfSpec spec;
    spec.bodies = bodies;
    size_t xrefPos = 0;
    data = buildPdf(spec, &xrefPos);
    // The stream gets a pointer into the member string, and the table in turn gets a pointer to
    // the stream. Hence this order, and hence the string must not change afterwards.
    file = std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    table = std::make_unique<XRef>(file.get(), static_cast<Goffset>(xrefPos));
}

XRef *PdfBuilder::xref()
{
    finish();
    return table.get();
}

Object PdfBuilder::fetch(int num)
{
    // buildPdf writes every object with generation 0.
    return xref()->fetch(num, 0);
}

const std::string &PdfBuilder::bytes()
{
    finish();
    return data;
}

Object parseObject(const std::string &text)
{
    std::vector<char> data(text.begin(), text.end());
    // There is no cross-reference table behind this parser, so the text has to stand on its own.
    // Only its first object is returned.
    Parser parser(nullptr, std::make_unique<AutoFreeMemStream>(std::move(data), Object(objNull)), false);
    return parser.getObj();
}

namespace {

std::string canonicalDict(const Dict *dict)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < dict->getLength(); ++i) {
        items.emplace_back(dict->getKey(i), canonicalObject(dict->getValNF(i)));
    }
    // Sorting by key makes two dictionaries with the same entries give the same text, whatever
    // order they were written in.
    std::sort(items.begin(), items.end());
    std::string out = "<<";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? " /" : "/") + hexOf(items[i].first) + " " + items[i].second;
    }
    return out + ">>";
}

} // namespace

// Gives a text for telling whether two objects are equal. Names and strings go through hexOf, so
// that blanks, delimiters and binary bytes in them cannot be mistaken for structure.
std::string canonicalObject(const Object &obj)
{
    char buf[64];
    switch (obj.getType()) {
    case objNull:
        return "null";
    case objBool:
        return obj.getBool() ? "true" : "false";
    case objInt:
    case objInt64:
        return std::to_string(obj.getIntOrInt64());
    case objReal:
        // Nine significant digits hide rounding noise in the last places. A real 1.0 gives "1",
        // the same as the integer.
        std::snprintf(buf, sizeof buf, "%.9g", obj.getReal());
        return buf;
    case objString:
        return "(" + hexOf(*obj.getString()) + ")";
    case objName:
        return "/" + hexOf(obj.getNameString());
    case objRef:
        return "R " + std::to_string(obj.getRefValue().num) + " " + std::to_string(obj.getRefValue().gen);
    case objArray: {
        std::string out = "[";
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            out += (i ? " " : "") + canonicalObject(obj.getArray()->getNF(i));
        }
        return out + "]";
    }
    case objDict:
        return canonicalDict(obj.getDictPtr());
    case objStream: {
        // The stored bytes after decryption, before any decoding filter.
        const std::string raw = readByChar(obj.getStream()->getUndecodedStream());
        // The size and the checksum stand in for the data, which keeps the text short.
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef *>(raw.data()), raw.size());
        std::snprintf(buf, sizeof buf, " %zu %08lx", raw.size(), crc);
        return "stream" + canonicalDict(obj.getStream()->getDict()) + buf;
    }
    default:
        return std::string("<") + obj.getTypeName() + ">";
    }
}

// Gives a readable text close to PDF syntax, unlike canonicalObject: dictionary entries keep their
// stored order and names appear as they are.
std::string printObject(const Object &obj)
{
    char buf[64];
    switch (obj.getType()) {
    case objBool:
        return obj.getBool() ? "true" : "false";
    case objInt:
    case objInt64:
    case objReal:
        // Integers take this path too, so six significant digits remain: 1234567 prints as
        // "1.23457e+06".
        std::snprintf(buf, sizeof buf, "%g", obj.getNumber());
        return buf;
    case objString: {
        const GooString &str = *obj.getString();
        // One byte outside printable ASCII, a parenthesis or a backslash turns the whole string to
        // hex, which avoids escapes: "a(" prints as "<6128>".
        bool printable = true;
        for (unsigned char c : str) {
            printable = printable && c >= 0x20 && c < 0x7f && c != '(' && c != ')' && c != '\\';
        }
        if (printable) {
            return "(" + str.toStr() + ")";
        }
        std::string hex = "<";
        for (unsigned char c : str) {
            std::snprintf(buf, sizeof buf, "%02X", c);
            hex += buf;
        }
        return hex + ">";
    }
    case objName:
        return "/" + obj.getNameString();
    case objNull:
        return "null";
    case objRef:
        return std::to_string(obj.getRefValue().num) + " " + std::to_string(obj.getRefValue().gen) + " R";
    case objArray: {
        std::string s = "[";
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            s += (i ? " " : "") + printObject(obj.getArrayItemUnfetched(i));
        }
        return s + "]";
    }
    case objDict: {
        std::string s = "<<";
        for (int i = 0; i < obj.dictGetLength(); ++i) {
            s += std::string(" /") + obj.dictGetKey(i) + " " + printObject(obj.dictGetValNF(i));
        }
        return s + " >>";
    }
    case objStream:
        // Only the dictionary is printed; the stream's data is not read.
        return "stream " + printObject(*obj.getStream()->getDictObject());
    default:
        return obj.getTypeName();
    }
}

} // namespace testsupport
