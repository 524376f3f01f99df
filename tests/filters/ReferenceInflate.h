/*
 * Inflates zlib data held in one string, slowly and simply. run() checks the two header bytes,
 * then loops: beginBlock() reads a block header and prepares either a stored length or two code
 * tables, and the loop copies bytes or decodes symbols until the block ends. Everything is read
 * through one bit buffer, lowest bit first, so the order of the reads is the format itself. Two
 * flags steer the loop, one for the end of a block and one for the last block.
 */
#ifndef CORVANE_TESTS_FILTERS_REFERENCEINFLATE_H
#define CORVANE_TESTS_FILTERS_REFERENCEINFLATE_H

#include <algorithm>
#include <string>
#include <vector>

// A deliberately plain inflater for differential tests: a 32 KB ring, one flat lookup table of 2^maxLen
// entries per code, one symbol per step and one source byte per read. It returns the decoded bytes and
// appends the messages it would report, so that the fast decoder can be checked against it on damaged data,
// where no other decoder agrees on what to deliver.
struct ReferenceInflate
{
    std::vector<std::string> messages;
    bool headerOk = false;

    std::string run(const std::string &data);
    // The ring as a later pass starts with it (for tests of rewinds over malformed data).
    unsigned char ring[32768] = {};

private:
    struct Table
    {
        // Length 0 marks a bit pattern that no code uses; decode() refuses it.
        std::vector<std::pair<int, int>> entries; // (length, value)
        int maxLen = 0;
    };
    static Table build(const int *lengths, int n);
    int getByte();
    int readBits(int n);
    bool decode(const Table &t, int &value);
    bool beginBlock();
    bool readDynamic();

    // Points at the argument of run(), so it is valid only during that call.
    const std::string *src = nullptr;
    size_t pos = 0;
    unsigned bitBuf = 0;
    int bitCount = 0;
    // Rebuilt by each compressed block and not used in stored ones.
    Table litTable, distTable;
    bool compressed = false;
    int storedLength = 0;
    // The final-block bit sets eod while that block is still to be decoded, so run() stops only
    // when both are true. With eob alone it reads the next block header.
    bool eob = true, eod = true;
};

namespace {
// 31 entries cover symbols 257 to 287. The last two are not real lengths, but the fixed code and a
// dynamic one can produce them, and the lookup must stay inside the table.
const int lengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                             3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
const int lengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23,  27, 31,
                            35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 258, 258};
const int distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const int distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
} // namespace

// Gives out canonical codes by length, then by symbol, and stores each bit-reversed, because the
// buffer holds the first bit lowest. Lengths {2, 1, 2} give symbol 1 the code 0, symbol 0 the code
// 10 and symbol 2 the code 11; reversed, they fill entries 0 and 2, entry 1 and entry 3. If all
// lengths are 0, a single unused entry remains.
inline ReferenceInflate::Table ReferenceInflate::build(const int *lengths, int n)
{
    Table t;
    for (int i = 0; i < n; ++i) {
        t.maxLen = std::max(t.maxLen, lengths[i]);
    }
    t.entries.assign(size_t(1) << t.maxLen, {0, 0});
    int code = 0;
    for (int len = 1; len <= t.maxLen; ++len) {
        for (int v = 0; v < n; ++v) {
            if (lengths[v] != len) {
                continue;
            }
            int rev = 0;
            for (int i = 0; i < len; ++i) {
                rev = (rev << 1) | ((code >> i) & 1);
            }
            // The bits above a short code belong to whatever follows, so each value of them gets
            // the same entry.
            for (int idx = rev; idx < (1 << t.maxLen); idx += 1 << len) {
                t.entries[idx] = {len, v};
            }
            ++code;
        }
        code <<= 1;
    }
    return t;
}

inline int ReferenceInflate::getByte()
{
    return pos < src->size() ? static_cast<unsigned char>((*src)[pos++]) : -1;
}

// Returns -1 if the data ends first. Asking for 0 bits gives 0 without reading, even at the end,
// which the extra-bit tables rely on.
inline int ReferenceInflate::readBits(int n)
{
    while (bitCount < n) {
        const int c = getByte();
        if (c < 0) {
            return -1;
        }
        bitBuf |= unsigned(c) << bitCount;
        bitCount += 8;
    }
    const int v = bitBuf & ((1u << n) - 1);
    bitBuf >>= n;
    bitCount -= n;
    return v;
}

inline bool ReferenceInflate::decode(const Table &t, int &value)
{
    while (bitCount < t.maxLen) {
        const int c = getByte();
        if (c < 0) {
            // The last code may be shorter than maxLen, so running out of data is not yet a
            // failure. The missing bits count as zero, and the length check below refuses a code
            // that needs them.
            break;
        }
        bitBuf |= unsigned(c) << bitCount;
        bitCount += 8;
    }
    if (bitCount == 0) {
        return false;
    }
    const auto &e = t.entries[bitBuf & ((1u << t.maxLen) - 1)];
    if (e.first == 0 || e.first > bitCount) {
        return false;
    }
    bitBuf >>= e.first;
    bitCount -= e.first;
    value = e.second;
    return true;
}

