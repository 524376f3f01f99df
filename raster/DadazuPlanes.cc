#include "raster/DadazuPlanes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace {

// The huge-page size of x86-64 and of AArch64 with 4 KiB pages. Smaller planes are ordinary blocks: a huge page
// would not pay for itself, and the allocator already recycles blocks of that size.
constexpr size_t hugePageBytes = size_t{2} << 20;

// A page's planes at 300 dpi (A4 colour plus alpha, or a soft mask) stay well under the cap; a second thread's
// page fits beside them. Bigger pages are released to the system as before.
constexpr size_t maxBlocksPerKind = 2;
constexpr size_t maxCachedBytes = size_t{96} << 20;

struct CachedPlane
{
    DadazuPlaneKind kind;
    size_t bytes;
    unsigned char *block;
};

// Released planes, oldest first, and the count of cache-sized planes in use, which tells an idle process from a
// busy one.
class PlaneCache
{
public:
    unsigned char *take(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++inUse;
        // The newest block first: it is the likeliest to be still in the processor's caches.
        for (auto it = planes.rbegin(); it != planes.rend(); ++it) {
            if (it->bytes == bytes) {
                unsigned char *block = it->block;
                cachedBytes -= bytes;
                planes.erase(std::next(it).base());
                return block;
            }
        }
        return nullptr;
    }

    // A block that could not be made after take() found none.
    void untake()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --inUse;
    }

    // Frees what the bounds leave out, outside the lock. A block disowned earlier no longer counts as in use.
    void put(DadazuPlaneKind kind, unsigned char *block, size_t bytes, bool counted)
    {
        std::vector<unsigned char *> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (counted) {
                --inUse;
            }
            if (bytes > maxCachedBytes) {
                dropped.push_back(block);
            } else {
                planes.push_back({kind, bytes, block});
                cachedBytes += bytes;
                trim(kind, dropped);
            }
        }
        for (unsigned char *b : dropped) {
            std::free(b);
        }
    }

    void disown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --inUse;
    }

    DadazuPlaneCacheUse use()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return {planes.size(), cachedBytes};
    }

private:
    void trim(DadazuPlaneKind kind, std::vector<unsigned char *> &dropped)
    {
        // With no plane in use nobody is rendering: one page's planes, the newest of each kind, are enough for
        // the next page.
        const size_t perKind = inUse == 0 ? 1 : maxBlocksPerKind;
        while (count(kind) > perKind) {
            dropOldest(kind, dropped);
        }
        if (inUse == 0) {
            for (DadazuPlaneKind other : {DadazuPlaneKind::color, DadazuPlaneKind::alpha}) {
                while (count(other) > perKind) {
                    dropOldest(other, dropped);
                }
            }
        }
        while (cachedBytes > maxCachedBytes) {
            dropped.push_back(planes.front().block);
            cachedBytes -= planes.front().bytes;
            planes.erase(planes.begin());
        }
    }

    size_t count(DadazuPlaneKind kind) const
    {
        return static_cast<size_t>(
            std::count_if(planes.begin(), planes.end(), [kind](const CachedPlane &p) { return p.kind == kind; }));
    }

    void dropOldest(DadazuPlaneKind kind, std::vector<unsigned char *> &dropped)
    {
        auto it = std::find_if(planes.begin(), planes.end(), [kind](const CachedPlane &p) { return p.kind == kind; });
        dropped.push_back(it->block);
        cachedBytes -= it->bytes;
        planes.erase(it);
    }

    std::mutex mutex;
    std::vector<CachedPlane> planes;
    size_t cachedBytes = 0;
    size_t inUse = 0;
};

// Never destroyed: bitmaps may be released by other static objects' destructors at exit. What it still holds
// then stays reachable, so it is no leak.
PlaneCache &planeCache()
{
    static PlaneCache *cache = new PlaneCache;
    return *cache;
}

unsigned char *allocateHugePageAligned(size_t bytes)
{
    void *block = nullptr;
    if (posix_memalign(&block, hugePageBytes, bytes) != 0) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    // Only the whole huge pages inside the block: advising the tail would fault in memory past its end. A
    // refusal (huge pages off, an old kernel) leaves ordinary pages, which is no error.
    madvise(block, bytes / hugePageBytes * hugePageBytes, MADV_HUGEPAGE);
#endif
    return static_cast<unsigned char *>(block);
}

} // namespace

unsigned char *allocateDadazuPlane(DadazuPlaneKind, size_t bytes, bool *held)
{
    if (held) {
        *held = false;
    }
    if (bytes == 0) {
        return nullptr;
    }
    if (bytes < hugePageBytes) {
        return static_cast<unsigned char *>(std::malloc(bytes));
    }
    PlaneCache &cache = planeCache();
    if (unsigned char *block = cache.take(bytes)) {
        if (held) {
            *held = true;
        }
        return block;
    }
    unsigned char *block = allocateHugePageAligned(bytes);
    if (!block) {
        cache.untake();
    }
    return block;
}

namespace {

// A block of a released bitmap (counted as in use until now) or one given back after it was disowned.
void giveBackPlane(DadazuPlaneKind kind, unsigned char *block, size_t bytes, bool counted)
{
    if (!block) {
        return;
    }
    if (bytes < hugePageBytes) {
        std::free(block);
        return;
    }
    planeCache().put(kind, block, bytes, counted);
}

} // namespace

void releaseDadazuPlane(DadazuPlaneKind kind, unsigned char *block, size_t bytes)
{
    giveBackPlane(kind, block, bytes, true);
}

void disownDadazuPlane(size_t bytes)
{
    if (bytes >= hugePageBytes) {
        planeCache().disown();
    }
}

void returnDisownedDadazuPlane(DadazuPlaneKind kind, unsigned char *block, size_t bytes)
{
    giveBackPlane(kind, block, bytes, false);
}

DadazuPlaneCacheUse dadazuPlaneCacheUse()
{
    return planeCache().use();
}
