/*
 * Translates between signature kinds and their SubFilter texts through one table whose positions
 * are the numbers of SignatureType, so table and enum must change together.
 */
#include "forms/CryptoSignTypes.h"

#include <array>

namespace CryptoSign {

namespace {

constexpr std::array<std::string_view, 6> signatureTypeTexts = {
    "adbe.pkcs7.sha1", "adbe.pkcs7.detached", "ETSI.CAdES.detached", "g10c.pgp.signature.detached",
    "Unknown",         "Unsigned"};

} // namespace

SignatureType subFilterToSignatureType(std::string_view subFilter)
{
    // Stopping at 3 leaves the last two texts for output only: kind 5 is written as "Unsigned" but
    // reads back as 4.
    for (int32_t i = 0; i <= static_cast<int32_t>(SignatureType::g10c_pgp_signature_detached); ++i) {
        if (subFilter == signatureTypeTexts[static_cast<size_t>(i)]) {
            return static_cast<SignatureType>(i);
        }
    }
    return SignatureType::unknown_signature_type;
}

std::string signatureTypeToSubFilter(SignatureType type)
{
    const auto index = static_cast<int32_t>(type);
    if (index < 0 || static_cast<size_t>(index) >= signatureTypeTexts.size()) {
        return "Unhandled";
    }
    return std::string(signatureTypeTexts[static_cast<size_t>(index)]);
}

} // namespace CryptoSign
