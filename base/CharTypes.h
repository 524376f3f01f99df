#ifndef CORVANE_BASE_CHARTYPES_H
#define CORVANE_BASE_CHARTYPES_H

#include <cstdint>

// A Unicode code point. Values above U+10FFFF can reach the library from damaged data and are handled, not
// assumed away.
using Unicode = std::uint32_t;

// A character code of a font or an encoding.
using CharCode = std::uint32_t;

#endif
