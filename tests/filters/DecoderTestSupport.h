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
#include "tests/support/TestSupport.h"

namespace decodertest {

// A committed fixture of tests/data/filters (see make_fixtures.py there).
inline std::string fixture(const std::string &name)
{
    return testsupport::readFile(testsupport::dataPath("filters/" + name));
}

// A memory stream that owns a copy of the bytes, with an optional stream dictionary.
inline std::unique_ptr<Stream> memStream(const std::string &bytes, Object dict = Object())
{
    return std::make_unique<AutoFreeMemStream>(std::vector<char>(bytes.begin(), bytes.end()), std::move(dict));
}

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
    std::string out;
    if (!s.rewind()) {
        return out;
    }
    if (bulk) {
        std::vector<unsigned char> buf(block);
        int n;
        while ((n = s.getChars(block, buf.data())) > 0) {
            out.append(reinterpret_cast<const char *>(buf.data()), n);
        }
    } else {
        int c;
        while ((c = s.getChar()) != EOF) {
            out.push_back(static_cast<char>(c));
        }
    }
    s.close();
    return out;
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

// Collects the messages reported through error() while it lives.
class ErrorCapture
{
public:
    ErrorCapture()
    {
        messages().clear();
        setErrorCallback(&ErrorCapture::record);
    }
    ~ErrorCapture() { setErrorCallback(nullptr); }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

    const std::vector<std::string> &all() const { return messages(); }
    bool contains(const std::string &text) const
    {
        for (const std::string &m : messages()) {
            if (m.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    static std::vector<std::string> &messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void record(ErrorCategory /*category*/, Goffset /*pos*/, const char *msg) { messages().push_back(msg); }
};

} // namespace decodertest

#endif
