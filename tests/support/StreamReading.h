#ifndef CORVANE_TESTS_SUPPORT_STREAMREADING_H
#define CORVANE_TESTS_SUPPORT_STREAMREADING_H

#include <cstdio>
#include <string>

#include "objects/Stream.h"

namespace testsupport {

// Every byte through getChar, one pass (rewind, reads, close); empty when the rewind fails.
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

} // namespace testsupport

#endif
