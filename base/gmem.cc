/*
 * Wraps malloc, realloc and calloc so that a bad size or an exhausted heap ends in one place,
 * which prints and then aborts or returns null. The array functions deal with count 0 first, then
 * check the byte count, then allocate.
 */
#include "base/gmem.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void *fail(const char *message, bool nullOnFailure)
{
    std::fputs(message, stderr);
    std::fflush(stderr);
    if (nullOnFailure) {
        return nullptr;
    }
    std::abort();
}

bool bogusSize(int count, int size, size_t *bytes)
{
    if (count < 0 || size <= 0) {
        return true;
    }
    // The product must fit an int, not just size_t: 65536 * 32768 is 2^31 and is refused.
    int product;
    if (__builtin_mul_overflow(count, size, &product)) {
        return true;
    }
    *bytes = static_cast<size_t>(product);
    return false;
}

} // namespace

void *checkedAllocCount(int count, int size, bool nullOnFailure)
{
    if (count == 0) {
        return nullptr;
    }
    size_t bytes;
    if (bogusSize(count, size, &bytes)) {
        return fail("Bogus memory allocation size\n", nullOnFailure);
    }
    void *p = std::malloc(bytes);
    if (!p) {
        return fail("Out of memory\n", nullOnFailure);
    }
    return p;
}

void *checkedAllocArray(int count, int size)
{
    return checkedAllocCount(count, size, true);
}

void *reallocArrayChecked(void *block, int count, int size, bool nullOnFailure)
{
    if (count == 0) {
        std::free(block);
        return nullptr;
    }
    size_t bytes;
    if (bogusSize(count, size, &bytes)) {
        std::free(block);
        return fail("Bogus memory allocation size\n", nullOnFailure);
    }
    void *p = std::realloc(block, bytes);
    if (!p) {
        // A failed realloc leaves the old block allocated, so it is freed here; after a null
        // result the caller's old pointer is dead.
        std::free(block);
        return fail("Out of memory\n", nullOnFailure);
    }
    return p;
}

char *copyStringPrefix(const char *text, size_t n)
{
    // Zeroed memory supplies the terminator that strncpy omits when text has n or more bytes, and
    // makes null text an empty string.
    auto *p = static_cast<char *>(std::calloc(n + 1, 1));
    if (!p) {
        fail("Out of memory\n", false);
    }
    if (text) {
        std::strncpy(p, text, n);
    }
    return p;
}
