#ifndef CORVANE_TESTS_FONTFILES_TYPE1PROGRAMREADER_H
#define CORVANE_TESTS_FONTFILES_TYPE1PROGRAMREADER_H

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Reads back the PostScript font programs the CFF converters write, independently of them: the eexec and
// charstring encryption undone, the CharStrings entries split out, and Type 1 charstrings shown as text
// ("0 300 hsbw 10 20 rmoveto endchar"), so that a test states the conversion it expects.
namespace t1read {

// Type 1 decryption: eexec with 55665, charstrings with 4330.
inline std::string decrypt(const std::string &cipher, unsigned short r)
{
    std::string plain;
    plain.reserve(cipher.size());
    for (const char ch : cipher) {
        const auto c = static_cast<unsigned char>(ch);
        plain += static_cast<char>(c ^ (r >> 8));
        r = static_cast<unsigned short>((static_cast<unsigned int>(c) + r) * 52845u + 22719u);
    }
    return plain;
}

// The bytes of hex digits, white space skipped; stops at anything else.
inline std::string fromHex(const std::string &hex, size_t *end = nullptr)
{
    std::string bytes;
    int high = -1;
    size_t i = 0;
    for (; i < hex.size(); ++i) {
        const char c = hex[i];
        if (c == '\n' || c == ' ') {
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            break;
        }
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (end) {
        *end = i;
    }
    return bytes;
}

// The charstring of a CharStrings entry or a CID, decrypted, its four leading bytes dropped.
inline std::string charstringBytes(const std::string &encrypted)
{
    const std::string plain = decrypt(encrypted, 4330);
    return plain.size() >= 4 ? plain.substr(4) : std::string();
}

// A Type 1 charstring as text: numbers in decimal, operators by name, separated by spaces.
inline std::string charstringText(const std::string &cs)
{
    static const std::map<int, const char *> names = {
        {1, "hstem"},      {3, "vstem"},     {4, "vmoveto"},    {5, "rlineto"},     {6, "hlineto"},
        {7, "vlineto"},    {8, "rrcurveto"}, {9, "closepath"},  {10, "callsubr"},   {11, "return"},
        {13, "hsbw"},      {14, "endchar"},  {21, "rmoveto"},   {22, "hmoveto"},    {30, "vhcurveto"},
        {31, "hvcurveto"}, {0x0C06, "seac"}, {0x0C0C, "div"},
    };
    std::string out;
    auto add = [&out](const std::string &token) {
        if (!out.empty()) {
            out += ' ';
        }
        out += token;
    };
    auto byte = [&cs](size_t i) { return i < cs.size() ? static_cast<unsigned char>(cs[i]) : 0; };
    for (size_t i = 0; i < cs.size();) {
        const int b = byte(i);
        if (b >= 32 && b <= 246) {
            add(std::to_string(b - 139));
            i += 1;
        } else if (b >= 247 && b <= 250) {
            add(std::to_string((b - 247) * 256 + byte(i + 1) + 108));
            i += 2;
        } else if (b >= 251 && b <= 254) {
            add(std::to_string(-(b - 251) * 256 - byte(i + 1) - 108));
            i += 2;
        } else if (b == 255) {
            const auto v = static_cast<int>((static_cast<unsigned int>(byte(i + 1)) << 24) | (byte(i + 2) << 16) |
                                            (byte(i + 3) << 8) | byte(i + 4));
            add(std::to_string(v));
            i += 5;
        } else {
            const int code = b == 12 ? 0x0C00 + byte(i + 1) : b;
            const auto it = names.find(code);
            add(it != names.end() ? it->second : "op" + std::to_string(code));
            i += b == 12 ? 2 : 1;
        }
    }
    return out;
}

// The eight lines of zeros and cleartomark after every eexec section.
inline std::string eexecTrailer()
{
    std::string t;
    for (int i = 0; i < 8; ++i) {
        t += std::string(64, '0') + "\n";
    }
    return t + "cleartomark\n";
}

// One Type 1 program as the converters write it.
struct Type1Program
{
    bool ok = false;
    std::string clearText;  // up to and including "currentfile eexec\n"
    std::string hex;        // the eexec section as written
    std::string privateText; // decrypted, from after the four filler bytes to the CharStrings entries
    std::string closingText; // decrypted, after the CharStrings entries
    std::vector<std::pair<std::string, std::string>> charStrings; // name and encrypted charstring, in order
    std::string trailer;

    // The charstring of the glyph as text; "absent" when there is no such entry.
    std::string glyph(const std::string &name) const
    {
        for (const auto &[n, cs] : charStrings) {
            if (n == name) {
                return charstringText(charstringBytes(cs));
            }
        }
        return "absent";
    }
};

inline Type1Program readType1(const std::string &program)
{
    Type1Program p;
    const std::string marker = "currentfile eexec\n";
    const size_t eexec = program.find(marker);
    const size_t trailer = program.find(std::string(64, '0') + "\n" + std::string(64, '0'), eexec);
    if (eexec == std::string::npos || trailer == std::string::npos || trailer < eexec) {
        return p;
    }
    p.clearText = program.substr(0, eexec + marker.size());
    p.hex = program.substr(eexec + marker.size(), trailer - eexec - marker.size());
    p.trailer = program.substr(trailer);
    const std::string plain = decrypt(fromHex(p.hex), 55665);
    if (plain.size() < 4) {
        return p;
    }
    const std::string begin = " dict dup begin\n";
    const size_t charStrings = plain.find("/CharStrings ");
    const size_t entries = charStrings == std::string::npos ? std::string::npos : plain.find(begin, charStrings);
    if (entries == std::string::npos) {
        return p;
    }
    p.privateText = plain.substr(4, entries + begin.size() - 4);
    size_t pos = entries + begin.size();
    while (pos < plain.size() && plain[pos] == '/') {
        const size_t space = plain.find(' ', pos);
        const size_t rd = plain.find(" RD ", space);
        if (space == std::string::npos || rd == std::string::npos) {
            return p;
        }
        const std::string name = plain.substr(pos + 1, space - pos - 1);
        const size_t length = std::strtoul(plain.c_str() + space + 1, nullptr, 10);
        const size_t data = rd + 4;
        if (data + length + 4 > plain.size() || plain.compare(data + length, 4, " ND\n") != 0) {
            return p;
        }
        p.charStrings.emplace_back(name, plain.substr(data, length));
        pos = data + length + 4;
    }
    p.closingText = plain.substr(pos);
    p.ok = true;
    return p;
}

// A CIDFontType 0 program as convertToCIDType0 writes it: the text before StartData, the CIDMap entries (FD and
// offset) and each CID's encrypted charstring.
struct CIDProgram
{
    bool ok = false;
    std::string text;
    int gdBytes = 0;
    unsigned long dataLength = 0; // the StartData count
    std::string hexText;          // the hex lines after StartData as written
    std::vector<std::pair<int, unsigned long>> cidMap;
    std::vector<std::string> charStrings;

    std::string glyph(size_t cid) const
    {
        return cid < charStrings.size() ? charstringText(charstringBytes(charStrings[cid])) : "absent";
    }
};

inline CIDProgram readCIDType0(const std::string &program)
{
    CIDProgram p;
    const size_t start = program.find("(Hex) ");
    const size_t gd = program.find("/GDBytes ");
    const size_t count = program.find("/CIDCount ");
    const size_t line = program.find("StartData\n", start);
    if (start == std::string::npos || gd == std::string::npos || count == std::string::npos ||
        line == std::string::npos) {
        return p;
    }
    p.text = program.substr(0, line + 10);
    p.gdBytes = std::atoi(program.c_str() + gd + 9);
    const int nCIDs = std::atoi(program.c_str() + count + 10);
    p.dataLength = std::strtoul(program.c_str() + start + 6, nullptr, 10);
    p.hexText = program.substr(line + 10);
    const std::string data = fromHex(p.hexText);
    const size_t entry = static_cast<size_t>(1 + p.gdBytes);
    if (nCIDs < 0 || data.size() < (static_cast<size_t>(nCIDs) + 1) * entry) {
        return p;
    }
    for (size_t i = 0; i <= static_cast<size_t>(nCIDs); ++i) {
        unsigned long offset = 0;
        for (int k = 0; k < p.gdBytes; ++k) {
            offset = offset * 256 + static_cast<unsigned char>(data[i * entry + 1 + static_cast<size_t>(k)]);
        }
        p.cidMap.emplace_back(static_cast<unsigned char>(data[i * entry]), offset);
    }
    for (size_t i = 0; i + 1 < p.cidMap.size(); ++i) {
        const unsigned long a = p.cidMap[i].second, b = p.cidMap[i + 1].second;
        if (a > b || b > data.size()) {
            return p;
        }
        p.charStrings.push_back(data.substr(a, b - a));
    }
    p.ok = true;
    return p;
}

} // namespace t1read

#endif
