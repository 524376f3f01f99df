/*
 * Supplies random bytes and fractions from two sources. The fast one is a small generator per
 * thread, created and seeded on that thread's first draw. The secure one asks the kernel, first
 * through getrandom() where it was compiled in, then through /dev/urandom, and falls back to the
 * thread's generator after reporting an error.
 */
#include "base/grandom.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#if defined(__has_include)
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#if defined(__GLIBC__) || (defined(__ANDROID_API__) && __ANDROID_API__ >= 28)
#define CORVANE_HAVE_GETRANDOM 1
#endif
#endif
#endif

#include "base/Error.h"

namespace {

std::minstd_rand &threadGenerator()
{
    thread_local std::minstd_rand generator = [] {
        std::random_device device;
        // The generator's states run from 1 to 2147483646, so the seed is reduced modulo
        // 2147483647 and a remainder of 0 becomes 1.
        unsigned long seed = static_cast<unsigned long>(device()) % 2147483647UL;
        return std::minstd_rand(seed == 0 ? 1 : seed);
    }();
    return generator;
}

} // namespace

void randomFillBytes(unsigned char *buffer, size_t n)
{
    // Drawn as unsigned int because the standard does not allow character types for this
    // distribution.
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
    // The draws act as two digits in base 2147483646, the second being the high one: r1 = 1 and r2
    // = 1073741824 give 0.5.
    return ((r2 - 1) * range + (r1 - 1)) / (range * range);
}

namespace {

// getrandom() where the C library has it (glibc 2.25, Android API 28); /dev/urandom otherwise or when the
// kernel lacks the call.
bool readSystemRandom(unsigned char *buffer, size_t n)
{
    // Shared by both sources, so /dev/urandom continues after the bytes getrandom() already
    // delivered.
    size_t done = 0;
#if defined(CORVANE_HAVE_GETRANDOM)
    while (done < n) {
        ssize_t got = getrandom(buffer + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (done == n) {
        return true;
    }
#endif
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    while (done < n) {
        ssize_t got = read(fd, buffer + done, n - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file stops the loop too, since a read of 0 bytes would otherwise repeat forever.
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == n;
}

} // namespace

bool secureRandomFillBytes(unsigned char *buffer, size_t n)
{
    if (n == 0 || readSystemRandom(buffer, n)) {
        return true;
    }
    error(errInternal, -1, "Couldn't read the system's random source");
    // Refills from the start, replacing any bytes the system source did deliver.
    randomFillBytes(buffer, n);
    return false;
}
