// The object writers: the bytes of every kind of value, dictionaries reached twice or in a cycle, encrypted
// strings, and the roads of stream data (memory streams re-encoded or kept with their filters, file streams
// copied as stored with their Length corrected from reconstruction).
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/GooFile.h"
#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Decrypt.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/StreamReading.h"
#include "tests/support/StringOutStream.h"
#include "tests/support/TestSupport.h"

using namespace doctest;
using testsupport::parseObject;
using testsupport::StringOutStream;

namespace {

const unsigned char rc4Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char aesKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                  0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// Holds what writeObject and DecryptStream must agree on. The default has null bytes, which the
// tests pass to write without encryption. bytes points at the arrays above and is not owned.
struct Key
{
    const unsigned char *bytes = nullptr;
    CryptAlgorithm algorithm = cryptRC4;
    int length = 0;
};
const Key noKey;
const Key rc4{rc4Key, cryptRC4, 16};
const Key aes{aesKey, cryptAES, 16};

// Runs one value through PDFDoc::writeObject and returns the bytes it produced. The ref enters
// into the encryption along with the key, so a test that decrypts the result must give decrypted
// the same pair, which is 7 0 when none is passed here.
std::string written(Object &&obj, XRef *xref = nullptr, unsigned int numOffset = 0, const Key &key = noKey,
                    Ref ref = {7, 0})
{
    StringOutStream out;
    PDFDoc::writeObject(&obj, &out, xref, numOffset, key.bytes, key.algorithm, key.length, ref);
    return out.data;
}

std::string decrypted(const std::string &data, const Key &key, Ref ref)
{
    std::vector<char> copy(data.begin(), data.end());
    DecryptStream s(std::make_unique<AutoFreeMemStream>(std::move(copy), Object(objNull)), key.bytes, key.algorithm,
                    key.length, ref);
    return testsupport::readByChar(&s);
}

std::string inflated(const std::string &data)
{
    std::string out(1 << 20, '\0');
    // uncompress reads n as the room in out and sets it to the bytes produced, hence the resize
    // afterwards. Data that inflates to more than 1 MiB fails too and yields the marker text.
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(data.data()),
                   data.size()) != Z_OK) {
        return "<not zlib data>";
    }
    out.resize(n);
    return out;
}

// A stream object as written: its dictionary parsed back, and its data.
struct WrittenStream
{
    Object dict;
    std::string data;
};

WrittenStream splitStream(const std::string &text)
{
    // The opening marker has 11 bytes: the first 3 still belong to the dictionary text that is
    // parsed, and the data starts after the eleventh. The closing marker is searched from the end,
    // so data containing the same bytes is not cut short. Empty data puts dataEnd exactly at
    // dataStart + 11; a smaller value means that both markers matched the same line break.
    const size_t dataStart = text.find(">> stream\r\n");
    const size_t dataEnd = text.rfind("\r\nendstream\r\n");
    if (dataStart == std::string::npos || dataEnd == std::string::npos || dataEnd < dataStart + 11) {
        return {Object(objNull), "<no stream in: " + text.substr(0, 200) + ">"};
    }
    return {parseObject(text.substr(0, dataStart + 3)), text.substr(dataStart + 11, dataEnd - dataStart - 11)};
}

Object memoryStream(const std::string &data, const std::string &dictText, bool keepFilters)
{
    Object dict = parseObject(dictText);
    auto stream = std::make_unique<AutoFreeMemStream>(std::vector<char>(data.begin(), data.end()), std::move(dict));
    // With true, the data counts as already encoded by the Filter of its dictionary and is written
    // as given. With false, it counts as plain and the writer does the encoding.
    stream->setKeepsFiltersOnWrite(keepFilters);
    return Object(std::move(stream));
}

