#ifndef CORVANE_BASE_GBASE64_H
#define CORVANE_BASE_GBASE64_H

#include <cstddef>
#include <string>

// Standard Base64 with "=" padding.
std::string gbase64Encode(const void *data, size_t length);

#endif
