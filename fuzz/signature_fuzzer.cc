// Signature dictionaries and their Contents. The input is the dictionary's entries (SubFilter, ByteRange, M,
// Reason, ...) as PDF text, a NUL byte, then the bytes of Contents; it becomes a small file with one signature
// field whose V is that dictionary. The field reads it, cuts the signature from its padding, validates it over
// the file's bytes (without the certificate check, which may go to the network), and the NSS verification
// handler decodes the raw Contents directly as well, so that DER prefixes and lengths reach both.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldSignature.h"
#include "forms/NSSSignatureVerification.h"
#include "fuzz/PdfFuzzing.h"

namespace {

// Bounds that keep one input fast: a signature larger than this is no more interesting.
constexpr size_t maxContents = 64 * 1024;

std::string hexOf(const uint8_t *data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

std::string fileWith(const std::string &entries, const std::string &contentsHex)
{
    const std::string bodies[] = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
        "<< /FT /Sig /T (S) /Type /Annot /Subtype /Widget /Rect [0 0 50 20] /P 3 0 R /V 5 0 R >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite " + entries + " /Contents <" + contentsHex + "> >>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    int num = 1;
    for (const std::string &body : bodies) {
        offsets.push_back(out.size());
        out += std::to_string(num++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void exerciseField(FormFieldSignature *field)
{
    field->getSignedRangeBounds();
    field->getCheckedSignature();
    int calls = 0;
    field->validateSignatureAsync(false, true, 0, false, false, [&calls] { ++calls; });
    if (calls != 1) {
        __builtin_trap(); // the callback is owed exactly once on every path
    }
    const SignatureInfo *info = field->getSignatureInfo();
    info->getSignerName();
    info->isSignatureGapClean();
    field->validateSignatureResult();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != 0) {
        ++split;
    }
    const std::string entries(reinterpret_cast<const char *>(data), split);
    const uint8_t *contents = split < size ? data + split + 1 : data + size;
    const size_t contentsSize = std::min<size_t>(size - static_cast<size_t>(contents - data), maxContents);

    std::string file = fileWith(entries, hexOf(contents, contentsSize));
    std::unique_ptr<PDFDoc> doc =
        pdffuzzing::openDocument(reinterpret_cast<const uint8_t *>(file.data()), file.size());
    if (doc) {
        if (Form *form = doc->getCatalog()->getForm()) {
            for (int i = 0; i < form->getRootFieldCount(); ++i) {
                FormField *field = form->getRootFieldAt(i);
                if (field->getFieldType() == formSignature) {
                    exerciseField(static_cast<FormFieldSignature *>(field));
                }
            }
        }
    }

    for (CryptoSign::SignatureType type : {CryptoSign::SignatureType::adbe_pkcs7_sha1,
                                           CryptoSign::SignatureType::ETSI_CAdES_detached}) {
        NSSSignatureVerification handler(std::vector<unsigned char>(contents, contents + contentsSize), type);
        handler.addData(data, static_cast<int>(split));
        handler.validateSignature();
        handler.getSigningTime();
        handler.getSignerName();
        handler.getSignerSubjectDN();
        handler.getCertificateInfo();
    }
    return 0;
}
