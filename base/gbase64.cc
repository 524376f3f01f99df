/*
 * Encodes bytes as Base64 text, three bytes to four characters, and pads a shorter last group.
 */
#include "base/gbase64.h"

std::string gbase64Encode(const void *data, size_t length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *in = static_cast<const unsigned char *>(data);
    std::string out;
    // The exact final length: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes 4D 61 6E become 0x4D616E, cut into 19, 22, 5 and 46: "TWFu".
        unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (length - i == 1) {
        // The missing low bits are zero: 4D alone gives "TQ==".
        unsigned v = in[i] << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (length - i == 2) {
        unsigned v = (in[i] << 16) | (in[i + 1] << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}