TEST(PDFDocWrite, ValuesEndWithTheirSeparator)
{
    struct Case
    {
        std::function<Object()> make;
        std::string expected;
    };
    // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit in an int, so
    // its negation would have a wider type. A string that starts with the bytes FE FF goes out in
    // hexadecimal; its length is passed because a C literal would end at the NUL inside.
    const Case cases[] = {
        {[] { return Object(5); }, "5 "},
        {[] { return Object(-2147483647 - 1); }, "-2147483648 "},
        {[] { return Object(1LL << 40); }, "1099511627776 "},
        {[] { return Object(true); }, "true "},
        {[] { return Object(false); }, "false "},
        {[] { return Object(objNull); }, "null "},
        // Reals in fixed point with up to ten fraction digits, never an exponent.
        {[] { return Object(0.5); }, "0.5 "},
        {[] { return Object(-3.0); }, "-3 "},
        {[] { return Object(1.25e-5); }, "0.0000125 "},
        {[] { return Object(1e-12); }, "0 "},
        {[] { return Object(123456.78); }, "123456.78 "},
        {[] { return Object(objName, "A B"); }, "/A#20B "},
        {[] { return Object(objName, "a/b"); }, "/a#2fb "},
        {[] { return Object(objName, std::string("#%()<>[]{}\x7f\xe9", 12)); },
         "/#23#25#28#29#3c#3e#5b#5d#7b#7d#7f#e9 "},
        {[] { return Object(objName, ""); }, "/ "},
        {[] { return Object(objString, "a(b\\c\n"); }, "(a\\(b\\\\c\\n) "},
        {[] { return Object(objString, std::string("\r\x80\x01", 3)); }, std::string("(\\r\x80\x01) ", 7)},
        {[] { return Object(objString, std::string("\xfe\xff\x00\x41", 4)); }, "<feff0041> "},
        {[] { return Object(objString, ""); }, "() "},
        {[] { return Object(objHexString, std::string("\x0a\xff", 2)); }, "<0aff> "},
        {[] { return parseObject("[1 /A (s) [] 3 0 R]"); }, "[1 /A (s) [] 3 0 R ] "},
        {[] { return parseObject("<< /K 1 /D << /E /F >> >>"); }, "<</K 1 /D <</E /F >> >> "},
        {[] { return Object(objCmd, "BT"); }, "BT\n"},
        {[] { return Object(objError); }, "error\r\n"},
        {[] { return Object(objEOF); }, "eof\r\n"},
        {[] { return Object(objNone); }, "none\r\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(written(c.make()), c.expected);
    }
    // The offset changes only the object number: 12 + 100 gives 112 and the generation stays 0.
    // The next check shows it reaching references nested in arrays and dictionaries, where 2 3 R
    // becomes 12 3 R.
    EXPECT_EQ(written(Object(Ref{12, 0}), nullptr, 100), "112 0 R ");
    EXPECT_EQ(written(parseObject("[1 0 R << /P 2 3 R >>]"), nullptr, 10), "[11 0 R <</P 12 3 R >> ] ");

    StringOutStream frame;
    Ref ref{4, 2};
    PDFDoc::writeObjectHeader(&ref, &frame);
    PDFDoc::writeObjectFooter(&frame);
    EXPECT_EQ(frame.data, "4 2 obj\r\n\r\nendobj\r\n");
}

TEST(PDFDocWrite, SharedDictionariesAreWrittenWhereverTheyAppearAndCyclesAsNull)
{
    ErrorLog log;
    Object shared = parseObject("<< /X 1 >>");
    Object outer = parseObject("<< >>");
    // The shared dictionary is reached four times, through A, through B and twice through C, but
    // never from inside itself. Only a container met again while it is still being written is a
    // cycle, so each appearance is written in full and nothing is logged.
    outer.getDictPtr()->add("A", shared.copy());
    outer.getDictPtr()->add("B", shared.copy());
    auto list = std::make_unique<Array>(nullptr);
    list->add(shared.copy());
    list->add(shared.copy());
    outer.getDictPtr()->add("C", Object(std::move(list)));
    EXPECT_EQ(written(outer.copy()), "<</A <</X 1 >> /B <</X 1 >> /C [<</X 1 >> <</X 1 >> ] >> ");
    EXPECT_TRUE(log.all().empty());

    // Cycles made in memory: a dictionary in itself, through an array, and an array in itself.
    Object self = parseObject("<< /N 1 >>");
    // copy() shares the dictionary instead of duplicating it, so this entry points back at its
    // owner. The remove after the check breaks the ring; otherwise the dictionary would keep
    // itself alive.
    self.getDictPtr()->add("Self", self.copy());
    EXPECT_EQ(written(self.copy()), "<</N 1 /Self null >> ");
    self.getDictPtr()->remove("Self");

    Object holder = parseObject("<< >>");
    auto through = std::make_unique<Array>(nullptr);
    through->add(holder.copy());
    // The writer meets holder for the second time inside the array, so the null lands there and
    // the message is the one for dictionaries. Together with self that makes the two counted
    // below.
    holder.getDictPtr()->add("K", Object(std::move(through)));
    EXPECT_EQ(written(holder.copy()), "<</K [null ] >> ");
    holder.getDictPtr()->remove("K");

    Object ring = parseObject("[1]");
    ring.getArray()->add(ring.copy());
    EXPECT_EQ(written(ring.copy()), "[1 null ] ");
    ring.getArray()->remove(1);

    EXPECT_EQ(log.count("PDFDoc::writeDictionary: Found recursive dicts"), 2);
    EXPECT_EQ(log.count("PDFDoc::writeObject: Found recursive arrays"), 1);
}

TEST(PDFDocWrite, EncryptedStringsDecryptToTheirBytes)
{
    const std::string plain = "secret (text)\nwith \\ bytes";
    for (const Key *key : {&rc4, &aes}) {
        // The pair 9 1 differs from the default of written and has a nonzero generation, so
        // decryption succeeds only if the writer used the ref it was given.
        const std::string out = written(Object(objString, plain), nullptr, 0, *key, {9, 1});
        Object parsed = parseObject(out);
        // Encrypted bytes can begin with anything, even the FE FF that makes the writer choose
        // hexadecimal, so both string forms are accepted. Parsing has already undone the escapes
        // and leaves the encrypted bytes.
        ASSERT_TRUE(parsed.isString() || parsed.isHexString()) << out;
        const GooString *s = parsed.isString() ? parsed.getString() : parsed.getHexString();
        EXPECT_EQ(decrypted(*s, *key, {9, 1}), plain);
        EXPECT_NE(*s, plain);
    }
    // Hexadecimal strings go out as they are.
    EXPECT_EQ(written(Object(objHexString, "AB"), nullptr, 0, rc4), "<4142> ");
}

TEST(PDFDocWrite, MemoryStreamsAreReencodedOrKeptWithTheirFilters)
{
    // These bytes are plain text even where a dictionary below names FlateDecode. With keepFilters
    // false, Filter then says how to store them, and the wrong Length of 1 in the first case shows
    // that the number is counted anew.
    const std::string content = "q 1 0 0 1 0 0 cm BT /F1 12 Tf (Hello) Tj ET Q\n";
    {
        // Labelled FlateDecode: compressed on the way out, Length counted, DecodeParms dropped.
        const WrittenStream s = splitStream(
            written(memoryStream(content, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 >> /Length 1 >>",
                                 false)));
        ASSERT_TRUE(s.dict.isDictObject()) << s.data;
        EXPECT_TRUE(s.dict.dictLookupFetched("Filter").isNameEqual("FlateDecode"));
        EXPECT_TRUE(s.dict.dictLookupFetched("DecodeParms").isNullObject());
        EXPECT_EQ(s.dict.dictLookupFetched("Length").getIntOrInt64(), static_cast<long long>(s.data.size()));
        EXPECT_EQ(inflated(s.data), content);
    }
    {
        // Unfiltered, with a stale Length: written as it is with the true Length.
        const WrittenStream s = splitStream(written(memoryStream(content, "<< /Length 999 >>", false)));
        EXPECT_EQ(s.dict.dictLookupFetched("Length").getIntOrInt64(), static_cast<long long>(content.size()));
        EXPECT_EQ(s.data, content);
    }
    const std::string jpegLike = "\xff\xd8\xff\xe0 not really a JPEG \xff\xd9";
    for (const Key *key : {&noKey, &rc4, &aes}) {
        // Added with its filters (a JPEG as DCTDecode): Filter and its DecodeParms stay, also when encrypted.
        const WrittenStream s = splitStream(written(
            memoryStream(jpegLike, "<< /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >> >>", true), nullptr,
            0, *key));
        ASSERT_TRUE(s.dict.isDictObject()) << s.data;
        EXPECT_TRUE(s.dict.dictLookupFetched("Filter").isNameEqual("DCTDecode"));
        EXPECT_EQ(s.dict.dictLookupFetched("DecodeParms").dictLookupFetched("ColorTransform").getInt(), 0);
        // written got no ref above, so decryption uses its default 7 0. Without a key the data
        // must equal the input byte for byte.
        EXPECT_EQ(key->bytes ? decrypted(s.data, *key, {7, 0}) : s.data, jpegLike);
    }
    {
        // A stream under the Crypt filter keeps it and stays unencrypted.
        const WrittenStream s = splitStream(written(
            memoryStream(content, "<< /Filter /Crypt /DecodeParms << /Name /Identity >> >>", false), nullptr, 0, rc4));
        EXPECT_TRUE(s.dict.dictLookupFetched("Filter").isNameEqual("Crypt"));
        EXPECT_EQ(s.data, content);
    }
    {
        // Added through the table with the Flate choice: the bytes given plainly are compressed when written.
        XRef table;
        table.add(0, 65535, 0, false);
        const Ref ref = table.addStreamObject(std::make_unique<Dict>(&table),
                                              std::vector<char>(content.begin(), content.end()),
                                              StreamCompression::Compress);
        // The stream is written under its own ref, which decryption needs again. Compression comes
        // before encryption on the way out, so the check decrypts first and inflates second.
        const WrittenStream s = splitStream(written(table.fetch(ref), &table, 0, aes, ref));
        EXPECT_TRUE(s.dict.dictLookupFetched("Filter").isNameEqual("FlateDecode"));
        EXPECT_EQ(inflated(decrypted(s.data, aes, ref)), content);
    }
}

// A document read from a file, so that its streams take the road of stored data.
struct FileDocument
{
    // file is declared before doc, so it exists when doc opens its path and is destroyed after
    // doc.
    explicit FileDocument(const std::string &bytes) : file(bytes, "doc.pdf"), doc(std::make_unique<GooString>(file.path()))
    {
    }
    testsupport::TempFile file;
    PDFDoc doc;
};

TEST(PDFDocWrite, StoredStreamsAreCopiedAsStoredWithTheirRealLength)
{
    const std::string hex = "48656c6c6f2c20776f726c6421>";
    const std::string raw = "twenty bytes of data";
    // The bodies become objects 4, 5 and 6, after the catalog, the Pages node and one page. The
    // first two state a Length that is too short, 4 for 27 bytes and 5 for 20; the third states
    // the right one.
    const std::vector<std::string> extra = {
        "<< /Filter /ASCIIHexDecode /Length 4 >>\nstream\n" + hex + "\nendstream",
        "<< /Length 5 >>\nstream\n" + raw + "\nendstream",
        "<< /Filter /NoSuchFilter /Length " + std::to_string(raw.size()) + " >>\nstream\n" + raw + "\nendstream",
    };
    const std::string sound = buildPagesPdf({plainPage}, "", extra);
    // Without a usable startxref the table is rebuilt, which records where every stream really ends.
    std::string damaged = sound;
    // The 10 skips the keyword and its line break. All that follows is replaced, so the file now
    // names offset 1, where no table starts.
    damaged.replace(damaged.rfind("startxref\n") + 10, std::string::npos, "1\n%%EOF\n");
    struct Case
    {
        int object;
        const char *filter;
        std::string data;
    };
    // The expected data ends in a line break because the rebuilt table lets a stream run up to its
    // endstream keyword. Object 5 therefore goes out with 21 bytes and Length 21 although its
    // dictionary says 5, and object 4 with 28 instead of 4.
    const Case cases[] = {
        {4, "ASCIIHexDecode", hex + "\n"},
        // The mend: a stream without filters also gets the length reconstruction found.
        {5, nullptr, raw + "\n"},
        // A filter the library does not know reads as nothing, but its stored bytes are kept.
        {6, "NoSuchFilter", raw + "\n"},
    };
    ErrorLog log;
    FileDocument rebuilt(damaged);
    ASSERT_TRUE(rebuilt.doc.isOk());
    XRef *xref = rebuilt.doc.getXRef();
    for (const Case &c : cases) {
        const WrittenStream s = splitStream(written(xref->fetch(c.object, 0), xref));
        EXPECT_EQ(s.data, c.data) << c.object;
        EXPECT_EQ(s.dict.dictLookupFetched("Length").getIntOrInt64(), static_cast<long long>(c.data.size()));
        EXPECT_EQ(c.filter != nullptr, s.dict.dictLookupFetched("Filter").isNameEqual(c.filter ? c.filter : ""));
    }

    // A sound table leaves the stored Length and its bytes alone.
    FileDocument intact(sound);
    // Here the stated Length of 20 decides, so the line break before endstream, which the rebuilt
    // document included for the same object, is left out.
    const WrittenStream s = splitStream(written(intact.doc.getXRef()->fetch(6, 0), intact.doc.getXRef()));
    EXPECT_EQ(s.data, raw);
}

TEST(PDFDocWrite, RawStreamWithoutLengthWritesNothing)
{
    ErrorLog log;
    // The dictionary names a Filter but has no Length, which writeRawStream needs to know how much
    // to copy. It reports the error before any output, so not even the stream keyword appears.
    Object stream = memoryStream("data", "<< /Filter /FlateDecode >>", false);
    StringOutStream out;
    PDFDoc::writeRawStream(stream.getStream(), &out);
    EXPECT_EQ(out.data, "");
    EXPECT_TRUE(log.contains("PDFDoc::writeRawStream, no Length in stream dict"));
}

TEST(PDFDocWrite, FileDataMarkedForEncryptionGetsTheLengthOfItsEncryptedBytes)
{
    const std::string contents = "an attached file of some 37 bytes...";
    testsupport::TempFile attached(contents, "attachment.txt");
    std::unique_ptr<GooFile> file = GooFile::open(attached.path());
    ASSERT_TRUE(file);
    for (const Key *key : {&rc4, &aes}) {
        // Each FileStream gets a plain pointer to the same GooFile, which has to outlive both
        // rounds. contents has 36 bytes, so the 37 in the dictionary must be replaced by a counted
        // length with either key.
        auto stream = std::make_unique<FileStream>(file.get(), 0, false, file->size(),
                                                   parseObject("<< /Type /EmbeddedFile /Length 37 >>"));
        stream->setNeedsEncryptionOnSave(true);
        const WrittenStream s = splitStream(written(Object(std::move(stream)), nullptr, 0, *key, {3, 0}));
        // AES: an initialisation vector and the data padded to whole blocks.
        const size_t expectedLength = key == &aes ? 16 + (contents.size() / 16 + 1) * 16 : contents.size();
        // For 36 bytes AES gives 16 for the vector plus (36 / 16 + 1) * 16 = 48, together 64,
        // while RC4 keeps 36. Full blocks are padded too: 32 bytes would also come to 64.
        EXPECT_EQ(s.dict.dictLookupFetched("Length").getIntOrInt64(), static_cast<long long>(expectedLength));
        EXPECT_EQ(s.data.size(), expectedLength);
        EXPECT_EQ(decrypted(s.data, *key, {3, 0}), contents);
    }
}

} // namespace
