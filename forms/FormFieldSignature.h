#ifndef CORVANE_FORMS_FORMFIELDSIGNATURE_H
#define CORVANE_FORMS_FORMFIELDSIGNATURE_H

// Signature fields (FT Sig) and their widgets: the signature dictionary of V, the signed byte ranges, validation
// through the active signature backend, and the texts and image that a visible signature's appearance shows.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "base/GooString.h"
#include "base/gtypes.h"
#include "forms/CryptoSignBackend.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "forms/SignatureInfo.h"
#include "forms/X509CertificateInfo.h"

// The signature proper, cut from the padded Contents, and the length of the file it was read from.
struct CheckedSignature
{
    std::optional<std::vector<unsigned char>> signature;
    int64_t fileLength = 0; // 0 when there is no signature
};

class FormFieldSignature : public FormField
{
public:
    FormFieldSignature(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    // Waits for a certificate check still reporting.
    ~FormFieldSignature() override;

    void print(int indent) override;

    CryptoSign::SignatureType getSignatureType() const { return signatureType; }
    void setSignatureType(CryptoSign::SignatureType type) { signatureType = type; }
    const Object &getByteRange() const { return byteRange; }
    const std::vector<unsigned char> &getSignature() const { return signature; }
    void setSignature(std::vector<unsigned char> &&sig) { signature = std::move(sig); }
    const SignatureInfo *getSignatureInfo() const { return signatureInfo.get(); }

    // Start and end of each usable range of ByteRange, when it holds exactly two pairs; no range check.
    std::vector<int64_t> getSignedRangeBounds() const;
    CheckedSignature getCheckedSignature();
    // Feeds `length` bytes of the file from its current position to `handler`, in blocks of 4096 bytes.
    void hashSignedDataBlock(CryptoSign::VerificationInterface *handler, long long length);

    // Validates the signature and, when asked and the signature is valid, starts the check of the signer's
    // certificate. `doneCallback` runs exactly once: here, or on the certificate check's worker thread, where it
    // must not wait for validateSignatureResult. Not for two threads at once on one field.
    SignatureInfo *validateSignatureAsync(bool doVerifyCert, bool forceRevalidation, time_t validationTime,
                                          bool ocspRevocationCheck, bool enableAIA,
                                          const std::function<void()> &doneCallback);
    // Blocks until the certificate check has stored its status; generic error when nothing was validated.
    CertificateValidationStatus validateSignatureResult();

    // Swaps the caller's pointer with the field's.
    void setCertificateInfo(std::unique_ptr<X509CertificateInfo> &info) { certificateInfo.swap(info); }
    const X509CertificateInfo *getCertificateInfo() const { return certificateInfo.get(); }

    const GooString &getCustomAppearanceContent() const { return customAppearanceContent; }
    void setCustomAppearanceContent(const GooString &content) { customAppearanceContent = content; }
    const GooString &getCustomAppearanceLeftContent() const { return customAppearanceLeftContent; }
    void setCustomAppearanceLeftContent(const GooString &content) { customAppearanceLeftContent = content; }
    double getCustomAppearanceLeftFontSize() const { return customAppearanceLeftFontSize; }
    void setCustomAppearanceLeftFontSize(double size) { customAppearanceLeftFontSize = size; }
    Ref getImageResource() const { return imageResource; }
    void setImageResource(Ref ref) { imageResource = ref; }

    // The first widget, made with its annotation when the field has none.
    FormWidget *getCreateWidget();

private:
    void parseInfo();
    // Hashes the ranges that pass the checks; false after reporting the first pair that does not.
    bool hashSignedRanges(CryptoSign::VerificationInterface *handler, int64_t fileLength);
    // Whether the bytes between the two ranges are this field's Contents and nothing else.
    bool gapHoldsOnlySignature();

    CryptoSign::SignatureType signatureType = CryptoSign::SignatureType::unsigned_signature_field;
    Object byteRange;
    std::vector<unsigned char> signature;
    std::unique_ptr<SignatureInfo> signatureInfo;
    GooString customAppearanceContent;
    GooString customAppearanceLeftContent;
    double customAppearanceLeftFontSize = 20;
    Ref imageResource = Ref::INVALID();
    std::unique_ptr<X509CertificateInfo> certificateInfo;
    std::unique_ptr<CryptoSign::VerificationInterface> signatureHandler;
};

class AnnotColor;

class FormWidgetSignature : public FormWidget
{
public:
    FormWidgetSignature(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetSignature() override;

    void updateWidgetAppearance() override;

    const std::vector<unsigned char> &getSignature() const { return parent()->getSignature(); }
    CryptoSign::SignatureType signatureType() const { return parent()->getSignatureType(); }
    void setSignatureType(CryptoSign::SignatureType type) { parent()->setSignatureType(type); }
    std::vector<int64_t> getSignedRangeBounds() const { return parent()->getSignedRangeBounds(); }
    CheckedSignature getCheckedSignature() { return parent()->getCheckedSignature(); }
    SignatureInfo *validateSignatureAsync(bool doVerifyCert, bool forceRevalidation, time_t validationTime,
                                          bool ocspRevocationCheck, bool enableAIA,
                                          const std::function<void()> &doneCallback)
    {
        return parent()->validateSignatureAsync(doVerifyCert, forceRevalidation, validationTime,
                                                ocspRevocationCheck, enableAIA, doneCallback);
    }
    CertificateValidationStatus validateSignatureResult() { return parent()->validateSignatureResult(); }

    // Signs the field into a new file, `saveFilename`: the document saved as an incremental update with a new
    // signature dictionary, then its byte range and signature patched in place. The digest is SHA-256 whatever
    // the request says. The passwords are the document's, to reopen the saved file. Empty on success; the
    // changes in memory (V, the dictionary, the certificate record) stay after a failure.
    std::optional<CryptoSign::SigningErrorMessage> signDocument(const std::string &saveFilename,
                                                                const CryptoSign::SigningOperationData &data,
                                                                const GooString *reason, const GooString *location,
                                                                const std::optional<GooString> &ownerPassword = {},
                                                                const std::optional<GooString> &userPassword = {});
    // signDocument with a visible appearance: the texts (either may be empty), their font sizes (0 fits the
    // text), the colours and the border are given to the widget for the signing and taken back afterwards, in
    // memory; the left font size stays.
    std::optional<CryptoSign::SigningErrorMessage> signDocumentWithAppearance(
        const std::string &saveFilename, const CryptoSign::SigningOperationData &data, const GooString *reason,
        const GooString *location, const std::optional<GooString> &ownerPassword,
        const std::optional<GooString> &userPassword, const GooString &signatureText,
        const GooString &signatureTextLeft, double fontSize, double leftFontSize,
        std::unique_ptr<AnnotColor> &&fontColor, double borderWidth, std::unique_ptr<AnnotColor> &&borderColor,
        std::unique_ptr<AnnotColor> &&backgroundColor);

    // Where object `objNum` starts and ends in the file, reopened with the passwords; false when it does not
    // open or the object is not stored uncompressed.
    static bool getObjectStartEnd(const GooString &filename, int objNum, Goffset *objStart, Goffset *objEnd,
                                  const std::optional<GooString> &ownerPassword,
                                  const std::optional<GooString> &userPassword);
    // In the object at [objStart, objEnd) of `file`: finds the Contents placeholder (sigStart at its "<", sigEnd
    // after its ">") and patches the ByteRange placeholders with the ranges around it.
    static bool updateOffsets(FILE *file, Goffset objStart, Goffset objEnd, Goffset *sigStart, Goffset *sigEnd,
                              Goffset *fileSize);
    // Writes the signature in hexadecimal over the placeholder at [sigStart, sigEnd), which must fit it exactly.
    static bool updateSignature(FILE *file, Goffset sigStart, Goffset sigEnd,
                                const std::vector<unsigned char> &signature);

private:
    FormFieldSignature *parent() const { return static_cast<FormFieldSignature *>(field); }
    // Fills the new signature dictionary `vObj` (object vRef) with placeholders and makes it the field's V.
    void createSignature(Object &vObj, Ref vRef, const GooString &name, int maxSignatureSize, const GooString *reason,
                         const GooString *location, CryptoSign::SignatureType signatureType);
};

// Feeds the bytes of `file` in [start, end) to the handler in blocks; false on a failed seek or a short read.
bool hashFileRange(FILE *file, CryptoSign::SigningInterface *handler, Goffset start, Goffset end);
// Writes `value` left-aligned and space-padded over the first ByteRange placeholder in `text`; the position after
// it, or null when there is none or the value does not fit its ten columns.
char *patchByteRangeNumber(std::span<char> text, Goffset value);

#endif
