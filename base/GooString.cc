/*
 * Expands numbered placeholders such as {0:.2f} and appends the result to a byte string. The
 * public formatting functions all end in appendfv, which copies literal text, parses each
 * placeholder, fetches its argument into an ArgList and has a helper turn numbers into text in a
 * stack buffer. Padding with spaces is added in appendfv; the integer helpers do zero fill
 * themselves. New arguments must appear in index order, while earlier ones may be used again. A
 * malformed placeholder ends the expansion, and what was appended before it stays.
 */
#include "base/GooString.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "base/Error.h"

namespace {

enum class ArgKind : uint8_t
{
    Int,
    UInt,
    Long,
    ULong,
    Double,
    Char,
    CString,
    ByteString,
    Width,
};

// One fetched argument. The code that first names an index decides which union member is filled,
// so later uses of that index need a code of the same kind: {0:d} and {0:x} both read i.
struct FormatArg
{
    ArgKind kind;
    union
    {
        int i;
        unsigned int ui;
        long long l;
        unsigned long long ul;
        double f;
        const char *s;
        const std::string *gs;
    };
};

// The format codes in matching order: earlier codes win as prefixes ("gs" before "g").
struct FormatCode
{
    // The text to match after width and precision, which must be followed directly by the closing
    // brace.
    const char *name;
    ArgKind kind;
    int base; // 0 for the non-integer codes
    bool upper;
};

constexpr FormatCode formatCodes[] = {
    {"d", ArgKind::Int, 10, false},       {"x", ArgKind::Int, 16, false},      {"X", ArgKind::Int, 16, true},
    {"o", ArgKind::Int, 8, false},        {"b", ArgKind::Int, 2, false},       {"ud", ArgKind::UInt, 10, false},
    {"ux", ArgKind::UInt, 16, false},     {"uX", ArgKind::UInt, 16, true},     {"uo", ArgKind::UInt, 8, false},
    {"ub", ArgKind::UInt, 2, false},      {"ld", ArgKind::Long, 10, false},    {"lx", ArgKind::Long, 16, false},
    {"lX", ArgKind::Long, 16, true},      {"lo", ArgKind::Long, 8, false},     {"lb", ArgKind::Long, 2, false},
    {"uld", ArgKind::ULong, 10, false},   {"ulx", ArgKind::ULong, 16, false},  {"ulX", ArgKind::ULong, 16, true},
    {"ulo", ArgKind::ULong, 8, false},    {"ulb", ArgKind::ULong, 2, false},   {"lld", ArgKind::Long, 10, false},
    {"llx", ArgKind::Long, 16, false},    {"llX", ArgKind::Long, 16, true},    {"llo", ArgKind::Long, 8, false},
    {"llb", ArgKind::Long, 2, false},     {"ulld", ArgKind::ULong, 10, false}, {"ullx", ArgKind::ULong, 16, false},
    {"ullX", ArgKind::ULong, 16, true},   {"ullo", ArgKind::ULong, 8, false},  {"ullb", ArgKind::ULong, 2, false},
    {"f", ArgKind::Double, 0, false},     {"gs", ArgKind::Double, 0, false},   {"g", ArgKind::Double, 0, false},
    {"c", ArgKind::Char, 0, false},       {"s", ArgKind::CString, 0, false},   {"t", ArgKind::ByteString, 0, false},
    {"r", ArgKind::ByteString, 0, false}, {"w", ArgKind::Width, 0, false},
};

enum class RealStyle
{
    Fixed,   // "f": every precision digit
    Trim,    // "g": trailing zeros dropped
    TrimRaw, // "gs": like "g", precision raised for small magnitudes
};

// 64 binary digits of the widest integer and a sign.
constexpr int convBufSize = 65;

// Argument slots: the first eight live in place; more are grown by doubling.
class ArgList
{
public:
    ArgList() = default;
    // The heap block is freed by the destructor, so a copy would free it twice.
    ArgList(const ArgList &) = delete;
    ArgList &operator=(const ArgList &) = delete;
    ~ArgList() { std::free(heap); }

    int size() const { return count; }
    // Once a heap block exists it holds every argument, including the first eight, so one test
    // picks the right storage.
    FormatArg &operator[](int i) { return heap ? heap[i] : local[i]; }

