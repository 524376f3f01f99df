#ifndef CORVANE_TESTS_OBJECTS_CRYPTFIXTURES_H
#define CORVANE_TESTS_OBJECTS_CRYPTFIXTURES_H

// Shared by the cipher, key-derivation and security-handler tests: hex helpers, seeded random data, openssl
// as an oracle, and the cases of tests/data/objects/crypt/cases.txt (made by make_fixtures.sh from files
// encrypted by qpdf and mutool; the keys in it are what `qpdf --show-encryption-key` reports).

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace crypttest {

inline std::string fromHex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string toHex(const void *data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    const unsigned char *p = static_cast<const unsigned char *>(data);
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

inline std::string toHex(const std::string &s)
{
    return toHex(s.data(), s.size());
}

inline std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto &c : out) {
        c = static_cast<char>(gen() & 0xff);
    }
    return out;
}

// openssl reading `input` from a file; its raw standard output.
inline std::string openssl(const std::string &args, const std::string &input)
{
    testsupport::TempFile in(input);
    int status = 0;
    std::string out = testsupport::runCommand("openssl " + args + " < '" + in.path() + "' 2>/dev/null", &status);
    return status == 0 ? out : std::string("openssl failed");
}

// One record of cases.txt: key -> value, binary values hex-decoded by the reader.
using FixtureCase = std::map<std::string, std::string>;

inline std::vector<FixtureCase> loadCryptCases()
{
    std::vector<FixtureCase> cases;
    std::istringstream in(testsupport::readFile(testsupport::dataPath("objects/crypt/cases.txt")));
    std::string line;
    FixtureCase current;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!current.empty()) {
                cases.push_back(current);
            }
            current.clear();
            continue;
        }
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        current[key] = value;
    }
    if (!current.empty()) {
        cases.push_back(current);
    }
    return cases;
}

} // namespace crypttest

#endif
