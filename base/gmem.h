#ifndef CORVANE_BASE_GMEM_H
#define CORVANE_BASE_GMEM_H

#include <cstddef>

// Allocation helpers that refuse sizes which would overflow instead of wrapping. Their messages go straight to
// standard error (not through error()) because they may run when memory is exhausted.

// count * size bytes; null for count 0. Bad sizes print "Bogus memory allocation size", failed allocations
// "Out of memory"; then null when `nullOnFailure`, else the process aborts.
void *checkedAllocCount(int count, int size, bool nullOnFailure = false);

// The same checks, always returning null on failure.
void *checkedAllocArray(int count, int size);

// Resizes (or allocates when block is null); count 0 frees and returns null. On failure the block is freed.
void *reallocArrayChecked(void *block, int count, int size, bool nullOnFailure = false);

// A NUL-terminated copy of at most n bytes of text (stopping at a NUL); free() it. Aborts when out of memory.
char *copyStringPrefix(const char *text, size_t n);

// Overflow checks for size arithmetic done by callers.
inline bool checkedMultiply(int x, int y, int *z)
{
    return __builtin_mul_overflow(x, y, z);
}
inline bool checkedAdd(int x, int y, int *z)
{
    return __builtin_add_overflow(x, y, z);
}

#endif
