#ifndef CORVANE_RASTER_DADAZUPLANES_H
#define CORVANE_RASTER_DADAZUPLANES_H

#include <cstddef>

// Storage of a bitmap's colour and alpha planes. A page-sized plane is touched whole on every page, so planes of
// a huge page or more start on a huge-page boundary and ask the kernel for huge pages, and the last released
// planes are kept for the next bitmap of the same size instead of being faulted in afresh. Every block, kept or
// not, is a malloc-family block: a caller that takes one frees it with free(). Contents are never cleared.
enum class DadazuPlaneKind
{
    color,
    alpha,
};

// Null when out of memory or for a size of 0. `held`, when given, says whether the block comes from the kept
// ones, whose bytes an earlier owner wrote; a fresh block's bytes are indeterminate until written.
unsigned char *allocateDadazuPlane(DadazuPlaneKind kind, size_t bytes, bool *held = nullptr);
// Gives a block of allocateDadazuPlane(kind, bytes) back; null is ignored.
void releaseDadazuPlane(DadazuPlaneKind kind, unsigned char *block, size_t bytes);
// A block of allocateDadazuPlane(kind, bytes) that leaves for good, freed by its new owner.
void disownDadazuPlane(size_t bytes);
// A block that left through disownDadazuPlane, given back by its owner in place of free(): kept for the next
// bitmap of its size as a released one is, so that an image handed to a viewer and dropped after display does
// not leave the next page to fault in fresh memory.
void returnDisownedDadazuPlane(DadazuPlaneKind kind, unsigned char *block, size_t bytes);

// What the kept blocks hold, in blocks and bytes.
struct DadazuPlaneCacheUse
{
    size_t blocks = 0;
    size_t bytes = 0;
};
DadazuPlaneCacheUse dadazuPlaneCacheUse();

#endif
