#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "objects/Dict.h"

namespace {

// Readers of one dictionary share it without locks; the one-time sort of a large dictionary must not race
// with any of them. Run under ThreadSanitizer to prove it (the "tsan" label).
TEST(DictConcurrency, LookupsAndIndexReadsOnAFreshLargeDictionary)
{
    for (int round = 0; round < 20; ++round) {
        Dict d(nullptr);
        for (int i = 0; i < 40; ++i) {
            d.add("Key" + std::to_string(39 - i), Object(i));
        }
        std::atomic<bool> go{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) {
                }
                for (int i = 0; i < 40; ++i) {
                    if (t % 2 == 0) {
                        if (d.lookup("Key" + std::to_string(i)).getInt() != 39 - i) {
                            ++failures;
                        }
                    } else {
                        const std::string key = d.getKey(i);
                        if (d.getValNF(i).getInt() != 39 - std::stoi(key.substr(3))) {
                            ++failures;
                        }
                    }
                }
            });
        }
        go = true;
        for (std::thread &th : threads) {
            th.join();
        }
        EXPECT_EQ(failures.load(), 0);
    }
}

} // namespace
