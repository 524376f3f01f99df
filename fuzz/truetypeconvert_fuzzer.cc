// TrueType programs from PDF files converted to Type 42, CIDFontType 2 and Type 0 fonts for PostScript output.
// The sfnts writer rebuilds loca and glyf from whatever the tables say, so any input must give bounded output,
// PostScript text that nothing from the font breaks out of, and an sfnts font whose checksums add up.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "fontfiles/FoFiTrueType.h"

namespace {

[[noreturn]] void fail()
{
    __builtin_trap();
}

struct Sink
{
    std::string text;

    static void write(void *stream, std::string_view data) { static_cast<Sink *>(stream)->text.append(data); }
};

int hexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The output is text: printable bytes and line ends only, so that no name from the font ends a token or a line.
void checkText(const std::string &s)
{
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\n' && (c < 0x20 || c > 0x7e)) {
            fail();
        }
    }
}

// The sfnts array after `key`: strings of at most 65504 data bytes (plus fill and the extra zero byte) that join
// into a font summing to the head's magic number. Nothing is checked when the font has no sfnts array (a head too
// short to copy). Summed as it is read: the byte last read is held back until its string ends, since a string of
// odd length drops it.
void checkSfnts(const std::string &s, const std::string &key)
{
    size_t p = s.find(key + " [\n");
    if (p == std::string::npos) {
        return;
    }
    p += key.size() + 3;
    uint32_t sum = 0;
    uint64_t length = 0;
    auto add = [&](int byte) {
        sum += static_cast<uint32_t>(byte) << (8 * (3 - length % 4));
        ++length;
    };
    while (p < s.size() && s[p] == '<') {
        size_t bytes = 0;
        int high = -1, held = -1;
        for (++p; p < s.size() && s[p] != '>'; ++p) {
            const int v = hexValue(s[p]);
            if (v < 0) {
                if (s[p] != '\n') {
                    fail();
                }
            } else if (high < 0) {
                high = v;
            } else {
                if (held >= 0) {
                    add(held);
                }
                held = high * 16 + v;
                high = -1;
                ++bytes;
            }
        }
        if (high >= 0 || p >= s.size() || bytes > 65504 + 4) {
            fail();
        }
        if (held >= 0 && bytes % 2 == 0) {
            add(held);
        }
        p += 2; // ">\n"
    }
    if (s.compare(p, 6, "] def\n") != 0 || length % 4 != 0 || sum != 0xB1B0AFBAu) {
        fail();
    }
}

bool startsWith(const std::string &s, std::string_view prefix)
{
    return std::string_view(s).substr(0, prefix.size()) == prefix;
}

bool endsWith(const std::string &s, std::string_view suffix)
{
    return s.size() >= suffix.size() && std::string_view(s).substr(s.size() - suffix.size()) == suffix;
}

void quiet(ErrorCategory, Goffset, const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(std::span<const unsigned char>(data, size), 0);
    if (!font) {
        return 0;
    }
    const bool cff = font->isOpenTypeCFF();
    // Every table written may be the whole input, and every glyph and CID adds its own text.
    const size_t bound = 2 * (16 * size + 4 * 65536) + 256 * 65536 + 65536;

    // Codes and CIDs from the input, names among them that need escaping.
    std::vector<int> map(std::min<size_t>(size, 300));
    for (size_t i = 0; i < map.size(); ++i) {
        map[i] = static_cast<int>(data[i]) - 3;
    }
    const char *names[256] = {};
    static const char *const pool[] = {"a", "a b", "x}{", "line\nend", ".notdef", "per%c", "A", "a"};
    for (size_t i = 0; i < 256 && i < size; ++i) {
        names[i] = data[i] % 3 == 0 ? nullptr : pool[data[i] % 8];
    }

    Sink t42;
    font->convertToType42("T 42", data[0] & 1 ? names : nullptr, map, &Sink::write, &t42);
    Sink cid;
    font->convertToCIDType2("C2", size % 2 ? map : std::vector<int>(), data[0] & 2, &Sink::write, &cid);
    Sink t0;
    int maxValidGlyph = -2;
    font->convertToType0("T0", size % 3 ? std::vector<int>() : map, data[0] & 4, &maxValidGlyph, &Sink::write, &t0);
    for (const Sink *s : {&t42, &cid, &t0}) {
        if (cff != s->text.empty() || s->text.size() > bound) {
            fail();
        }
        checkText(s->text);
    }
    if (cff) {
        if (maxValidGlyph != -1) {
            fail();
        }
        return 0;
    }
    if (maxValidGlyph < -1 || maxValidGlyph > 65535 + 300 || !startsWith(t42.text, "%!PS-TrueTypeFont-") ||
        !endsWith(t42.text, "FontName currentdict end definefont pop\n") ||
        !endsWith(cid.text, "CIDFontName currentdict end /CIDFont defineresource pop\n") ||
        !endsWith(t0.text, "FontName currentdict end definefont pop\n")) {
        fail();
    }
    checkSfnts(t42.text, "/sfnts");
    checkSfnts(cid.text, "/sfnts");
    checkSfnts(t0.text, "/T0_sfnts");
    // The CFF forms write nothing for TrueType outlines.
    Sink none;
    font->convertToType1("T1", &Sink::write, &none);
    font->convertToCIDType0("C0", map, &Sink::write, &none);
    font->convertToType0("T0", map, &Sink::write, &none);
    if (!none.text.empty()) {
        fail();
    }
    return 0;
}
