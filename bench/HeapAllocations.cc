/*
 * Counts operator new calls per thread on top of malloc; deletes never lower the count.
 */
#include "bench/HeapAllocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long long newCalls = 0;
}

long long heapAllocations()
{
    return newCalls;
}

void *operator new(std::size_t n)
{
    ++newCalls;
    // malloc(0) may return null, which would throw here.
    if (void *p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
