#ifndef CORVANE_TESTS_SUPPORT_ERRORCAPTURE_H
#define CORVANE_TESTS_SUPPORT_ERRORCAPTURE_H

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/gtypes.h"

namespace testsupport {

// One report made through error().
struct ErrorRecord
{
    ErrorCategory category;
    Goffset pos;
    std::string message;
};

// "category position message", the category as its number: "7 -1 Internal: ...".
inline std::string formatRecord(const ErrorRecord &r)
{
    return std::to_string(r.category) + " " + std::to_string(r.pos) + " " + r.message;
}

// Records every report made through error() while it lives. Captures nest: an inner one takes the reports
// while it lives and hands them back to the outer one when it ends.
class ErrorCapture
{
public:
    ErrorCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        previous = active;
        active = this;
        setErrorCallback(&ErrorCapture::record);
    }
    ~ErrorCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        active = previous;
        if (!previous) {
            setErrorCallback(nullptr);
        }
    }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

    const std::vector<ErrorRecord> &records() const { return list; }
    // The message texts, in order.
    const std::vector<std::string> &messages() const { return texts; }
    // Every record through formatRecord, in order.
    std::vector<std::string> formatted() const
    {
        std::vector<std::string> out;
        for (const ErrorRecord &r : list) {
            out.push_back(formatRecord(r));
        }
        return out;
    }
    // How many messages are exactly `text`.
    int count(const std::string &text) const
    {
        return static_cast<int>(
            std::count_if(list.begin(), list.end(), [&](const ErrorRecord &r) { return r.message == text; }));
    }
    // How many messages contain `fragment`.
    int countContaining(const std::string &fragment) const
    {
        return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const ErrorRecord &r) {
            return r.message.find(fragment) != std::string::npos;
        }));
    }
    void clear()
    {
        list.clear();
        texts.clear();
    }

private:
    // Reports may come from several threads at once.
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static void record(ErrorCategory category, Goffset pos, const char *msg)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (active) {
            active->list.push_back(ErrorRecord{category, pos, msg});
            active->texts.emplace_back(msg);
        }
    }

    static inline ErrorCapture *active = nullptr;
    ErrorCapture *previous = nullptr;
    std::vector<ErrorRecord> list;
    std::vector<std::string> texts;
};

} // namespace testsupport

#endif
