#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "objects/Object.h"

namespace {

// Strings a reader's pool hands out travel to other threads, which read them and let them go while the reader
// writes its next strings over the ones released. Run under ThreadSanitizer to show that a string is never
// written over while another thread still reads it (the "tsan" label).
TEST(ObjectStringConcurrency, StringsReadAndReleasedByOtherThreadsWhileThePoolReusesThem)
{
    constexpr int rounds = 2000;
    constexpr int readers = 3;
    std::mutex lock;
    std::vector<Object> handedOver;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&] {
            while (true) {
                Object taken;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (handedOver.empty()) {
                        if (done.load()) {
                            return;
                        }
                        continue;
                    }
                    taken = std::move(handedOver.back());
                    handedOver.pop_back();
                }
                const GooString *s = taken.getString();
                // Every string is a run of one letter: a write over it while read would mix two.
                for (char c : *s) {
                    if (c != (*s)[0]) {
                        ++wrong;
                        break;
                    }
                }
            }
        });
    }
    ObjectStringPool pool;
    for (int i = 0; i < rounds; ++i) {
        Object made = pool.make(std::string(16 + i % 50, static_cast<char>('a' + i % 26)));
        std::lock_guard<std::mutex> guard(lock);
        handedOver.push_back(made.copy());
    }
    done.store(true);
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
