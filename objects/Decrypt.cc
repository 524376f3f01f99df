/*
 * Implements the ciphers, key derivation and filter streams behind PDF encryption. A password goes
 * through deriveFileKey, which checks it against the document's stored entries and yields the file
 * key; makeObjectKey then mixes in an object's number, and the crypt streams run RC4 or AES in CBC
 * mode under the result. Each stream keeps its cipher state between single-byte reads, so
 * restarting the source and restarting the cipher must go together, which is what the rewind
 * methods do. A decrypting AES stream must be rewound before its first read, because only that
 * loads the initialisation vector.
 */
#include "objects/Decrypt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/grandom.h"
#include "objects/Digest.h"

//------------------------------------------------------------------------
// RC4
//------------------------------------------------------------------------

void rc4InitKey(const unsigned char *key, int keyLen, Rc4State *state)
{
    for (int i = 0; i < 256; ++i) {
        state->s[i] = static_cast<unsigned char>(i);
    }
    state->x = state->y = 0;
    // Without a key the table stays the identity permutation; going on would read key[0].
    if (keyLen <= 0) {
        return;
    }
    unsigned char j = 0;
    for (int i = 0, k = 0; i < 256; ++i) {
        // The cast keeps j within 0 to 255. The key is reused cyclically: with 5 bytes, step 5
        // takes key[0] again.
        j = static_cast<unsigned char>(j + state->s[i] + key[k]);
        std::swap(state->s[i], state->s[j]);
        if (++k == keyLen) {
            k = 0;
        }
    }
}

// XOR with the key stream undoes itself, so this both encrypts and decrypts. The state moves on,
// so long data may be passed in successive pieces.
void rc4Crypt(Rc4State *state, unsigned char *data, int len)
{
    for (int i = 0; i < len; ++i) {
        data[i] ^= rc4NextByte(state);
    }
}

//------------------------------------------------------------------------
// AES (FIPS 197), table-driven: the S-boxes and the round tables that combine SubBytes with MixColumns are
// built at compile time, so a block costs 16 lookups per round and nothing is computed while streaming.
//------------------------------------------------------------------------

