// Decryption of hostile ciphertext and password checks on hostile key strings: no input may read out of
// bounds or hang. Layout: one control byte (algorithm, key length, revision), 32 key bytes, then data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/GooString.h"
#include "objects/Decrypt.h"
#include "objects/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 33) {
        return 0;
    }
    const unsigned char control = data[0];
    const unsigned char *key = data + 1;
    const char *body = reinterpret_cast<const char *>(data + 33);
    const size_t bodyLen = size - 33;

    auto algo = static_cast<CryptAlgorithm>(control & 3);
    int keyLength = ((control >> 2) & 31) + 1;
    for (Ref ref : {Ref{1, 0}, Ref{0x7fffffff, 0xffff}}) {
        DecryptStream dec(std::make_unique<MemStream>(body, 0, static_cast<Goffset>(bodyLen), Object()), key, algo,
                          keyLength, ref);
        for (int pass = 0; pass < 2; ++pass) {
            if (!dec.rewind()) {
                break;
            }
            while (dec.getChar() != EOF) {
            }
            dec.close();
        }
    }

    // The body split in O, U, OE, UE and a password; revision 6 only for small inputs, as it is slow by design.
    static const int revisions[] = {2, 3, 5, 6};
    int revision = revisions[control >> 6];
    if (revision == 6 && bodyLen > 256) {
        revision = 5;
    }
    size_t part = bodyLen / 5;
    GooString parts[5];
    for (int i = 0; i < 5; ++i) {
        parts[i] = GooString(body + i * part, i == 4 ? bodyLen - 4 * part : part);
    }
    unsigned char fileKey[32];
    bool ownerOk;
    deriveFileKey(revision, keyLength, &parts[0], &parts[1], &parts[2], &parts[3], -4, &parts[4], &parts[4], &parts[4],
                  fileKey, (control & 1) != 0, &ownerOk);
    return 0;
}
