/*
 * Checks that the filters named in a stream dictionary build the right decoder with the right
 * parameters. The small helpers assemble a dictionary from key/value pairs, and chain() runs it
 * with the raw bytes through Stream::addFilters, the step under test. Results are compared with
 * stored pixels, or with a decoder of the same class built directly on the same bytes, so a
 * difference points at the set-up and not at the decoding. firstImage() covers the longer path,
 * from a whole PDF file through its cross-reference table to the image's decoded bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "filters/BrotliStream.h"
#include "filters/CCITTFaxStream.h"
#include "filters/DCTStream.h"
#include "filters/JBIG2Stream.h"
#include "filters/JPXStream.h"
#include "objects/Array.h"
#include "objects/XRef.h"
#include "tests/filters/DecoderTestSupport.h"
#include "tests/filters/JBIG2TestSupport.h"

using decodertest::fixture;
using decodertest::memStream;
using decodertest::readAll;
using decodertest::sameBytes;

namespace {

struct Entry
{
    // Only the pointer is kept, so the key must live until dictOf has added the entry; the string
    // literals used here do.
    const char *key;
    Object value;
};

// Takes the list by value because each Object is moved out of it; callers pass theirs with
// std::move and don't use it again.
Object dictOf(std::vector<Entry> entries)
{
    auto d = std::make_unique<Dict>(nullptr);
    for (Entry &e : entries) {
        d->add(e.key, std::move(e.value));
    }
    return Object(std::move(d));
}

Object name(const char *n)
{
    return Object::fromNameString(n);
}

// The stream dictionary's filters applied over the raw bytes; the dictionary also serves as the base stream's.
std::unique_ptr<Stream> chain(const std::string &raw, Object streamDict)
{
    // Fetched before the next statement moves streamDict away. It stays usable because the move
    // hands over the Dict itself and the base stream then keeps it.
    Dict *dict = streamDict.getDictPtr();
    return Stream::addFilters(memStream(raw, std::move(streamDict)), dict, 0);
}

// Integers come as plain pairs because the elements of an initializer_list are const: Objects
// placed in one could not be moved out into the vector.
std::vector<Entry> entries(std::initializer_list<std::pair<const char *, int>> ints)
{
    std::vector<Entry> list;
    for (const auto &[key, value] : ints) {
        list.push_back({key, Object(value)});
    }
    return list;
}

TEST(ImageFilterChain, CCITTParametersComeFromDecodeParms)
{
    const std::string data = fixture("scan_g4.ccitt");
    const std::string expected = fixture("scan.bits");
    // Full names, and the abbreviations of inline images.
    for (const auto &[filterKey, filter, parmsKey] :
         {std::tuple{"Filter", "CCITTFaxDecode", "DecodeParms"}, std::tuple{"F", "CCF", "DP"}}) {
        SCOPED_TRACE(filter);
        // K -1 selects Group 4 coding. DamagedRowsBeforeError is given too but has no place in the
        // PostScript text expected below.
        std::vector<Entry> parms = entries({{"K", -1}, {"Columns", 320}, {"DamagedRowsBeforeError", 7}});
        parms.push_back({"BlackIs1", Object(true)});
        std::vector<Entry> streamEntries;
        streamEntries.push_back({filterKey, name(filter)});
        streamEntries.push_back({parmsKey, dictOf(std::move(parms))});
        auto s = chain(data, dictOf(std::move(streamEntries)));
        ASSERT_EQ(s->getKind(), strCCITTFax);
        // The PostScript filter text shows the parameters the decoder got.
        EXPECT_EQ(s->getPSFilter(2, ""),
                  std::optional<std::string>("<< /K -1 /Columns 320 /BlackIs1 true >> /CCITTFaxDecode filter\n"));
        EXPECT_TRUE(sameBytes(readAll(*s, false), expected));
    }
    // Without DecodeParms: K 0 and 1728 columns.
    std::vector<Entry> bare;
    // The Group 4 data don't suit these defaults, so only the parameters are looked at and nothing
    // is decoded. K is left out of the expected text when it is 0.
    bare.push_back({"Filter", name("CCITTFaxDecode")});
    auto s = chain(data, dictOf(std::move(bare)));
    ASSERT_EQ(s->getKind(), strCCITTFax);
    EXPECT_EQ(s->getPSFilter(2, ""), std::optional<std::string>("<< /Columns 1728 >> /CCITTFaxDecode filter\n"));
}

TEST(ImageFilterChain, DCTJPXAndBrotliAreRegistered)
{
    const std::string jpeg = fixture("rgb.jpg");
    {
        std::vector<Entry> e;
        e.push_back({"Filter", name("DCTDecode")});
        // ColorTransform 0 must arrive as the 0 passed to the direct decoder below. The next block
        // has no such key and is compared with a decoder given -1.
        e.push_back({"DecodeParms", dictOf(entries({{"ColorTransform", 0}}))});
        auto s = chain(jpeg, dictOf(std::move(e)));
        EXPECT_EQ(s->getKind(), strDCT);
        DCTStream direct(memStream(jpeg), 0, nullptr, 0);
        EXPECT_TRUE(sameBytes(readAll(*s), readAll(direct)));
    }
    {
        std::vector<Entry> e;
        e.push_back({"F", name("DCT")});
        auto s = chain(jpeg, dictOf(std::move(e)));
        DCTStream direct(memStream(jpeg), -1, nullptr, 0);
        EXPECT_TRUE(sameBytes(readAll(*s), readAll(direct)));
    }
    {
        const std::string jp2 = fixture("rgb.jp2");
        std::vector<Entry> e;
        e.push_back({"Filter", name("JPXDecode")});
        auto s = chain(jp2, dictOf(std::move(e)));
        EXPECT_EQ(s->getKind(), strJPX);
        JPXStream direct(memStream(jp2));
        EXPECT_TRUE(sameBytes(readAll(*s), readAll(direct)));
    }
    {
        std::vector<Entry> e;
        e.push_back({"Filter", name("BrotliDecode")});
        // The length 9 is 3 + 5 + 1 bytes; without it the string would end at the zero in second
        // place.
        auto s = chain(std::string("\x40\x00\x10"
                                   "hello\x03",
                                   9),
                       dictOf(std::move(e)));
        EXPECT_EQ(s->getKind(), strBrotli);
        EXPECT_EQ(readAll(*s), "hello");
    }
}

TEST(ImageFilterChain, DCTOverAnotherFilter)
{
    // The JPEG in hexadecimal under [/ASCIIHexDecode /DCTDecode]: the bytes reach libjpeg through the first filter.
    const std::string jpeg = fixture("gray.jpg");
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (const char c : jpeg) {
        // The cast matters where char is signed: the byte 0xff would be -1, and -1 >> 4 is still
        // -1, an index before the table. With it, 0xff becomes "ff".
        hex.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    // The end marker of ASCIIHexDecode data.
    hex += ">";
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        auto f = std::make_unique<Array>(nullptr);
        // Order counts: the first name in the array is the filter nearest the raw bytes, so the
        // hexadecimal is undone before the JPEG decoder sees anything.
        f->add(name("ASCIIHexDecode"));
        f->add(name("DCTDecode"));
        std::vector<Entry> e;
        e.push_back({"Filter", Object(std::move(f))});
        if (withLength) {
            // Length counts the encoded bytes, two for each JPEG byte plus the end marker, not the
            // size of the JPEG. The decoded picture must be the same with the entry and without
            // it.
            e.push_back({"Length", Object(static_cast<int>(hex.size()))});
        }
        auto s = chain(hex, dictOf(std::move(e)));
        EXPECT_EQ(s->getKind(), strDCT);
        DCTStream direct(memStream(jpeg), -1, nullptr, 0);
        EXPECT_TRUE(sameBytes(readAll(*s), readAll(direct)));
    }
}

// The first image XObject of a PDF file, fetched through the table and the parser, decoded by its filters;
// `inspect` sees its stream first.
std::string firstImage(const std::string &pdfName, const std::function<void(Stream *)> &inspect = {})
{
    const std::string data = fixture(pdfName);
    // Declared before xref, which is given its address, so that it is destroyed after it.
    MemStream file(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    // The search runs from the end because a PDF that was updated in place has several of these
    // keywords and the last one counts.
    const size_t startxref = data.rfind("startxref");
    EXPECT_NE(startxref, std::string::npos);
    // The keyword has 9 characters. stoll skips the line break after it and stops at the first
    // character that is no digit, so "\n1234\n%%EOF" gives 1234.
    XRef xref(&file, std::stoll(data.substr(startxref + 9, 24)));
    EXPECT_TRUE(xref.isValid());
    // Object 0 is the head of the free list and never holds an image. "First" means the lowest
    // object number with generation 0, not the order on the pages.
    for (int num = 1; num < xref.getEntryCount(); ++num) {
        Object obj = xref.fetch(num, 0);
        if (obj.isStream() && obj.getStream()->getDict()->lookup("Subtype").isNameEqual("Image")) {
            if (inspect) {
                // obj lives only for this turn of the loop, so a callback should copy what it
                // needs, as the JBIG2 test does with the reference.
                inspect(obj.getStream());
            }
            return readAll(*obj.getStream(), false);
        }
    }
    // gtest's ASSERT macros need a void function, so the failure is recorded here and the caller
    // goes on with an empty string.
    ADD_FAILURE() << "no image in " << pdfName;
    return {};
}

TEST(ImageFilterChain, ImagesOfPDFsWrittenByImg2pdf)
{
    // img2pdf wrote these files from the fixtures (make_fixtures.py): the Group 4 page with its DecodeParms in a
    // Filter array, the JPEG and the JP2 file embedded as they are.
    EXPECT_TRUE(sameBytes(firstImage("scan_g4.img2pdf.pdf"), fixture("scan.bits")));
    DCTStream jpeg(memStream(fixture("rgb.jpg")), -1, nullptr, 0);
    EXPECT_TRUE(sameBytes(firstImage("rgb_jpg.img2pdf.pdf"), readAll(jpeg)));
    JPXStream jp2(memStream(fixture("rgb.jp2")));
    EXPECT_TRUE(sameBytes(firstImage("rgb_jp2.img2pdf.pdf"), readAll(jp2)));
}

TEST(ImageFilterChain, JBIG2GlobalsComeFromDecodeParms)
{
    const std::string globals = jbig2test::jbig2Data("split/bitmap-mmr.globals.jb2");
    const std::string page = jbig2test::jbig2Data("split/bitmap-mmr.page.jb2");
    JBIG2Stream whole(memStream(jbig2test::jbig2Data("raw/bitmap-mmr.jb2")), Object(), Object());
    const std::string expected = readAll(whole);
    // 20000 bytes. Stopping here on any other size keeps the comparisons below from passing on two
    // empty results.
    ASSERT_EQ(expected.size(), 50u * 400);

    // A direct globals stream: kept, with no reference.
    std::vector<Entry> parms;
    parms.push_back({"JBIG2Globals", Object(memStream(globals))});
    std::vector<Entry> e;
    e.push_back({"Filter", name("JBIG2Decode")});
    e.push_back({"DecodeParms", dictOf(std::move(parms))});
    auto s = chain(page, dictOf(std::move(e)));
    ASSERT_EQ(s->getKind(), strJBIG2);
    // The cast is unchecked; the ASSERT on the kind just above is what makes it valid.
    auto *jbig2 = static_cast<JBIG2Stream *>(s.get());
    EXPECT_TRUE(jbig2->globalsObject().isStream());
    // Number 0 stands for "no reference", as no indirect object has that number.
    EXPECT_EQ(jbig2->globalsRef().num, 0);
    EXPECT_TRUE(sameBytes(readAll(*s), expected));

    // Parameters that are not a dictionary give no globals: the page stream alone has no page information.
    std::vector<Entry> bare;
    bare.push_back({"Filter", name("JBIG2Decode")});
    bare.push_back({"DecodeParms", Object(3)});
    auto alone = chain(page, dictOf(std::move(bare)));
    EXPECT_FALSE(static_cast<JBIG2Stream *>(alone.get())->globalsObject().isStream());
    decodertest::ErrorCapture errors;
    EXPECT_EQ(readAll(*alone), "");

    // In a file the globals are an indirect object (split/bitmap-mmr.pdf, written by pikepdf): fetched for the
    // decoder, and kept as stored.
    Ref stored{0, 0};
    // The ASSERT in the lambda leaves only the lambda. If it fails, stored keeps its 0 and the
    // check on stored.num after the call fails as well.
    const std::string fromFile = firstImage("jbig2/split/bitmap-mmr.pdf", [&](Stream *str) {
        ASSERT_EQ(str->getKind(), strJBIG2);
        stored = static_cast<JBIG2Stream *>(str)->globalsRef();
        EXPECT_TRUE(static_cast<JBIG2Stream *>(str)->globalsObject().isStream());
    });
    EXPECT_GT(stored.num, 0);
    EXPECT_TRUE(sameBytes(fromFile, expected));
}

} // namespace
