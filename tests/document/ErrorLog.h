#ifndef CORVANE_TESTS_DOCUMENT_ERRORLOG_H
#define CORVANE_TESTS_DOCUMENT_ERRORLOG_H

#include <string>
#include <vector>

#include "tests/support/ErrorCapture.h"

namespace doctest {

// Collects every message reported through error() while it lives; count and contains match whole messages.
class ErrorLog : public testsupport::ErrorCapture
{
public:
    const std::vector<std::string> &all() const { return messages(); }
    bool contains(const std::string &text) const { return count(text) > 0; }
};

} // namespace doctest

#endif
