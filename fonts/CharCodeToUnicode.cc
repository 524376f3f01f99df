#include "fonts/CharCodeToUnicode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "base/UTF.h"
#include "base/gfile.h"
#include "fonts/GlobalParams.h"

namespace {

// Codes beyond three bytes are never stored.
constexpr CharCode maxStoredCode = 0xffffff;
// The flat table covers the two-byte codes; higher ones are kept one entry each.
constexpr CharCode flatCodes = 0x10000;

// Limits of one map against hostile ToUnicode data. Real maps stay far below each of them.
// - Codes above 0xFFFF: as many as a two-byte map holds below it. Real three- and four-byte maps name a few
//   thousand; at this cap a hostile map costs a few MB.
constexpr size_t maxHighCodes = 65536;
// - Values of all multi-value entries together (8 MiB): a 32-unit string for every two-byte code. Fonts map
//   ligatures, accented letters and at most a few words to strings.
constexpr size_t maxMultiValues = size_t(1) << 21;
// - Codes covered by the ranges of one map: 256 times the whole two-byte code space. A real map covers each
//   code about once; a Flate stream of a few KB can repeat a full range millions of times.
constexpr std::uint64_t maxRangeCodes = std::uint64_t(1) << 24;
// - ToUnicode files nested through usecmap. The generated data directory nests none.
constexpr size_t maxUseCMapDepth = 8;

// A string value of a ToUnicode entry has at most 63 units in a 256-byte token; API callers are held to 64.
constexpr int maxUnits = 64;

// Leading spaces and tabs are skipped; false when no hexadecimal digit follows them.
bool parseHexLine(const char *line, Unicode *value)
{
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    if (hexDigitValue(*line) < 0) {
        return false;
    }
    Unicode v = 0;
    for (int d; (d = hexDigitValue(*line)) >= 0; ++line) {
        v = (v << 4) | static_cast<Unicode>(d);
    }
    *value = v;
    return true;
}

Unicode validOrReplacement(Unicode u)
{
    return isNoncharacterOrInvalid(u) ? 0xfffd : u;
}

} // namespace

// The digits of a ToUnicode value: up to four digits one value, more a string of 16-bit units, four digits each
// (a last partial group is ignored).
struct ToUnicodeValue
{
    bool multiple = false;
    Unicode single = 0;
    int nUnits = 0;
    char16_t units[maxUnits];
};

namespace {

// False on a character that is not a hexadecimal digit.
bool parseValue(const char *digits, int count, ToUnicodeValue *value)
{
    value->multiple = count > 4;
    if (!value->multiple) {
        Unicode v = 0;
        for (int i = 0; i < count; ++i) {
            const int d = hexDigitValue(digits[i]);
            if (d < 0) {
                return false;
            }
            v = (v << 4) | static_cast<Unicode>(d);
        }
        value->single = v;
        return true;
    }
    value->nUnits = std::min(count / 4, maxUnits);
    for (int unit = 0; unit < value->nUnits; ++unit) {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigitValue(digits[4 * unit + i]);
            if (d < 0) {
                return false;
            }
            v = (v << 4) | static_cast<unsigned>(d);
        }
        value->units[unit] = static_cast<char16_t>(v);
    }
    return true;
}

} // namespace

CharCodeToUnicode::CharCodeToUnicode() = default;

CharCodeToUnicode::CharCodeToUnicode(std::optional<std::string> tagA, std::vector<Unicode> mapA,
                                     std::vector<CharCodeToUnicodeString> sMapA)
    : tag(std::move(tagA)), map(std::move(mapA))
{
    for (const CharCodeToUnicodeString &entry : sMapA) {
        storeMultiple(entry.c, entry.u.data(), static_cast<std::uint32_t>(entry.u.size()));
    }
}

std::unique_ptr<CharCodeToUnicode> CharCodeToUnicode::createIdentityMap()
{
    std::unique_ptr<CharCodeToUnicode> ctu(new CharCodeToUnicode());
    ctu->map.assign(1, 0);
    ctu->isIdentity = true;
    return ctu;
}

std::unique_ptr<CharCodeToUnicode> CharCodeToUnicode::createFor8BitFont(std::span<const Unicode, 256> toUnicode)
{
    return std::make_unique<CharCodeToUnicode>(std::nullopt, std::vector<Unicode>(toUnicode.begin(), toUnicode.end()));
}

