#ifndef CORVANE_BENCH_HEAPALLOCATIONS_H
#define CORVANE_BENCH_HEAPALLOCATIONS_H

// The benchmark program replaces the global operator new to count heap allocations, so that benchmarks can
// report how many their hot loops make.

// Allocations through operator new made by the calling thread so far.
long long heapAllocations();

#endif
