/*
 * Reads a signature field's value and checks it against the bytes of the document. Construction
 * copies the signature bytes, the byte range and the descriptive entries out of V.
 * validateSignatureAsync then trims the signature, feeds the signed ranges to a handler from the
 * active crypto backend, compares the gap between the ranges with the signature, and records the
 * verdict in the shared signatureInfo. A certificate check may follow, and validateSignatureResult
 * fetches its outcome from the same handler, so it needs an earlier validation call. Hashing moves
 * the position of the document's base stream.
 */
#include "forms/FormFieldSignature.h"

#include <chrono>
#include <cstdio>

#include "annotations/AnnotWidget.h"
#include "base/DateInfo.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "objects/Lexer.h"
#include "objects/Stream.h"

namespace {

// Contents shorter than this cannot hold a CMS signature with a certificate.
constexpr size_t minimumSignatureSize = 150;
// Signed ranges are read in pieces of this size, so memory use does not grow with the document.
constexpr int hashBlockSize = 4096;

// Literal and hexadecimal strings are separate object types, and an entry may use either. The
// pointer belongs to the object, which must therefore outlive its use.
const GooString *stringOf(const Object &object)
{
    if (object.isString()) {
        return object.getString();
    }
    if (object.isHexString()) {
        return object.getHexString();
    }
    return nullptr;
}

// File offsets beyond the range of int arrive as 64-bit objects, so both types are accepted.
bool isInteger(const Object &object)
{
    return object.isInt() || object.isInt64();
}

// Calling an empty std::function would throw, so a caller may pass none.
void callDone(const std::function<void()> &doneCallback)
{
    if (doneCallback) {
        doneCallback();
    }
}

// The size of the DER SEQUENCE that `bytes` starts with, padding excluded: the whole vector for an indefinite
// length closed by end-of-contents octets. Lengths of more than four bytes are refused: no signature that fits a
// PDF file needs them, and larger counts could not be compared without overflow.
std::optional<size_t> derSequenceSize(const std::vector<unsigned char> &bytes)
{
    // 0x30 is the DER tag of a SEQUENCE, the outermost element of a CMS signature.
    if (bytes.size() < 2 || bytes[0] != 0x30) {
        return std::nullopt;
    }
    const unsigned char lengthByte = bytes[1];
    if (lengthByte == 0x80) {
        if (bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) {
            return bytes.size();
        }
        return std::nullopt;
    }
    // Above 0x80 the low bits count the length bytes that follow, so 0x82 means two. A short-form
    // length is refused too: it describes at most 127 bytes of content, less than
    // minimumSignatureSize.
    const unsigned int lengthBytes = lengthByte > 0x80 ? lengthByte - 0x80U : 0;
    if (lengthBytes < 1 || lengthBytes > 4 || bytes.size() < 2 + lengthBytes) {
        return std::nullopt;
    }
    // The length is big-endian. For 30 82 05 DC it is 0x05DC, or 1500; with the four header bytes
    // the result is 1504, and in a vector of 8192 bytes the other 6688 are padding.
    uint64_t contentLength = 0;
    for (unsigned int i = 0; i < lengthBytes; ++i) {
        contentLength = (contentLength << 8) | bytes[2 + i];
    }
    const size_t headerSize = 2 + lengthBytes;
    // The header is known to fit at this point, so the subtraction cannot wrap.
    if (contentLength > bytes.size() - headerSize) {
        return std::nullopt;
    }
    return headerSize + static_cast<size_t>(contentLength);
}

} // namespace

FormFieldSignature::FormFieldSignature(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent,
                                       std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formSignature),
      signatureInfo(std::make_unique<SignatureInfo>())
{
    // Writes into signatureInfo, which the initializer list has to create first.
    parseInfo();
}

FormFieldSignature::~FormFieldSignature()
{
    signatureInfo.reset();
    signatureHandler.reset();
    certificateInfo.reset();
}

