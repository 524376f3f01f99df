// ToUnicode and embedded CMap streams come straight from documents; the tokenizer sees their bytes first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/PostScriptTokenizer.h"

namespace {

struct Bytes
{
    const uint8_t *data;
    size_t size;
    size_t pos;

    static int next(void *self)
    {
        auto *b = static_cast<Bytes *>(self);
        return b->pos < b->size ? b->data[b->pos++] : -1;
    }
};

} // namespace

// The first byte chooses the buffer size, so that cutting long tokens is exercised at every length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int bufferSize = 1 + data[0];
    Bytes bytes{data + 1, size - 1, 0};
    PostScriptTokenizer tokenizer(&Bytes::next, &bytes);
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    int length = 0;
    size_t tokens = 0;
    while (tokenizer.nextToken(buffer.data(), bufferSize, &length)) {
        if (length < 0 || length >= bufferSize || buffer[static_cast<size_t>(length)] != '\0' ||
            ++tokens > bytes.size) {
            __builtin_trap();
        }
    }
    return 0;
}
