#ifndef CORVANE_FORMS_CRYPTOSIGNBACKEND_H
#define CORVANE_FORMS_CRYPTOSIGNBACKEND_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forms/CryptoSignTypes.h"
#include "forms/X509CertificateInfo.h"

// The cryptography of signatures sits behind these interfaces, apart from the PDF side (fields, byte ranges,
// patching the saved file), so that a backend can be swapped without touching the document code.
namespace CryptoSign {

// Why a signing operation failed. 3 and 5 belong to the numbering the frontend shares and are never produced here.
enum class SigningFailureKind : int32_t
{
    GenericError = 0,    // the certificate store failed while assembling or encoding the signature
    InternalError = 1,   // no backend or digest, the file could not be read back, the signature does not fit
    WriteFailed = 2,     // saving or patching the file
    Reserved3 = 3,
    KeyMissing = 4,      // no nickname, no certificate of that nickname, no certificate record
    Reserved5 = 5,
    UnsupportedType = 6  // the backend cannot make the requested kind of signature
};

struct SigningErrorText
{
    std::string text;
    int32_t textKind = 0;
};

// A failed signing operation. The text locates the failure in the source (operation and line), which is what a
// user can usefully send in; it never holds a password.
struct SigningErrorMessage
{
    SigningFailureKind type = SigningFailureKind::GenericError;
    SigningErrorText message;
};

// The failure of `kind` at `function` (its full signature) and `line`, with ":" and `detail` appended when given.
SigningErrorMessage signingErrorAt(SigningFailureKind kind, const char *function, int line,
                                   std::optional<long> detail = std::nullopt);

// One signing request.
struct SigningOperationData
{
    std::string certNickname; // in the certificate store; must not be empty
    std::string password;     // for the private key, when the store needs one; may be empty
    SignatureType signatureType = SignatureType::unknown_signature_type;
};

// Checks one existing signature. Calling order: addData for every signed range in file order, validateSignature,
// the getters, then validateCertificateAsync and later validateCertificateResult when wanted.
class VerificationInterface
{
public:
    virtual void addData(const unsigned char *data, int size) = 0;
    virtual SignatureValidationStatus validateSignature() = 0;
    // Seconds since 1970 from the signed attributes; 0 when there is none.
    virtual int64_t getSigningTime() const = 0;
    virtual std::string getSignerName() const = 0;
    virtual std::string getSignerSubjectDN() const = 0;
    virtual HashAlgorithm getHashAlgorithm() const = 0;
    // Waits for the check started by validateCertificateAsync; CERTIFICATE_NOT_VERIFIED when none was started.
    virtual CertificateValidationStatus validateCertificateResult() = 0;
    virtual void validateCertificateAsync(std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>
                                              validationTime,
                                          bool ocspRevocationCheck, bool useAIACertFetch,
                                          const std::function<void()> &doneCallback) = 0;
    virtual std::unique_ptr<X509CertificateInfo> getCertificateInfo() const = 0;
    virtual ~VerificationInterface();
};

// Makes one new signature. Calling order: checkOk; estimateSize, getCertificateInfo and signatureType; addData for
// every byte to be signed; signDetached once.
class SigningInterface
{
public:
    virtual void addData(const unsigned char *data, int size) = 0;
    // The kind signDetached will make, which may differ from the one asked for.
    virtual SignatureType signatureType() = 0;
    virtual std::unique_ptr<X509CertificateInfo> getCertificateInfo() = 0;
    virtual std::variant<std::vector<unsigned char>, SigningErrorMessage> signDetached(const std::string &password) = 0;
    // Bytes to reserve for the encoded signature.
    virtual int32_t estimateSize() = 0;
    // Empty when signing can go ahead.
    virtual std::optional<SigningErrorMessage> checkOk() const = 0;
    virtual ~SigningInterface();
};

class Backend
{
public:
    enum class Type : int32_t
    {
        NSS = 0,
        GPG = 1 // recognised by name; no such backend is built
    };

    // Null when this backend does not check that kind of signature.
    virtual std::unique_ptr<VerificationInterface> createVerificationHandler(std::vector<unsigned char> &&signature,
                                                                             SignatureType type) = 0;
    virtual std::unique_ptr<SigningInterface> createSigningHandler(const std::string &certNickname,
                                                                   HashAlgorithm digestAlgorithm,
                                                                   SignatureType type) = 0;
    // The certificates of the store whose private key is present.
    virtual std::vector<std::unique_ptr<X509CertificateInfo>> getAvailableSigningCertificates() = 0;
    virtual ~Backend();
};

// Which backend is active, process-wide: the preferred one when set, else the one CORVANE_SIGNATURE_BACKEND names
// (read once), else NSS. Neither the preference nor the environment is checked against what is available.
class Factory
{
public:
    Factory() = delete;

    // Takes effect at once and wins over the environment. Set it before validations or signings run on other
    // threads: it is read without a lock.
    static void setPreferredBackend(Backend::Type backend);
    static std::optional<Backend::Type> getActive();
    static std::vector<Backend::Type> getAvailable();
    // A new backend owned by the caller, null when the active type has no backend in this build.
    static std::unique_ptr<Backend> createActive();
    static std::unique_ptr<Backend> create(Backend::Type backend);
    // Exact and case-sensitive: "NSS" and "GPG".
    static std::optional<Backend::Type> typeFromString(std::string_view string);

private:
    static std::optional<Backend::Type> preferredBackend;
};

} // namespace CryptoSign

// A failure located at the operation that reports it.
#define CORVANE_SIGNING_ERROR(kind) ::CryptoSign::signingErrorAt((kind), __PRETTY_FUNCTION__, __LINE__)

#endif
