#ifndef CORVANE_OBJECTS_DIGEST_H
#define CORVANE_OBJECTS_DIGEST_H

#include <cstddef>
#include <cstdint>

// The message digests of the standard security handler and of file identifiers: MD5 (RFC 1321) and
// SHA-256, SHA-384, SHA-512 (FIPS 180-4). One-shot functions; the inputs here are at most a few kilobytes.

// A negative length leaves `digest` untouched.
void md5Digest(const unsigned char *msg, int msgLen, unsigned char digest[16]);
void sha256Digest(const unsigned char *msg, size_t msgLen, unsigned char hash[32]);
void sha384Digest(const unsigned char *msg, size_t msgLen, unsigned char hash[48]);
void sha512Digest(const unsigned char *msg, size_t msgLen, unsigned char hash[64]);

// The compression functions on one 64-byte (MD5, SHA-256) or 128-byte (SHA-384/512) block.
void md5Transform(uint32_t state[4], const unsigned char block[64]);
void sha256Transform(uint32_t state[8], const unsigned char block[64]);
void sha512Transform(uint64_t state[8], const unsigned char block[128]);

#endif
