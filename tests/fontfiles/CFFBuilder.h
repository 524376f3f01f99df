#ifndef CORVANE_TESTS_FONTFILES_CFFBUILDER_H
#define CORVANE_TESTS_FONTFILES_CFFBUILDER_H

#include <optional>
#include <utility>
#include <string>
#include <vector>

// Bare CFF programs built from their parts in a test, so that each case shows the bytes it is about.
namespace cfftest {

// A DICT integer in the five-byte form, whatever its value: offsets keep their size while a layout settles.
inline std::string num32(int v)
{
    const auto u = static_cast<unsigned int>(v);
    return std::string{'\x1d', static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                       static_cast<char>(u)};
}

// A DICT integer in its shortest form.
inline std::string num(int v)
{
    std::string s;
    if (v >= -107 && v <= 107) {
        s += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        s += static_cast<char>(((v - 108) >> 8) + 247);
        s += static_cast<char>((v - 108) & 0xff);
    } else if (v >= -1131 && v <= -108) {
        s += static_cast<char>(((-v - 108) >> 8) + 251);
        s += static_cast<char>((-v - 108) & 0xff);
    } else if (v >= -32768 && v <= 32767) {
        s += '\x1c';
        s += static_cast<char>((v >> 8) & 0xff);
        s += static_cast<char>(v & 0xff);
    } else {
        s = num32(v);
    }
    return s;
}

// A DICT real from its text: digits, '.', 'E' or "E-", '-'.
inline std::string real(const std::string &text)
{
    std::vector<int> nibbles;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            nibbles.push_back(c - '0');
        } else if (c == '.') {
            nibbles.push_back(0xa);
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() && text[i + 1] == '-') {
            nibbles.push_back(0xc);
            ++i;
        } else if (c == 'E' || c == 'e') {
            nibbles.push_back(0xb);
        } else if (c == '-') {
            nibbles.push_back(0xe);
        }
    }
    nibbles.push_back(0xf);
    if (nibbles.size() % 2) {
        nibbles.push_back(0xf);
    }
    std::string s = "\x1e";
    for (size_t i = 0; i < nibbles.size(); i += 2) {
        s += static_cast<char>((nibbles[i] << 4) | nibbles[i + 1]);
    }
    return s;
}

// An operator: one byte, or 12 and a second byte for codes 0x0C00 and up.
inline std::string op(int code)
{
    if (code >= 0x0C00) {
        return std::string{'\x0c', static_cast<char>(code & 0xff)};
    }
    return std::string(1, static_cast<char>(code));
}

