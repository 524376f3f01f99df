// Text conversions, normalisation, ASCII folding and date parsing over arbitrary bytes: the forms in which PDF
// text strings and extracted text reach them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateInfo.h"
#include "base/UTF.h"
#include "base/UnicodeTypeTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::vector<Unicode> ucs4 = TextStringToUCS4(bytes);
    std::string utf8 = TextStringToUtf8(bytes);
    std::u16string utf16 = utf8ToUtf16(bytes);
    if (utf8ToUCS4(utf16ToUtf8(utf16)) !=
            utf8ToUCS4(bytes.size() > 3 && bytes.substr(0, 3) == "\xef\xbb\xbf" ? bytes.substr(3) : bytes) &&
        utf16.find(u'\0') == std::u16string::npos) {
        std::abort(); // UTF-8 -> UTF-16 -> UTF-8 must keep every decoded code point
    }
    (void)utf8CountUtf16CodeUnits(bytes);
    (void)utf16CountUtf8Bytes(utf16.c_str());
    (void)utf8ToUtf16WithBom(utf8);

    // Raw 32-bit values as well, including ones far above U+10FFFF.
    std::vector<Unicode> raw(size / 4);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<Unicode>(data[4 * i]) << 24 | static_cast<Unicode>(data[4 * i + 1]) << 16 |
                 static_cast<Unicode>(data[4 * i + 2]) << 8 | data[4 * i + 3];
    }
    for (const std::vector<Unicode> *in : {&ucs4, &raw}) {
        for (bool reverse : {false, true}) {
            int len = 0;
            int *idx = nullptr;
            Unicode *out = unicodeNormalizeNFKC(in->data(), static_cast<int>(in->size()), &len, &idx, reverse);
            for (int i = 0; i < len; ++i) {
                if (idx[i] < 0 || idx[i] >= static_cast<int>(in->size())) {
                    std::abort(); // indices point into the input (reordered marks keep their own)
                }
            }
            std::free(out);
            std::free(idx);
        }
        std::vector<int> inIndex(in->size() + 1);
        for (size_t i = 0; i < inIndex.size(); ++i) {
            inIndex[i] = static_cast<int>(i);
        }
        Unicode *out = nullptr;
        int len = 0;
        int *outIndex = nullptr;
        unicodeToAscii7(*in, &out, &len, inIndex.data(), &outIndex);
        std::free(out);
        std::free(outIndex);
        for (Unicode c : *in) {
            (void)unicodeCaseFold(c);
            (void)unicodeIsAlphaNum(c);
            (void)unicodeIsWhitespace(c);
        }
    }
    (void)dateStringToTime(bytes);
    return 0;
}
