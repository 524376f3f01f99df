#ifndef CORVANE_OBJECTS_BUFFERPOOL_H
#define CORVANE_OBJECTS_BUFFERPOOL_H

#include <cstddef>
#include <memory>

// Work buffers of streams and decoders, kept per thread once their user is done with them, for the next one:
// a page fetches hundreds of objects and opens some fifteen compressed streams, and a fresh buffer each time
// costs an allocation, and for the large ones a mapping faulted in page by page and unmapped again.
// A buffer may be handed back on another thread than the one it was taken on.
namespace BufferPool {

// A buffer of size bytes whose contents are undefined.
std::unique_ptr<unsigned char[]> take(size_t size);
// Keeps buffer (taken with the same size) for a later take, or frees it when enough are kept.
void give(std::unique_ptr<unsigned char[]> buffer, size_t size);

} // namespace BufferPool

#endif