std::unique_ptr<CharCodeToUnicode> CharCodeToUnicode::loadCidToUnicodeFile(const char *fileName,
                                                                           const std::string &collection)
{
    FILE *f = openFile(fileName, "r");
    if (!f) {
        error(errIO, -1, "Couldn't open cidToUnicode file '{0:s}'", fileName);
        return nullptr;
    }
    std::vector<Unicode> values;
    values.reserve(32768);
    char buf[64];
    while (getLine(buf, sizeof(buf), f)) {
        Unicode u = 0;
        if (!parseHexLine(buf, &u)) {
            error(errSyntaxWarning, -1, "Bad line ({0:d}) in cidToUnicode file '{1:s}'",
                  static_cast<int>(values.size() + 1), fileName);
        }
        values.push_back(u);
    }
    std::fclose(f);
    values.shrink_to_fit();
    return std::make_unique<CharCodeToUnicode>(collection, std::move(values));
}

std::unique_ptr<CharCodeToUnicode> CharCodeToUnicode::createFromCMapString(std::string_view text, int nBits)
{
    auto ctu = std::make_unique<CharCodeToUnicode>(std::nullopt, std::vector<Unicode>(256, 0));
    if (!ctu->mergeCMapString(text, nBits)) {
        return nullptr;
    }
    return ctu;
}

bool CharCodeToUnicode::mergeCMapString(std::string_view text, int nBits)
{
    PostScriptInput input(text);
    std::vector<std::string> fileChain;
    return parseCMapText(input, nBits, fileChain);
}

std::unique_ptr<CharCodeToUnicode> CharCodeToUnicode::createFromCMapFile(const std::string &name, int nBits)
{
    auto ctu = std::make_unique<CharCodeToUnicode>(std::nullopt, std::vector<Unicode>(256, 0));
    FILE *f = globalParams ? globalParams->findToUnicodeFile(name) : nullptr;
    if (!f) {
        error(errSyntaxError, -1, "Couldn't find ToUnicode CMap file for '{0:r}'", &name);
        return ctu;
    }
    std::vector<std::string> fileChain{name};
    PostScriptInput input(f);
    const bool stored = ctu->parseCMapText(input, nBits, fileChain);
    std::fclose(f);
    if (!stored) {
        return nullptr;
    }
    return ctu;
}

// Grows by the table's rule (256, then doubling, else up to the block of 256 that holds the code), but never
// past the two-byte codes: higher ones go to highCodes.
void CharCodeToUnicode::growMap(CharCode code)
{
    size_t newSize = map.empty() ? 256 : 2 * map.size();
    if (newSize <= code) {
        newSize = (static_cast<size_t>(code) + 256) & ~static_cast<size_t>(0xff);
    }
    newSize = std::min(newSize, static_cast<size_t>(flatCodes));
    map.resize(newSize, 0);
    if (!multiIndex.empty()) {
        multiIndex.resize(newSize, 0);
    }
}

Unicode *CharCodeToUnicode::singleSlot(CharCode code)
{
    if (code > maxStoredCode) {
        return nullptr;
    }
    if (code >= map.size() && code < flatCodes) {
        growMap(code);
    }
    if (code < map.size()) {
        return &map[code];
    }
    auto it = highCodes.find(code);
    if (it == highCodes.end()) {
        if (highCodes.size() >= maxHighCodes) {
            if (!reportedHighCodeLimit) {
                error(errSyntaxWarning, -1, "Too many codes above 0xFFFF in ToUnicode CMap");
                reportedHighCodeLimit = true;
            }
            return nullptr;
        }
        it = highCodes.emplace(code, HighCode{}).first;
    }
    return &it->second.single;
}

bool CharCodeToUnicode::storeSingle(CharCode code, Unicode u)
{
    Unicode *slot = singleSlot(code);
    if (!slot) {
        return false;
    }
    *slot = u;
    return true;
}

// A string replaces the code's single value; a code above the table that has none gets no entry for it.
void CharCodeToUnicode::clearSingle(CharCode code)
{
    if (code < map.size()) {
        map[code] = 0;
    } else if (auto it = highCodes.find(code); it != highCodes.end()) {
        it->second.single = 0;
    }
}

bool CharCodeToUnicode::reserveMultiValues(size_t count)
{
    if (sMapValues.size() + count <= maxMultiValues) {
        return true;
    }
    if (!reportedMultiValueLimit) {
        error(errSyntaxWarning, -1, "Too many multi-value entries in ToUnicode CMap");
        reportedMultiValueLimit = true;
    }
    return false;
}