    // Returns an unfilled slot for the caller to write. The reference is good until the next push,
    // which may move the slots.
    FormatArg &push()
    {
        if (count == capacity) {
            grow();
        }
        return (*this)[count++];
    }

private:
    void grow()
    {
        // Checks both the int capacity and the byte count before doubling, so neither computation
        // below can overflow.
        if (capacity > std::numeric_limits<int>::max() / 2 ||
            static_cast<size_t>(capacity) * 2 > std::numeric_limits<size_t>::max() / sizeof(FormatArg)) {
            std::fputs("Bogus memory allocation size\n", stderr);
            std::abort();
        }
        int newCapacity = capacity * 2;
        auto *block = static_cast<FormatArg *>(std::malloc(sizeof(FormatArg) * static_cast<size_t>(newCapacity)));
        if (!block) {
            std::fputs("Out of memory\n", stderr);
            std::abort();
        }
        // Runs before the old block is freed, since that block is the source from the second
        // growth on. A ninth argument copies the eight local slots into a block of 16.
        std::memcpy(block, heap ? heap : local, sizeof(FormatArg) * static_cast<size_t>(count));
        std::free(heap);
        heap = block;
        capacity = newCapacity;
    }

    FormatArg local[8];
    FormatArg *heap = nullptr;
    int count = 0;
    int capacity = 8;
};

// Takes the next variable argument with the type the code implies; a caller passing another type
// breaks this argument and those after it.
void fetchArg(FormatArg &arg, ArgKind kind, va_list args)
{
    arg.kind = kind;
    switch (kind) {
    case ArgKind::Int:
    case ArgKind::Char:
    case ArgKind::Width:
        // A char is promoted to int when passed as a variable argument, so it is read as one.
        arg.i = va_arg(args, int);
        break;
    case ArgKind::UInt:
        arg.ui = va_arg(args, unsigned int);
        break;
    case ArgKind::Long:
        // Codes with one l and with two both read a long long, so a caller with a plain long must
        // convert it where the sizes differ.
        arg.l = va_arg(args, long long);
        break;
    case ArgKind::ULong:
        arg.ul = va_arg(args, unsigned long long);
        break;
    case ArgKind::Double:
        arg.f = va_arg(args, double);
        break;
    case ArgKind::CString:
        arg.s = va_arg(args, const char *);
        break;
    case ArgKind::ByteString:
        arg.gs = va_arg(args, const std::string *);
        break;
    }
}

// Digits are written backwards from the end of buf; returns the start of the text.
const char *formatUnsigned(unsigned long long x, bool negative, char *buf, bool zeroFill, int width, int base,
                           bool upper, int *len)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int i = convBufSize;
    // Keeps the first byte of the buffer free for the minus sign.
    int start = negative ? 1 : 0;
    if (x == 0) {
        // Zero would give no digits in the loop below.
        buf[--i] = '0';
    } else {
        while (i > start && x) {
            buf[--i] = digits[x % static_cast<unsigned>(base)];
            x /= static_cast<unsigned>(base);
        }
    }
    if (zeroFill) {
        // The sign counts towards the width: -5 with width 4 gets two zeros and becomes -005.
        // Filling also stops at the start of the buffer, whatever the width.
        for (int j = convBufSize - i; i > start && j < width - start; ++j) {
            buf[--i] = '0';
        }
    }
    if (negative) {
        buf[--i] = '-';
    }
    *len = convBufSize - i;
    return buf + i;
}

const char *formatSigned(long long x, char *buf, bool zeroFill, int width, int base, bool upper, int *len)
{
    // Negate in unsigned arithmetic so that the most negative value has a magnitude.
    unsigned long long magnitude =
        x < 0 ? 0ULL - static_cast<unsigned long long>(x) : static_cast<unsigned long long>(x);
    return formatUnsigned(magnitude, x < 0, buf, zeroFill, width, base, upper, len);
}

// A double's exact binary fraction never has more decimal digits than this; further fraction digits are zeros.
constexpr int maxExactFractionDigits = 1074;
// Sign, the 309 integer digits of the largest double, the point, every exact fraction digit and one more.
constexpr int realBufSize = 1 + 309 + 1 + maxExactFractionDigits + 2;

