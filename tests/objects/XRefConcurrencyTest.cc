// Several threads fetching from one table at once: the fetch lock covers the guard set, the lazily read
// sections and the object-stream cache. Run under ThreadSanitizer (the "tsan" label).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/objects/XRefTestSupport.h"

using namespace xreftest;

namespace {

TEST(XRefConcurrencyTest, ParallelFetchesSeeOneConsistentTable)
{
    // Objects 3 and 4 in object stream 2; the first fetches race to parse and cache that stream.
    OpenedTable t(objectStreamFile("3 0 4 7 ", "(three)(four)", "2", {{3, 0}, {4, 1}}));
    ASSERT_TRUE(t.xref->isValid());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 200; ++round) {
                if (render(t.xref->fetch(3, 0)) != "<7468726565>" || render(t.xref->fetch(4, 0)) != "<666f7572>" ||
                    !t.xref->fetch(1, 0).isDictObject()) {
                    ++mismatches;
                }
                if (k == 0 && round % 50 == 0) {
                    // An edit under the same lock, replacing the catalog by another dictionary.
                    Object changed(std::make_unique<Dict>(t.xref.get()));
                    t.xref->setModifiedObject(&changed, {1, 0});
                }
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(t.notices, 0);
}

// Pages rendered over copies of the table: each copy takes the object streams the table has parsed, shared
// rather than parsed again, while the table and the other copies go on fetching from them.
TEST(XRefConcurrencyTest, CopiesShareParsedObjectStreams)
{
    OpenedTable t(objectStreamFile("3 0 4 10 ", "<< /A 3 >><< /B 4 >>", "2", {{3, 0}, {4, 1}}));
    ASSERT_TRUE(t.xref->isValid());
    const Object three = t.xref->fetch(3, 0);
    ASSERT_TRUE(three.isDictObject());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                const std::unique_ptr<XRef> copy = t.xref->copy();
                const Object fromCopy = copy->fetch(3, 0);
                if (!fromCopy.isDictObject() || fromCopy.getDictPtr() != three.getDictPtr() ||
                    render(copy->fetch(4, 0)) != "<< /B 4 >>" || render(t.xref->fetch(4, 0)) != "<< /B 4 >>") {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(t.notices, 0);
}

} // namespace