// A later string for a code takes the place of the earlier one, written over it when it fits.
bool CharCodeToUnicode::storeMultiple(CharCode code, const Unicode *u, std::uint32_t count)
{
    if (code > maxStoredCode) {
        return false;
    }
    if (code >= map.size() && code < flatCodes) {
        growMap(code);
    }
    std::uint32_t *index = nullptr;
    if (code < map.size()) {
        if (multiIndex.size() < map.size()) {
            multiIndex.resize(map.size(), 0);
        }
        index = &multiIndex[code];
    } else {
        auto it = highCodes.find(code);
        if (it == highCodes.end()) {
            if (!singleSlot(code)) {
                return false;
            }
            it = highCodes.find(code);
        }
        index = &it->second.multi;
    }
    if (*index != 0 && count <= sMap[*index - 1].length) {
        MultiValue &entry = sMap[*index - 1];
        std::copy(u, u + count, sMapValues.begin() + entry.start);
        entry.length = count;
        return true;
    }
    if (!reserveMultiValues(count)) {
        return false;
    }
    const auto start = static_cast<std::uint32_t>(sMapValues.size());
    sMapValues.insert(sMapValues.end(), u, u + count);
    if (*index != 0) {
        sMap[*index - 1].start = start;
        sMap[*index - 1].length = count;
    } else {
        sMap.push_back({code, start, count});
        *index = static_cast<std::uint32_t>(sMap.size());
    }
    return true;
}

bool CharCodeToUnicode::chargeRange(std::uint64_t codes)
{
    if (rangeCodes + codes <= maxRangeCodes) {
        rangeCodes += codes;
        return true;
    }
    if (!reportedRangeLimit) {
        error(errSyntaxWarning, -1, "Too many codes in the ranges of ToUnicode CMap");
        reportedRangeLimit = true;
    }
    return false;
}

// False when a limit refused the value.
bool CharCodeToUnicode::storeValue(CharCode code, const ToUnicodeValue &value, bool valid, CharCode offset)
{
    if (code > maxStoredCode) {
        return true;
    }
    if (code >= map.size() && code < flatCodes) {
        growMap(code);
    }
    if (!valid) {
        if (value.multiple) {
            clearSingle(code);
        }
        return true;
    }
    if (!value.multiple) {
        return storeSingle(code, validOrReplacement(value.single + offset));
    }
    clearSingle(code);
    char16_t units[maxUnits];
    std::copy(value.units, value.units + value.nUnits, units);
    units[value.nUnits - 1] = static_cast<char16_t>(units[value.nUnits - 1] + offset);
    Unicode u[maxUnits];
    const size_t n = utf16ToUCS4(units, static_cast<size_t>(value.nUnits), u);
    return storeMultiple(code, u, static_cast<std::uint32_t>(n));
}