// Whether the value lies exactly halfway between two neighbours of `prec` fraction digits: then, and only then,
// its lowest set bit is 2^-(prec + 1).
bool isHalfway(double magnitude, int prec)
{
    // Zero has no lowest set bit to compare.
    if (magnitude == 0) {
        return false;
    }
    int exponent;
    const double fraction = std::frexp(magnitude, &exponent);
    // Exact: the fraction lies in [0.5, 1) and carries 53 bits at most.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    // The value is mantissa * 2^(exponent - 53), so the trailing zero bits of the mantissa give
    // the place of its lowest set bit. For 0.125 and two digits that is -2 - 53 + 52 = -3, equal
    // to -(2 + 1): halfway between 0.12 and 0.13.
    return exponent - 53 + std::countr_zero(mantissa) == -(prec + 1);
}

// The shortest text that reads back as the value is the rounded one when it has no more than `prec` fraction
// digits and the value's spacing is below a unit of the last digit: the exact value then lies closer to it than
// half a unit. Most coordinates take this path, which is much faster than exact rounding.
bool shortestIsRounded(double magnitude, int prec, char *first, char *last, char **end)
{
    // Powers of ten that a double holds exactly.
    static constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (prec >= static_cast<int>(std::size(exactPowers))) {
        return false;
    }
    // Both factors are exact and the spacing a power of two, so the product is exact.
    const double spacing = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
    // Near 1e16 neighbouring doubles are 2 apart, so this fails even for no fraction digits and
    // the exact path is taken.
    if (!(spacing * exactPowers[prec] < 1)) {
        return false;
    }
    char *stop = std::to_chars(first, last, magnitude, std::chars_format::fixed).ptr;
    const char *point = std::find(first, stop, '.');
    // 0.125 needs three digits, so with a precision of two it is refused. The buffer has been
    // written by then, but the caller starts again from the same position.
    if (point != stop && stop - point - 1 > prec) {
        return false;
    }
    *end = stop;
    return true;
}

// Fixed point, correctly rounded from the binary value, halfway cases away from zero. `zeros` receives the
// count of fraction zeros to write after the text, for precisions beyond the exact digits.
const char *formatReal(double x, char *buf, int prec, RealStyle style, int *len, size_t *zeros)
{
    *zeros = 0;
    if (!std::isfinite(x)) {
        // Digits of an infinity or NaN would never end; such values only come from broken data.
        x = 0;
    }
    // Negative zero does not compare below zero, so it prints without a sign.
    const bool negative = x < 0;
    double magnitude = std::fabs(x);
    if (style == RealStyle::TrimRaw) {
        // Adds one digit for each leading fraction zero: 0.00123 with precision 3 is raised to 5
        // and keeps all its digits. The limit of 16 also ends the loop for zero, which multiplying
        // never brings up to 0.1.
        for (double m = magnitude; m < 0.1 && prec < 16; m *= 10) {
            ++prec;
        }
    }
    // Digits beyond the exact ones are not put in the buffer. With a fixed precision of 1080, 1074
    // are written here and the remaining 6 are returned as a count of zeros.
    const int digits = std::min(prec, maxExactFractionDigits);
    if (style == RealStyle::Fixed) {
        *zeros = static_cast<size_t>(prec - digits);
    }
    char *p = buf;
    if (negative) {
        *p++ = '-';
    }
    char *end;
    // The shortest text carries no trailing fraction zeros, so the trimming styles can return it
    // unchanged; only the fixed style has to fill up.
    if (shortestIsRounded(magnitude, digits, p, buf + realBufSize - 1, &end)) {
        if (style == RealStyle::Fixed) {
            const char *point = std::find(p, end, '.');
            if (point == end) {
                *end++ = '.';
            }
            // 1.5 with five digits lacks four, giving 1.50000. A whole number has just received
            // its point and lacks all of them.
            const int missing = digits - static_cast<int>(end - point - 1);
            std::fill_n(end, missing, '0');
            end += missing;
        }
        *len = static_cast<int>(end - buf);
        return buf;
    }
    if (isHalfway(magnitude, digits)) {
        // to_chars rounds halfway cases to even. With one digit more the value is exact and ends in 5: drop it
        // and carry one into the digits before.
        end = std::to_chars(p, buf + realBufSize - 1, magnitude, std::chars_format::fixed, digits + 1).ptr - 1;
        // With no fraction digits the text now ends in the point, which goes too: 2.5 has become
        // "2".
        if (digits == 0) {
            --end;
        }
        char *d = end;
        // Turns trailing nines into zeros until it meets a digit that can take the carry: 0.125
        // with two digits becomes 0.12 and then 0.13.
        while (d > p && (d[-1] == '9' || d[-1] == '.')) {
            --d;
            if (*d == '9') {
                *d = '0';
            }
        }
        if (d > p) {
            ++d[-1];
        } else {
            // Every digit was a nine, so the number grows by one place: 9.5 becomes "9", then "0",
            // then "10".
            std::memmove(p + 1, p, static_cast<size_t>(end - p));
            *p = '1';
            ++end;
        }
    } else {
        end = std::to_chars(p, buf + realBufSize - 1, magnitude, std::chars_format::fixed, digits).ptr;
    }
    if (style == RealStyle::Fixed) {
        // The fixed style keeps its point even without fraction digits, as the shorter path above
        // does.
        if (digits == 0) {
            *end++ = '.';
        }
    } else if (digits > 0) {
        // Turns 1.20 into 1.2 and 3.00 into 3. It runs only when there are fraction digits,
        // because otherwise the zeros of 100 would be dropped.
        while (end[-1] == '0') {
            --end;
        }
        if (end[-1] == '.') {
            --end;
        }
    }
    *len = static_cast<int>(end - buf);
    return buf;
}