namespace {

// Doubling in the AES field of 256 elements. A bit pushed out at the top is folded back with 0x1b:
// 0x80 becomes 0x100, and after the XOR and the cast 0x1b.
constexpr unsigned char gfDouble(unsigned char a)
{
    return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
}

// Shift-and-add multiplication in which adding is XOR; for b = 3 the result is a ^ gfDouble(a).
constexpr unsigned char gfMul(unsigned char a, unsigned char b)
{
    unsigned char p = 0;
    while (b) {
        if (b & 1) {
            p ^= a;
        }
        a = gfDouble(a);
        b >>= 1;
    }
    return p;
}

// te[k] and td[k] hold the entries of table 0 rotated right by 8 * k bits, one table per byte
// position, so that a round needs no rotations.
struct AesTables
{
    unsigned char sbox[256];
    unsigned char invSbox[256];
    uint32_t te[4][256];
    uint32_t td[4][256];
};

constexpr uint32_t rotr8(uint32_t w)
{
    return (w >> 8) | (w << 24);
}

constexpr AesTables buildAesTables()
{
    AesTables t{};
    // Multiplicative inverses through powers of the generator 3: inv(3^i) = 3^(255 - i).
    unsigned char exp[255] = {}, log[256] = {};
    unsigned char p = 1;
    // Multiplying by 3 is p ^ 2p. The powers run through all 255 nonzero values once, so every log
    // entry but log[0] is filled; zero has no logarithm and is handled apart below.
    for (int i = 0; i < 255; ++i) {
        exp[i] = p;
        log[p] = static_cast<unsigned char>(i);
        p = static_cast<unsigned char>(p ^ gfDouble(p));
    }
    for (int x = 0; x < 256; ++x) {
        // The remainder matters for x = 1: its logarithm 0 gives index 255, one past the table,
        // which wraps to exp[0] = 1.
        unsigned char inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
        unsigned char s = inv;
        // XORs the inverse with itself rotated left by 1 to 4 bits. For x = 0 all of that is 0, so
        // sbox[0] is 0x63 and invSbox[0x63] is 0.
        for (int r = 1; r <= 4; ++r) {
            s ^= static_cast<unsigned char>((inv << r) | (inv >> (8 - r)));
        }
        s ^= 0x63;
        t.sbox[x] = s;
        t.invSbox[s] = static_cast<unsigned char>(x);
    }
    // A second loop, because the first fills invSbox in the order of the S-box values; it is
    // complete only once that loop has ended.
    for (int x = 0; x < 256; ++x) {
        unsigned char s = t.sbox[x];
        // The column that one substituted byte contributes: 2s, s, s, 3s from the top byte down.
        // For x = 0, s is 0x63 and the entry 0xc66363a5.
        uint32_t e = (uint32_t(gfMul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | gfMul(s, 3);
        unsigned char si = t.invSbox[x];
        uint32_t d = (uint32_t(gfMul(si, 14)) << 24) | (uint32_t(gfMul(si, 9)) << 16) | (uint32_t(gfMul(si, 13)) << 8) |
                     gfMul(si, 11);
        for (int k = 0; k < 4; ++k) {
            t.te[k][x] = e;
            t.td[k][x] = d;
            e = rotr8(e);
            d = rotr8(d);
        }
    }
    return t;
}

constexpr AesTables aes = buildAesTables();

inline uint32_t loadBE32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void storeBE32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline uint32_t subWord(uint32_t w)
{
    return (uint32_t(aes.sbox[w >> 24]) << 24) | (uint32_t(aes.sbox[(w >> 16) & 0xff]) << 16) |
           (uint32_t(aes.sbox[(w >> 8) & 0xff]) << 8) | aes.sbox[w & 0xff];
}

// The td tables apply the inverse S-box before mixing. Sending each byte through sbox first
// cancels that, which leaves the inverse column mixing alone.
inline uint32_t invMixColumn(uint32_t w)
{
    return aes.td[0][aes.sbox[w >> 24]] ^ aes.td[1][aes.sbox[(w >> 16) & 0xff]] ^ aes.td[2][aes.sbox[(w >> 8) & 0xff]] ^
           aes.td[3][aes.sbox[w & 0xff]];
}

// Four key words give 10 rounds and 44 round-key words, eight give 14 rounds and 60, so roundKeys
// must have room for 60.
void aesExpandKey(AesState *state, const unsigned char *key, int keyWords, bool forDecryption)
{
    int rounds = keyWords + 6;
    int total = 4 * (rounds + 1);
    uint32_t *w = state->roundKeys;
    for (int i = 0; i < keyWords; ++i) {
        w[i] = loadBE32(key + 4 * i);
    }
    uint32_t rcon = 0x01;
    for (int i = keyWords; i < total; ++i) {
        uint32_t temp = w[i - 1];
        // At each multiple of the key length the previous word is rotated left by one byte,
        // substituted and XORed with a round constant in its top byte. The constant doubles in the
        // field, so after 0x80 comes 0x1b and not 0x100.
        if (i % keyWords == 0) {
            temp = subWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = gfDouble(static_cast<unsigned char>(rcon));
        } else if (keyWords > 6 && i % keyWords == 4) {
            // Only 256-bit keys get this extra substitution, first at word 12.
            temp = subWord(temp);
        }
        w[i] = w[i - keyWords] ^ temp;
    }
    state->rounds = rounds;
    if (forDecryption) {
        // Equivalent inverse cipher: round keys in reverse order, the middle ones through InvMixColumns.
        for (int i = 0, j = total - 4; i < j; i += 4, j -= 4) {
            // Groups of four words change places, but the order inside a group stays, since each
            // word belongs to a fixed column.
            for (int k = 0; k < 4; ++k) {
                std::swap(w[i + k], w[j + k]);
            }
        }
        // The first and last round keys are left alone because no column mixing happens next to
        // them. With 44 words this covers 4 to 39.
        for (int i = 4; i < total - 4; ++i) {
            w[i] = invMixColumn(w[i]);
        }
    }
}

// Takes round keys expanded with forDecryption false. The input is loaded completely before
// anything is stored, so out may be the same buffer as in.
void aesEncryptRaw(const uint32_t *rk, int rounds, const unsigned char in[16], unsigned char out[16])
{
    uint32_t s0 = loadBE32(in) ^ rk[0];
    uint32_t s1 = loadBE32(in + 4) ^ rk[1];
    uint32_t s2 = loadBE32(in + 8) ^ rk[2];
    uint32_t s3 = loadBE32(in + 12) ^ rk[3];
    const auto &te = aes.te;
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Taking the four bytes from successive columns performs the row shift. The results go to
        // temporaries because all four new columns still need the old ones.
        uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xff] ^ te[2][(s2 >> 8) & 0xff] ^ te[3][s3 & 0xff] ^ rk[0];
        uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xff] ^ te[2][(s3 >> 8) & 0xff] ^ te[3][s0 & 0xff] ^ rk[1];
        uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xff] ^ te[2][(s0 >> 8) & 0xff] ^ te[3][s1 & 0xff] ^ rk[2];
        uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xff] ^ te[2][(s1 >> 8) & 0xff] ^ te[3][s2 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const unsigned char *sb = aes.sbox;
    // The final round has no column mixing, so it uses plain S-box bytes instead of the round
    // tables.
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return ((uint32_t(sb[a >> 24]) << 24) | (uint32_t(sb[(b >> 16) & 0xff]) << 16) |
                (uint32_t(sb[(c >> 8) & 0xff]) << 8) | sb[d & 0xff]) ^
               k;
    };
    storeBE32(out, last(s0, s1, s2, s3, rk[0]));
    storeBE32(out + 4, last(s1, s2, s3, s0, rk[1]));
    storeBE32(out + 8, last(s2, s3, s0, s1, rk[2]));
    storeBE32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