void CharCodeToUnicode::addMapping(CharCode code, const char *digits, int count, CharCode offset)
{
    ToUnicodeValue value;
    const bool valid = parseValue(digits, std::max(count, 0), &value);
    if (!valid) {
        error(errSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
    }
    storeValue(code, value, valid, offset);
}

void CharCodeToUnicode::setCodeMapping(CharCode code, const Unicode *u, int count)
{
    if (map.empty() || isIdentity || code >= map.size() || count < 0) {
        return;
    }
    if (count == 1) {
        map[code] = u[0];
        return;
    }
    map[code] = 0;
    std::vector<Unicode> values(u, u + count);
    std::transform(values.begin(), values.end(), values.begin(), validOrReplacement);
    storeMultiple(code, values.data(), static_cast<std::uint32_t>(values.size()));
}

int CharCodeToUnicode::mapToUnicodeSlow(CharCode c, const Unicode **u, Unicode *scratch) const
{
    if (isIdentity) {
        *scratch = c;
        *u = scratch;
        return 1;
    }
    std::uint32_t index = 0;
    if (c < map.size()) {
        index = c < multiIndex.size() ? multiIndex[c] : 0;
    } else if (!highCodes.empty()) {
        auto it = highCodes.find(c);
        if (it == highCodes.end()) {
            return 0;
        }
        if (it->second.single != 0) {
            *u = &it->second.single;
            return 1;
        }
        index = it->second.multi;
    }
    if (index == 0) {
        return 0;
    }
    const MultiValue &entry = sMap[index - 1];
    *u = sMapValues.data() + entry.start;
    return static_cast<int>(entry.length);
}

bool CharCodeToUnicode::lowestCodeOf(Unicode u, CharCode *c) const
{
    bool found = false;
    auto consider = [&](CharCode code) {
        if (!found || code < *c) {
            *c = code;
            found = true;
        }
    };
    auto it = std::find(map.begin(), map.end(), u);
    if (it != map.end()) {
        consider(static_cast<CharCode>(it - map.begin()));
    }
    for (const auto &[code, entry] : highCodes) {
        if (entry.single == u) {
            consider(code);
        }
    }
    // A value of more than four digits that decodes to one code point (<03A9C>, a surrogate pair) is kept with
    // the strings, yet maps its code to that one value as a single value would.
    for (const MultiValue &entry : sMap) {
        if (entry.length != 1 || sMapValues[entry.start] != u || (found && entry.code >= *c)) {
            continue;
        }
        const Unicode *values = nullptr;
        Unicode scratch;
        if (mapToUnicode(entry.code, &values, &scratch) == 1 && values[0] == u) {
            consider(entry.code);
        }
    }
    return found;
}

bool CharCodeToUnicode::mapToCharCode(const Unicode *u, int count, CharCode *c) const
{
    if (count <= 0) {
        return false;
    }
    if (count == 1 || u[0] <= 0xff) {
        if (isIdentity) {
            *c = u[0];
            return true;
        }
        if (lowestCodeOf(u[0], c)) {
            return true;
        }
        *c = 'x';
        return false;
    }
    for (const MultiValue &entry : sMap) {
        if (entry.length == static_cast<std::uint32_t>(count) &&
            std::equal(u, u + count, sMapValues.begin() + entry.start)) {
            *c = entry.code;
            return true;
        }
    }
    return false;
}

namespace {

bool isHexString(const PostScriptToken &token)
{
    return token.length >= 2 && token.text[0] == '<' && token.text[token.length - 1] == '>';
}

// The code of a hex-string token: false unless it is one with only hexadecimal digits (none gives 0). Codes
// beyond 32 bits saturate; they lie above every largest code.
bool parseHexCode(const PostScriptToken &token, CharCode *code)
{
    if (!isHexString(token)) {
        return false;
    }
    std::uint64_t v = 0;
    for (int i = 1; i < token.length - 1; ++i) {
        const int d = hexDigitValue(token.text[i]);
        if (d < 0) {
            return false;
        }
        v = std::min<std::uint64_t>((v << 4) | static_cast<unsigned>(d), 0xffffffffu);
    }
    *code = static_cast<CharCode>(v);
    return true;
}

} // namespace

// Reads the blocks of a ToUnicode CMap into a map. Warnings go on to the next entry or block; nothing stops a
// parse but the end of the text.
class ToUnicodeCMapParser
{
public:
    ToUnicodeCMapParser(CharCodeToUnicode &ctuA, PostScriptInput &input, int nBitsA,
                        std::vector<std::string> &fileChainA)
        : ctu(ctuA), tokenizer(&PostScriptInput::next, &input), nBits(nBitsA), maxCode(nBits == 8    ? 0xff
                                                                                       : nBits == 16 ? 0xffff
                                                                                                     : 0xffffffff),
          fileChain(fileChainA)
    {
    }

    // Whether anything was stored.
    bool parse();

private:
    bool next(PostScriptToken &token) { return tokenizer.nextToken(token); }
    bool nextEntry(const char *endWord, PostScriptToken *entry, int count, const char *illegal);
    bool rangeBounds(const PostScriptToken *entry, const char *illegal, const char *invalid, bool clampFirst,
                     CharCode *lo, CharCode *hi);
    void useCMap(const PostScriptToken &name);
    void bfcharBlock();
    void bfrangeBlock();
    void bfrangeArray(CharCode first, CharCode last);
    void bfrangeValue(CharCode first, CharCode last, const PostScriptToken &value);
    void cidcharBlock();
    void cidrangeBlock();

    CharCodeToUnicode &ctu;
    PostScriptTokenizer tokenizer;
    int nBits;
    CharCode maxCode;
    // The usecmap files being read, outermost first.
    std::vector<std::string> &fileChain;
    bool stored = false;
};

bool ToUnicodeCMapParser::parse()
{
    tokenizer.forEachPair([this](const PostScriptToken &t1, const PostScriptToken &t2) {
        if (t2.is("usecmap")) {
            if (t1.text[0] == '/') {
                useCMap(t1);
            }
        } else if (t2.is("beginbfchar")) {
            bfcharBlock();
        } else if (t2.is("beginbfrange")) {
            bfrangeBlock();
        } else if (t2.is("begincidchar")) {
            cidcharBlock();
        } else if (t2.is("begincidrange")) {
            cidrangeBlock();
        } else {
            return false;
        }
        return true;
    });
    return stored;
}

// The files of the data directory could name each other in a ring: every file of the chain is remembered while
// it is read, and the chain is kept short.
void ToUnicodeCMapParser::useCMap(const PostScriptToken &name)
{
    const std::string file(name.text + 1, static_cast<size_t>(name.length - 1));
    if (std::find(fileChain.begin(), fileChain.end(), file) != fileChain.end()) {
        error(errSyntaxError, -1, "Loop in usecmap chain at ToUnicode CMap file '{0:r}'", &file);
        return;
    }
    if (fileChain.size() >= maxUseCMapDepth) {
        error(errSyntaxError, -1, "Too deep usecmap chain at ToUnicode CMap file '{0:r}'", &file);
        return;
    }
    FILE *f = globalParams ? globalParams->findToUnicodeFile(file) : nullptr;
    if (!f) {
        error(errSyntaxError, -1, "Couldn't find ToUnicode CMap file for '{0:r}'", &file);
        return;
    }
    fileChain.push_back(file);
    PostScriptInput input(f);
    if (ctu.parseCMapText(input, nBits, fileChain)) {
        stored = true;
    }
    fileChain.pop_back();
    std::fclose(f);
}

// The entry of a block; false at the end of the block, after reporting an entry cut short.
bool ToUnicodeCMapParser::nextEntry(const char *endWord, PostScriptToken *entry, int count, const char *illegal)
{
    const auto status = tokenizer.nextEntry(endWord, entry, count);
    if (status == PostScriptTokenizer::entryCut) {
        error(errSyntaxWarning, -1, illegal);
    }
    return status == PostScriptTokenizer::entryRead;
}

// The bounds of a range entry, clamped to the largest code (only the last when `clampFirst` is false); false
// when either is not a hexadecimal code.
bool ToUnicodeCMapParser::rangeBounds(const PostScriptToken *entry, const char *illegal, const char *invalid,
                                      bool clampFirst, CharCode *lo, CharCode *hi)
{
    if (!parseHexCode(entry[0], lo) || !parseHexCode(entry[1], hi)) {
        error(errSyntaxWarning, -1, illegal);
        return false;
    }
    if (*lo > maxCode || *hi > maxCode) {
        error(errSyntaxWarning, -1, invalid);
        if (clampFirst) {
            *lo = std::min(*lo, maxCode);
        }
        *hi = std::min(*hi, maxCode);
    }
    return true;
}

void ToUnicodeCMapParser::bfcharBlock()
{
    const char *illegal = "Illegal entry in bfchar block in ToUnicode CMap";
    PostScriptToken entry[2];
    const PostScriptToken &value = entry[1];
    while (nextEntry("endbfchar", entry, 2, illegal)) {
        CharCode c = 0;
        if (!isHexString(value) || !parseHexCode(entry[0], &c)) {
            error(errSyntaxWarning, -1, illegal);
            continue;
        }
        if (c > maxCode) {
            error(errSyntaxWarning, -1, "Invalid entry in bfchar block in ToUnicode CMap");
        }
        ctu.addMapping(c, value.text + 1, value.length - 2, 0);
        stored = true;
    }
}

void ToUnicodeCMapParser::bfrangeBlock()
{
    const char *illegal = "Illegal entry in bfrange block in ToUnicode CMap";
    PostScriptToken entry[3];
    const PostScriptToken &value = entry[2];
    while (nextEntry("endbfrange", entry, 3, illegal)) {
        CharCode lo = 0, hi = 0;
        if (!rangeBounds(entry, illegal, "Invalid entry in bfrange block in ToUnicode CMap", true, &lo, &hi)) {
            continue;
        }
        if (value.is("[")) {
            bfrangeArray(lo, hi);
        } else if (isHexString(value)) {
            bfrangeValue(lo, hi, value);
        } else {
            error(errSyntaxWarning, -1, illegal);
        }
    }
}

// One element per code; an element read after the last code is dropped (normally the closing bracket).
void ToUnicodeCMapParser::bfrangeArray(CharCode first, CharCode last)
{
    PostScriptToken element;
    for (std::uint64_t code = first; next(element); ++code) {
        if (code > last || element.is("]")) {
            return;
        }
        if (isHexString(element)) {
            ctu.addMapping(static_cast<CharCode>(code), element.text + 1, element.length - 2, 0);
            stored = true;
        } else {
            error(errSyntaxWarning, -1, "Illegal entry in bfrange block in ToUnicode CMap");
        }
    }
}

// The value is read once for the whole range, and a bad digit is reported once for it.
void ToUnicodeCMapParser::bfrangeValue(CharCode first, CharCode last, const PostScriptToken &value)
{
    if (first > last) {
        return;
    }
    stored = true;
    if (first > maxStoredCode) {
        return;
    }
    const CharCode end = std::min(last, maxStoredCode);
    if (!ctu.chargeRange(std::uint64_t(end) - first + 1)) {
        return;
    }
    ToUnicodeValue parsed;
    const bool valid = parseValue(value.text + 1, value.length - 2, &parsed);
    if (!valid) {
        error(errSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
    }
    // Once a limit refuses a code, the higher codes of the range would only be refused too.
    for (std::uint64_t code = first; code <= end; ++code) {
        if (!ctu.storeValue(static_cast<CharCode>(code), parsed, valid, static_cast<CharCode>(code - first))) {
            return;
        }
    }
}

// CID blocks do not belong in a ToUnicode CMap, but some producers write them: their decimal values are taken
// as Unicode values as they stand.
void ToUnicodeCMapParser::cidcharBlock()
{
    error(errSyntaxWarning, -1, "Invalid 'begincidchar' operator in ToUnicode CMap");
    const char *illegal = "Illegal entry in cidchar block in ToUnicode CMap";
    PostScriptToken entry[2];
    while (nextEntry("endcidchar", entry, 2, illegal)) {
        CharCode c = 0;
        if (!parseHexCode(entry[0], &c)) {
            error(errSyntaxWarning, -1, illegal);
            continue;
        }
        if (c > maxCode) {
            error(errSyntaxWarning, -1, "Invalid entry in cidchar block in ToUnicode CMap");
        }
        ctu.storeSingle(c, static_cast<Unicode>(postScriptIntValue(entry[1].text)));
        stored = true;
    }
}

void ToUnicodeCMapParser::cidrangeBlock()
{
    error(errSyntaxWarning, -1, "Invalid 'begincidrange' operator in ToUnicode CMap");
    const char *illegal = "Illegal entry in cidrange block in ToUnicode CMap";
    PostScriptToken entry[3];
    while (nextEntry("endcidrange", entry, 3, illegal)) {
        CharCode lo = 0, hi = 0;
        if (!rangeBounds(entry, illegal, "Invalid entry in cidrange block in ToUnicode CMap", false, &lo, &hi) ||
            lo > hi) {
            continue;
        }
        stored = true;
        const Unicode v = static_cast<Unicode>(postScriptIntValue(entry[2].text));
        const CharCode end = std::min(hi, maxStoredCode);
        if (lo <= end && ctu.chargeRange(std::uint64_t(end) - lo + 1)) {
            for (std::uint64_t code = lo; code <= end; ++code) {
                if (!ctu.storeSingle(static_cast<CharCode>(code), v + static_cast<Unicode>(code - lo))) {
                    break;
                }
            }
        }
    }
}

bool CharCodeToUnicode::parseCMapText(PostScriptInput &input, int nBits, std::vector<std::string> &fileChain)
{
    ToUnicodeCMapParser parser(*this, input, nBits, fileChain);
    return parser.parse();
}

std::shared_ptr<CharCodeToUnicode> ToUnicodeCache::findByTag(const std::string &tagA)
{
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if ((*it)->hasTag(tagA)) {
            std::shared_ptr<CharCodeToUnicode> hit = *it;
            if (it != cache.begin()) {
                cache.erase(it);
                cache.push_front(hit);
            }
            return hit;
        }
    }
    return nullptr;
}

void ToUnicodeCache::insert(std::shared_ptr<CharCodeToUnicode> ctu)
{
    if (size == 0) {
        return;
    }
    if (cache.size() >= size) {
        cache.pop_back();
    }
    cache.push_front(std::move(ctu));
}
