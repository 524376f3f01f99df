/*
 * Tests how a stream dictionary's filter entries become a chain of decoding streams. The helpers
 * build PDF objects and encoded input; decodeWith then passes the dictionary and a memory stream
 * to Stream::addFilters and reads the outermost stream to its end. Messages are captured wherever
 * the chain has to report something, because a bad entry shows up both in the message and in what
 * is left of the data. The remaining cases check the table of built-in decoders, the Crypt filter
 * on encrypted streams and the helpers that read parameters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "objects/Array.h"
#include "objects/Decrypt.h"
#include "objects/Dict.h"
#include "objects/EOFStream.h"
#include "objects/FilterChain.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::memStream;
using filtertest::MessageCapture;
using filtertest::readByChar;
using filtertest::zlibCompress;

namespace {

Object name(const char *n)
{
    return Object::fromNameString(n);
}

// Takes pointers because the elements of an initializer list are const and could not be moved
// from. The objects pointed to are emptied by the call, which is why the tests build a new set for
// each dictionary; dict works the same way.
Object array(std::initializer_list<Object *> items)
{
    auto a = std::make_unique<Array>(nullptr);
    for (Object *o : items) {
        a->add(std::move(*o));
    }
    return Object(std::move(a));
}

Object dict(std::initializer_list<std::pair<const char *, Object *>> entries)
{
    auto d = std::make_unique<Dict>(nullptr);
    for (const auto &e : entries) {
        d->add(e.first, std::move(*e.second));
    }
    return Object(std::move(d));
}

// Applies the stream dictionary's filters to the raw bytes and reads the result.
std::string decodeWith(Object &&streamDict, const std::string &raw)
{
    std::unique_ptr<Stream> s = Stream::addFilters(memStream(raw), streamDict.getDictPtr());
    return readByChar(s.get());
}

// Packs four bytes, first byte highest, into a number and writes it as five base-85 digits. A
// short last group of n bytes is padded with zeros and cut to n + 1 characters: "A" becomes
// 0x41000000, whose digits start 20, 75, giving "5l" before the end mark.
std::string ascii85(const std::string &in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); i += 4) {
        unsigned t = 0;
        const size_t n = std::min<size_t>(4, in.size() - i);
        for (size_t k = 0; k < 4; ++k) {
            t = (t << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0);
        }
        char group[5];
        // Division yields the lowest digit first, so the group is filled from its end.
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + t % 85);
            t /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

TEST(FilterChain, FiltersApplyInArrayOrderWithTheirParameters)
{
    // PNG Up rows of four bytes: the second row adds the first.
    const std::string rows = std::string("\x02"
                                         "\x01\x02\x03\x04"
                                         "\x02"
                                         "\x01\x01\x01\x01",
                                         10);
    // Encoding runs in the reverse order of the filter array: Flate was applied first, so ASCII85
    // must be decoded first.
    const std::string raw = ascii85(zlibCompress(rows));
    Object n1 = name("ASCII85Decode"), n2 = name("FlateDecode");
    // The null holds the place of ASCII85Decode, because parameters are matched to filters by
    // position.
    Object p1(objNull), pred(12), cols(4);
    Object p2 = dict({{"Predictor", &pred}, {"Columns", &cols}});
    Object filters = array({&n1, &n2}), parms = array({&p1, &p2});
    // The row tags are gone. The first row has nothing above it and stays 1 2 3 4; the second
    // becomes 1+1, 2+1, 3+1, 4+1.
    EXPECT_EQ(decodeWith(dict({{"Filter", &filters}, {"DecodeParms", &parms}}), raw),
              std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8));

    // A parameter dictionary given for a filter array is ignored: Flate runs without a predictor.
    Object n3 = name("FlateDecode");
    Object pred2(12), cols2(4);
    Object filters2 = array({&n3});
    Object parms2 = dict({{"Predictor", &pred2}, {"Columns", &cols2}});
    EXPECT_EQ(decodeWith(dict({{"Filter", &filters2}, {"DecodeParms", &parms2}}), zlibCompress(rows)), rows);

    // The abbreviations of inline images, in the F and DP entries.
    Object f = name("AHx");
    EXPECT_EQ(decodeWith(dict({{"F", &f}}), "414243>"), "ABC");
    Object fl = name("Fl"), pred3(12), cols3(4);
    Object dp = dict({{"Predictor", &pred3}, {"Columns", &cols3}});
    EXPECT_EQ(decodeWith(dict({{"F", &fl}, {"DP", &dp}}), zlibCompress(rows)),
              std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8));

    // A rejected predictor (no columns) is dropped and the raw Flate output delivered.
    Object fl2 = name("FlateDecode"), pred4(12), cols4(0);
    Object dp2 = dict({{"Predictor", &pred4}, {"Columns", &cols4}});
    EXPECT_EQ(decodeWith(dict({{"Filter", &fl2}, {"DecodeParms", &dp2}}), zlibCompress(rows)), rows);

    // No filter: the raw bytes.
    Object length(3);
    EXPECT_EQ(decodeWith(dict({{"Length", &length}}), "raw"), "raw");
}

TEST(FilterChain, BadEntriesReportAndEmptyOrKeepTheData)
{
    struct Case
    {
        Object filter;
        const char *message;
        std::string out;
    };
    Object fl = name("FlateDecode"), twelve(12), lower = name("flatedecode");
    // The valid first filter does not save the data: the number behind it still makes the result
    // empty.
    Object badArray = array({&fl, &twelve});
    Case cases[] = {
        {name("Foo"), "Unknown filter 'Foo'", ""},
        {std::move(lower), "Unknown filter 'flatedecode'", ""},
        {std::move(badArray), "Bad filter name", ""},
        {Object(12), "Bad 'Filter' attribute in stream", "raw"},
    };
    for (Case &c : cases) {
        MessageCapture capture;
        // The input is chosen before dict moves the filter out of the case, since afterwards
        // isArray would no longer see the array. Its first filter is Flate, so that case gets
        // compressed data.
        const std::string raw = c.filter.isArray() ? zlibCompress("raw") : "raw";
        Object d = dict({{"Filter", &c.filter}});
        EXPECT_EQ(decodeWith(std::move(d), raw), c.out) << c.message;
        ASSERT_EQ(capture.messages().size(), 1u) << c.message;
        EXPECT_EQ(capture.messages()[0], c.message);
    }
    // Several bad entries wrap the data in one empty stream only.
    MessageCapture capture;
    Object a = name("Foo"), b = name("Bar");
    Object filters = array({&a, &b});
    Object d = dict({{"Filter", &filters}});
    std::unique_ptr<Stream> s = Stream::addFilters(memStream("raw"), d.getDictPtr());
    ASSERT_NE(dynamic_cast<EOFStream *>(s.get()), nullptr);
    // Below the one empty stream comes the memory stream directly, and nothing follows it.
    EXPECT_EQ(dynamic_cast<EOFStream *>(s->getNextStream()), nullptr);
    EXPECT_EQ(s->getNextStream()->getNextStream(), nullptr);
}

TEST(FilterChain, EveryDecoderIsBuiltInOnce)
{
    // The chain reaches the decoders through the link, so a static archive keeps them all; each standard filter
    // has exactly one.
    std::multiset<std::string> names;
    // A multiset keeps repeated names, so a decoder registered twice fails the comparison just as
    // a missing one does. Crypt is not in the table.
    for (const BuiltinStreamFilter &f : getBuiltinStreamFilters()) {
        ASSERT_NE(f.factory, nullptr) << f.name;
        names.insert(f.name);
    }
    EXPECT_EQ(names, (std::multiset<std::string>{"ASCIIHexDecode", "ASCII85Decode", "LZWDecode", "RunLengthDecode",
                                                 "CCITTFaxDecode", "DCTDecode", "FlateDecode", "BrotliDecode",
                                                 "JBIG2Decode", "JPXDecode"}));
}

TEST(FilterChain, CryptFiltersBypassOnlyTheIdentityFilter)
{
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string plain = "plain text of the stream";
    std::string stored;
    {
        EncryptStream enc(memStream(plain), key, cryptRC4, 16, Ref{7, 0});
        stored = readByChar(&enc);
    }
    ASSERT_NE(stored, plain);
    // Each case reads its stream to the end and so needs a new one. Key, algorithm, key length and
    // Ref must match those used to encrypt, or the plain text would not come back.
    auto encrypted = [&] { return std::make_unique<DecryptStream>(memStream(stored), key, cryptRC4, 16, Ref{7, 0}); };

    struct Case
    {
        const char *cryptName; // null: no DecodeParms
        std::string out;
    };
    // Identity, which is also the default without parameters, takes the decryption away, so the
    // stored bytes come out unchanged. Another name leaves the decryption in place.
    const Case cases[] = {{nullptr, stored}, {"Identity", stored}, {"StdCF", plain}};
    for (const Case &c : cases) {
        MessageCapture capture;
        Object crypt = name("Crypt");
        Object params(objNull);
        if (c.cryptName) {
            Object n = name(c.cryptName);
            params = dict({{"Name", &n}});
        }
        Object d = dict({{"Filter", &crypt}, {"DecodeParms", &params}});
        std::unique_ptr<Stream> s = Stream::addFilters(encrypted(), d.getDictPtr());
        EXPECT_EQ(readByChar(s.get()), c.out) << (c.cryptName ? c.cryptName : "default");
        EXPECT_TRUE(capture.messages().empty());
    }

    // On a stream that is not encrypted there is nothing to revert.
    MessageCapture capture;
    Object crypt = name("Crypt");
    // The data passes through unchanged, but the Crypt entry is reported.
    EXPECT_EQ(decodeWith(dict({{"Filter", &crypt}}), "clear"), "clear");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "Can't revert non decrypt streams");
}

TEST(FilterChain, HostileFilterArraysAreCut)
{
    auto a = std::make_unique<Array>(nullptr);
    // Each filter wraps the stream before it, so without a limit this array would ask for a chain
    // of 100000 streams.
    for (int i = 0; i < 100000; ++i) {
        a->add(name("AHx"));
    }
    Object filters(std::move(a));
    MessageCapture capture;
    EXPECT_EQ(decodeWith(dict({{"Filter", &filters}}), "41>"), "");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "Too many filters in stream");
}

TEST(FilterChain, ParameterHelpersReadOnlyTheStatedTypes)
{
    Object i(5), r(2.5), b(true);
    Object params = dict({{"I", &i}, {"R", &r}, {"B", &b}});
    EXPECT_EQ(getFilterIntParam(&params, "I", 1, 0), 5);
    // A real is neither rounded nor truncated: 2.5 gives the default 1, not 2.
    EXPECT_EQ(getFilterIntParam(&params, "R", 1, 0), 1);
    EXPECT_EQ(getFilterIntParam(&params, "B", 1, 0), 1);
    EXPECT_EQ(getFilterIntParam(&params, "Missing", 7, 0), 7);
    EXPECT_TRUE(getFilterBoolParam(&params, "B", false, 0));
    // A nonzero integer does not count as true.
    EXPECT_FALSE(getFilterBoolParam(&params, "I", false, 0));
    Object notDict(3);
    // Parameters that are no dictionary, or a null pointer, give the default as well.
    EXPECT_EQ(getFilterIntParam(&notDict, "I", 9, 0), 9);
    EXPECT_EQ(getFilterIntParam(nullptr, "I", 9, 0), 9);
}

} // namespace
