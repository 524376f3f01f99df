#ifndef CORVANE_GRAPHICS_LRUCACHE_H
#define CORVANE_GRAPHICS_LRUCACHE_H

// A cache of a few owned values, the most recently used first: the ICC-based colour spaces an output device
// has parsed and the graphics-state dictionaries of a resource node. Capacities are a handful of entries, so a
// linear scan of one vector beats any hashing.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <typename Key, typename Value> class LruCache
{
public:
    explicit LruCache(std::size_t capacityA) : capacity(capacityA) { entries.reserve(capacity); }
    LruCache(const LruCache &) = delete;
    LruCache &operator=(const LruCache &) = delete;

    // The value of the first entry with that key, which becomes the most recently used (the entries in front
    // of it move back by one); null when there is none. The cache keeps the value.
    Value *lookup(const Key &key)
    {
        auto it = std::find_if(entries.begin(), entries.end(), [&key](const Entry &e) { return e.first == key; });
        if (it == entries.end()) {
            return nullptr;
        }
        std::rotate(entries.begin(), it, it + 1);
        return entries.front().second.get();
    }

    // Inserts at the front, dropping the least recently used entry when the cache is full. An entry already
    // held under the key is not looked for: lookup finds the newer one first.
    void put(const Key &key, std::unique_ptr<Value> value)
    {
        if (capacity == 0) {
            return;
        }
        if (entries.size() == capacity) {
            entries.pop_back();
        }
        entries.emplace(entries.begin(), key, std::move(value));
    }

    std::size_t size() const { return entries.size(); }
    std::size_t getCapacity() const { return capacity; }

private:
    using Entry = std::pair<Key, std::unique_ptr<Value>>;

    std::size_t capacity;
    std::vector<Entry> entries;
};

#endif
