#ifndef CORVANE_FORMS_NSSHASHCONTEXT_H
#define CORVANE_FORMS_NSSHASHCONTEXT_H

#include <memory>
#include <vector>

#include <sechash.h>
#include <secoidt.h>

#include "forms/CryptoSignTypes.h"

// A digest in progress on NSS, for the signed bytes of a signature being made or checked. NSS must be set up
// before a context is made.
class NssHashContext
{
public:
    // Null when NSS cannot make a context for the algorithm.
    static std::unique_ptr<NssHashContext> create(HashAlgorithm algorithm);

    ~NssHashContext();
    NssHashContext(const NssHashContext &) = delete;
    NssHashContext &operator=(const NssHashContext &) = delete;

    void addData(const unsigned char *data, int size);
    // Ends the digest. MD2, MD5 and unknown algorithms give an empty result: no signature may rest on them.
    std::vector<unsigned char> finish();
    HashAlgorithm getHashAlgorithm() const { return algorithm; }

private:
    struct Destroy
    {
        void operator()(HASHContext *context) const { HASH_Destroy(context); }
    };

    NssHashContext(HASHContext *context, HashAlgorithm algorithm);

    std::unique_ptr<HASHContext, Destroy> hashContext;
    HashAlgorithm algorithm;
};

// The NSS object identifier of a digest algorithm; SEC_OID_UNKNOWN for Unknown.
SECOidTag nssOidOfHashAlgorithm(HashAlgorithm algorithm);

#endif