// Accepts a code as a prefix of the remaining text; the caller checks that the brace follows it.
const FormatCode *matchCode(const char *p)
{
    for (const auto &code : formatCodes) {
        size_t n = std::strlen(code.name);
        if (std::strncmp(p, code.name, n) == 0) {
            return &code;
        }
    }
    return nullptr;
}

// Reads digits and leaves p after the last one. No digits give 0, which is how a missing width or
// precision gets its value.
int readDecimal(const char *&p)
{
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Stops adding once the value reaches the int limit, so a long digit string cannot
        // overflow, but its digits are still consumed. Larger values are returned as INT_MAX.
        if (value < std::numeric_limits<int>::max()) {
            value = value * 10 + (*p - '0');
        }
        ++p;
    }
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

} // namespace

std::unique_ptr<GooString> GooString::format(const char *fmt, ...)
{
    auto s = std::make_unique<GooString>();
    va_list args;
    va_start(args, fmt);
    appendfv(*s, fmt, args);
    va_end(args);
    return s;
}

std::unique_ptr<GooString> GooString::formatv(const char *fmt, va_list args)
{
    auto s = std::make_unique<GooString>();
    va_list copy;
    // Works on a copy, so the caller's argument list is not advanced here.
    va_copy(copy, args);
    appendfv(*s, fmt, copy);
    va_end(copy);
    return s;
}

std::string &GooString::appendf(std::string &dest, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    appendfv(dest, fmt, args);
    va_end(args);
    return dest;
}

