/*
 * Computes MD5, SHA-256, SHA-384 and SHA-512 digests of a message held whole in memory. Each
 * digest function sets its starting state, lets hashMessage cut the message into blocks and pad
 * the end, and has the matching transform mix each block into the state. Blocks must therefore
 * arrive in message order. Afterwards the state words are written out, little-endian for MD5 and
 * big-endian for the SHA-2 functions. Running state lives in local variables and the tables are
 * constant, so separate calls share nothing mutable.
 */
#include "objects/Digest.h"

#include <cstring>

namespace {

// n must be 1 to 31: a count of 0 would shift right by 32, which is undefined for a 32-bit word.
inline uint32_t rotl32(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t loadLE32(const unsigned char *p)
{
    // Each byte is widened to unsigned first; otherwise it would promote to int, and shifting a
    // byte of 0x80 or more by 24 would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t loadBE32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint64_t loadBE64(const unsigned char *p)
{
    return (uint64_t(loadBE32(p)) << 32) | loadBE32(p + 4);
}

inline void storeBE32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline void storeBE64(unsigned char *p, uint64_t v)
{
    storeBE32(p, static_cast<uint32_t>(v >> 32));
    storeBE32(p + 4, static_cast<uint32_t>(v));
}

// Merkle-Damgard framing shared by the three families: whole blocks straight from the message, then the
// tail with the 0x80 marker and the bit length in the last `lengthBytes` bytes (big- or little-endian).
template <size_t BlockSize, size_t LengthBytes, bool LittleEndianLength, typename Transform>
void hashMessage(const unsigned char *msg, size_t msgLen, Transform transform)
{
    size_t whole = msgLen - msgLen % BlockSize;
    for (size_t off = 0; off < whole; off += BlockSize) {
        transform(msg + off);
    }
    // Two zeroed blocks cover the longest tail, and the zeros double as the padding between the
    // marker and the length.
    unsigned char tail[2 * BlockSize] = {};
    size_t rest = msgLen - whole;
    // An empty message may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (rest > 0) {
        std::memcpy(tail, msg + whole, rest);
    }
    tail[rest] = 0x80;
    // The marker and length must fit behind the leftover bytes, or a second block is needed. With
    // 64-byte blocks and an 8-byte length, 55 leftover bytes fill exactly one block (55 + 1 + 8 =
    // 64), while 56 take two.
    size_t tailLen = (rest + 1 + LengthBytes <= BlockSize) ? BlockSize : 2 * BlockSize;
    // Message lengths here fit in 64 bits; the upper bytes of a 128-bit length stay zero.
    uint64_t bits = static_cast<uint64_t>(msgLen) << 3;
    // Writes the count from its lowest byte up. For a 64-byte message bits is 512 (0x200): the
    // little-endian form puts 02 at tail[57], the big-endian form at tail[62].
    for (int i = 0; i < 8; ++i) {
        unsigned char byte = static_cast<unsigned char>(bits >> (8 * i));
        if (LittleEndianLength) {
            tail[tailLen - LengthBytes + i] = byte;
        } else {
            tail[tailLen - 1 - i] = byte;
        }
    }
    // Runs even when the message is empty or ends on a block boundary, because the marker and
    // length still have to be hashed.
    transform(tail);
    if (tailLen == 2 * BlockSize) {
        transform(tail + BlockSize);
    }
}

constexpr uint32_t md5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int md5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t sha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint64_t sha512K[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// Serves SHA-384 and SHA-512, which differ here only in starting state and output length; hashLen
// must not exceed 64.
void sha512Family(const uint64_t init[8], const unsigned char *msg, size_t msgLen, unsigned char *hash, int hashLen)
{
    uint64_t state[8];
    std::memcpy(state, init, sizeof(state));
    // The 16-byte length field moves the padding limit: 111 leftover bytes still fit one 128-byte
    // block, 112 do not.
    hashMessage<128, 16, false>(msg, msgLen, [&](const unsigned char *block) { sha512Transform(state, block); });
    unsigned char full[64];
    for (int i = 0; i < 8; ++i) {
        storeBE64(full + 8 * i, state[i]);
    }
    // The digest is built in full first, so a 48-byte output drops the last two state words
    // without writing past the caller's buffer.
    std::memcpy(hash, full, hashLen);
}

} // namespace

void md5Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = loadLE32(block + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        int round = i / 16;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Each later round visits all 16 message words in its own order: steps 16, 17 and 18
            // read words 1, 6 and 11.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        uint32_t rotated = rotl32(a + f + md5Sines[i] + x[g], md5Shifts[round][i % 4]);
        // Order matters: each word takes its neighbour's old value, and b changes last because c
        // needs it as it was.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the old state, rather than replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

namespace {

template <typename Word> inline Word rotr(Word x, int n)
{
    return (x >> n) | (x << (8 * sizeof(Word) - n));
}

// The SHA-2 compression function; SHA-256 and SHA-512 differ only in word size, round count, constants and
// the rotation amounts (small sigmas s0, s1 of the schedule; big sigmas S0, S1 of the rounds).
template <typename Word, int Rounds, int s0a, int s0b, int s0c, int s1a, int s1b, int s1c, int S0a, int S0b, int S0c,
          int S1a, int S1b, int S1c, typename Load>
void sha2Compress(Word state[8], const unsigned char *block, const Word *k, Load load)
{
    Word w[Rounds];
    for (int i = 0; i < 16; ++i) {
        w[i] = load(block + sizeof(Word) * i);
    }
    // Each further word depends on those 2, 7, 15 and 16 places back, so the schedule fills
    // forward: w[16] uses w[14], w[9], w[1] and w[0].
    for (int i = 16; i < Rounds; ++i) {
        Word s0 = rotr(w[i - 15], s0a) ^ rotr(w[i - 15], s0b) ^ (w[i - 15] >> s0c);
        Word s1 = rotr(w[i - 2], s1a) ^ rotr(w[i - 2], s1b) ^ (w[i - 2] >> s1c);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    Word v[8];
    for (int i = 0; i < 8; ++i) {
        v[i] = state[i];
    }
    for (int i = 0; i < Rounds; ++i) {
        Word e = v[4], a = v[0];
        Word t1 = v[7] + (rotr(e, S1a) ^ rotr(e, S1b) ^ rotr(e, S1c)) + ((e & v[5]) ^ (~e & v[6])) + k[i] + w[i];
        Word t2 = (rotr(a, S0a) ^ rotr(a, S0b) ^ rotr(a, S0c)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // Runs from the top down so that each word moves one place; going up would copy v[0] into
        // all of them.
        for (int j = 7; j > 0; --j) {
            v[j] = v[j - 1];
        }
        // After the shift v[4] holds the former v[3], which is the word t1 has to be added to.
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) {
        state[i] += v[i];
    }
}

} // namespace

void sha256Transform(uint32_t state[8], const unsigned char block[64])
{
    // After the round count the arguments come in threes for s0, s1, S0 and S1. The third of each
    // small sigma is a plain shift, not a rotation.
    sha2Compress<uint32_t, 64, 7, 18, 3, 17, 19, 10, 2, 13, 22, 6, 11, 25>(state, block, sha256K, loadBE32);
}

void sha512Transform(uint64_t state[8], const unsigned char block[128])
{
    sha2Compress<uint64_t, 80, 1, 8, 7, 19, 61, 6, 28, 34, 39, 14, 18, 41>(state, block, sha512K, loadBE64);
}

void md5Digest(const unsigned char *msg, int msgLen, unsigned char digest[16])
{
    // Must come before the cast to size_t, which would turn a negative length into a huge one.
    if (msgLen < 0) {
        return;
    }
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    hashMessage<64, 8, true>(msg, static_cast<size_t>(msgLen),
                             [&](const unsigned char *block) { md5Transform(state, block); });
    // Lowest byte first: a state word 0x67452301 is written as 01 23 45 67.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<unsigned char>(state[i] >> (8 * j));
        }
    }
}

void sha256Digest(const unsigned char *msg, size_t msgLen, unsigned char hash[32])
{
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    hashMessage<64, 8, false>(msg, msgLen, [&](const unsigned char *block) { sha256Transform(state, block); });
    for (int i = 0; i < 8; ++i) {
        storeBE32(hash + 4 * i, state[i]);
    }
}

void sha384Digest(const unsigned char *msg, size_t msgLen, unsigned char hash[48])
{
    // The different starting state means that a SHA-384 digest is not simply the first 48 bytes of
    // the SHA-512 one.
    static constexpr uint64_t init[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                         0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                         0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    sha512Family(init, msg, msgLen, hash, 48);
}

void sha512Digest(const unsigned char *msg, size_t msgLen, unsigned char hash[64])
{
    static constexpr uint64_t init[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                         0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                         0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    sha512Family(init, msg, msgLen, hash, 64);
}
