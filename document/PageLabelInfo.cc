#include "document/PageLabelInfo.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/Error.h"
#include "document/KidsTreeWalk.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Letter labels repeat one letter once per 26 numbers, so a first number from the file could ask for millions of
// bytes per label. No document numbers pages this far with letters; beyond it the label is the prefix alone.
constexpr long long maxLetterNumber = 26 * 1000;

// A count of letters above this would overflow the number it stands for.
constexpr size_t maxLatinLength = 21474836;

int saturateToInt(long long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool isUtf16(std::string_view s)
{
    return s.size() > 1 && static_cast<unsigned char>(s[0]) == 0xfe && static_cast<unsigned char>(s[1]) == 0xff;
}

void toLatin(long long number, std::string *str, bool uppercase)
{
    if (number > maxLetterNumber) {
        error(errUnimplemented, -1, "Conversion to letters of numbers > {0:lld} not implemented", maxLetterNumber);
        return;
    }
    // Division and remainder truncate toward zero, so numbers below 1 give odd characters or nothing.
    const long long count = (number - 1) / 26 + 1;
    if (count < 1) {
        return;
    }
    const char letter = static_cast<char>((uppercase ? 'A' : 'a') + (number - 1) % 26);
    str->append(static_cast<size_t>(count), letter);
}

// Whether no letter of s is of the other case.
bool inCase(std::string_view s, bool upper)
{
    for (char c : s) {
        if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) {
            return false;
        }
    }
    return true;
}

int romanValue(char c)
{
    switch (c) {
    case 'I':
    case 'i':
        return 1;
    case 'V':
    case 'v':
        return 5;
    case 'X':
    case 'x':
        return 10;
    case 'L':
    case 'l':
        return 50;
    case 'C':
    case 'c':
        return 100;
    case 'D':
    case 'd':
        return 500;
    case 'M':
    case 'm':
        return 1000;
    default:
        return 0;
    }
}

// In 64 bits: a label of a few million letters M must not wrap around to a small page number.
std::optional<long long> fromRoman(std::string_view s)
{
    long long number = 0;
    int previous = 0;
    for (char c : s) {
        const int value = romanValue(c);
        if (value == 0) {
            return std::nullopt;
        }
        number += value;
        if (previous != 0 && previous < value) {
            number -= 2 * previous;
        }
        previous = value;
    }
    return number;
}

std::optional<long long> fromLatin(std::string_view s)
{
    if (s.empty()) {
        return std::nullopt;
    }
    const char first = s[0];
    for (char c : s) {
        if (c != first) {
            return std::nullopt;
        }
    }
    if (s.size() > maxLatinLength) {
        error(errUnimplemented, -1, "Something went wrong in fromLatin conversion");
        return std::nullopt;
    }
    const long long repeats = static_cast<long long>(s.size()) - 1;
    if (first >= 'a' && first <= 'z') {
        return repeats * 26 + (first - 'a' + 1);
    }
    if (first >= 'A' && first <= 'Z') {
        return repeats * 26 + (first - 'A' + 1);
    }
    return std::nullopt;
}

PageLabelInfo::PageLabelStyle styleOf(const Object &s)
{
    if (!s.isName() || s.getNameString().size() != 1) {
        return PageLabelInfo::NoNumber;
    }
    switch (s.getNameString()[0]) {
    case 'D':
        return PageLabelInfo::Decimal;
    case 'r':
        return PageLabelInfo::LowerRoman;
    case 'R':
        return PageLabelInfo::UpperRoman;
    case 'A':
        return PageLabelInfo::UpperLetters;
    case 'a':
        return PageLabelInfo::LowerLetters;
    default:
        return PageLabelInfo::NoNumber;
    }
}

} // namespace

void toRoman(long long number, std::string *str, bool uppercase)
{
    if (number >= 4000) {
        error(errUnimplemented, -1, "Conversion to roman numerals of numbers >= 4000 not implemented");
        return;
    }
    if (number <= 0) {
        return;
    }
    const char *letters = uppercase ? "IVXLCDM" : "ivxlcdm";
    str->append(static_cast<size_t>(number / 1000), letters[6]);
    int rest = static_cast<int>(number % 1000);
    // Hundreds, tens and units: the digit's ones, fives and tens letters.
    for (int scale = 100, ones = 4; scale >= 1; scale /= 10, ones -= 2) {
        const int digit = rest / scale;
        rest %= scale;
        const char one = letters[ones];
        const char five = letters[ones + 1];
        const char ten = letters[ones + 2];
        if (digit == 9) {
            *str += one;
            *str += ten;
        } else if (digit >= 5) {
            *str += five;
            str->append(static_cast<size_t>(digit - 5), one);
        } else if (digit == 4) {
            *str += one;
            *str += five;
        } else {
            str->append(static_cast<size_t>(digit), one);
        }
    }
}

