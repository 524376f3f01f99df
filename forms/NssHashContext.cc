/*
 * Runs one digest on an NSS hash context: create() picks the hash type and begins the digest,
 * addData() feeds it in pieces, and finish() ends it and returns the bytes. The algorithm is kept
 * beside the context because finish() sizes its buffer from it. finish() comes last and once,
 * since it ends the context.
 */
#include "forms/NssHashContext.h"

#include <cstdio>

SECOidTag nssOidOfHashAlgorithm(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Md2:
        return SEC_OID_MD2;
    case HashAlgorithm::Md5:
        return SEC_OID_MD5;
    case HashAlgorithm::Sha1:
        return SEC_OID_SHA1;
    case HashAlgorithm::Sha256:
        return SEC_OID_SHA256;
    case HashAlgorithm::Sha384:
        return SEC_OID_SHA384;
    case HashAlgorithm::Sha512:
        return SEC_OID_SHA512;
    case HashAlgorithm::Sha224:
        return SEC_OID_SHA224;
    case HashAlgorithm::Unknown:
        break;
    }
    return SEC_OID_UNKNOWN;
}

namespace {

// The digest lengths a signature may rest on; MD2 and MD5 are broken and stay refused.
unsigned int digestLength(HashAlgorithm algorithm)
{
    // Lengths are in bytes, so SHA-256 gives 256 / 8 = 32. Zero is the refusal that finish() tests
    // for.
    switch (algorithm) {
    case HashAlgorithm::Sha1:
        return 20;
    case HashAlgorithm::Sha224:
        return 28;
    case HashAlgorithm::Sha256:
        return 32;
    case HashAlgorithm::Sha384:
        return 48;
    case HashAlgorithm::Sha512:
        return 64;
    case HashAlgorithm::Unknown:
    case HashAlgorithm::Md2:
    case HashAlgorithm::Md5:
        break;
    }
    return 0;
}

} // namespace

NssHashContext::NssHashContext(HASHContext *context, HashAlgorithm algorithmIn)
    : hashContext(context), algorithm(algorithmIn)
{
}

NssHashContext::~NssHashContext() = default;

std::unique_ptr<NssHashContext> NssHashContext::create(HashAlgorithm algorithm)
{
    // MD2 and MD5 are mapped here like the others; their refusal comes only in finish().
    HASHContext *context = HASH_Create(HASH_GetHashTypeByOidTag(nssOidOfHashAlgorithm(algorithm)));
    if (!context) {
        return nullptr;
    }
    HASH_Begin(context);
    return std::unique_ptr<NssHashContext>(new NssHashContext(context, algorithm));
}

void NssHashContext::addData(const unsigned char *data, int size)
{
    // The test comes before the cast, which would turn a size of -1 into 4294967295.
    if (size > 0) {
        HASH_Update(hashContext.get(), data, static_cast<unsigned int>(size));
    }
}

std::vector<unsigned char> NssHashContext::finish()
{
    const unsigned int length = digestLength(algorithm);
    if (length == 0) {
        std::puts("ERROR: Unrecognized Hash ID");
        return {};
    }
    std::vector<unsigned char> digest(length);
    unsigned int written = 0;
    HASH_End(hashContext.get(), digest.data(), &written, length);
    // Cut to the count NSS reported, so a digest for which nothing was written comes back empty
    // and not as zero bytes.
    digest.resize(written);
    return digest;
}