// Entries that are absent or of the wrong type leave their defaults. A field without a V
// dictionary keeps an empty signature, which validateSignatureAsync reports.
void FormFieldSignature::parseInfo()
{
    if (!obj.isDictObject()) {
        return;
    }
    const Object value = obj.dictLookupFetched("V");
    if (!value.isDictObject()) {
        return;
    }
    // Kept as read; its elements are checked where they are used.
    byteRange = value.dictLookupFetched("ByteRange");

    const Object contents = value.dictLookupFetched("Contents");
    if (const GooString *bytes = stringOf(contents)) {
        // The padding is kept as well: gapHoldsOnlySignature compares the full value, while
        // getCheckedSignature cuts it off for the handler.
        signature.assign(bytes->begin(), bytes->end());
    }
    const Object location = value.dictLookupFetched("Location");
    if (const GooString *text = stringOf(location)) {
        signatureInfo->setLocation(text->toStr());
    }
    const Object reason = value.dictLookupFetched("Reason");
    if (const GooString *text = stringOf(reason)) {
        signatureInfo->setReason(text->toStr());
    }
    // This time comes from the dictionary; validation replaces it when the signature itself
    // carries one.
    const Object time = value.dictLookupFetched("M");
    if (const GooString *text = stringOf(time)) {
        signatureInfo->setSigningTime(dateStringToTime(text->toStr()));
    }
    const Object subFilter = value.dictLookupFetched("SubFilter");
    if (subFilter.isName()) {
        signatureType = CryptoSign::subFilterToSignatureType(subFilter.getName());
        // The type is stored for any name, but only these four let validation go on to a verdict.
        switch (signatureType) {
        case CryptoSign::SignatureType::adbe_pkcs7_sha1:
        case CryptoSign::SignatureType::adbe_pkcs7_detached:
        case CryptoSign::SignatureType::ETSI_CAdES_detached:
        case CryptoSign::SignatureType::g10c_pgp_signature_detached:
            signatureInfo->subFilterSupported = true;
            break;
        default:
            break;
        }
    }
}

void FormFieldSignature::print(int indent)
{
    std::printf("%*s- (%d %d): [signature] terminal: %s children: %zu\n", indent, "", ref.num, ref.gen,
                terminal ? "Yes" : "No", terminal ? widgets.size() : children.size());
}

// Turns offset and length pairs into start and exclusive end. [0 1000 9194 806] gives 0, 1000,
// 9194, 10000, so the gap runs from 1000 up to 9194. A pair with a non-integer is dropped, which
// is why callers test for exactly four values.
std::vector<int64_t> FormFieldSignature::getSignedRangeBounds() const
{
    std::vector<int64_t> bounds;
    if (!byteRange.isArray() || byteRange.arrayGetLength() != 4) {
        return bounds;
    }
    for (int pair = 0; pair < 2; ++pair) {
        const Object offset = byteRange.getArrayItem(2 * pair);
        const Object length = byteRange.getArrayItem(2 * pair + 1);
        if (isInteger(offset) && isInteger(length)) {
            const int64_t start = offset.getIntOrInt64();
            int64_t end = 0;
            // The values are not checked here; an end beyond the 64-bit range is kept at its bound.
            if (__builtin_add_overflow(start, static_cast<int64_t>(length.getIntOrInt64()), &end)) {
                end = length.getIntOrInt64() < 0 ? INT64_MIN : INT64_MAX;
            }
            bounds.push_back(start);
            bounds.push_back(end);
        }
    }
    return bounds;
}

// Leaves the signature member unset when the range or the contents are unusable, and callers must
// test it.
CheckedSignature FormFieldSignature::getCheckedSignature()
{
    CheckedSignature result;
    if (getSignedRangeBounds().size() != 4 || signature.size() < minimumSignatureSize) {
        return result;
    }
    result.fileLength = doc->getBaseStream()->getLength();
    // An OpenPGP signature is not a DER sequence, so it is passed on whole.
    if (signatureType == CryptoSign::SignatureType::g10c_pgp_signature_detached) {
        result.signature = signature;
        return result;
    }
    if (const std::optional<size_t> size = derSequenceSize(signature)) {
        result.signature.emplace(signature.begin(), signature.begin() + static_cast<std::ptrdiff_t>(*size));
    }
    return result;
}

