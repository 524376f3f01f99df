#include "base/GooString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/Error.h"
#include "base/SaturatingCast.h"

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

constexpr int convBufSize = 65;

// Argument slots: the first eight live in place; more are grown by doubling.
class ArgList
{
public:
    ArgList() = default;
    ArgList(const ArgList &) = delete;
    ArgList &operator=(const ArgList &) = delete;
    ~ArgList() { std::free(heap); }

    int size() const { return count; }
    FormatArg &operator[](int i) { return heap ? heap[i] : local[i]; }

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

void fetchArg(FormatArg &arg, ArgKind kind, va_list args)
{
    arg.kind = kind;
    switch (kind) {
    case ArgKind::Int:
    case ArgKind::Char:
    case ArgKind::Width:
        arg.i = va_arg(args, int);
        break;
    case ArgKind::UInt:
        arg.ui = va_arg(args, unsigned int);
        break;
    case ArgKind::Long:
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
    int start = negative ? 1 : 0;
    if (x == 0) {
        buf[--i] = '0';
    } else {
        while (i > start && x) {
            buf[--i] = digits[x % static_cast<unsigned>(base)];
            x /= static_cast<unsigned>(base);
        }
    }
    if (zeroFill) {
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

int decimalDigit(double n, double q)
{
    // Beyond 2^53 the difference holds no digit and may leave the int range, or be NaN once the scaled value
    // overflows (values of 1e100 and more come from broken font and content data); kept to a digit, the text
    // stays a number.
    return std::clamp(saturatingCast<int>(std::floor(n - 10 * q + 0.5)), 0, 9);
}

const char *formatReal(double x, char *buf, int prec, RealStyle style, int *len)
{
    if (!std::isfinite(x)) {
        // Digits of an infinity or NaN would never end; such values only come from broken data.
        x = 0;
    }
    bool negative = x < 0;
    double magnitude = std::fabs(x);
    if (style == RealStyle::TrimRaw) {
        for (double m = magnitude; m < 0.1 && prec < 16; m *= 10) {
            ++prec;
        }
    }
    double n = std::floor(std::fma(magnitude, std::pow(10.0, prec), 0.5));
    int i = convBufSize;
    bool started = style == RealStyle::Fixed;
    for (int j = 0; j < prec && i > 1; ++j) {
        double q = std::floor((n + 0.5) * 0.1);
        int d = decimalDigit(n, q);
        if (started || d != 0) {
            buf[--i] = static_cast<char>('0' + d);
            started = true;
        }
        n = q;
    }
    if (i > 1 && started) {
        buf[--i] = '.';
    }
    if (i > 1) {
        do {
            double q = std::floor((n + 0.5) * 0.1);
            buf[--i] = static_cast<char>('0' + decimalDigit(n, q));
            n = q;
        } while (i > 1 && n != 0);
    }
    if (negative) {
        buf[--i] = '-';
    }
    *len = convBufSize - i;
    return buf + i;
}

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

int readDecimal(const char *&p)
{
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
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

std::string &GooString::appendfv(std::string &dest, const char *fmt, va_list argsIn)
{
    va_list args;
    va_copy(args, argsIn);
    ArgList argList;
    char buf[convBufSize];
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
            if (argNum > argList.size()) {
                break;
            }
            if (argNum == argList.size()) {
                fetchArg(argList.push(), code->kind, args);
            }
            const FormatArg &arg = argList[argNum];

            const char *str = nullptr;
            size_t len = 0;
            int ilen = 0;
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
                str = formatReal(arg.f, buf, prec, style, &ilen);
                len = static_cast<size_t>(ilen);
                break;
            }
            case ArgKind::Char:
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
                if (arg.i > 0) {
                    spaces.assign(static_cast<size_t>(arg.i), ' ');
                }
                str = spaces.data();
                len = spaces.size();
                break;
            }

            size_t pad = width > 0 && len < static_cast<size_t>(width) ? static_cast<size_t>(width) - len : 0;
            if (!leftJustify && pad) {
                dest.append(pad, ' ');
            }
            dest.append(str, len);
            if (leftJustify && pad) {
                dest.append(pad, ' ');
            }
        } else if (*p0 == '}') {
            ++p0;
            if (*p0 == '}') {
                ++p0;
            }
            dest.push_back('}');
        } else {
            const char *p1 = p0 + 1;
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
