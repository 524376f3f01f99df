#include "objects/BufferPool.h"

#include <array>
#include <vector>

namespace {

class Pool
{
public:
    std::unique_ptr<unsigned char[]> take(size_t size)
    {
        if (Class *c = find(size, false); c && !c->free.empty()) {
            std::unique_ptr<unsigned char[]> buffer = std::move(c->free.back());
            c->free.pop_back();
            return buffer;
        }
        return std::make_unique_for_overwrite<unsigned char[]>(size);
    }
    void give(std::unique_ptr<unsigned char[]> buffer, size_t size)
    {
        Class *c = find(size, true);
        // Streams nest (a filter chain, a form inside a page, an object fetched while another is read): a
        // few buffers of each size serve them all.
        if (buffer && c && c->free.size() < kept) {
            c->free.push_back(std::move(buffer));
        }
    }

private:
    struct Class
    {
        size_t size = 0;
        std::vector<std::unique_ptr<unsigned char[]>> free;
    };
    static constexpr size_t kept = 4;

    // The sizes in use are a handful of constants; a size beyond the classes is simply not kept.
    Class *find(size_t size, bool add)
    {
        for (Class &c : classes) {
            if (c.size == size) {
                return &c;
            }
            if (c.size == 0) {
                if (!add) {
                    return nullptr;
                }
                c.size = size;
                return &c;
            }
        }
        return nullptr;
    }

    std::array<Class, 8> classes;
};

Pool &pool()
{
    thread_local Pool p;
    return p;
}

} // namespace

namespace BufferPool {

std::unique_ptr<unsigned char[]> take(size_t size)
{
    return pool().take(size);
}

void give(std::unique_ptr<unsigned char[]> buffer, size_t size)
{
    pool().give(std::move(buffer), size);
}

} // namespace BufferPool
