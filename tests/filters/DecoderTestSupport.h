#ifndef CORVANE_TESTS_FILTERS_DECODERTESTSUPPORT_H
#define CORVANE_TESTS_FILTERS_DECODERTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace decodertest {

// A committed fixture of tests/data/filters (see make_fixtures.py there).
inline std::string fixture(const std::string &name)
{
    return testsupport::readFile(testsupport::dataPath("filters/" + name));
}

using filtertest::memStream;

// A stream dictionary built from integer entries.
inline Object intDict(std::initializer_list<std::pair<const char *, int>> entries)
{
    auto dict = std::make_unique<Dict>(nullptr);
    for (const auto &[key, value] : entries) {
        dict->add(key, Object(value));
    }
    return Object(std::move(dict));
}

// Every byte of one pass, read with getChar (bulk false) or getChars in blocks of `block` bytes.
inline std::string readAll(Stream &s, bool bulk = true, int block = 4096)
{
    return bulk ? filtertest::readByChunks(&s, block) : filtertest::readByChar(&s);
}

// Compares decoded bytes, reporting sizes and the first difference rather than printing both buffers.
inline ::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected)
{
    const size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at byte " << i << " of " << actual.size() << " (expected " << expected.size()
                   << " bytes): " << int(static_cast<unsigned char>(actual[i])) << " instead of "
                   << int(static_cast<unsigned char>(expected[i]));
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

// The messages reported while it lives, with a search by part of the text.
class ErrorCapture : public testsupport::ErrorCapture
{
public:
    const std::vector<std::string> &all() const { return messages(); }
    bool contains(const std::string &text) const { return countContaining(text) > 0; }
};

} // namespace decodertest

#endif
