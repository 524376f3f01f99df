/*
 * Turns code points into the bytes of one output encoding, by a table of ranges, a function or
 * mappings read from a file. For a file map, parse() asks the installed source for the open file
 * and parseLines() fills the ranges and the long codes; mapUnicode() then looks at which of the
 * three forms the map holds. A registry parses a map on the first request for its name and hands
 * out pointers to its own copy afterwards. The source pointer is the shared state here, and
 * without a source parse() finds no file.
 */
#include "base/UnicodeMap.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "base/gfile.h"

namespace {

// Not owned: replacing the pointer deletes nothing, so whoever installs a source also ends its
// life.
std::atomic<UnicodeMapSource *> unicodeMapSource{nullptr};

bool isHexToken(const char *tok)
{
    for (const char *p = tok; *p; ++p) {
        if (hexDigitValue(*p) < 0) {
            return false;
        }
    }
    return *tok != '\0';
}

// At most eight digits, so that the value fits in 32 bits.
bool parseHex32(const char *tok, unsigned int *value)
{
    if (!isHexToken(tok) || std::strlen(tok) > 8) {
        return false;
    }
    unsigned int v = 0;
    for (const char *p = tok; *p; ++p) {
        v = (v << 4) | static_cast<unsigned int>(hexDigitValue(*p));
    }
    *value = v;
    return true;
}

} // namespace

void setUnicodeMapSource(UnicodeMapSource *source)
{
    // Pairs with the acquire load below, so a thread that sees the pointer also sees what was
    // written to the source before it was installed.
    unicodeMapSource.store(source, std::memory_order_release);
}

UnicodeMapSource *getUnicodeMapSource()
{
    return unicodeMapSource.load(std::memory_order_acquire);
}

UnicodeMap::UnicodeMap(const std::string &encodingNameA) : encodingName(encodingNameA) {}

UnicodeMap::UnicodeMap(const std::string &encodingNameA, bool unicodeOutA, std::span<const UnicodeMapRange> rangesA)
    : encodingName(encodingNameA), unicodeOut(unicodeOutA), mapping(rangesA)
{
}

UnicodeMap::UnicodeMap(const std::string &encodingNameA, bool unicodeOutA, UnicodeMapFunc funcA)
    : encodingName(encodingNameA), unicodeOut(unicodeOutA), mapping(funcA)
{
}

UnicodeMap::UnicodeMap(UnicodeMap &&other) noexcept
    : encodingName(std::move(other.encodingName)), unicodeOut(other.unicodeOut), mapping(std::move(other.mapping)),
      longCodes(std::move(other.longCodes))
{
}

UnicodeMap &UnicodeMap::operator=(UnicodeMap &&other) noexcept
{
    if (this != &other) {
        // The old contents move into the other map and are released when that one is destroyed.
        swap(other);
    }
    return *this;
}

UnicodeMap::~UnicodeMap() = default;

void UnicodeMap::swap(UnicodeMap &other) noexcept
{
    using std::swap;
    swap(encodingName, other.encodingName);
    swap(unicodeOut, other.unicodeOut);
    swap(mapping, other.mapping);
    swap(longCodes, other.longCodes);
}

std::unique_ptr<UnicodeMap> UnicodeMap::parse(const std::string &encodingNameA)
{
    UnicodeMapSource *source = getUnicodeMapSource();
    FILE *file = source ? source->getUnicodeMapFile(encodingNameA) : nullptr;
    if (!file) {
        error(errSyntaxError, -1, "Couldn't find unicodeMap file for the '{0:r}' encoding", &encodingNameA);
        return nullptr;
    }
    // The new map holds an empty range vector, the first alternative of the variant, and
    // unicodeOut stays false for a map read from a file.
    auto map = std::make_unique<UnicodeMap>(encodingNameA);
    map->parseLines(file);
    std::fclose(file);
    return map;
}

