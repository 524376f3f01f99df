/*
 * Converts text with strtod, which expects the locale's decimal separator. When that is already a
 * point, the text goes straight through. Otherwise the number's extent is measured, a copy is made
 * with the separator swapped in, and the end position in the copy is translated back to the
 * caller's text.
 */
#include "base/gstrtod.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the decimal number starting at p, or 0 when none starts there.
size_t numberLength(const char *p)
{
    const char *q = p;
    if (*q == '+' || *q == '-') {
        // A sign counts only when a digit or point follows.
        if (!(isDigit(q[1]) || q[1] == '.')) {
            return 0;
        }
        ++q;
    }
    const char *digitsStart = q;
    while (isDigit(*q)) {
        ++q;
    }
    // Digits on either side of the point suffice: "5." and ".5" are numbers, "." is not.
    bool haveDigits = q != digitsStart;
    if (*q == '.') {
        ++q;
        const char *fracStart = q;
        while (isDigit(*q)) {
            ++q;
        }
        haveDigits = haveDigits || q != fracStart;
    }
    if (!haveDigits) {
        return 0;
    }
    if (*q == 'e' || *q == 'E') {
        const char *e = q + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        // The exponent is taken only if it has a digit, so "1e+" has length 1 and the end stays
        // before the "e".
        if (isDigit(*e)) {
            while (isDigit(*e)) {
                ++e;
            }
            q = e;
        }
    }
    return static_cast<size_t>(q - p);
}

} // namespace

double gatof(const char *text, const char **end)
{
    const char *decimalPoint = std::localeconv()->decimal_point;
    if (std::strcmp(decimalPoint, ".") == 0) {
        char *e;
        double value = std::strtod(text, &e);
        if (end) {
            *end = e;
        }
        return value;
    }

    const char *p = text;
    while (isSpace(*p)) {
        ++p;
    }
    size_t len = numberLength(p);
    // Text without decimal digits, such as "inf", is left to strtod unchanged.
    if (len == 0) {
        char *e;
        double value = std::strtod(text, &e);
        if (end) {
            *end = e;
        }
        return value;
    }
    std::string local;
    // Room for a separator of several bytes.
    local.reserve(len + std::strlen(decimalPoint));
    for (size_t i = 0; i < len; ++i) {
        if (p[i] == '.') {
            local += decimalPoint;
        } else {
            local.push_back(p[i]);
        }
    }
    char *e;
    double value = std::strtod(local.c_str(), &e);
    if (end) {
        // Map the end back: only the separator may differ in length between the two texts.
        size_t consumed = static_cast<size_t>(e - local.c_str());
        size_t sepLen = std::strlen(decimalPoint);
        size_t pos = 0;
        // Here i walks the original and j the copy. For "3.25" with a two-byte separator the copy
        // has 5 bytes; j goes 1, 3, 4, 5 and pos ends at 4.
        for (size_t i = 0, j = 0; i < len && j < consumed; ++i) {
            j += p[i] == '.' ? sepLen : 1;
            pos = i + 1;
        }
        *end = consumed == 0 ? text : p + pos;
    }
    return value;
}