// Needs round keys expanded with forDecryption true; their reversed, premixed order is what lets
// this loop run forwards like the encrypting one. The columns are picked in the opposite
// direction, which undoes the row shift.
void aesDecryptRaw(const uint32_t *rk, int rounds, const unsigned char in[16], unsigned char out[16])
{
    uint32_t s0 = loadBE32(in) ^ rk[0];
    uint32_t s1 = loadBE32(in + 4) ^ rk[1];
    uint32_t s2 = loadBE32(in + 8) ^ rk[2];
    uint32_t s3 = loadBE32(in + 12) ^ rk[3];
    const auto &td = aes.td;
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xff] ^ td[2][(s2 >> 8) & 0xff] ^ td[3][s1 & 0xff] ^ rk[0];
        uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xff] ^ td[2][(s3 >> 8) & 0xff] ^ td[3][s2 & 0xff] ^ rk[1];
        uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xff] ^ td[2][(s0 >> 8) & 0xff] ^ td[3][s3 & 0xff] ^ rk[2];
        uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xff] ^ td[2][(s1 >> 8) & 0xff] ^ td[3][s0 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const unsigned char *isb = aes.invSbox;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return ((uint32_t(isb[a >> 24]) << 24) | (uint32_t(isb[(b >> 16) & 0xff]) << 16) |
                (uint32_t(isb[(c >> 8) & 0xff]) << 8) | isb[d & 0xff]) ^
               k;
    };
    storeBE32(out, last(s0, s3, s2, s1, rk[0]));
    storeBE32(out + 4, last(s1, s0, s3, s2, rk[1]));
    storeBE32(out + 8, last(s2, s1, s0, s3, rk[2]));
    storeBE32(out + 12, last(s3, s2, s1, s0, rk[3]));
}

} // namespace

void aes128ExpandKey(AesState *state, const unsigned char key[16], bool forDecryption)
{
    aesExpandKey(state, key, 4, forDecryption);
}

void aes256ExpandKey(AesState *state, const unsigned char key[32], bool forDecryption)
{
    aesExpandKey(state, key, 8, forDecryption);
}

// buf is both the chaining value and the output: on entry it holds the previous ciphertext block,
// or the initialisation vector before the first one, and on return the new ciphertext block.
void aesCbcEncryptBlock(AesState *state, const unsigned char in[16])
{
    unsigned char block[16];
    for (int i = 0; i < 16; ++i) {
        block[i] = in[i] ^ state->buf[i];
    }
    aesEncryptRaw(state->roundKeys, state->rounds, block, state->buf);
    state->bufIndex = 0;
}

// Leaves the plain bytes in buf from bufIndex up to 16. The chaining value is kept separately in
// chain, which the caller must have loaded with the initialisation vector before the first block.
void aesCbcDecryptBlock(AesState *state, const unsigned char in[16], bool last)
{
    unsigned char plain[16];
    aesDecryptRaw(state->roundKeys, state->rounds, in, plain);
    for (int i = 0; i < 16; ++i) {
        state->buf[i] = plain[i] ^ state->chain[i];
    }
    // Must follow the XOR above, which still needs the preceding ciphertext block.
    std::memcpy(state->chain, in, 16);
    state->bufIndex = 0;
    if (last) {
        // The last byte gives the number of padding bytes. The data are moved to the end of buf so
        // that readers can stop at 16 as for any block: with 5 padding bytes, 11 data bytes land
        // at 5 to 15 and bufIndex is 5. A count of 16, or one out of range, leaves nothing to
        // read.
        int pad = state->buf[15];
        if (pad < 1 || pad > 16) {
            state->bufIndex = 16;
        } else {
            std::memmove(state->buf + pad, state->buf, 16 - pad);
            state->bufIndex = pad;
        }
    }
}

