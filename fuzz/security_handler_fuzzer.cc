// Encryption dictionaries from hostile bytes: the input is parsed as one PDF object (normally a dictionary)
// and handed to the security handler, which must refuse or accept it without reading out of bounds; a
// password check follows when it accepts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Error.h"
#include "base/GooString.h"
#include "objects/Parser.h"
#include "objects/SecurityHandler.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Revision 6 checks cost milliseconds by design; keep inputs small.
    if (size > 4096) {
        return 0;
    }
    setErrorCallback(quiet);
    auto str =
        std::make_unique<MemStream>(reinterpret_cast<const char *>(data), 0, static_cast<Goffset>(size), Object());
    Parser parser(nullptr, std::move(str), false);
    Object dict = parser.getObj();
    auto handler = SecurityHandler::make(nullptr, dict);
    if (handler && !handler->isUnencrypted()) {
        handler->checkEncryption(std::nullopt, GooString("user"));
        handler->checkEncryption(std::nullopt, std::nullopt);
        (void)handler->getFileKeyLength();
    }
    setErrorCallback(nullptr);
    return 0;
}
