#include "base/grandom.h"

#include <random>

namespace {

std::minstd_rand &threadGenerator()
{
    thread_local std::minstd_rand generator = [] {
        std::random_device device;
        unsigned long seed = static_cast<unsigned long>(device()) % 2147483647UL;
        return std::minstd_rand(seed == 0 ? 1 : seed);
    }();
    return generator;
}

} // namespace

void randomFillBytes(unsigned char *buffer, size_t n)
{
    std::uniform_int_distribution<unsigned int> byteDistribution(0, 255);
    auto &generator = threadGenerator();
    for (size_t i = 0; i < n; ++i) {
        buffer[i] = static_cast<unsigned char>(byteDistribution(generator));
    }
}

double randomUnitDouble()
{
    auto &generator = threadGenerator();
    double r1 = static_cast<double>(generator());
    double r2 = static_cast<double>(generator());
    constexpr double range = 2147483646.0;
    return ((r2 - 1) * range + (r1 - 1)) / (range * range);
}