//------------------------------------------------------------------------
// Object keys
//------------------------------------------------------------------------

int makeObjectKey(CryptAlgorithm algorithm, const unsigned char *fileKey, int keyLength, int objNum, int objGen,
                  unsigned char objectKey[32])
{
    // A missing file key counts as length 0. The remaining bytes of objectKey are zeroed, so all
    // 32 are defined whatever length is returned.
    int n = fileKey ? std::clamp(keyLength, 0, 32) : 0;
    std::memset(objectKey, 0, 32);
    if (n > 0) {
        std::memcpy(objectKey, fileKey, n);
    }
    // These two use the file key unchanged; the object number plays no part.
    if (algorithm == cryptAES256 || algorithm == cryptNone) {
        return n;
    }
    unsigned char input[32 + 9];
    std::memcpy(input, objectKey, n);
    // The low-order bytes go in, lowest first: three of the number and two of the generation.
    // Object 258 contributes 2, 1, 0.
    input[n] = static_cast<unsigned char>(objNum);
    input[n + 1] = static_cast<unsigned char>(objNum >> 8);
    input[n + 2] = static_cast<unsigned char>(objNum >> 16);
    input[n + 3] = static_cast<unsigned char>(objGen);
    input[n + 4] = static_cast<unsigned char>(objGen >> 8);
    int inputLen = n + 5;
    // AES keys get four more bytes, so that they differ from the RC4 key of the same object. The
    // longest input is 32 + 5 + 4 = 41 bytes, the size of the array.
    if (algorithm == cryptAES) {
        std::memcpy(input + inputLen, "sAlT", 4);
        inputLen += 4;
    }
    // Keys too long to leave room for the object number are used as they are: only their first 16 bytes.
    if (algorithm == cryptAES || n <= 27) {
        md5Digest(input, inputLen, objectKey);
        // For file keys longer than 16 bytes this clears what the copy above left behind the
        // digest.
        std::memset(objectKey + 16, 0, 16);
    }
    // The key is five bytes longer than the file key, up to the 16 of an MD5 digest: 5 bytes
    // become 10, and 16 stay 16.
    return std::min(n + 5, 16);
}

//------------------------------------------------------------------------
// Password checks and file keys
//------------------------------------------------------------------------

