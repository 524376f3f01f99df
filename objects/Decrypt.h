#ifndef CORVANE_OBJECTS_DECRYPT_H
#define CORVANE_OBJECTS_DECRYPT_H

#include <cstdint>
#include <memory>

#include "base/GooString.h"
#include "objects/Object.h"
#include "objects/Stream.h"

// The cipher of an encrypted document. The numbers are part of the interface between the security handler,
// the cross-reference table and the parser.
enum CryptAlgorithm
{
    cryptRC4 = 0,
    cryptAES = 1,
    cryptAES256 = 2,
    cryptNone = 3 // before encryption is set up; a crypt stream with it delivers nothing
};

//------------------------------------------------------------------------
// Cipher primitives
//------------------------------------------------------------------------

struct Rc4State
{
    unsigned char s[256];
    unsigned char x;
    unsigned char y;
};

// A zero-length key leaves the identity permutation.
void rc4InitKey(const unsigned char *key, int keyLen, Rc4State *state);

inline unsigned char rc4NextByte(Rc4State *state)
{
    unsigned char *s = state->s;
    unsigned char x = ++state->x;
    unsigned char sx = s[x];
    unsigned char y = state->y = static_cast<unsigned char>(state->y + sx);
    unsigned char sy = s[y];
    s[x] = sy;
    s[y] = sx;
    return s[static_cast<unsigned char>(sx + sy)];
}

// Encrypts or decrypts in place (the operations are the same).
void rc4Crypt(Rc4State *state, unsigned char *data, int len);

// AES in CBC mode for AES-128 (10 rounds) and AES-256 (14 rounds).
struct AesState
{
    uint32_t roundKeys[60]; // 44 words are used for AES-128
    int rounds;
    unsigned char chain[16]; // decryption: the previous ciphertext block (or the initialisation vector)
    unsigned char buf[16];   // output of the last block; encryption chains on it
    bool paddingReached;     // encryption: the padded last block has been produced
    int bufIndex;            // next byte of buf to deliver; 16 when empty
};

// Key expansion; for decryption the round keys are those of the equivalent inverse cipher.
void aes128ExpandKey(AesState *state, const unsigned char key[16], bool forDecryption);
void aes256ExpandKey(AesState *state, const unsigned char key[32], bool forDecryption);

// CBC encryption of one block: in XOR buf, encrypted, becomes buf; bufIndex 0.
void aesCbcEncryptBlock(AesState *state, const unsigned char in[16]);

// CBC decryption of one block into buf. On the last block the padding is removed: its final byte p from
// 1 to 16 drops p bytes (the rest is moved to the end of buf and bufIndex set to p), any other value drops
// the whole block (bufIndex 16).
void aesCbcDecryptBlock(AesState *state, const unsigned char in[16], bool last);

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------

// The key of one object made from the file key (keyLength bytes) and the object's number and generation.
// Writes 32 bytes to objectKey (zero beyond the key) and returns the number in use.
int makeObjectKey(CryptAlgorithm algorithm, const unsigned char *fileKey, int keyLength, int objNum, int objGen,
                  unsigned char objectKey[32]);

// Checks the passwords of the standard security handler and derives the file key (16 bytes for revisions 2
// and 3, of which keyLength are used; 32 bytes for revisions 5 and 6). The owner password is tried first.
// A null password is absent. ownerPasswordOk is set only when the owner password fits.
bool deriveFileKey(int revision, int keyLength, const GooString *ownerKey, const GooString *userKey,
                   const GooString *ownerEnc, const GooString *userEnc, int permissions, const GooString *fileID,
                   const GooString *ownerPassword, const GooString *userPassword, unsigned char fileKey[32],
                   bool encryptMetadata, bool *ownerPasswordOk);

// The file key from a user password, checked against U; revisions 2 and 3 only.
bool deriveUserKey(int revision, int keyLength, const GooString *ownerKey, const GooString *userKey, int permissions,
                   const GooString *fileID, const GooString *userPassword, unsigned char fileKey[32],
                   bool encryptMetadata);

// The hardened hash of revision 6: `hash` holds the 32-byte first hash on entry and the result on return.
// userKey is the 48-byte user key when hashing for the owner, otherwise null.
void revision6Hash(const GooString *password, unsigned char hash[32], const unsigned char *userKey);

//------------------------------------------------------------------------
// Crypt streams: one object's data encrypted or decrypted on the fly
//------------------------------------------------------------------------

class BaseCryptStream : public FilterStream
{
public:
    BaseCryptStream(Stream *strA, const unsigned char *fileKey, CryptAlgorithm algoA, int keyLength, Ref ref);
    ~BaseCryptStream() override;

    StreamKind getKind() const override { return strCrypt; }
    // Resets the count and the look-ahead and rewinds the source; subclasses then prepare the cipher.
    [[nodiscard]] bool rewind() override;
    int getChar() override;
    // RC4 is the same both ways; the AES directions differ in nextAesByte.
    int lookChar() final;
    // The count of bytes delivered, not of source bytes.
    Goffset getPos() override { return charactersRead; }
    bool isBinary(bool last = true) const override { return str->isBinary(last); }
    Stream *getUndecodedStream() override { return this; }

    int getObjectKeyLength() const { return objKeyLength; }

protected:
    // Key schedule or expansion with the object key.
    void initCipher(bool forDecryption);
    virtual int nextAesByte() = 0;
    // Takes ownership of the source, which the constructor received as a plain pointer.
    void ownSource(std::unique_ptr<Stream> source) { ownedStr = std::move(source); }

    CryptAlgorithm algo;
    int objKeyLength;
    unsigned char objKey[32];
    Goffset charactersRead;
    int nextCharBuff; // EOF when empty
    Rc4State rc4;
    AesState aes;

private:
    std::unique_ptr<Stream> ownedStr;
};

// Encrypts its source for writing. For AES the output is the initialisation vector followed by the
// ciphertext of the padded data; the vector is drawn once and repeated on every rewind.
class EncryptStream : public BaseCryptStream
{
public:
    EncryptStream(Stream *strA, const unsigned char *fileKey, CryptAlgorithm algoA, int keyLength, Ref ref);
    EncryptStream(std::unique_ptr<Stream> strA, const unsigned char *fileKey, CryptAlgorithm algoA, int keyLength,
                  Ref ref);
    ~EncryptStream() override;

    [[nodiscard]] bool rewind() override;

private:
    int nextAesByte() override;
    void resetCipher();

    unsigned char iv[16];
};

// Decrypts one object's stream or string. Short or malformed ciphertext ends the data early.
class DecryptStream : public BaseCryptStream
{
public:
    DecryptStream(std::unique_ptr<Stream> strA, const unsigned char *fileKey, CryptAlgorithm algoA, int keyLength,
                  Ref ref);
    ~DecryptStream() override;

    [[nodiscard]] bool rewind() override;

private:
    int nextAesByte() override;
    void resetCipher();
};

// Reads up to 16 bytes into block; true when all 16 came. Otherwise, with `pad`, the k missing bytes are set
// to k (an empty read gives 16 bytes of 16).
bool readCipherBlock(Stream *str, unsigned char block[16], bool pad);

#endif