// Reads from the stream's current position, which the caller has to set. A length of 10000 is
// added as 4096, 4096 and 1808 bytes.
void FormFieldSignature::hashSignedDataBlock(CryptoSign::VerificationInterface *handler, long long length)
{
    if (!handler || length < 1) {
        return;
    }
    BaseStream *stream = doc->getBaseStream();
    const bool bulk = stream->hasGetChars();
    unsigned char block[hashBlockSize];
    for (long long remaining = length; remaining > 0;) {
        const int wanted = remaining >= hashBlockSize ? hashBlockSize : static_cast<int>(remaining);
        int got = 0;
        if (bulk) {
            got = stream->getChars(wanted, block);
        } else {
            // The count is tested before reading, so no character past the block is consumed.
            for (int c; got < wanted && (c = stream->getChar()) != EOF;) {
                block[got++] = static_cast<unsigned char>(c);
            }
        }
        if (got > 0) {
            handler->addData(block, got);
        }
        if (got < wanted) {
            return; // the stream ended
        }
        remaining -= got;
    }
}

// The ranges go to one handler in array order, so the digest covers their concatenation. On
// failure earlier ranges may already have been added, and the handler is then unfit for a verdict.
bool FormFieldSignature::hashSignedRanges(CryptoSign::VerificationInterface *handler, int64_t fileLength)
{
    const int pairs = byteRange.arrayGetLength() / 2;
    for (int pair = 0; pair < pairs; ++pair) {
        const Object offsetObj = byteRange.getArrayItem(2 * pair);
        const Object lengthObj = byteRange.getArrayItem(2 * pair + 1);
        if (!isInteger(offsetObj) || !isInteger(lengthObj)) {
            error(errSyntaxError, 0, "Illegal values in ByteRange array");
            return false;
        }
        // With a file of 10000 bytes, offset 9194 and length 806 just fit and length 807 is
        // refused. The offset must lie inside the file even for an empty range.
        const int64_t offset = offsetObj.getIntOrInt64();
        const int64_t length = lengthObj.getIntOrInt64();
        // Compared as differences so that no sum can overflow.
        if (offset < 0 || length < 0 || offset >= fileLength || length > fileLength || length > fileLength - offset) {
            error(errSyntaxError, 0, "Illegal values in ByteRange array");
            return false;
        }
        doc->getBaseStream()->setPos(offset);
        hashSignedDataBlock(handler, length);
    }
    return true;
}

// Parses the gap as PDF tokens and expects one string equal to Contents. In the range [0 1000 9194
// 806] the gap has 8194 bytes: two angle brackets around 8192 hexadecimal digits, which decode to
// 4096 bytes.
bool FormFieldSignature::gapHoldsOnlySignature()
{
    const std::vector<int64_t> bounds = getSignedRangeBounds();
    if (bounds.size() != 4 || bounds[2] <= bounds[1]) {
        return false;
    }
    const int64_t gapStart = bounds[1];
    // The substream ends with the gap, so the lexer cannot run on into the second range.
    Lexer lexer(nullptr, doc->getBaseStream()->makeSubStream(gapStart, true, bounds[2] - gapStart, Object(objNull)));
    const Object value = lexer.getObj();
    const GooString *bytes = stringOf(value);
    // The sizes are compared first, since std::equal gets no end for the second sequence.
    if (!bytes || bytes->size() != signature.size() || !std::equal(signature.begin(), signature.end(), bytes->begin(),
                                                                    [](unsigned char a, char b) {
                                                                        return a == static_cast<unsigned char>(b);
                                                                    })) {
        return false;
    }
    // A further token after the string makes the result false.
    return lexer.getObj().isEOF();
}

