#ifndef CORVANE_TESTS_FILTERS_FILTERTESTSUPPORT_H
#define CORVANE_TESTS_FILTERS_FILTERTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace filtertest {

// The messages reported while one of these lives, in order.
class MessageCapture
{
public:
    MessageCapture()
    {
        list().clear();
        setErrorCallback(collect);
    }
    ~MessageCapture() { setErrorCallback(nullptr); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;
    const std::vector<std::string> &messages() const { return list(); }
    void clear() { list().clear(); }

private:
    static std::vector<std::string> &list()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void collect(ErrorCategory, Goffset, const char *msg) { list().emplace_back(msg); }
};

// A base stream that owns a copy of the bytes.
inline std::unique_ptr<Stream> memStream(const std::string &bytes, Object &&dict = Object())
{
    return std::make_unique<AutoFreeMemStream>(std::vector<char>(bytes.begin(), bytes.end()), std::move(dict));
}

// Every byte through getChar, one pass (rewind, reads, close).
inline std::string readByChar(Stream *str)
{
    std::string out;
    if (!str->rewind()) {
        return out;
    }
    for (int c; (c = str->getChar()) != EOF;) {
        out.push_back(static_cast<char>(c));
    }
    str->close();
    return out;
}

// Every byte through getChars in pieces of the given size.
inline std::string readByChunks(Stream *str, int chunk)
{
    std::string out;
    if (!str->rewind()) {
        return out;
    }
    std::vector<unsigned char> buf(chunk);
    for (;;) {
        const int n = str->getChars(chunk, buf.data());
        out.append(reinterpret_cast<const char *>(buf.data()), n);
        if (n < chunk) {
            break;
        }
    }
    str->close();
    return out;
}

} // namespace filtertest

#endif
