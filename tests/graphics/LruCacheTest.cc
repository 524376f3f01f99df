#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/LruCache.h"

namespace {

// Records its destruction, which shows which entry the cache dropped.
struct Tracked
{
    Tracked(std::string nameA, std::vector<std::string> *droppedA) : name(std::move(nameA)), dropped(droppedA) {}
    ~Tracked() { dropped->push_back(name); }
    std::string name;
    std::vector<std::string> *dropped;
};

TEST(LruCache, LookupMovesToTheFrontAndPutDropsTheLast)
{
    std::vector<std::string> dropped;
    LruCache<int, Tracked> cache(3);
    EXPECT_EQ(cache.lookup(1), nullptr);
    cache.put(1, std::make_unique<Tracked>("a", &dropped));
    cache.put(2, std::make_unique<Tracked>("b", &dropped));
    cache.put(3, std::make_unique<Tracked>("c", &dropped));
    EXPECT_EQ(cache.size(), 3u);

    // Order now c b a; looking up a makes it a c b, so b is the next to go.
    ASSERT_NE(cache.lookup(1), nullptr);
    EXPECT_EQ(cache.lookup(1)->name, "a");
    cache.put(4, std::make_unique<Tracked>("d", &dropped));
    EXPECT_EQ(dropped, std::vector<std::string>{"b"});
    EXPECT_EQ(cache.lookup(2), nullptr);

    // d a c: looking up c (the last) keeps the others in their order behind it: c d a.
    EXPECT_EQ(cache.lookup(3)->name, "c");
    cache.put(5, std::make_unique<Tracked>("e", &dropped));
    EXPECT_EQ(dropped, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(cache.size(), 3u);
}

TEST(LruCache, EqualKeysAreNotMergedAndTheNewestIsFound)
{
    std::vector<std::string> dropped;
    LruCache<int, Tracked> cache(2);
    cache.put(7, std::make_unique<Tracked>("old", &dropped));
    cache.put(7, std::make_unique<Tracked>("new", &dropped));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.lookup(7)->name, "new");
    EXPECT_TRUE(dropped.empty());
    cache.put(8, std::make_unique<Tracked>("other", &dropped));
    EXPECT_EQ(dropped, std::vector<std::string>{"old"});
}

TEST(LruCache, ACacheWithoutRoomKeepsNothing)
{
    std::vector<std::string> dropped;
    LruCache<int, Tracked> cache(0);
    cache.put(1, std::make_unique<Tracked>("a", &dropped));
    EXPECT_EQ(cache.lookup(1), nullptr);
    EXPECT_EQ(dropped, std::vector<std::string>{"a"});
}

} // namespace
