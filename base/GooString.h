#ifndef CORVANE_BASE_GOOSTRING_H
#define CORVANE_BASE_GOOSTRING_H

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// The library's byte string: a standard string of 8-bit bytes (NUL allowed) plus the numbered-placeholder
// formatter. It adds no data, so it converts from a standard string without copying.
class GooString : public std::string
{
public:
    GooString() = default;
    GooString(const GooString &) = default;
    GooString(GooString &&) noexcept = default;
    GooString &operator=(const GooString &) = default;
    GooString &operator=(GooString &&) noexcept = default;

    explicit GooString(const char *s) : std::string(s ? s : "") {}
    GooString(const char *s, size_t n) : std::string(s, n) {}
    explicit GooString(std::string_view s) : std::string(s) {}
    explicit GooString(const std::string &s) : std::string(s) {}
    explicit GooString(std::string &&s) noexcept : std::string(std::move(s)) {}
    GooString(const GooString *s, size_t start, size_t n) : std::string(*s, start, n) {}

    const std::string &toStr() const { return *this; }
    std::string &toNonConstStr() { return *this; }
    int getLength() const { return static_cast<int>(size()); }
    char getChar(size_t i) const { return (*this)[i]; }
    std::unique_ptr<GooString> copy() const { return std::make_unique<GooString>(*this); }

    // Placeholders are "{N:code}" with optional "-", width and ".precision"; see the formatter for the codes.
    static std::unique_ptr<GooString> format(const char *fmt, ...);
    static std::unique_ptr<GooString> formatv(const char *fmt, va_list args);
    static std::string &appendf(std::string &dest, const char *fmt, ...);
    static std::string &appendfv(std::string &dest, const char *fmt, va_list args);

    // ASCII-only case changes: bytes outside A-Z are never touched (UTF-8 stays intact).
    static std::string &lowerCase(std::string &str);
    static std::string toLowerCase(std::string_view text);
};

#endif
