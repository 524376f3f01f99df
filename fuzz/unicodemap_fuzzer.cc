// unicodeMap files come from the data directory, which a user or a packager may have filled with anything.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/UnicodeMap.h"
#include "fonts/GlobalParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Being static, it is built on the first call and kept for later ones; its empty callback
    // drops error messages.
    static GlobalParamsIniter initer([](ErrorCategory, Goffset, const char *) {});
    char path[] = "/tmp/corvane-unicodemap-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    FILE *f = fdopen(fd, "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    globalParams->addUnicodeMap("Fuzz", path);
    std::unique_ptr<UnicodeMap> map = UnicodeMap::parse("Fuzz");
    // The name is removed after parse, which has to find the file by its path.
    unlink(path);
    if (map) {
        char buf[8];
        for (Unicode u : {0x0u, 0x41u, 0xe9u, 0x20acu, 0x4e00u, 0xffffu, 0x10ffffu, 0xffffffffu}) {
            // Tries room for 0, 4 and 8 bytes, all within buf; a result above n would claim more
            // than was offered.
            for (int n = 0; n <= 8; n += 4) {
                if (map->mapUnicode(u, buf, n) > n) {
                    __builtin_trap();
                }
            }
        }
    }
    return 0;
}