// Appends to dest without clearing it. Each placeholder is parsed completely before its argument
// is fetched, so a malformed one takes nothing from the argument list.
std::string &GooString::appendfv(std::string &dest, const char *fmt, va_list argsIn)
{
    va_list args;
    va_copy(args, argsIn);
    ArgList argList;
    char buf[convBufSize];
    char realBuf[realBufSize];
    const char *p0 = fmt;

    while (*p0) {
        if (*p0 == '{') {
            ++p0;
            if (*p0 == '{') {
                ++p0;
                dest.push_back('{');
                continue;
            }
            if (!(*p0 >= '0' && *p0 <= '9')) {
                break;
            }
            int argNum = readDecimal(p0);
            if (*p0 != ':') {
                break;
            }
            ++p0;
            bool leftJustify = false;
            if (*p0 == '-') {
                leftJustify = true;
                ++p0;
            }
            // Only looks at the zero; readDecimal then reads it as part of the width, so "02"
            // means zero fill and width 2.
            bool zeroFill = *p0 == '0';
            int width = readDecimal(p0);
            int prec = 0;
            if (*p0 == '.') {
                ++p0;
                prec = readDecimal(p0);
            }
            const FormatCode *code = matchCode(p0);
            if (!code) {
                break;
            }
            p0 += std::strlen(code->name);
            if (*p0 != '}') {
                break;
            }
            ++p0;
            // The type of a skipped argument is unknown, so it cannot be stepped over in the
            // variable list.
            if (argNum > argList.size()) {
                break;
            }
            // The first use of an index stores the argument; later uses take it from the list.
            if (argNum == argList.size()) {
                fetchArg(argList.push(), code->kind, args);
            }
            const FormatArg &arg = argList[argNum];

            const char *str = nullptr;
            size_t len = 0;
            int ilen = 0;
            size_t zeros = 0;
            // Declared outside the switch because the w code points str into it and the text is
            // appended after the switch ends.
            std::string spaces;
            switch (code->kind) {
            case ArgKind::Int:
                str = formatSigned(arg.i, buf, zeroFill, width, code->base, code->upper, &ilen);
                len = static_cast<size_t>(ilen);
                break;
            case ArgKind::UInt:
                str = formatUnsigned(arg.ui, false, buf, zeroFill, width, code->base, code->upper, &ilen);
                len = static_cast<size_t>(ilen);
                break;
            case ArgKind::Long:
                str = formatSigned(arg.l, buf, zeroFill, width, code->base, code->upper, &ilen);
                len = static_cast<size_t>(ilen);
                break;
            case ArgKind::ULong:
                str = formatUnsigned(arg.ul, false, buf, zeroFill, width, code->base, code->upper, &ilen);
                len = static_cast<size_t>(ilen);
                break;
            case ArgKind::Double: {
                RealStyle style = code->name[0] == 'f'   ? RealStyle::Fixed
                                  : code->name[1] == 's' ? RealStyle::TrimRaw
                                                         : RealStyle::Trim;
                str = formatReal(arg.f, realBuf, prec, style, &ilen, &zeros);
                len = static_cast<size_t>(ilen);
                break;
            }
            case ArgKind::Char:
                // The low byte is appended even when it is zero, since the length is given and not
                // searched for.
                buf[0] = static_cast<char>(arg.i & 0xff);
                str = buf;
                len = 1;
                break;
            case ArgKind::CString:
                str = arg.s ? arg.s : "(null)";
                len = std::strlen(str);
                if (len > static_cast<size_t>(std::numeric_limits<int>::max())) {
                    error(errSyntaxWarning, 0, "String truncated to INT_MAX bytes");
                    len = static_cast<size_t>(std::numeric_limits<int>::max());
                }
                break;
            case ArgKind::ByteString:
                if (arg.gs) {
                    str = arg.gs->data();
                    len = arg.gs->size();
                } else {
                    str = "(null)";
                    len = 6;
                }
                break;
            case ArgKind::Width:
                // The argument is itself the number of spaces, so {0:w} with 4 indents by four;
                // zero or less adds nothing.
                if (arg.i > 0) {
                    spaces.assign(static_cast<size_t>(arg.i), ' ');
                }
                str = spaces.data();
                len = spaces.size();
                break;
            }

            const size_t total = len + zeros;
            // Width is a minimum: longer text is never cut. The extra fraction zeros count towards
            // it although they are not in the buffer.
            size_t pad = width > 0 && total < static_cast<size_t>(width) ? static_cast<size_t>(width) - total : 0;
            if (!leftJustify && pad) {
                dest.append(pad, ' ');
            }
            dest.append(str, len);
            dest.append(zeros, '0');
            if (leftJustify && pad) {
                dest.append(pad, ' ');
            }
        } else if (*p0 == '}') {
            // A doubled brace and a single one both give one closing brace.
            ++p0;
            if (*p0 == '}') {
                ++p0;
            }
            dest.push_back('}');
        } else {
            const char *p1 = p0 + 1;
            // Copies the whole run up to the next brace at once instead of byte by byte.
            while (*p1 && *p1 != '{' && *p1 != '}') {
                ++p1;
            }
            dest.append(p0, static_cast<size_t>(p1 - p0));
            p0 = p1;
        }
    }
    va_end(args);
    return dest;
}

std::string &GooString::lowerCase(std::string &str)
{
    // Changes only ASCII capitals, independent of the locale, so UTF-8 sequences and other high
    // bytes stay as they are.
    for (auto &c : str) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return str;
}

std::string GooString::toLowerCase(std::string_view text)
{
    std::string s(text);
    lowerCase(s);
    return s;
}