inline bool ReferenceInflate::readDynamic()
{
    const int nl = readBits(5), nd = readBits(5), nc = readBits(4);
    // At most 288 literal and 30 distance lengths can follow, which is exactly the 318 entries of
    // the lengths array.
    bool ok = nl >= 0 && nd >= 0 && nc >= 0 && nd + 1 <= 30;
    int cl[19] = {};
    for (int i = 0; ok && i < nc + 4; ++i) {
        const int v = readBits(3);
        ok = v >= 0;
        cl[order[i]] = v;
    }
    int lengths[318] = {};
    if (ok) {
        const Table clt = build(cl, 19);
        const int total = nl + 257 + nd + 1;
        int prev = 0, i = 0;
        while (ok && i < total) {
            int sym;
            if (!decode(clt, sym)) {
                ok = false;
                break;
            }
            if (sym < 16) {
                lengths[i++] = prev = sym;
                continue;
            }
            const int r = readBits(sym == 16 ? 2 : sym == 17 ? 3 : 7);
            // Symbol 16 repeats 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives 11 to 138. A run
            // may cross from the literal into the distance lengths, but not past the total.
            const int rep = (sym == 18 ? 11 : 3) + r;
            if (r < 0 || i + rep > total) {
                ok = false;
                break;
            }
            // Cleared so that a later symbol 16 repeats the zero and not the length before the
            // zeros.
            if (sym != 16) {
                prev = 0;
            }
            for (int k = 0; k < rep; ++k) {
                lengths[i++] = prev;
            }
        }
    }
    if (ok) {
        litTable = build(lengths, nl + 257);
        distTable = build(lengths + nl + 257, nd + 1);
    } else {
        messages.push_back("Bad dynamic code table in flate stream");
    }
    return ok;
}

inline bool ReferenceInflate::beginBlock()
{
    const int h = readBits(3);
    bool ok = h >= 0;
    if (ok) {
        if (h & 1) {
            eod = true;
        }
        // Bit 0 marks the final block and the two above it hold the type: 5 means final and
        // dynamic.
        const int type = h >> 1;
        if (type == 0) {
            compressed = false;
            // Stored data starts at a byte boundary. With 13 bits buffered, 5 are dropped and the
            // whole byte already read is kept.
            bitBuf >>= bitCount & 7;
            bitCount &= ~7;
            const int len = readBits(16), check = readBits(16);
            ok = len >= 0 && check >= 0;
            // A mismatch is only reported; the block goes on with the length as read.
            if (ok && len != (~check & 0xffff)) {
                messages.push_back("Bad uncompressed block length in flate stream");
            }
            storedLength = len;
        } else if (type == 1) {
            compressed = true;
            int lengths[288];
            for (int i = 0; i < 288; ++i) {
                lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            }
            litTable = build(lengths, 288);
            for (int i = 0; i < 30; ++i) {
                lengths[i] = 5;
            }
            distTable = build(lengths, 30);
        } else if (type == 2) {
            compressed = true;
            ok = readDynamic();
        } else {
            ok = false;
        }
    }
    if (!ok) {
        // For a bad dynamic table this message follows the one from readDynamic(), so two are
        // reported.
        messages.push_back("Bad block header in flate stream");
        eob = eod = true;
        return false;
    }
    eob = false;
    return true;
}

inline std::string ReferenceInflate::run(const std::string &data)
{
    src = &data;
    pos = 0;
    bitBuf = 0;
    bitCount = 0;
    eob = eod = true;
    std::string out;
    int index = 0;
    const int cmf = getByte(), flg = getByte();
    // Data shorter than two bytes gives an empty result without a message.
    if (cmf < 0 || flg < 0) {
        return out;
    }
    if ((cmf & 15) != 8) {
        messages.push_back("Unknown compression method in flate stream");
        return out;
    }
    // The two bytes, read as one number, must be a multiple of 31: 0x78 0x9c is 30876 = 31 * 996.
    if ((cmf * 256 + flg) % 31) {
        messages.push_back("Bad FCHECK in flate stream");
        return out;
    }
    if (flg & 0x20) {
        messages.push_back("FDICT bit set in flate stream");
        return out;
    }
    headerOk = true;
    eod = false;
    auto put = [&](int c) {
        ring[index] = static_cast<unsigned char>(c);
        index = (index + 1) & 32767;
        out.push_back(static_cast<char>(c));
    };
    while (!(eob && eod)) {
        if (eob && !beginBlock()) {
            break;
        }
        if (!compressed) {
            // Copies at most one ring's worth per pass: 40000 bytes take one pass of 32768 and one
            // of 7232. If the data ends early, the loop stops without a message.
            const int n = std::min(storedLength, 32768);
            int got = 0;
            for (; got < n; ++got) {
                const int c = readBits(8);
                if (c < 0) {
                    eob = eod = true;
                    break;
                }
                put(c);
            }
            storedLength -= n;
            if (storedLength == 0) {
                eob = true;
            }
            continue;
        }
        int sym;
        bool ok = decode(litTable, sym);
        if (ok && sym < 256) {
            put(sym);
            continue;
        }
        if (ok && sym == 256) {
            eob = true;
            continue;
        }
        if (ok) {
            const int le = readBits(lengthExtra[sym - 257]);
            int dsym = 0;
            ok = le >= 0 && decode(distTable, dsym);
            const int de = ok ? readBits(distExtra[dsym]) : -1;
            ok = ok && de >= 0;
            if (ok) {
                const int len = lengthBase[sym - 257] + le, d = distBase[dsym] + de;
                for (int i = 0; i < len; ++i) {
                    // Copying byte by byte lets a match overlap its own output: distance 1 repeats
                    // the last byte. A distance reaching before the first output byte is not
                    // refused but reads what the ring holds there: index 3 with distance 5 gives
                    // slot 32766.
                    put(ring[(index - d) & 32767]);
                }
                continue;
            }
        }
        // Reached for bit patterns without a code as well as for missing data. The bytes decoded
        // so far are still returned.
        messages.push_back("Unexpected end of file in flate stream");
        eob = eod = true;
    }
    return out;
}

#endif