std::optional<int> fromDecimal(std::string_view str, bool unicode)
{
    std::string text;
    if (unicode && str.size() % 2 == 0) {
        if (isUtf16(str)) {
            return fromDecimal(str.substr(2), true);
        }
        text.reserve(str.size() / 2);
        for (size_t i = 0; i < str.size(); i += 2) {
            if (str[i] != 0) {
                return std::nullopt;
            }
            text += str[i + 1];
        }
    } else {
        text = str;
    }
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (static_cast<size_t>(end - text.c_str()) != text.size()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string formatDecimal(long long number)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%lld", number);
    return buf;
}

//------------------------------------------------------------------------
// PageLabelInfo
//------------------------------------------------------------------------

PageLabelInfo::LabelRange::LabelRange(const Dict &labelDict, int startIndexA) : startIndex(startIndexA)
{
    style = styleOf(labelDict.lookup("S"));
    if (Object p = labelDict.lookup("P"); p.isString()) {
        prefix = *p.getString();
    }
    if (Object st = labelDict.lookup("St"); st.isInt()) {
        firstNumber = st.getInt();
    }
}

PageLabelInfo::PageLabelInfo(const Dict &tree, int numPages)
{
    RefRecursionChecker visited;
    parse(tree, visited);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const long long end = i + 1 < ranges.size() ? ranges[i + 1].startIndex : numPages;
        const long long length = end - ranges[i].startIndex;
        ranges[i].length = length < 0 ? 0 : static_cast<int>(length);
    }
}

void PageLabelInfo::parse(const Dict &node, RefRecursionChecker &visited)
{
    walkKidsTree(
        node, &visited,
        [this](const Dict &dict) -> Object {
            Object nums = dict.lookup("Nums");
            if (nums.isArray()) {
                const Array *array = nums.getArray();
                for (int i = 0; i < array->getLength(); i += 2) {
                    Object key = array->get(i);
                    Object value = array->get(i + 1);
                    if (key.isInt() && key.getInt() >= 0 && value.isDictObject()) {
                        ranges.emplace_back(*value.getDictPtr(), key.getInt());
                    }
                }
            }
            return dict.lookup("Kids");
        },
        [](int num) { error(errSyntaxError, -1, "loop in PageLabelInfo (ref.num: {0:d})", num); });
}

bool PageLabelInfo::indexToLabel(int index, GooString *label) const
{
    // Ranges are found by their lengths in list order, not by their stored start.
    long long base = 0;
    const LabelRange *range = nullptr;
    for (const LabelRange &r : ranges) {
        if (base <= index && index < base + r.length) {
            range = &r;
            break;
        }
        base += r.length;
    }
    if (!range) {
        return false;
    }

    const long long number = index - base + range->firstNumber;
    std::string numberText;
    switch (range->style) {
    case Decimal:
        numberText = formatDecimal(number);
        break;
    case LowerRoman:
    case UpperRoman:
        toRoman(number, &numberText, range->style == UpperRoman);
        break;
    case LowerLetters:
    case UpperLetters:
        toLatin(number, &numberText, range->style == UpperLetters);
        break;
    case NoNumber:
        break;
    }

    std::string &out = label->toNonConstStr();
    out = range->prefix.toStr();
    if (isUtf16(out)) {
        out.reserve(out.size() + 2 * numberText.size());
        for (char c : numberText) {
            out += '\0';
            out += c;
        }
    } else {
        out += numberText;
    }
    return true;
}

std::optional<int> PageLabelInfo::labelToIndex(const GooString &label) const
{
    // Roman numerals and letters are read in either case, but a range that gives the label exactly comes first:
    // a document labels its title page I and its preface i, ii, ...
    if (std::optional<int> index = findLabel(label, true)) {
        return index;
    }
    return findLabel(label, false);
}

std::optional<int> PageLabelInfo::findLabel(const GooString &label, bool exactCase) const
{
    const std::string_view text(label.toStr());
    const bool unicode = isUtf16(text);
    for (const LabelRange &range : ranges) {
        const std::string_view prefix(range.prefix.toStr());
        if (text.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string_view rest = text.substr(prefix.size());
        std::optional<long long> number;
        switch (range.style) {
        case NoNumber:
            if (range.length == 1 && text == prefix) {
                return range.startIndex;
            }
            if (exactCase) {
                continue;
            }
            error(errSyntaxError, -1, "asking to convert label to page index in an unknown scenario, report a bug");
            continue;
        case Decimal:
            if (std::optional<int> n = fromDecimal(rest, unicode)) {
                number = *n;
            }
            break;
        case LowerRoman:
        case UpperRoman:
        case LowerLetters:
        case UpperLetters: {
            rest = rest.substr(0, rest.find('\0'));
            const bool upper = range.style == UpperRoman || range.style == UpperLetters;
            if (exactCase && !inCase(rest, upper)) {
                continue;
            }
            number = range.style == LowerRoman || range.style == UpperRoman ? fromRoman(rest) : fromLatin(rest);
            break;
        }
        }
        if (!number || (range.style != Decimal && *number < 0)) {
            continue;
        }
        // A number below the range's first belongs to no page of it. Letting it through gave an index before the
        // range's start: a label of a later range read as roman numerals (the letters c, d, i, l, m, v and x)
        // then ended the search at a page labelled otherwise, or at none.
        const long long offset = *number - range.firstNumber;
        if (offset >= 0 && offset < range.length) {
            return saturateToInt(range.startIndex + offset);
        }
    }
    return std::nullopt;
}
