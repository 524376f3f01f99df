/*
 * Appends names and comment text to a caller's string so that PostScript reads them as one token
 * or one line. The three name functions share one byte loop and differ only in the flags they pass
 * it.
 */
#include "fontfiles/PostScriptNames.h"

namespace {

bool isNameDelimiter(unsigned char c)
{
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

void appendEscaped(std::string &out, std::string_view name, bool escapeBackslash, bool keepHighBytes = false)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out.reserve(out.size() + name.size());
    for (const char ch : name) {
        // Where char is signed, bytes from 0x80 up would be negative, which would break the
        // comparisons and index hexDigits out of range.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || (c >= 0x7f && !(keepHighBytes && c >= 0x80)) || isNameDelimiter(c) ||
            (escapeBackslash && c == '\\')) {
            // "A B" becomes "A#20B". "#" itself passes through, so escaping a name a second time
            // changes nothing.
            out += '#';
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0x0f];
        } else {
            out += ch;
        }
    }
}

} // namespace

void appendPSName(std::string &out, std::string_view name)
{
    appendEscaped(out, name, true);
}

void appendPSFontName(std::string &out, std::string_view name)
{
    appendEscaped(out, name, false);
}

void appendPSResourceName(std::string &out, std::string_view name)
{
    appendEscaped(out, name, false, true);
}

void appendPSCommentText(std::string &out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        out += c < 0x20 || c == 0x7f ? ' ' : ch;
    }
}
