#ifndef CORVANE_BASE_GRANDOM_H
#define CORVANE_BASE_GRANDOM_H

#include <cstddef>

// Non-cryptographic random numbers from a generator owned by the calling thread (seeded once from the
// platform's random device), so concurrent draws need no lock.

// n bytes, each uniform in 0..255.
void randomFillBytes(unsigned char *buffer, size_t n);

// Uniform in [0, 1), built from two successive draws.
double randomUnitDouble();

#endif
