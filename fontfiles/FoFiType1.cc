#include "fontfiles/FoFiType1.h"

#include <climits>

#include "fontfiles/FontEncodingTables.h"

namespace {

// Exactly these four: other control bytes, form feed and NUL among them, belong to tokens.
bool isTokenSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The code of a "dup" entry: "8#" and octal digits, or an optional minus sign and decimal digits; text that is
// not a number gives 0. Long digit runs stop growing once they are out of the code range.
int parseCode(std::string_view text)
{
    int base = 10;
    bool negative = false;
    if (text.size() >= 3 && text.starts_with("8#")) {
        base = 8;
        text.remove_prefix(2);
    } else if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c >= '0' + base) {
            break;
        }
        if (value < 1000) {
            value = value * base + (c - '0');
        }
    }
    return negative ? -value : value;
}

} // namespace

std::unique_ptr<FoFiType1> FoFiType1::make(std::vector<unsigned char> &&bytes)
{
    return std::unique_ptr<FoFiType1>(new FoFiType1(std::move(bytes)));
}

FoFiType1::FoFiType1(std::vector<unsigned char> &&bytes) : FoFiBase(std::move(bytes))
{
    unwrapPFB();
}

FoFiType1::~FoFiType1() = default;

std::string FoFiType1::getName()
{
    if (!parsed) {
        parse();
    }
    return fontName;
}

const char *const *FoFiType1::getEncoding()
{
    if (!parsed) {
        parse();
    }
    return encoding;
}

// A PFB file is a chain of segments, each 0x80, a type (1 ASCII, 2 binary, 3 end) and a little-endian length;
// the program is their contents in order.
void FoFiType1::unwrapPFB()
{
    bool ok = true;
    if (getU8(0, &ok) != 0x80 || !ok) {
        return;
    }
    std::vector<unsigned char> program;
    program.reserve(static_cast<size_t>(fileLength));
    int pos = 0;
    for (;;) {
        const int type = getU8(pos + 1, &ok);
        if (!ok || (type != 1 && type != 2)) {
            break;
        }
        const unsigned int length = getU32LE(pos + 2, &ok);
        if (!ok || length > INT_MAX || !checkRegion(pos + 6, static_cast<int>(length))) {
            break;
        }
        program.insert(program.end(), fileData + pos + 6, fileData + pos + 6 + length);
        pos += 6 + static_cast<int>(length);
        if (getU8(pos, &ok) != 0x80 || !ok) {
            break;
        }
    }
    replaceData(std::move(program));
}

bool FoFiType1::nextToken(std::string_view *token)
{
    while (scanPos < fileLength && isTokenSpace(fileData[scanPos])) {
        ++scanPos;
    }
    if (scanPos >= fileLength) {
        return false;
    }
    const int start = scanPos;
    while (scanPos < fileLength && !isTokenSpace(fileData[scanPos])) {
        ++scanPos;
    }
    *token = std::string_view(reinterpret_cast<const char *>(fileData) + start, static_cast<size_t>(scanPos - start));
    if (scanPos < fileLength) {
        ++scanPos;
    }
    return true;
}

// Stops as soon as both facts are known, which is usually inside the cleartext part.
void FoFiType1::parse()
{
    scanPos = 0;
    std::string_view token;
    while ((fontName.empty() || !encoding) && nextToken(&token)) {
        if (token == "/FontName" && fontName.empty()) {
            if (!nextToken(&token)) {
                break;
            }
            fontName = token.substr(1);
        } else if (token == "/Encoding" && !encoding) {
            std::string_view a, b;
            if (!nextToken(&a) || !nextToken(&b)) {
                break;
            }
            if (a == "StandardEncoding" && b == "def") {
                encoding = standardGlyphEncoding;
            } else if (a == "256" && b == "array") {
                parseEncodingArray();
            }
        }
    }
    parsed = true;
}

// The body of "/Encoding 256 array": "dup <code> /<name> put" entries (the code and name may be joined in one
// token); every other token, such as those of a for-loop filling the array with .notdef, is passed over. The end
// of the bytes inside the body keeps what was read.
void FoFiType1::parseEncodingArray()
{
    auto table = std::make_unique<OwnedEncoding>();
    std::string_view token;
    while (nextToken(&token) && token != "def") {
        if (token != "dup") {
            continue;
        }
        std::string_view codeText, nameText;
        if (!nextToken(&codeText)) {
            break;
        }
        if (const size_t slash = codeText.find('/'); slash != std::string_view::npos) {
            nameText = codeText.substr(slash);
            codeText = codeText.substr(0, slash);
        } else if (!nextToken(&nameText)) {
            break;
        }
        const int code = parseCode(codeText);
        if (code >= 0 && code <= 255 && nameText.size() >= 2) {
            // Names end at a NUL byte, as C strings handed to the font layer do.
            std::string_view name = nameText.substr(1);
            name = name.substr(0, name.find('\0'));
            table->names[code] = name;
            table->table[code] = table->names[code].c_str();
        }
    }
    ownedEncoding = std::move(table);
    encoding = ownedEncoding->table.data();
}