void UnicodeMap::parseLines(FILE *file)
{
    std::vector<UnicodeMapRange> ranges;
    char buf[256];
    int line = 1;
    for (; getLine(buf, sizeof(buf), file); ++line) {
        const char *tokens[3];
        int nTokens = 0;
        char *save = nullptr;
        // The tokens point into buf and hold only until the next line is read. Whatever follows
        // the third token is ignored.
        for (char *tok = strtok_r(buf, " \t\r\n", &save); tok && nTokens < 3;
             tok = strtok_r(nullptr, " \t\r\n", &save)) {
            tokens[nTokens++] = tok;
        }
        bool ok = false;
        unsigned int start, end, code;
        if (nTokens == 3) {
            ok = parseHex32(tokens[0], &start) && parseHex32(tokens[1], &end) && parseHex32(tokens[2], &code);
            if (ok) {
                // The digits of the code set the byte count, so leading zeros count: the line
                // "0041 005a 0041" maps U+0041 to the two bytes 00 41, while "0041 005a 41" maps
                // it to the single byte 41.
                ranges.push_back({start, end, code, static_cast<unsigned int>(std::strlen(tokens[2]) / 2)});
            }
        } else if (nTokens == 2 && parseHex32(tokens[0], &start) && isHexToken(tokens[1])) {
            size_t digits = std::strlen(tokens[1]);
            if (digits <= 8) {
                // Cannot fail here, since the token is known to be hexadecimal and has at most
                // eight digits.
                parseHex32(tokens[1], &code);
                ranges.push_back({start, start, code, static_cast<unsigned int>(digits / 2)});
            } else {
                // More than four bytes do not fit the code of a range, so they are kept as a
                // string: "fb03 006600660069" stores the six bytes 00 66 00 66 00 69.
                LongCode lc{start, {}};
                for (size_t i = 0; i + 1 < digits; i += 2) {
                    lc.bytes.push_back(
                        static_cast<char>((hexDigitValue(tokens[1][i]) << 4) | hexDigitValue(tokens[1][i + 1])));
                }
                longCodes.push_back(std::move(lc));
            }
            ok = true;
        }
        // A line without tokens is reported as well. A bad line costs only its own mapping, and
        // reading goes on.
        if (!ok) {
            error(errSyntaxError, -1, "Bad line ({0:d}) in unicodeMap file for the '{1:r}' encoding", line,
                  &encodingName);
        }
    }
    // The lookup bisects; a hand-edited file out of order must not lose its mappings.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const UnicodeMapRange &a, const UnicodeMapRange &b) { return a.start < b.start; });
    mapping = std::move(ranges);
}

int UnicodeMap::mapThroughRanges(std::span<const UnicodeMapRange> ranges, Unicode u, char *buf, int bufSize) const
{
    // The search needs a first range that starts at or below u. From there ranges[lo].start <= u
    // holds throughout, and hi is either the end or a range that starts above u.
    if (!ranges.empty() && u >= ranges[0].start) {
        size_t lo = 0, hi = ranges.size();
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (u < ranges[mid].start) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        const UnicodeMapRange &r = ranges[lo];
        // A code point in the gap behind this range goes on to the long codes.
        if (u <= r.end) {
            int n = static_cast<int>(r.nBytes);
            if (bufSize < n) {
                return 0;
            }
            unsigned int code = r.code + (u - r.start);
            // Filled from the last byte backwards: code 0x2022 in two bytes puts 22 into buf[1],
            // then 20 into buf[0].
            for (int j = n - 1; j >= 0; --j) {
                buf[j] = static_cast<char>(code & 0xff);
                code >>= 8;
            }
            return n;
        }
    }
    // Reached only when no range covers u, so a range wins over a long code for the same code
    // point; among long codes the earliest line wins.
    for (const LongCode &lc : longCodes) {
        if (lc.u == u) {
            int n = static_cast<int>(lc.bytes.size());
            if (bufSize < n) {
                return 0;
            }
            std::memcpy(buf, lc.bytes.data(), lc.bytes.size());
            return n;
        }
    }
    return 0;
}

int UnicodeMap::mapUnicode(Unicode u, char *buf, int bufSize) const
{
    if (const auto *func = std::get_if<UnicodeMapFunc>(&mapping)) {
        return *func ? (*func)(u, buf, bufSize) : 0;
    }
    if (const auto *owned = std::get_if<std::vector<UnicodeMapRange>>(&mapping)) {
        return mapThroughRanges(*owned, u, buf, bufSize);
    }
    return mapThroughRanges(std::get<std::span<const UnicodeMapRange>>(mapping), u, buf, bufSize);
}

const UnicodeMap *UnicodeMapRegistry::findOrLoad(const std::string &encodingName)
{
    for (const auto &map : maps) {
        if (map->match(encodingName)) {
            return map.get();
        }
    }
    std::unique_ptr<UnicodeMap> map = UnicodeMap::parse(encodingName);
    if (!map) {
        return nullptr;
    }
    // The vector may move its elements as it grows, but the maps stay where they are on the heap,
    // so pointers returned earlier remain valid.
    maps.push_back(std::move(map));
    return maps.back().get();
}
