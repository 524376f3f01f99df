// Opens a small PDF from memory through the installed headers and library, decodes one Flate stream and compresses
// it again, and hashes through the signature backend's NSS, so that a link that lost the decoders, the encoders or
// a dependency (zlib, NSS) fails here.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nss.h>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "filters/FlateEncoder.h"
#include "forms/CryptoSignBackend.h"
#include "forms/NssHashContext.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// "Hello" compressed with zlib.
const char flateHello[] = "x\x9c\xf3H\xcd\xc9\xc9\x07\x00\x05\x8c\x01\xf5";

// Appends four objects in number order and notes where each one starts, so that the
// cross-reference table is built from real offsets and the document can open without a repaired
// table.
std::string makePdf()
{
    // The compressed bytes contain a zero byte, so the length comes from the array: 14 with the
    // terminator, 13 without it. A plain C string conversion would stop early.
    const std::string data(flateHello, sizeof(flateHello) - 1);
    std::string pdf = "%PDF-1.4\n";
    std::string offsets[5];
    auto object = [&](int num, const std::string &body) {
        char buf[32];
        // A cross-reference entry must be exactly 20 bytes, which the trailing space before the
        // newline completes. The offset is read before the body is appended: object 1 follows the
        // 9-byte header and gets 0000000009.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", pdf.size());
        offsets[num] = buf;
        pdf += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    object(3,
           "<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream");
    object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 3 0 R >>");
    // Taken before the table is appended, because startxref must point at the word xref itself.
    const size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n" + offsets[1] + offsets[2] + offsets[3] + offsets[4];
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// SHA-256 of "abc" on NSS without a certificate database: the NSS headers and libraries reach the consumer
// through the package.
bool nssHashes()
{
    if (NSS_NoDB_Init(nullptr) != SECSuccess) {
        std::fprintf(stderr, "NSS did not start\n");
        return false;
    }
    std::unique_ptr<NssHashContext> hash = NssHashContext::create(HashAlgorithm::Sha256);
    if (!hash) {
        std::fprintf(stderr, "no SHA-256 context\n");
        return false;
    }
    hash->addData(reinterpret_cast<const unsigned char *>("abc"), 3);
    const std::vector<unsigned char> digest = hash->finish();
    const unsigned char expected[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea};
    // The context is released before NSS shuts down, so that it does not outlive the library it
    // came from.
    hash.reset();
    NSS_Shutdown();
    // The size is tested first, which keeps the comparison of the first eight bytes inside the
    // digest.
    if (digest.size() != 32 || !std::equal(expected, expected + sizeof expected, digest.begin())) {
        std::fprintf(stderr, "SHA-256 of \"abc\" came out wrong\n");
        return false;
    }
    return CryptoSign::Factory::create(CryptoSign::Backend::Type::NSS) != nullptr;
}

} // namespace

int main()
{
    const std::string pdf = makePdf();
    // pdf is declared before doc and so is destroyed after it, which keeps the bytes valid should
    // the stream read them in place.
    auto stream = std::make_unique<MemStream>(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull));
    PDFDoc doc(std::move(stream));
    if (!doc.isOk()) {
        std::fprintf(stderr, "the document did not open (error %d)\n", doc.getErrorCode());
        return 1;
    }
    if (doc.getCatalog()->getNumPages() != 1) {
        std::fprintf(stderr, "the document has %d pages, not 1\n", doc.getCatalog()->getNumPages());
        return 1;
    }
    Object obj = doc.getXRef()->fetch(3, 0);
    if (!obj.isStream() || !obj.getStream()->rewind()) {
        std::fprintf(stderr, "object 3 is not a readable stream\n");
        return 1;
    }
    std::string text;
    // The int keeps EOF distinct from every byte value; narrowing to char happens after the test.
    for (int c; (c = obj.getStream()->getChar()) != EOF;) {
        text.push_back(static_cast<char>(c));
    }
    obj.getStream()->close();
    if (text != "Hello") {
        std::fprintf(stderr, "the stream decoded to '%s'\n", text.c_str());
        return 1;
    }
    // zlib's default level gives these bytes for "Hello".
    MemStream plain(text.data(), 0, static_cast<Goffset>(text.size()), Object(objNull));
    FlateEncoder encoder(&plain);
    std::string packed;
    // When rewind fails, packed stays empty and the comparison below reports 0 bytes, so this
    // needs no error path of its own.
    if (encoder.rewind()) {
        for (int c; (c = encoder.getChar()) != EOF;) {
            packed.push_back(static_cast<char>(c));
        }
    }
    if (packed != std::string(flateHello, sizeof(flateHello) - 1)) {
        std::fprintf(stderr, "FlateEncoder gave %zu unexpected bytes\n", packed.size());
        return 1;
    }
    if (!nssHashes()) {
        return 1;
    }
    std::puts("ok");
    return 0;
}