// The signature itself is checked before the method returns; only the certificate check is handed
// to the handler's asynchronous call. Paths that end here run doneCallback first. The returned
// pointer stays owned by this field, and after an early exit it still carries the previous status.
SignatureInfo *FormFieldSignature::validateSignatureAsync(bool doVerifyCert, bool forceRevalidation,
                                                          time_t validationTime, bool ocspRevocationCheck,
                                                          bool enableAIA, const std::function<void()> &doneCallback)
{
    std::unique_ptr<CryptoSign::Backend> backend = CryptoSign::Factory::createActive();
    if (!backend) {
        callDone(doneCallback);
        return signatureInfo.get();
    }
    // An earlier verdict is reused unless the caller forces a new one, and in that case no
    // certificate check is started either.
    if (!forceRevalidation && signatureInfo->getSignatureValStatus() != SIGNATURE_NOT_VERIFIED) {
        callDone(doneCallback);
        return signatureInfo.get();
    }
    if (signature.empty()) {
        error(errSyntaxError, 0, "Invalid or missing Signature string");
        callDone(doneCallback);
        return signatureInfo.get();
    }
    if (!byteRange.isArray()) {
        error(errSyntaxError, 0, "Invalid or missing ByteRange array");
        callDone(doneCallback);
        return signatureInfo.get();
    }
    if (byteRange.arrayGetLength() < 2) {
        error(errSyntaxError, 0, "Too few elements in ByteRange array");
        callDone(doneCallback);
        return signatureInfo.get();
    }
    CheckedSignature checked = getCheckedSignature();
    if (!checked.signature) {
        error(errSyntaxError, 0, "Invalid or missing Signature string");
        callDone(doneCallback);
        return signatureInfo.get();
    }
    // The signature is moved out of checked, of which only fileLength is used from here on. The
    // handler is a member because validateSignatureResult asks it later.
    signatureHandler = backend->createVerificationHandler(std::move(*checked.signature), signatureType);
    if (!signatureHandler) {
        callDone(doneCallback);
        return signatureInfo.get();
    }
    if (!hashSignedRanges(signatureHandler.get(), checked.fileLength)) {
        callDone(doneCallback);
        return signatureInfo.get();
    }
    // The CMS verdict stands either way; callers that judge how much of the file is signed read the flag.
    signatureInfo->signatureGapClean = gapHoldsOnlySignature();
    if (!signatureInfo->signatureGapClean) {
        error(errSyntaxError, 0, "ByteRange gap holds more than the signature value");
    }
    // Tested after the gap comparison, so the gap flag is set for unsupported types too.
    if (!signatureInfo->subFilterSupported) {
        error(errUnimplemented, 0, "Unable to validate this type of signature");
        callDone(doneCallback);
        return signatureInfo.get();
    }

    // All ranges have to be added before this call, as the verdict rests on the data the handler
    // was given.
    const SignatureValidationStatus status = signatureHandler->validateSignature();
    signatureInfo->setSignatureValStatus(status);
    signatureInfo->setSignerName(signatureHandler->getSignerName());
    signatureInfo->setSubjectDN(signatureHandler->getSignerSubjectDN());
    signatureInfo->setHashAlgorithm(signatureHandler->getHashAlgorithm());
    // Zero leaves the time taken from M in place.
    if (const int64_t signingTime = signatureHandler->getSigningTime(); signingTime != 0) {
        signatureInfo->setSigningTime(signingTime);
    }
    signatureInfo->setCertificateInfo(signatureHandler->getCertificateInfo());

    // The certificate is examined only on request and only for a signature that proved valid.
    if (doVerifyCert && status == SIGNATURE_VALID) {
        const auto when = std::chrono::time_point_cast<std::chrono::microseconds>(
            std::chrono::system_clock::from_time_t(validationTime));
        // The handler receives the callback here, so callDone is not used on this path.
        signatureHandler->validateCertificateAsync(when, ocspRevocationCheck, enableAIA, doneCallback);
        return signatureInfo.get();
    }
    callDone(doneCallback);
    return signatureInfo.get();
}

// Until validateSignatureAsync has created a handler, the answer is a generic error.
CertificateValidationStatus FormFieldSignature::validateSignatureResult()
{
    if (!signatureHandler) {
        return CERTIFICATE_GENERIC_ERROR;
    }
    return signatureHandler->validateCertificateResult();
}

// Returns the first widget of a terminal field, or else makes one from the field's own dictionary.
// The widget remains owned by the widgets list.
FormWidget *FormFieldSignature::getCreateWidget()
{
    if (terminal && !widgets.empty()) {
        return widgets.front().get();
    }
    error(errSyntaxError, 0, "FormFieldSignature: was asked for widget and didn't had one, creating it");
    // Comparing the count shows whether _createWidget added anything; without this test, back()
    // could be called on an empty list.
    const size_t before = widgets.size();
    _createWidget(&obj, ref);
    if (widgets.size() == before) {
        return nullptr;
    }
    FormWidget *widget = widgets.back().get();
    widget->createWidgetAnnotation();
    return widget;
}

FormWidgetSignature::FormWidgetSignature(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formSignature;
}

FormWidgetSignature::~FormWidgetSignature() = default;

// Without an annotation there is no appearance to update.
void FormWidgetSignature::updateWidgetAppearance()
{
    if (widget) {
        widget->updateAppearanceStream();
    }
}
