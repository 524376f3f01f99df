#ifndef CORVANE_BASE_GRANDOM_H
#define CORVANE_BASE_GRANDOM_H

#include <cstddef>

// Non-cryptographic random numbers from a generator owned by the calling thread (seeded once from the
// platform's random device), so concurrent draws need no lock.

// n bytes, each uniform in 0..255.
void randomFillBytes(unsigned char *buffer, size_t n);

// Uniform in [0, 1), built from two successive draws.
double randomUnitDouble();

// n bytes from the operating system's cryptographic random source, for values that must not be predictable
// (initialisation vectors of encrypted output). The generator above is unfit for that: one output reveals its
// whole state. Returns false, with the buffer filled from the thread's generator, only when the system source
// cannot be read at all; that is reported through error().
bool secureRandomFillBytes(unsigned char *buffer, size_t n);

#endif
