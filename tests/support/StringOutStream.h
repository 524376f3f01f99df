/*
 * Keeps in a string what is written to an output stream, so a test can look at the bytes. The
 * single-character, span and formatted writes all end in one append, which enforces the capacity
 * and sets the failure flag.
 */
#ifndef CORVANE_TESTS_SUPPORT_STRINGOUTSTREAM_H
#define CORVANE_TESTS_SUPPORT_STRINGOUTSTREAM_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "objects/Stream.h"

namespace testsupport {

// An output that collects what the PDF writers write. With a capacity it behaves like a full disk: it keeps
// that many bytes, drops the rest and answers the failed-write query.
class StringOutStream : public OutStream
{
public:
    explicit StringOutStream(size_t capacityA = std::numeric_limits<size_t>::max()) : capacity(capacityA) {}

    void close() override { closed = true; }
    // Counts the bytes kept, so dropped ones do not move the position.
    Goffset getPos() override { return static_cast<Goffset>(data.size()); }
    void put(char c) override { append(&c, 1); }
    void write(std::span<const unsigned char> bytes) override
    {
        append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    void printf(const char *format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        va_list copy;
        // Measuring the text uses up a va_list, so the first pass runs on a copy and the second on
        // the original.
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        va_end(args);
        append(text.data(), static_cast<size_t>(std::max(n, 0)));
    }
    bool writeFailed() const override { return failed; }

    std::string data;
    bool closed = false;

private:
    void append(const char *bytes, size_t n)
    {
        // With capacity 10 and 8 bytes held, room is 2: a write of 5 keeps 2 and fails. The min
        // keeps the unsigned subtraction from wrapping if a test enlarges `data` itself.
        const size_t room = capacity - std::min(capacity, data.size());
        if (n > room) {
            failed = true;
            n = room;
        }
        data.append(bytes, n);
    }

    size_t capacity;
    bool failed = false;
};

} // namespace testsupport

#endif