inline std::string u16(int v)
{
    return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

// An INDEX of the elements with the smallest offset size, or the given one.
inline std::string index(const std::vector<std::string> &elements, int offSize = 0)
{
    if (elements.empty()) {
        return u16(0);
    }
    size_t total = 1;
    for (const std::string &e : elements) {
        total += e.size();
    }
    if (offSize == 0) {
        offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    }
    std::string s = u16(static_cast<int>(elements.size()));
    s += static_cast<char>(offSize);
    size_t offset = 1;
    auto putOffset = [&](size_t v) {
        for (int i = offSize - 1; i >= 0; --i) {
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    putOffset(offset);
    for (const std::string &e : elements) {
        offset += e.size();
        putOffset(offset);
    }
    for (const std::string &e : elements) {
        s += e;
    }
    return s;
}

// The parts of one font; build() lays them out after the four leading INDEXes and writes their offsets into the
// Top DICT (and the FDArray) in the five-byte form. A structure left out gets no offset entry; `charsetOffset` and
// `encodingOffset` name a predefined one instead of bytes.
struct Font
{
    std::string name = "TestFont";
    // Entries before the generated ones (a CID-keyed font starts with ROS here), and after them.
    std::string topDict;
    std::string topDictSuffix;
    std::vector<std::string> strings;
    std::vector<std::string> gsubrs;
    std::vector<std::string> charStrings = {"\x0e", "\x0e", "\x0e"}; // endchar
    std::optional<std::string> charset;
    std::optional<int> charsetOffset;
    std::optional<std::string> encoding;
    std::optional<int> encodingOffset;
    std::optional<std::string> privateDict;
    // Local subroutines: a Subrs INDEX right after the Private DICT, which gets the Subrs entry pointing to it.
    std::vector<std::string> localSubrs;
    // A CID-keyed font's font dictionaries, each without its Private entry, and the Private DICT each points to
    // (none when absent), with its local subroutines.
    std::vector<std::string> fdDicts;
    std::vector<std::optional<std::string>> fdPrivates;
    std::vector<std::vector<std::string>> fdSubrs;
    std::optional<std::string> fdSelect;
    // An FDArray INDEX written as it stands, in place of one made of fdDicts.
    std::optional<std::string> fdArrayRaw;

    std::vector<unsigned char> build() const
    {
        // Every offset is written in five bytes, so the second pass puts everything where the first found it.
        const std::string bytes = layout(layout(Offsets()).second).first;
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

private:
    // Where one layout put each structure.
    struct Offsets
    {
        int charStrings = 0, charset = 0, encoding = 0, privateDict = 0, fdSelect = 0, fdArray = 0;
        std::vector<int> fdPrivates;
    };

    // A Private DICT followed by its Subrs INDEX, with the Subrs entry (offset in five bytes, plus the operator)
    // added.
    static std::string withSubrs(const std::string &dict, const std::vector<std::string> &subrs)
    {
        if (subrs.empty()) {
            return dict;
        }
        const int size = static_cast<int>(dict.size()) + 6;
        return dict + num32(size) + op(19) + index(subrs);
    }
    // The byte count of the Private DICT itself, without the Subrs INDEX after it.
    static int dictSize(const std::string &dict, const std::vector<std::string> &subrs)
    {
        return static_cast<int>(dict.size()) + (subrs.empty() ? 0 : 6);
    }
    const std::vector<std::string> &subrsOfFD(size_t i) const
    {
        static const std::vector<std::string> none;
        return i < fdSubrs.size() ? fdSubrs[i] : none;
    }

    std::pair<std::string, Offsets> layout(const Offsets &at) const
    {
        const std::optional<std::string> privateText =
            privateDict || !localSubrs.empty() ? std::optional(privateDict.value_or("")) : std::nullopt;
        std::string top = topDict;
        top += num32(charsetOffset ? *charsetOffset : at.charset) + op(15);
        if (encoding || encodingOffset) {
            top += num32(encodingOffset ? *encodingOffset : at.encoding) + op(16);
        }
        top += num32(at.charStrings) + op(17);
        if (privateText) {
            top += num32(dictSize(*privateText, localSubrs)) + num32(at.privateDict) + op(18);
        }
        if (!fdDicts.empty() || fdArrayRaw) {
            top += num32(at.fdArray) + op(0x0C24);
        }
        if (fdSelect) {
            top += num32(at.fdSelect) + op(0x0C25);
        }
        top += topDictSuffix;
        std::string out =
            std::string("\x01\x00\x04\x04", 4) + index({name}) + index({top}) + index(strings) + index(gsubrs);
        Offsets now;
        now.charStrings = static_cast<int>(out.size());
        out += index(charStrings);
        now.charset = static_cast<int>(out.size());
        if (charset && !charsetOffset) {
            out += *charset;
        }
        now.encoding = static_cast<int>(out.size());
        if (encoding && !encodingOffset) {
            out += *encoding;
        }
        now.privateDict = static_cast<int>(out.size());
        if (privateText) {
            out += withSubrs(*privateText, localSubrs);
        }
        now.fdSelect = static_cast<int>(out.size());
        if (fdSelect) {
            out += *fdSelect;
        }
        now.fdArray = static_cast<int>(out.size());
        std::vector<std::string> fds;
        for (size_t i = 0; i < fdDicts.size(); ++i) {
            std::string fd = fdDicts[i];
            if (i < fdPrivates.size() && fdPrivates[i]) {
                const int offset = i < at.fdPrivates.size() ? at.fdPrivates[i] : 0;
                fd += num32(dictSize(*fdPrivates[i], subrsOfFD(i))) + num32(offset) + op(18);
            }
            fds.push_back(fd);
        }
        if (fdArrayRaw) {
            out += *fdArrayRaw;
        } else if (!fdDicts.empty()) {
            out += index(fds, 4);
        }
        for (size_t i = 0; i < fdPrivates.size(); ++i) {
            now.fdPrivates.push_back(static_cast<int>(out.size()));
            if (fdPrivates[i]) {
                out += withSubrs(*fdPrivates[i], subrsOfFD(i));
            }
        }
        return {out, now};
    }
};

} // namespace cfftest

#endif