namespace {

// Completes short passwords and is also the known plain text that the user password check expects.
constexpr unsigned char passwordPadding[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e,
                                               0x56, 0xff, 0xfa, 0x01, 0x08, 0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68,
                                               0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

constexpr size_t maxR6Password = 127;
// The largest buffer one round of revision6Hash fills: 64 copies of password, digest of up to 64
// bytes and user key, 64 * 239 = 15296 bytes.
constexpr size_t maxR6Round = 64 * (maxR6Password + 64 + 48);

// A password completed with the padding string or cut to 32 bytes.
void padPassword(const GooString *password, unsigned char out[32])
{
    size_t len = password ? std::min<size_t>(password->size(), 32) : 0;
    if (len > 0) {
        std::memcpy(out, password->data(), len);
    }
    std::memcpy(out + len, passwordPadding, 32 - len);
}

const unsigned char *bytes(const GooString *s)
{
    return reinterpret_cast<const unsigned char *>(s->data());
}

// Decrypts 32 bytes in place with RC4 for i = 19 down to 0 under the key bytes each XORed with i.
void rc4Rounds20Decrypt(const unsigned char *key, int keyLength, unsigned char data[32])
{
    // Callers must have limited keyLength to 16. Every pass starts from a freshly keyed state, and
    // the last, with i = 0, uses the key itself.
    unsigned char roundKey[16];
    for (int i = 19; i >= 0; --i) {
        for (int j = 0; j < keyLength; ++j) {
            roundKey[j] = key[j] ^ static_cast<unsigned char>(i);
        }
        Rc4State rc4;
        rc4InitKey(roundKey, keyLength, &rc4);
        rc4Crypt(&rc4, data, 32);
    }
}

// The owner entry is the padded user password encrypted under a key made from the owner password.
// This decrypts it and lets deriveUserKey judge the result; a wrong owner password yields bytes
// that fail there. The caller has already checked the lengths of the key and of both entries.
bool deriveOwnerKeyRev2or3(int revision, int keyLength, const GooString *ownerKey, const GooString *userKey,
                           int permissions, const GooString *fileID, const GooString *ownerPassword,
                           unsigned char fileKey[32], bool encryptMetadata)
{
    unsigned char digest[16];
    unsigned char padded[32];
    padPassword(ownerPassword, padded);
    md5Digest(padded, 32, digest);
    if (revision == 3) {
        for (int i = 0; i < 50; ++i) {
            // Only the first keyLength bytes of each digest are fed into the next, and the digest
            // is written over its own input.
            md5Digest(digest, keyLength, digest);
        }
    }
    unsigned char candidate[32];
    std::memcpy(candidate, ownerKey->data(), 32);
    if (revision == 2) {
        Rc4State rc4;
        rc4InitKey(digest, keyLength, &rc4);
        rc4Crypt(&rc4, candidate, 32);
    } else {
        rc4Rounds20Decrypt(digest, keyLength, candidate);
    }
    GooString userPassword(reinterpret_cast<const char *>(candidate), 32);
    return deriveUserKey(revision, keyLength, ownerKey, userKey, permissions, fileID, &userPassword, fileKey,
                         encryptMetadata);
}

// SHA-256 of password ‖ salt ‖ the 48-byte user key (when given), hardened for revision 6.
void passwordHashRev5or6(int revision, const GooString *password, const unsigned char *salt,
                         const unsigned char *userKey, unsigned char hash[32])
{
    // The cut to 127 bytes keeps password, salt and user key within the 183 bytes of input.
    size_t pwLen = std::min(password->size(), maxR6Password);
    unsigned char input[maxR6Password + 8 + 48];
    std::memcpy(input, password->data(), pwLen);
    std::memcpy(input + pwLen, salt, 8);
    size_t len = pwLen + 8;
    if (userKey) {
        std::memcpy(input + len, userKey, 48);
        len += 48;
    }
    sha256Digest(input, len, hash);
    if (revision == 6) {
        revision6Hash(password, hash, userKey);
    }
}

// The file key from OE or UE: AES-256 CBC with a zero initialisation vector, two blocks, no padding.
void decryptEncryptedKey(const unsigned char keyHash[32], const GooString *encryptedKey, unsigned char fileKey[32])
{
    AesState state;
    aes256ExpandKey(&state, keyHash, true);
    std::memset(state.chain, 0, 16);
    for (int block = 0; block < 2; ++block) {
        // Passing false for the last block keeps all 16 bytes; padding removal would take key
        // bytes for a padding count.
        aesCbcDecryptBlock(&state, bytes(encryptedKey) + 16 * block, false);
        std::memcpy(fileKey + 16 * block, state.buf, 16);
    }
}

// Both password entries hold a 32-byte hash, an 8-byte salt for checking at 32 and another 8-byte
// salt at 40. A password whose hash with the first salt matches is hashed again with the second,
// and that result decrypts the stored file key. Owner hashes also cover the user entry, user
// hashes do not. A null password is skipped, not treated as empty.
bool deriveFileKeyRev5or6(int revision, const GooString *ownerKey, const GooString *userKey, const GooString *ownerEnc,
                          const GooString *userEnc, const GooString *ownerPassword, const GooString *userPassword,
                          unsigned char fileKey[32], bool *ownerPasswordOk)
{
    // The handler checks these lengths; hostile callers of this function must not read past the strings.
    if (ownerKey->size() < 48 || userKey->size() < 48 || !ownerEnc || ownerEnc->size() < 32 || !userEnc ||
        userEnc->size() < 32) {
        return false;
    }
    const unsigned char *o = bytes(ownerKey);
    const unsigned char *u = bytes(userKey);
    unsigned char hash[32];
    if (ownerPassword) {
        passwordHashRev5or6(revision, ownerPassword, o + 32, u, hash);
        if (std::memcmp(hash, o, 32) == 0) {
            passwordHashRev5or6(revision, ownerPassword, o + 40, u, hash);
            decryptEncryptedKey(hash, ownerEnc, fileKey);
            *ownerPasswordOk = true;
            return true;
        }
    }
    if (userPassword) {
        passwordHashRev5or6(revision, userPassword, u + 32, nullptr, hash);
        if (std::memcmp(hash, u, 32) == 0) {
            passwordHashRev5or6(revision, userPassword, u + 40, nullptr, hash);
            decryptEncryptedKey(hash, userEnc, fileKey);
            return true;
        }
    }
    return false;
}

} // namespace

// Hashes the padded password with the owner entry, permissions and file identifier into a file
// key, then tests that key against the user entry. fileKey is overwritten before the test, so it
// means something only when the result is true. A null password counts as empty and becomes the
// padding alone.
bool deriveUserKey(int revision, int keyLength, const GooString *ownerKey, const GooString *userKey, int permissions,
                   const GooString *fileID, const GooString *userPassword, unsigned char fileKey[32],
                   bool encryptMetadata)
{
    if ((revision != 2 && revision != 3) || keyLength < 0 || keyLength > 16 || ownerKey->size() < 32 ||
        userKey->size() < 32) {
        return false;
    }
    size_t idLen = fileID ? fileID->size() : 0;
    GooString input;
    input.reserve(32 + 32 + 4 + idLen + 4);
    unsigned char padded[32];
    padPassword(userPassword, padded);
    input.append(reinterpret_cast<const char *>(padded), 32);
    input.append(ownerKey->data(), 32);
    for (int i = 0; i < 4; ++i) {
        // Low byte first; the unsigned cast gives negative values a defined bit pattern, so -4 is
        // appended as fc ff ff ff.
        input.push_back(static_cast<char>(static_cast<unsigned int>(permissions) >> (8 * i)));
    }
    if (idLen > 0) {
        input.append(*fileID);
    }
    // Four extra bytes give documents with unencrypted metadata a different key, so a wrong flag
    // makes even the right password fail.
    if (!encryptMetadata) {
        input.append(4, '\xff');
    }
    // File identifiers come from the file; a length beyond int means a broken file, not a key.
    if (input.size() > 0x7fffffff) {
        return false;
    }
    md5Digest(bytes(&input), static_cast<int>(input.size()), fileKey);
    if (revision == 3) {
        for (int i = 0; i < 50; ++i) {
            md5Digest(fileKey, keyLength, fileKey);
        }
    }

    unsigned char check[32];
    std::memcpy(check, userKey->data(), 32);
    if (revision == 2) {
        Rc4State rc4;
        rc4InitKey(fileKey, keyLength, &rc4);
        rc4Crypt(&rc4, check, 32);
        // At revision 2 the user entry is simply the padding string encrypted with the file key.
        return std::memcmp(check, passwordPadding, 32) == 0;
    }
    // At revision 3 the entry is an encrypted MD5 digest of the padding string and the file
    // identifier. A digest has 16 bytes, so only the first half of the decrypted entry is
    // compared.
    rc4Rounds20Decrypt(fileKey, keyLength, check);
    GooString expectedInput(reinterpret_cast<const char *>(passwordPadding), 32);
    if (idLen > 0) {
        expectedInput.append(*fileID);
    }
    unsigned char expected[16];
    md5Digest(bytes(&expectedInput), static_cast<int>(expectedInput.size()), expected);
    return std::memcmp(check, expected, 16) == 0;
}

// Tries the owner password before the user password, so ownerPasswordOk is true when one that fits
// both roles was given as owner password. At revisions 2 and 3 a failed owner attempt may leave
// bytes in fileKey, which the user attempt then replaces.
bool deriveFileKey(int revision, int keyLength, const GooString *ownerKey, const GooString *userKey,
                   const GooString *ownerEnc, const GooString *userEnc, int permissions, const GooString *fileID,
                   const GooString *ownerPassword, const GooString *userPassword, unsigned char fileKey[32],
                   bool encryptMetadata, bool *ownerPasswordOk)
{
    *ownerPasswordOk = false;
    if (!ownerKey || !userKey) {
        return false;
    }
    if (revision == 5 || revision == 6) {
        return deriveFileKeyRev5or6(revision, ownerKey, userKey, ownerEnc, userEnc, ownerPassword, userPassword,
                                    fileKey, ownerPasswordOk);
    }
    if (revision != 2 && revision != 3) {
        return false;
    }
    if (keyLength < 0 || keyLength > 16 || ownerKey->size() < 32 || userKey->size() < 32) {
        return false;
    }
    if (ownerPassword && deriveOwnerKeyRev2or3(revision, keyLength, ownerKey, userKey, permissions, fileID,
                                               ownerPassword, fileKey, encryptMetadata)) {
        *ownerPasswordOk = true;
        return true;
    }
    return deriveUserKey(revision, keyLength, ownerKey, userKey, permissions, fileID, userPassword, fileKey,
                         encryptMetadata);
}

// Replaces hash by its hardened form. Each round encrypts 64 copies of password, current digest
// and optional user key, and hashes the outcome into the next digest, whose length varies between
// rounds.
void revision6Hash(const GooString *password, unsigned char hash[32], const unsigned char *userKey)
{
    // Thread-local so that concurrent documents do not share them and nothing is allocated per call
    // after the first; 15 KB each is too much for small thread stacks.
    thread_local std::array<unsigned char, maxR6Round> k1;
    thread_local std::array<unsigned char, maxR6Round> e;
    size_t pwLen = std::min(password ? password->size() : 0, maxR6Password);
    unsigned char k[64];
    std::memcpy(k, hash, 32);
    size_t kLen = 32;
    for (int round = 0;; ++round) {
        size_t unit = pwLen + kLen + (userKey ? 48 : 0);
        unsigned char *p = k1.data();
        if (pwLen > 0) {
            std::memcpy(p, password->data(), pwLen);
        }
        std::memcpy(p + pwLen, k, kLen);
        if (userKey) {
            std::memcpy(p + pwLen + kLen, userKey, 48);
        }
        for (int rep = 1; rep < 64; ++rep) {
            std::memcpy(p + rep * unit, p, unit);
        }
        // Sixty-four copies make the total a multiple of 16 whatever the unit, so the encryption
        // needs no padding. An empty password without user key starts with 64 * 32 = 2048 bytes.
        size_t total = 64 * unit;

        AesState aesState;
        // The digest's first 16 bytes are the AES key and the next 16 the initialisation vector; k
        // never holds fewer than 32.
        aes128ExpandKey(&aesState, k, false);
        std::memcpy(aesState.buf, k + 16, 16);
        for (size_t off = 0; off < total; off += 16) {
            aesCbcEncryptBlock(&aesState, p + off);
            std::memcpy(e.data() + off, aesState.buf, 16);
        }

        // 256 mod 3 is 1, so the 128-bit big-endian number is congruent to the sum of its bytes.
        unsigned int sum = 0;
        for (int i = 0; i < 16; ++i) {
            sum += e[i];
        }
        // The remainder picks the next digest: a sum of 2000 leaves 2 and so selects SHA-512,
        // which makes the next round's unit use 64 digest bytes.
        switch (sum % 3) {
        case 0:
            sha256Digest(e.data(), total, k);
            kLen = 32;
            break;
        case 1:
            sha384Digest(e.data(), total, k);
            kLen = 48;
            break;
        default:
            sha512Digest(e.data(), total, k);
            kLen = 64;
            break;
        }
        int done = round + 1;
        // Runs at least 64 rounds, then until the last encrypted byte is no more than the round
        // count less 32. After 64 rounds it must be 32 or lower; at 287 even 255 passes, so the
        // loop ends.
        if (done >= 64 && done >= e[total - 1] + 32) {
            break;
        }
    }
    std::memcpy(hash, k, 32);
}

//------------------------------------------------------------------------
// Crypt streams
//------------------------------------------------------------------------

bool readCipherBlock(Stream *str, unsigned char block[16], bool pad)
{
    int n = str->fetchChars(16, block);
    if (n == 16) {
        return true;
    }
    if (pad) {
        // Each padding byte holds the number of padding bytes: after 11 data bytes come five of
        // value 5. When no data are left, the whole block is padding, sixteen of value 16.
        std::memset(block + n, 16 - n, 16 - n);
    }
    return false;
}

BaseCryptStream::BaseCryptStream(Stream *strA, const unsigned char *fileKey, CryptAlgorithm algoA, int keyLength,
                                 Ref ref)
    : FilterStream(strA), algo(algoA), charactersRead(0), nextCharBuff(EOF), rc4(), aes()
{
    // Relies on cryptRC4 being the lowest and cryptNone the highest value of the enumeration.
    if (algo < cryptRC4 || algo > cryptNone) {
        algo = cryptNone;
    }
    objKeyLength = makeObjectKey(algo, fileKey, fileKey ? keyLength : 0, ref.num, ref.gen, objKey);
    // Marks the AES state as empty and finished; the derived constructors then call their own
    // resetCipher to make it usable.
    aes.bufIndex = 16;
    aes.paddingReached = true;
}

BaseCryptStream::~BaseCryptStream() = default;

// Restarts only the source and the look-ahead. The derived classes must restart the cipher
// afterwards, or its state would no longer match the source position.
bool BaseCryptStream::rewind()
{
    charactersRead = 0;
    nextCharBuff = EOF;
    return str->rewind();
}

void BaseCryptStream::initCipher(bool forDecryption)
{
    switch (algo) {
    case cryptRC4:
        // Only RC4 depends on objKeyLength; the AES cases take a fixed 16 or 32 bytes of objKey.
        rc4InitKey(objKey, objKeyLength, &rc4);
        break;
    case cryptAES:
        aes128ExpandKey(&aes, objKey, forDecryption);
        break;
    case cryptAES256:
        aes256ExpandKey(&aes, objKey, forDecryption);
        break;
    case cryptNone:
        break;
    }
}

// Takes one byte through the cipher and parks it in nextCharBuff, so repeated calls do not advance
// the cipher. EOF doubles as the mark for an empty buffer, so at the end each call asks the source
// or cipher again.
int BaseCryptStream::lookChar()
{
    if (nextCharBuff != EOF) {
        return nextCharBuff;
    }
    int c = EOF;
    switch (algo) {
    case cryptRC4:
        c = str->getChar();
        if (c != EOF) {
            c ^= rc4NextByte(&rc4);
        }
        break;
    case cryptAES:
    case cryptAES256:
        c = aes.bufIndex < 16 ? aes.buf[aes.bufIndex++] : nextAesByte();
        break;
    case cryptNone:
        break;
    }
    nextCharBuff = c;
    return c;
}

// Takes over a byte parked by lookChar, or has one produced, and empties the buffer. Only bytes
// consumed here count in charactersRead.
int BaseCryptStream::getChar()
{
    int c = nextCharBuff != EOF ? nextCharBuff : lookChar();
    nextCharBuff = EOF;
    if (c != EOF) {
        ++charactersRead;
    }
    return c;
}

EncryptStream::EncryptStream(Stream *strA, const unsigned char *fileKey, CryptAlgorithm algoA, int keyLength, Ref ref)
    : BaseCryptStream(strA, fileKey, algoA, keyLength, ref)
{
    // The vector is public in the output, but it must not be predictable, nor reveal other random output.
    if (algo == cryptAES || algo == cryptAES256) {
        // Drawn once per stream and kept in iv, so that reading again after a rewind gives the
        // same output.
        secureRandomFillBytes(iv, sizeof iv);
    } else {
        std::memset(iv, 0, sizeof iv);
    }
    resetCipher();
}

EncryptStream::EncryptStream(std::unique_ptr<Stream> strA, const unsigned char *fileKey, CryptAlgorithm algoA,
                             int keyLength, Ref ref)
    : EncryptStream(strA.get(), fileKey, algoA, keyLength, ref)
{
    ownSource(std::move(strA));
}

EncryptStream::~EncryptStream() = default;

void EncryptStream::resetCipher()
{
    initCipher(false);
    // With the vector in buf and bufIndex at 0, it goes out as the first 16 bytes of output and
    // then chains into the first data block.
    std::memcpy(aes.buf, iv, 16);
    aes.bufIndex = 0;
    aes.paddingReached = false;
}

bool EncryptStream::rewind()
{
    bool ok = BaseCryptStream::rewind();
    resetCipher();
    return ok;
}

// The end is noted before the padded block is encrypted, so that block is still delivered and only
// the call after it returns EOF. A source of 16 bytes gives 48: vector, data block and a block of
// padding.
int EncryptStream::nextAesByte()
{
    if (aes.bufIndex == 16) {
        if (aes.paddingReached) {
            return EOF;
        }
        unsigned char in[16];
        if (!readCipherBlock(str, in, true)) {
            aes.paddingReached = true;
        }
        aesCbcEncryptBlock(&aes, in);
    }
    return aes.buf[aes.bufIndex++];
}

DecryptStream::DecryptStream(std::unique_ptr<Stream> strA, const unsigned char *fileKey, CryptAlgorithm algoA,
                             int keyLength, Ref ref)
    : BaseCryptStream(strA.get(), fileKey, algoA, keyLength, ref)
{
    ownSource(std::move(strA));
    resetCipher();
}

DecryptStream::~DecryptStream() = default;

void DecryptStream::resetCipher()
{
    initCipher(true);
    // A placeholder until rewind reads the real vector from the source.
    std::memset(aes.chain, 0xff, 16);
    aes.bufIndex = 16;
}

bool DecryptStream::rewind()
{
    bool ok = BaseCryptStream::rewind();
    resetCipher();
    // Has to come after both steps above: the source must stand at its start, and resetCipher
    // would overwrite the vector.
    if (algo == cryptAES || algo == cryptAES256) {
        // The initialisation vector; bytes missing at the end of the data count as 0xFF.
        int n = str->fetchChars(16, aes.chain);
        if (n < 16) {
            std::memset(aes.chain + n, 0xff, 16 - n);
        }
    }
    return ok;
}

int DecryptStream::nextAesByte()
{
    if (aes.bufIndex == 16) {
        unsigned char in[16];
        // A trailing partial block cannot be decrypted; it is dropped.
        if (!readCipherBlock(str, in, false)) {
            return EOF;
        }
        // Looking one byte ahead in the source tells whether this is the final block, the only one
        // whose padding is removed.
        aesCbcDecryptBlock(&aes, in, str->lookChar() == EOF);
        // A final block made up of padding leaves no data, so the stream ends here.
        if (aes.bufIndex == 16) {
            return EOF;
        }
    }
    return aes.buf[aes.bufIndex++];
}
