/*
 * Checks how CMaps are read from files, names and PDF streams, and how codes then map to CIDs. The
 * fixture writes small CMap files into a temporary directory before the configuration is set up on
 * it; tests fetch them by name through the global cache and compare the CID, the code and the
 * number of bytes used. A second fixture builds a PDF in memory and makes CMaps from its encoding
 * objects. Error messages are compared as whole lists in order, so a test that provokes errors in
 * several steps clears the capture between them.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "fonts/CMap.h"
#include "fonts/GlobalParams.h"
#include "objects/Object.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;

// The full outcome of one lookup. Equality covers all three fields, so a right CID with a wrong
// byte count still fails.
struct Lookup
{
    CID cid;
    CharCode code;
    int nUsed;
    friend bool operator==(const Lookup &, const Lookup &) = default;
};

// Lets GoogleTest print readable values on failure. Hex mode stays set on a stream, hence the
// return to decimal before the byte count.
std::ostream &operator<<(std::ostream &out, const Lookup &l)
{
    return out << "CID " << l.cid << " code 0x" << std::hex << l.code << std::dec << " bytes " << l.nUsed;
}

// The byte count starts at -1, which no expected result holds, so a lookup that failed to set it
// would show. The length is passed along, so codes with zero bytes need a std::string built with
// an explicit size; a plain literal would end at the first zero.
Lookup lookup(const CMap &cMap, const std::string &bytes)
{
    Lookup l{0, 0, -1};
    l.cid = cMap.lookupCid(bytes.data(), static_cast<int>(bytes.size()), &l.code, &l.nUsed);
    return l;
}

// Serves both as the folder name below cMap and as the collection asked for, so the two must
// agree.
const char *const collection = "Adobe-Test";

// The number of hex digits sets the length of the code: "00" is a one-byte code and "0000" a
// two-byte one, and they lead to different places in the tree.
std::string cidrange(const std::string &first, const std::string &last, int cid)
{
    return "1 begincidrange <" + first + "> <" + last + "> " + std::to_string(cid) + " endcidrange\n";
}

std::string cidchar(const std::string &code, int cid)
{
    return "1 begincidchar <" + code + "> " + std::to_string(cid) + " endcidchar\n";
}

// CMap files in a data directory of their own, read through the configuration.
class CMapFiles : public testing::Test
{
protected:
    std::string file(const std::string &name, const std::string &text) const
    {
        return dir.write(std::string("cMap/") + collection + "/" + name, text);
    }

    // Goes through the shared cache, so asking again for a name may return the same object without
    // reading the file.
    std::shared_ptr<CMap> get(const std::string &name) const { return globalParams->getCMap(collection, name); }

    testsupport::TempDir dir;
    // Members are initialised in the order they are declared, and this one exists for its place in
    // it: after dir, which it writes to, and before scope, which reads the directory. Moving it
    // below scope would set up the configuration on an empty directory. Tests may still add files
    // to the collection's folder later.
    bool written = [this] {
        file("Test-H", "/CIDInit /ProcSet findresource begin\n/CMapName /Test-H def\n" + cidrange("8140", "817e", 633) +
                           "endcmap\n");
        file("Ident-H", "/Identity-H usecmap\n" + cidrange("8140", "817e", 633) + cidrange("818140", "818150", 5));
        file("Test-V", "/Test-H usecmap\n/WMode 1 def\n" + cidchar("8141", 9000));
        file("WMode2", "/WMode 2 def\n" + cidchar("20", 1));
        file("Mixed", cidrange("00", "ff", 1) + cidchar("0041", 7));
        file("Five", cidchar("0001020304", 5) + cidchar("41", 2));
        file("Shadowed", cidrange("0000", "00ff", 10) + cidrange("00", "01", 5));
        file("Base", cidrange("00", "ff", 1));
        // Its own two-byte codes come before usecmap, so the one-byte range of Base meets a level
        // that is already there under byte 00.
        file("Collide", cidrange("0000", "00ff", 3) + "/Base usecmap\n");
        file("Backwards", cidrange("0200", "0100", 5) + cidchar("41", 2));
        file("Everything", cidrange("00000000", "ffffffff", 0));
        file("LoopA", "/LoopB usecmap\n" + cidchar("41", 1));
        file("LoopB", "/LoopA usecmap\n" + cidchar("42", 2));
        file("Self", cidchar("43", 3) + "/Self usecmap\n");
        // Each file uses the next one and adds a single code of its own, so the codes that can be
        // looked up show how far the chain was followed.
        for (int i = 0; i < 12; ++i) {
            file("Chain" + std::to_string(i),
                 (i < 11 ? "/Chain" + std::to_string(i + 1) + " usecmap\n" : "") + cidchar("4" + std::to_string(i), i));
        }
        for (int i = 0; i < 6; ++i) {
            file("C" + std::to_string(i), cidchar("41", i));
        }
        // Faulty entries are mixed with good ones, to show that reading goes on after an error.
        // The last block breaks off in the middle of an entry at the end of the file.
        file("Bad", "1 begincidchar <41> endcidchar\n1 begincidchar <4> 1 <41> 2 <zz> 3 endcidchar\n"
                    "1 begincidrange <41> <4142> 1 (x) <42> 2 <50> <51> endcidrange\n"
                    "1 begincidrange <60> <61> 1 <zz> <zz> 100 endcidrange\n"
                    "1 begincidrange <70>");
        return true;
    }();
    testsupport::GlobalParamsScope scope{dir.path()};
    ErrorCapture errors;
};

TEST_F(CMapFiles, LookupsWalkTheBytesOfOneCode)
{
    std::shared_ptr<CMap> test = get("Test-H");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->getCollection(), collection);
    EXPECT_EQ(test->getCMapName(), "Test-H");
    EXPECT_FALSE(test->isIdentity());
    EXPECT_EQ(test->getWMode(), 0);
    EXPECT_EQ(lookup(*test, "\x81\x40"), (Lookup{633, 0x8140, 2}));
    // 0x817E lies 62 codes after 0x8140, so its CID is 633 + 62 = 695.
    EXPECT_EQ(lookup(*test, "\x81\x7e"), (Lookup{695, 0x817e, 2}));
    EXPECT_EQ(lookup(*test, "\x81\x7e\x41"), (Lookup{695, 0x817e, 2}));
    // One past the range: byte 81 leads to a second level, so both bytes are used up even though
    // no CID is found.
    EXPECT_EQ(lookup(*test, "\x81\x7f"), (Lookup{0, 0x817f, 2}));
    EXPECT_EQ(lookup(*test, "\x81"), (Lookup{0, 0x81, 1}));
    // No code starts with 41, so the lookup stops after one byte and leaves the B for the next
    // call.
    EXPECT_EQ(lookup(*test, "AB"), (Lookup{0, 0x41, 1}));
    EXPECT_EQ(lookup(*test, ""), (Lookup{0, 0, 0}));

    // After Identity-H: still a tree first, the identity only where the bytes run out inside it.
    std::shared_ptr<CMap> ident = get("Ident-H");
    ASSERT_TRUE(ident);
    EXPECT_TRUE(ident->isIdentity());
    EXPECT_EQ(lookup(*ident, "AB"), (Lookup{0, 0x41, 1}));
    EXPECT_EQ(lookup(*ident, "\x81\x40"), (Lookup{633, 0x8140, 2}));
    EXPECT_EQ(lookup(*ident, "\x81\x81\x41"), (Lookup{6, 0x818141, 3}));
    // Both bytes are a prefix of the three-byte range, so the text ends inside the tree and the
    // two-byte identity answers. With a single byte, as below, the result is CID 0.
    EXPECT_EQ(lookup(*ident, "\x81\x81"), (Lookup{0x8181, 0x8181, 2}));
    EXPECT_EQ(lookup(*ident, "\x81"), (Lookup{0, 0x81, 1}));

    // The vertical CMap takes the horizontal one's codes but keeps its own writing mode.
    std::shared_ptr<CMap> vertical = get("Test-V");
    ASSERT_TRUE(vertical);
    EXPECT_EQ(vertical->getWMode(), 1);
    EXPECT_EQ(lookup(*vertical, "\x81\x40"), (Lookup{633, 0x8140, 2}));
    EXPECT_EQ(lookup(*vertical, "\x81\x41"), (Lookup{9000, 0x8141, 2}));
    // A writing mode of 2 is not taken over and gives no message, as the check below shows.
    EXPECT_EQ(get("WMode2")->getWMode(), 0);
    EXPECT_TRUE(errors.messages().empty());
}

TEST_F(CMapFiles, BuiltInIdentityCMaps)
{
    for (const char *name : {"Identity", "Identity-H", "Identity-V"}) {
        std::shared_ptr<CMap> cMap = get(name);
        ASSERT_TRUE(cMap) << name;
        EXPECT_TRUE(cMap->isIdentity());
        EXPECT_EQ(cMap->getWMode(), std::string(name) == "Identity-V" ? 1 : 0);
        EXPECT_EQ(lookup(*cMap, "\x12\x34"), (Lookup{0x1234, 0x1234, 2}));
        EXPECT_EQ(lookup(*cMap, "\x12"), (Lookup{0, 0x12, 1}));
        std::vector<CharCode> rmap(4, 0);
        // The identity maps leave the reverse table untouched.
        cMap->fillReverseMap(rmap.data(), 4, 1);
        EXPECT_EQ(rmap, std::vector<CharCode>(4, 0));
    }
    // A file of the name takes precedence.
    file("Identity-V", cidchar("1234", 5));
    // Parsed directly, because get has just answered with the built-in map for this name.
    std::shared_ptr<CMap> fromFile = CMap::parseFromFile(nullptr, collection, "Identity-V");
    ASSERT_TRUE(fromFile);
    EXPECT_FALSE(fromFile->isIdentity());
    // The writing mode comes from the file's text, not from the V in its name.
    EXPECT_EQ(fromFile->getWMode(), 0);
    EXPECT_EQ(lookup(*fromFile, "\x12\x34"), (Lookup{5, 0x1234, 2}));
    EXPECT_TRUE(errors.messages().empty());

    EXPECT_EQ(get("Missing"), nullptr);
    // The file does exist in the folder of another collection, so the failure below is due to the
    // path in the name and not to a missing file.
    dir.write("cMap/Adobe-Other/Escape", cidchar("41", 1));
    EXPECT_EQ(get("../Adobe-Other/Escape"), nullptr);
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{
                                     "Couldn't find 'Missing' CMap file for 'Adobe-Test' collection",
                                     "Couldn't find '../Adobe-Other/Escape' CMap file for 'Adobe-Test' collection",
                                 }));
}

TEST_F(CMapFiles, EntriesAndTheirErrors)
{
    // A two-byte entry under a one-byte range turns that byte's CID into a deeper level.
    std::shared_ptr<CMap> mixed = get("Mixed");
    EXPECT_EQ(lookup(*mixed, "\x01"), (Lookup{2, 0x01, 1}));
    EXPECT_EQ(lookup(*mixed, std::string("\x00\x41", 2)), (Lookup{7, 0x41, 2}));
    // The range alone would give byte 00 the CID 1. Once 0041 is added, that byte only leads on to
    // a second level, so by itself it maps to nothing.
    EXPECT_EQ(lookup(*mixed, std::string("\x00", 1)), (Lookup{0, 0, 1}));
    EXPECT_TRUE(errors.messages().empty());

    std::shared_ptr<CMap> five = get("Five");
    EXPECT_EQ(lookup(*five, "A"), (Lookup{2, 0x41, 1}));
    // The five-byte code is rejected whole: byte 00 got no deeper level, so just one byte is used.
    EXPECT_EQ(lookup(*five, std::string("\x00\x01", 2)), (Lookup{0, 0, 1}));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Illegal entry in cidchar block in CMap"});

    // One-byte codes on a level of two-byte codes are reported once per block of 256 codes.
    errors.clear();
    std::shared_ptr<CMap> shadowed = get("Shadowed");
    EXPECT_EQ(lookup(*shadowed, std::string("\x00\x05", 2)), (Lookup{15, 5, 2}));
    // Only byte 00 holds a level of two-byte codes. Byte 01 is free and takes its CID from the
    // one-byte range, 5 + 1.
    EXPECT_EQ(lookup(*shadowed, "\x01"), (Lookup{5 + 1, 1, 1}));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Invalid CID (0 [1 bytes]) in CMap"});

    errors.clear();
    std::shared_ptr<CMap> collide = get("Collide");
    // The file's own entry stays, 3 + 7 = 10, while byte 05, where nothing collides, comes from
    // Base as 1 + 5 = 6.
    EXPECT_EQ(lookup(*collide, std::string("\x00\x07", 2)), (Lookup{10, 7, 2}));
    EXPECT_EQ(lookup(*collide, "\x05"), (Lookup{6, 5, 1}));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Collision in usecmap"});

    errors.clear();
    std::shared_ptr<CMap> bad = get("Bad");
    ASSERT_TRUE(bad);
    EXPECT_EQ(lookup(*bad, "A"), (Lookup{2, 0x41, 1}));
    // A range whose bounds have no digits keeps the bounds of the entry before.
    EXPECT_EQ(lookup(*bad, "a"), (Lookup{101, 0x61, 1}));
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{
                                     "Illegal entry in cidchar block in CMap",
                                     "Illegal entry in cidchar block in CMap",
                                     "Illegal entry in cidchar block in CMap",
                                     "Illegal entry in cidrange block in CMap",
                                     "Illegal entry in cidrange block in CMap",
                                 }));
}

// A range whose first code lies above its last is skipped, not walked until the codes wrap.
TEST_F(CMapFiles, BackwardsRangesAreSkipped)
{
    std::shared_ptr<CMap> backwards = get("Backwards");
    ASSERT_TRUE(backwards);
    EXPECT_EQ(lookup(*backwards, "A"), (Lookup{2, 0x41, 1}));
    // The code lies between the two bounds, yet not even a level for byte 01 was made, so one byte
    // is used.
    EXPECT_EQ(lookup(*backwards, "\x01\x80"), (Lookup{0, 0x01, 1}));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Illegal entry in cidrange block in CMap"});
}

// One range over every four-byte code would need 16 million levels: the levels of one CMap are capped, once
// reported, and what was added before the cap stays.
TEST_F(CMapFiles, LevelsOfOneCMapAreCapped)
{
    std::shared_ptr<CMap> everything = get("Everything");
    ASSERT_TRUE(everything);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"CMap too large: the rest of its entries is ignored"});
    EXPECT_EQ(lookup(*everything, std::string("\x00\x00\x00\x05", 4)), (Lookup{5, 5, 4}));
    // Falls in the second block of 256 codes, so more than the first block was stored before the
    // cap.
    EXPECT_EQ(lookup(*everything, std::string("\x00\x00\x01\x05", 4)), (Lookup{0x105, 0x105, 4}));
}

// A stream that repeats full two-byte ranges costs 65,536 entries a line: the entries are capped too.
TEST_F(CMapFiles, EntriesOfOneCMapAreCapped)
{
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += cidrange("0000", "ffff", i);
    }
    file("Repeated", text);
    std::shared_ptr<CMap> repeated = get("Repeated");
    ASSERT_TRUE(repeated);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"CMap too large: the rest of its entries is ignored"});
    // Later ranges overwrite earlier ones, so the CID tells which came last: 15 means that 16
    // ranges of 65,536 codes were taken, 1,048,576 entries in all.
    EXPECT_EQ(lookup(*repeated, std::string("\x00\x00", 2)), (Lookup{15, 0, 2}));
}

// Files enter the cache only once read, so a ring of usecmap names is caught by the files being read.
TEST_F(CMapFiles, UsecmapLoopsAreReported)
{
    std::shared_ptr<CMap> loopA = get("LoopA");
    ASSERT_TRUE(loopA);
    EXPECT_EQ(lookup(*loopA, "A"), (Lookup{1, 0x41, 1}));
    // LoopB is read while LoopA is still open. Only its way back to LoopA is refused, so its own
    // entry reaches the result.
    EXPECT_EQ(lookup(*loopA, "B"), (Lookup{2, 0x42, 1}));
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Loop in usecmap chain at 'LoopA' CMap for 'Adobe-Test' collection"});

    errors.clear();
    std::shared_ptr<CMap> self = get("Self");
    ASSERT_TRUE(self);
    EXPECT_EQ(lookup(*self, "C"), (Lookup{3, 0x43, 1}));
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Loop in usecmap chain at 'Self' CMap for 'Adobe-Test' collection"});
}

TEST_F(CMapFiles, UsecmapChainsAreKeptShort)
{
    std::shared_ptr<CMap> chain = get("Chain0");
    ASSERT_TRUE(chain);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Too deep usecmap chain at 'Chain8' CMap for 'Adobe-Test' collection"});
    // Chain0 to Chain7 are read, eight files, and Chain8 is refused. The loop ends at 9 because
    // the names of later files give codes of three digits.
    for (int i = 0; i < 10; ++i) {
        const std::string code(1, static_cast<char>(0x40 + i));
        EXPECT_EQ(lookup(*chain, code).cid, i < 8 ? CID(i) : 0u) << i;
    }
}

// The cache holds four CMaps, most recent first, and releases the least recently used one.
TEST_F(CMapFiles, CacheKeepsTheMostRecentFour)
{
    // Weak pointers, so that the cache alone keeps the CMaps alive and expired() shows what it has
    // let go.
    std::vector<std::weak_ptr<CMap>> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(get("C" + std::to_string(i))); // slots now C3 C2 C1 C0
    }
    // Equality with the locked pointer proves a cache hit: a file read again would give another
    // object.
    EXPECT_EQ(get("C3"), seen[3].lock());
    EXPECT_EQ(get("C1"), seen[1].lock()); // from slot 2: C1 C3 C2 C0
    get("C4");                            // C4 C1 C3 C2, C0 released
    EXPECT_TRUE(seen[0].expired());
    EXPECT_FALSE(seen[2].expired());
    get("C5"); // C5 C4 C1 C3
    EXPECT_TRUE(seen[2].expired());
    EXPECT_FALSE(seen[1].expired());
    EXPECT_FALSE(seen[3].expired());
    // A CMap that is not found leaves the slots alone.
    EXPECT_EQ(get("Missing"), nullptr);
    // C3 is in the last slot here, so it would be the first to go if the failed request had taken
    // a slot.
    EXPECT_FALSE(seen[3].expired());
}

TEST_F(CMapFiles, ReverseMapHoldsTheCodesOfEachCID)
{
    file("Reverse", cidrange("8140", "8142", 1) + cidchar("41", 1) + cidchar("42", 2) + cidchar("8143", 7));
    std::shared_ptr<CMap> reverse = get("Reverse");
    ASSERT_TRUE(reverse);
    // A flat table with two slots per CID: the codes of CID n start at index 2n, and 0 marks an
    // empty slot.
    std::vector<CharCode> rmap(4 * 2, 0);
    reverse->fillReverseMap(rmap.data(), 4, 2);
    // CID 0 takes the first unmapped codes; CID 7 lies beyond the table.
    EXPECT_EQ(rmap, (std::vector<CharCode>{0x01, 0x02, 0x41, 0x8140, 0x42, 0x8141, 0x8142, 0}));
    std::vector<CharCode> one(3, 0);
    reverse->fillReverseMap(one.data(), 3, 1);
    EXPECT_EQ(one, (std::vector<CharCode>{0x01, 0x41, 0x42}));
    // With no room for codes the table keeps what the call before put there.
    reverse->fillReverseMap(one.data(), 3, 0);
    EXPECT_EQ(one, (std::vector<CharCode>{0x01, 0x41, 0x42}));
}

// Encoding objects of Type 0 fonts: names, streams with their UseCMap entries, anything else.
class CMapStreams : public CMapFiles
{
protected:
    // Fetches the object by number and hands it on as a font's Encoding entry; the result is null
    // when it is neither a known name nor a stream.
    std::shared_ptr<CMap> fromObject(int num)
    {
        Object obj = doc->getXRef()->fetch(num, 0);
        return CMap::createForCollection(collection, obj);
    }

    static std::string stream(const std::string &dict, const std::string &text)
    {
        return "<< " + dict + " /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }

    // The catalog and the page tree take numbers 1 and 2, so the first object passed in is number
    // 3. References inside the objects rely on this.
    void open(const std::vector<std::string> &objects)
    {
        doctest::PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
        spec.bodies.insert(spec.bodies.end(), objects.begin(), objects.end());
        doc = doctest::openPdf(doctest::buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
    }

    // Declared in the derived class, so it is destroyed before the configuration and the error
    // capture of the base.
    std::unique_ptr<PDFDoc> doc;
};

TEST_F(CMapStreams, EncodingObjects)
{
    open({
        stream("/Type /CMap /UseCMap /Test-H", cidchar("8141", 9000) + "/WMode 1 def"), // 3
        stream("/Type /CMap /UseCMap 3 0 R", cidchar("41", 65)),                        // 4
        stream("/Type /CMap /UseCMap /Identity-H", cidchar("41", 66)),                  // 5
        stream("/Type /CMap /UseCMap /Missing", cidchar("41", 67)),                     // 6
        stream("/Type /CMap /UseCMap 42", cidchar("41", 68)),                           // 7
        "/Test-H",                                                                      // 8
        "/Unknown",                                                                     // 9
        "17",                                                                           // 10
    });
    std::shared_ptr<CMap> embedded = fromObject(3);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->getCMapName(), std::nullopt);
    EXPECT_EQ(embedded->getWMode(), 1);
    EXPECT_EQ(lookup(*embedded, "\x81\x40"), (Lookup{633, 0x8140, 2}));
    EXPECT_EQ(lookup(*embedded, "\x81\x41"), (Lookup{9000, 0x8141, 2}));

    std::shared_ptr<CMap> chained = fromObject(4);
    ASSERT_TRUE(chained);
    // The stream it uses has writing mode 1; codes are inherited, the mode is not.
    EXPECT_EQ(chained->getWMode(), 0);
    EXPECT_EQ(lookup(*chained, "\x81\x41"), (Lookup{9000, 0x8141, 2}));
    EXPECT_EQ(lookup(*chained, "A"), (Lookup{65, 0x41, 1}));

    std::shared_ptr<CMap> ident = fromObject(5);
    ASSERT_TRUE(ident);
    EXPECT_TRUE(ident->isIdentity());
    // The tree has no code that starts with 12, so the identity does not step in and one byte is
    // used.
    EXPECT_EQ(lookup(*ident, "\x12\x34"), (Lookup{0, 0x12, 1}));
    EXPECT_EQ(lookup(*ident, "A"), (Lookup{66, 0x41, 1}));
    EXPECT_TRUE(errors.messages().empty());

    // The name object yields the very CMap held in the cache, not a second copy.
    EXPECT_EQ(get("Test-H"), fromObject(8));
    std::shared_ptr<CMap> missing = fromObject(6);
    ASSERT_TRUE(missing);
    EXPECT_EQ(lookup(*missing, "A"), (Lookup{67, 0x41, 1}));
    std::shared_ptr<CMap> number = fromObject(7);
    ASSERT_TRUE(number);
    EXPECT_EQ(lookup(*number, "A"), (Lookup{68, 0x41, 1}));
    EXPECT_EQ(fromObject(9), nullptr);
    EXPECT_EQ(fromObject(10), nullptr);
    // In order: two messages for the missing name in object 6, one for the number in object 7, two
    // for the unknown name in object 9 and one for the number in object 10. The streams 6 and 7
    // still give a CMap with their own entries; 9 and 10 give none.
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{
                                     "Couldn't find 'Missing' CMap file for 'Adobe-Test' collection",
                                     "Unknown CMap 'Missing' for character collection 'Adobe-Test'",
                                     "Invalid Encoding in Type 0 font",
                                     "Couldn't find 'Unknown' CMap file for 'Adobe-Test' collection",
                                     "Unknown CMap 'Unknown' for character collection 'Adobe-Test'",
                                     "Invalid Encoding in Type 0 font",
                                 }));
}

// A stream whose UseCMap refers to itself is taken up a second time through the reference, found visited
// there and abandoned; the font still gets the stream's own entries.
TEST_F(CMapStreams, UseCMapOfItself)
{
    open({stream("/Type /CMap /UseCMap 3 0 R", cidchar("41", 7))});
    std::shared_ptr<CMap> self = fromObject(3);
    ASSERT_TRUE(self);
    EXPECT_EQ(lookup(*self, "A"), (Lookup{7, 0x41, 1}));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Invalid CMap in Type 0 font"});
}

// Distinct streams, each using the next: the chain is cut after eight levels.
TEST_F(CMapStreams, UseCMapChainsAreKeptShort)
{
    std::vector<std::string> objects;
    for (int i = 0; i < 20; ++i) {
        // Stream i is object i + 3, so i + 4 is the next one. The last stream uses nothing.
        const std::string use = i < 19 ? "/UseCMap " + std::to_string(i + 4) + " 0 R" : "";
        // The decimal digits are read as hex, so the first ten streams hold the codes 0x40 to
        // 0x49.
        objects.push_back(stream(use, cidchar(std::to_string(40 + i), i + 1)));
    }
    open(objects);
    std::shared_ptr<CMap> chain = fromObject(3);
    ASSERT_TRUE(chain);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too deep UseCMap chain in Type 0 font"});
    for (int i = 0; i < 12; ++i) {
        const std::string code(1, static_cast<char>(0x40 + i));
        // The stream asked for and eight more below it contribute, so i = 8 with CID 9 is the last
        // one found.
        EXPECT_EQ(lookup(*chain, code).cid, i <= 8 ? CID(i + 1) : 0u) << i;
    }
}

} // namespace
