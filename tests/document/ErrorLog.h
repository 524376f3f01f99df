#ifndef CORVANE_TESTS_DOCUMENT_ERRORLOG_H
#define CORVANE_TESTS_DOCUMENT_ERRORLOG_H

#include <algorithm>
#include <string>
#include <vector>

#include "base/Error.h"

namespace doctest {

// Collects every message reported through error() while it lives.
class ErrorLog
{
public:
    ErrorLog()
    {
        messages().clear();
        setErrorCallback(&ErrorLog::record);
    }
    ~ErrorLog() { setErrorCallback(nullptr); }
    ErrorLog(const ErrorLog &) = delete;
    ErrorLog &operator=(const ErrorLog &) = delete;

    const std::vector<std::string> &all() const { return messages(); }
    int count(const std::string &text) const
    {
        return static_cast<int>(std::count(messages().begin(), messages().end(), text));
    }
    bool contains(const std::string &text) const { return count(text) > 0; }
    void clear() { messages().clear(); }

private:
    static std::vector<std::string> &messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void record(ErrorCategory, Goffset, const char *msg) { messages().emplace_back(msg); }
};

} // namespace doctest

#endif
