/*
 * Checks how a PDF security handler reads encryption dictionaries, accepts passwords, derives file
 * keys and feeds decryption, mostly by comparing against fixture files encrypted by other tools. A
 * fixture case becomes an encryption dictionary plus a trailer ID, or the whole file is read
 * through its own cross-reference table. SecurityHandler::make turns the dictionary into a
 * handler, checkEncryption tries passwords on it, and handOver passes the resulting key and
 * permissions to the XRef. That order matters: key bytes and the owner flag reflect the last
 * successful password check, and the table can only decrypt once it has been given them. Decrypted
 * objects are flattened to sorted text lines so that they compare directly with the expected ones.
 * The remaining tests use hand-written dictionaries and streams to pin down refusals, messages and
 * special cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Decrypt.h"
#include "objects/Dict.h"
#include "objects/Parser.h"
#include "objects/SecurityHandler.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/objects/CryptFixtures.h"
#include "tests/support/ErrorCapture.h"

using crypttest::fromHex;
using crypttest::toHex;

namespace {

using testsupport::ErrorCapture;

Object name(const std::string &n)
{
    return Object::fromNameString(n);
}

Object str(const std::string &s)
{
    return Object(objString, s);
}

// An encryption dictionary with the entries of `entries`; values are ready-made Objects.
Object makeDict(XRef *xref, std::vector<std::pair<std::string, Object>> entries)
{
    // The Dict is owned by the unique_ptr until the returned Object takes it over.
    auto dict = std::make_unique<Dict>(xref);
    // Bound by reference so that the move below empties the vector's own elements; callers hand
    // over their entries and cannot use them again.
    for (auto &[key, value] : entries) {
        dict->add(key, std::move(value));
    }
    return Object(std::move(dict));
}

// Replaces the whole trailer dictionary, so entries set earlier are lost. Both elements of ID get
// the same string, as if the file had never been updated since it was created.
void setTrailerID(XRef *xref, const std::string &id)
{
    auto ids = std::make_unique<Array>(xref);
    ids->add(str(id));
    ids->add(str(id));
    *xref->getTrailerDict() = makeDict(xref, {});
    xref->getTrailerDict()->setDictEntry("ID", Object(std::move(ids)));
}

// The dictionary and trailer ID of one fixture file, as pikepdf read them.
Object dictFromCase(XRef *xref, const crypttest::FixtureCase &c)
{
    std::vector<std::pair<std::string, Object>> entries;
    entries.emplace_back("Filter", name("Standard"));
    // These four are written as decimal integers in the case list and have to fit an int; P is
    // signed, so a typical value is negative.
    for (const char *key : {"V", "R", "Length", "P"}) {
        entries.emplace_back(key, Object(std::stoi(c.at(key))));
    }
    // A dash in the case list means the entry is absent from the file's dictionary, and it is then
    // left out here too instead of being added as an empty string.
    for (const char *key : {"O", "U", "OE", "UE"}) {
        if (c.at(key) != "-") {
            entries.emplace_back(key, str(fromHex(c.at(key))));
        }
    }
    if (c.at("StmF") != "-") {
        // Names in the case list keep their slash while name() takes them without, so substr(1)
        // turns "/AESV2" into "AESV2".
        std::string filterName = c.at("StmF").substr(1);
        Object filter = makeDict(xref, {});
        filter.setDictEntry("CFM", name(c.at("CFM").substr(1)));
        filter.setDictEntry("Length", Object(std::stoi(c.at("CFLength"))));
        // CF gets a single filter, filed under the name StmF uses. A case whose StrF named another
        // filter would find no entry for it here.
        Object filters = makeDict(xref, {});
        filters.setDictEntry(filterName, std::move(filter));
        entries.emplace_back("CF", std::move(filters));
        entries.emplace_back("StmF", name(filterName));
        entries.emplace_back("StrF", name(c.at("StrF").substr(1)));
    }
    // Written only when false. In the other cases the entry is missing, so the handler has to come
    // up with its default, which FilesDecryptLikePikepdf expects to be true.
    if (c.at("EncryptMetadata") == "false") {
        entries.emplace_back("EncryptMetadata", Object(false));
    }
    // Older revisions hash the ID string into the file key, so the trailer needs it before a
    // password is checked.
    setTrailerID(xref, fromHex(c.at("ID")));
    return makeDict(xref, std::move(entries));
}

// What the document does after a successful password check.
void handOver(const SecurityHandler *handler, XRef *xref)
{
    // Call this after checkEncryption has returned true. If several checks succeeded on one
    // handler, the last decides which key and which owner flag the table receives.
    xref->setEncryption(handler->getPermissionBits(), handler->isOwnerPasswordAccepted(), handler->getFileKeyBytes(),
                        handler->getFileKeyLength(), handler->getEncryptionVersion(), handler->getEncryptionRevision(),
                        handler->getCipherAlgorithm(), handler->isMetadataEncrypted());
}

// Makes a password that is present even when empty: pw("") tries the empty password, whereas
// std::nullopt means none was given.
std::optional<GooString> pw(const std::string &s)
{
    return GooString(s);
}

// The stored bytes of every stream object in a PDF file, by object number, found by scanning the file (the
// fixtures have no object streams and direct lengths).
std::vector<std::pair<Ref, std::string>> rawStreams(const std::string &pdf)
{
    std::vector<std::pair<Ref, std::string>> out;
    // The two lookaheads stop the dictionary part from running over an endobj or stream keyword,
    // so a header cannot pair up with the stream of a later object. Nested dictionaries still
    // match, because the closing >> must be the one directly before the stream keyword. Groups 1
    // to 3 are the object number, the generation and the dictionary's content.
    std::regex header(R"((\d+) (\d+) obj\s*<<((?:(?!endobj)(?!stream)[\s\S])*)>>\s*stream\r?\n)");
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), header), end; it != end; ++it) {
        std::smatch lengthMatch;
        std::string dict = (*it)[3];
        // The space in the pattern keeps keys such as /Length1 from being taken for /Length.
        // Cross-reference streams are dropped because they are stored unencrypted and would not
        // survive decryption.
        if (!std::regex_search(dict, lengthMatch, std::regex(R"(/Length (\d+))")) ||
            dict.find("/XRef") != std::string::npos) {
            continue;
        }
        // The match ends with the line break after the stream keyword, so a match at offset 100
        // that is 60 long puts the first data byte at 160.
        size_t start = it->position() + it->length();
        out.push_back(
            {Ref{std::stoi((*it)[1]), std::stoi((*it)[2])}, pdf.substr(start, std::stoul(lengthMatch[1].str()))});
    }
    return out;
}

// What the handler should report, which is not always what the dictionary says: see the revision
// mapping in expectedCipher.
struct ExpectedCipher
{
    int revision;
    CryptAlgorithm algorithm;
};

// AESV3 keeps the file's own R. AESV2 is reported as revision 3 although such dictionaries carry R
// 4. Whatever else CFM holds, a dash included, counts as RC4, where R 2 stays 2 and higher
// revisions become 3.
ExpectedCipher expectedCipher(const crypttest::FixtureCase &c)
{
    const std::string &cfm = c.at("CFM");
    if (cfm == "/AESV3") {
        return {std::stoi(c.at("R")), cryptAES256};
    }
    if (cfm == "/AESV2") {
        return {3, cryptAES};
    }
    return {std::stoi(c.at("R")) == 2 ? 2 : 3, cryptRC4};
}

} // namespace

// The encryption dictionaries of files encrypted by qpdf and mutool: passwords, keys (as qpdf
// --show-encryption-key reports them), the owner flag, the cipher, and the message for a wrong password.
TEST(SecurityHandler, QpdfAndMutoolFiles)
{
    for (const auto &c : crypttest::loadCryptCases()) {
        SCOPED_TRACE(c.at("name"));
        XRef xref;
        Object encrypt = dictFromCase(&xref, c);
        // Installed before make so that the check for silence below also covers messages from
        // building the handler, not just those from the two successful logins.
        ErrorCapture capture;
        auto handler = SecurityHandler::make(&xref, encrypt);
        ASSERT_TRUE(handler);
        EXPECT_FALSE(handler->isUnencrypted());
        ExpectedCipher expected = expectedCipher(c);
        EXPECT_EQ(handler->getEncryptionRevision(), expected.revision);
        EXPECT_EQ(handler->getCipherAlgorithm(), expected.algorithm);
        EXPECT_EQ(handler->getPermissionBits(), std::stoi(c.at("P")));

        // Passwords are stored as hex, which lets the case list hold empty ones and bytes that are
        // not plain text.
        std::string user = fromHex(c.at("user")), owner = fromHex(c.at("owner"));
        // The owner password is the first argument and the user password the second.
        ASSERT_TRUE(handler->checkEncryption(std::nullopt, pw(user)));
        EXPECT_EQ(toHex(handler->getFileKeyBytes(), handler->getFileKeyLength()), c.at("userKey"));
        EXPECT_FALSE(handler->isOwnerPasswordAccepted());

        // The same handler is used again on purpose: a later successful check has to replace the
        // key and raise the owner flag left false by the one before.
        ASSERT_TRUE(handler->checkEncryption(pw(owner), std::nullopt));
        EXPECT_EQ(toHex(handler->getFileKeyBytes(), handler->getFileKeyLength()), c.at("ownerKey"));
        EXPECT_TRUE(handler->isOwnerPasswordAccepted());
        EXPECT_TRUE(capture.messages().empty());

        // Two wrong passwords in one call still give a single message.
        EXPECT_FALSE(handler->checkEncryption(pw("wrong"), pw("wrong")));
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Incorrect password"});
        // Drops the message just provoked, so that the next check can show it adds none of its
        // own.
        capture.clear();
        // No password at all: only a document with an empty user password opens, and silently.
        EXPECT_EQ(handler->checkEncryption(std::nullopt, std::nullopt), user.empty());
        EXPECT_TRUE(capture.messages().empty());
    }
}

// Every stream of every fixture decrypts, through the key the table hands out, to what qpdf reports as the
// stream's (decrypted, still encoded) data: qpdf --show-object=N --raw-stream-data.
TEST(SecurityHandler, StreamsDecryptLikeQpdf)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf not installed";
    }
    for (const auto &c : crypttest::loadCryptCases()) {
        SCOPED_TRACE(c.at("name"));
        XRef xref;
        Object encrypt = dictFromCase(&xref, c);
        auto handler = SecurityHandler::make(&xref, encrypt);
        ASSERT_TRUE(handler);
        std::string user = fromHex(c.at("user"));
        ASSERT_TRUE(handler->checkEncryption(std::nullopt, pw(user)));
        handOver(handler.get(), &xref);
        // Filled in by getEncryptionParameters below, which has something to return only because
        // handOver ran first.
        unsigned char *fileKey;
        CryptAlgorithm algo;
        int keyLength;
        xref.getEncryptionParameters(&fileKey, &algo, &keyLength);
        ASSERT_TRUE(xref.isEncryptedFile());

        std::string path = testsupport::dataPath("objects/crypt/" + c.at("file"));
        std::string pdf = testsupport::readFile(path);
        auto streams = rawStreams(pdf);
        // Without a minimum, a scan that found no streams would let the loop below pass without
        // comparing anything.
        ASSERT_GE(streams.size(), 3u);
        for (const auto &[ref, raw] : streams) {
            // Metadata left in clear (EncryptMetadata false) is stored as it is, with nothing to decrypt.
            if (c.at("EncryptMetadata") == "false" && raw.find("xpacket") != std::string::npos) {
                continue;
            }
            SCOPED_TRACE(ref.num);
            std::string expected =
                testsupport::runCommand("qpdf --password='" + user + "' --show-object=" + std::to_string(ref.num) +
                                        " --raw-stream-data '" + path + "'");
            // The object number and generation go in through ref because RC4 and AESV2 mix them
            // into a key of their own for each object. The bytes in raw outlive the stream reading
            // them.
            DecryptStream dec(std::make_unique<MemStream>(raw.data(), 0, static_cast<Goffset>(raw.size()), Object()),
                              fileKey, algo, keyLength, ref);
            std::string got;
            ASSERT_TRUE(dec.rewind());
            // ch is an int so that a data byte of 0xff stays distinct from EOF.
            for (int ch; (ch = dec.getChar()) != EOF;) {
                got.push_back(static_cast<char>(ch));
            }
            // Compared as hex so that a failure prints readable text instead of binary data.
            EXPECT_EQ(toHex(got), toHex(expected));
        }
    }
}

namespace {

// Lines in the form of dump_decrypted.py: "<num> <gen> <path> string|stream <hex>".
void describe(const Object &obj, const std::string &path, const std::string &prefix, std::vector<std::string> *out)
{
    // Walks an object depth first and extends the path by an index or key at each level. If object
    // 5 is a dictionary whose A is an array starting with the string x, the line is "5 0 /A/0
    // string 78". A string that is the whole object gets "." as its path. Numbers, names and
    // references produce no line.
    if (obj.isString()) {
        out->push_back(prefix + (path.empty() ? "." : path) + " string " + toHex(*obj.getString()));
    } else if (obj.isArray()) {
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            // Taken unfetched, like the dictionary values below, so references are not followed.
            // Each object is described under its own number, and objects that refer to each other
            // cannot cause endless recursion.
            describe(obj.getArrayItemUnfetched(i), path + "/" + std::to_string(i), prefix, out);
        }
    } else if (obj.isDictObject() || obj.isStream()) {
        // A stream contributes lines for the strings in its dictionary first and then one line for
        // its data.
        Dict *dict = obj.isStream() ? obj.streamGetDict() : obj.getDictPtr();
        std::vector<std::string> keys;
        for (int i = 0; i < dict->getLength(); ++i) {
            keys.emplace_back(dict->getKey(i));
        }
        std::sort(keys.begin(), keys.end());
        for (const auto &key : keys) {
            describe(dict->lookupNF(key), path + "/" + key, prefix, out);
        }
        if (obj.isStream()) {
            // The stored bytes after decryption, before the filters.
            std::string data;
            obj.getStream()->getUndecodedStream()->readAllIntoString(&data);
            out->push_back(prefix + (path.empty() ? "." : path) + " stream " + toHex(data));
        }
    }
}

// The sorted lines of <name>.expected, without those of the encryption dictionary.
std::vector<std::string> expectedLines(const std::string &name, int encryptNum)
{
    std::vector<std::string> expected;
    std::istringstream lines(testsupport::readFile(testsupport::dataPath("objects/crypt/" + name + ".expected")));
    for (std::string line; std::getline(lines, line);) {
        // stoi stops at the first space, so "12 0 /A string 78" gives 12. Passing -1 as encryptNum
        // filters out nothing, since object numbers are not negative.
        if (!line.empty() && std::stoi(line) != encryptNum) {
            expected.push_back(line);
        }
    }
    // Sorted as text, which puts "10 0" before "2 0". That is harmless as long as the caller sorts
    // its own lines the same way.
    std::sort(expected.begin(), expected.end());
    return expected;
}

} // namespace

// Whole files: every object parsed with the key the handler derived, each string and stream compared with
// what pikepdf (on qpdf) decrypts (the .expected files of make_fixtures.sh). The encryption dictionary itself
// is never encrypted and is left out on both sides. Metadata streams of files made with
// --cleartext-metadata carry no crypt filter: the table's metadata flag alone keeps them from decryption.
TEST(SecurityHandler, FilesDecryptLikePikepdf)
{
    for (const auto &c : crypttest::loadCryptCases()) {
        SCOPED_TRACE(c.at("name"));
        XRef xref;
        Object encrypt = dictFromCase(&xref, c);
        auto handler = SecurityHandler::make(&xref, encrypt);
        ASSERT_TRUE(handler);
        ASSERT_TRUE(handler->checkEncryption(std::nullopt, pw(fromHex(c.at("user")))));
        handOver(handler.get(), &xref);
        EXPECT_EQ(xref.isMetadataEncrypted(), c.at("EncryptMetadata") == "true");
        // The key comes straight from the handler and goes to the parser as an argument; the
        // pointer is valid for this use because the handler lives until the end of the iteration.
        const unsigned char *fileKey = handler->getFileKeyBytes();

        const std::string pdf = testsupport::readFile(testsupport::dataPath("objects/crypt/" + c.at("file")));
        std::smatch encryptRef;
        // Stays -1 when no reference to an encryption dictionary is found, and then no object is
        // skipped.
        int encryptNum = -1;
        if (std::regex_search(pdf, encryptRef, std::regex(R"(/Encrypt\s*(\d+) 0 R)"))) {
            encryptNum = std::stoi(encryptRef[1]);
        }
        MemStream file(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object());
        std::vector<std::string> got;
        // A header must start the file or follow a line break, so digits in the middle of a line
        // do not count. The line break belongs to the match, but position plus length still lands
        // right after "obj".
        std::regex header(R"((?:^|[\r\n])(\d+) (\d+) obj)");
        for (std::sregex_iterator it(pdf.begin(), pdf.end(), header), end; it != end; ++it) {
            int num = std::stoi((*it)[1]), gen = std::stoi((*it)[2]);
            if (num == encryptNum) {
                continue;
            }
            Goffset start = it->position() + it->length();
            // The substream begins behind the header, so the first thing the parser reads is the
            // object's value. That is why num and gen have to be passed to getObj separately.
            Parser parser(&xref, file.makeSubStream(start, false, 0, Object()), true);
            Object obj =
                parser.getObj(false, fileKey, handler->getCipherAlgorithm(), handler->getFileKeyLength(), num, gen);
            if (obj.isStream() && obj.streamGetDict()->is("XRef")) {
                continue;
            }
            describe(obj, "", std::to_string(num) + " " + std::to_string(gen) + " ", &got);
        }
        std::sort(got.begin(), got.end());
        // Comparing the complete lists catches missing and surplus strings or streams as well as
        // wrongly decrypted ones.
        EXPECT_EQ(got, expectedLines(c.at("name"), encryptNum));
    }
}

// The road of a document open: the table read from the file, the handler made from the trailer's Encrypt,
// the passwords checked, the parameters handed to the table; then every object fetched through the table
// decrypts like pikepdf's, and the permissions follow the owner password.
TEST(SecurityHandler, OpenedThroughTheTable)
{
    for (const auto &c : crypttest::loadCryptCases()) {
        SCOPED_TRACE(c.at("name"));
        const std::string pdf = testsupport::readFile(testsupport::dataPath("objects/crypt/" + c.at("file")));
        std::smatch startxref;
        // The pattern requires %%EOF and then nothing but white space, so the offset comes from
        // the startxref that closes the file.
        ASSERT_TRUE(std::regex_search(pdf, startxref, std::regex(R"(startxref\s+(\d+)\s+%%EOF\s*$)")));
        MemStream file(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object());
        XRef xref(&file, std::stoll(startxref[1]));
        ASSERT_TRUE(xref.isValid());
        // Looked up unfetched to learn the dictionary's object number, which the fetched object
        // below no longer reveals. A dictionary written directly into the trailer has no number,
        // hence -1.
        const Object &encryptRef = xref.getTrailer().dictLookupUnfetched("Encrypt");
        int encryptNum = encryptRef.isRefObject() ? encryptRef.getRefNumber() : -1;
        // Fetched while the table has no key yet, so the strings arrive exactly as stored, which
        // is the form the handler needs.
        Object encrypt = xref.getTrailer().dictLookupFetched("Encrypt");
        auto handler = SecurityHandler::make(&xref, encrypt);
        ASSERT_TRUE(handler);

        const std::string user = fromHex(c.at("user")), owner = fromHex(c.at("owner"));
        ErrorCapture capture;
        // Failure comes first to show that it does not spoil later checks on the same handler. The
        // user password has to come last: the state it leaves is what handOver passes on, and an
        // accepted owner password would change the printing result expected below.
        EXPECT_FALSE(handler->checkEncryption(pw("not the password"), pw("nor this")));
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Incorrect password"});
        ASSERT_TRUE(handler->checkEncryption(pw(owner), std::nullopt));
        EXPECT_TRUE(handler->isOwnerPasswordAccepted());
        ASSERT_TRUE(handler->checkEncryption(std::nullopt, pw(user)));
        EXPECT_EQ(toHex(handler->getFileKeyBytes(), handler->getFileKeyLength()), c.at("userKey"));
        handOver(handler.get(), &xref);
        // rc4-40 was made with printing forbidden; the user password does not lift that.
        EXPECT_EQ(xref.okToPrint(), c.at("name") != "rc4-40");

        std::vector<std::string> got;
        // Starts at 1 because entry 0 heads the list of free objects.
        for (int num = 1; num < xref.getEntryCount(); ++num) {
            XRefEntry *entry = xref.getEntry(num);
            if (num == encryptNum || entry->type == xrefEntryFree) {
                continue;
            }
            // For an object inside an object stream the entry's gen field holds its index there,
            // not a generation; the generation of such objects is 0.
            Object obj = xref.fetch(num, entry->type == xrefEntryCompressed ? 0 : entry->gen);
            // The prefix has a fixed generation of 0, so the expected lines must use it for every
            // object too.
            describe(obj, "", std::to_string(num) + " 0 ", &got);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expectedLines(c.at("name"), encryptNum));
        // The capture was never cleared, so the one message is the wrong password from above;
        // fetching and decrypting added none.
        EXPECT_EQ(capture.messages().size(), 1u);
    }
}

// EncryptMetadata false: metadata streams are read as stored, whether or not an Identity crypt filter says
// so, and without complaint; other streams, and metadata of documents that encrypt it, are decrypted.
// Cross-reference streams are never encrypted, also when fetched as objects.
TEST(SecurityHandler, StreamsStoredInClear)
{
    // The text is put into the stream unencrypted. If the parser wrongly or rightly decrypts it,
    // the result is scrambled and differs from xml, so a plain comparison tells whether decryption
    // took place.
    const std::string xml = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/><?xpacket end=\"w\"?>";
    const std::string key(16, 'k');
    const struct
    {
        const char *dictExtra;
        bool encryptMetadata;
        // True if reading must return the stored bytes untouched, false if they must go through
        // the cipher.
        bool readsClear;
    } cases[] = {
        {"/Type /Metadata", false, true},
        {"/Type /Metadata /Filter /Crypt", false, true},
        {"/Type /Metadata /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]", false, true},
        {"/Type /XObject", false, false},
        {"/Type /Metadata", true, false},
        {"/Type /XRef", true, true},
        {"/Type /XRef", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dictExtra) + (c.encryptMetadata ? " encrypted" : " clear"));
        XRef xref;
        // No handler is involved: the table gets an arbitrary 16-byte key and the metadata flag
        // directly, so the outcome depends on the parser, the table and the stream's dictionary.
        xref.setEncryption(-4, false, reinterpret_cast<const unsigned char *>(key.data()), 16, 2, 3, cryptAES,
                           c.encryptMetadata);
        std::string text = std::string("<< ") + c.dictExtra + " /Length " + std::to_string(xml.size()) +
                           " >>\nstream\n" + xml + "\nendstream\n";
        ErrorCapture capture;
        Parser parser(&xref, std::make_unique<MemStream>(text.data(), 0, static_cast<Goffset>(text.size()), Object()),
                      true);
        unsigned char *fileKey;
        CryptAlgorithm algo;
        int keyLength;
        xref.getEncryptionParameters(&fileKey, &algo, &keyLength);
        Object obj = parser.getObj(false, fileKey, algo, keyLength, 3, 0);
        ASSERT_TRUE(obj.isStream());
        std::string data;
        obj.getStream()->readAllIntoString(&data);
        EXPECT_EQ(data == xml, c.readsClear);
        // The streamed text is evaluated only on failure, when there is a message, so front() is
        // not called on an empty list.
        EXPECT_TRUE(capture.messages().empty()) << capture.messages().front();
    }
}

// For these inputs make returns no handler at all, unlike the refused dictionaries in
// DictionaryChecks, which yield one marked unencrypted. A missing Filter, a string in place of a
// name and an object that is no dictionary share one message; an unknown name gets its own. The
// messages are expected in the order of the calls.
TEST(SecurityHandler, MakeNeedsTheStandardFilter)
{
    XRef xref;
    ErrorCapture capture;
    auto withFilter = [&](Object filter) {
        Object dict = makeDict(&xref, {});
        dict.setDictEntry("Filter", std::move(filter));
        return dict;
    };
    EXPECT_FALSE(SecurityHandler::make(&xref, makeDict(&xref, {})));
    EXPECT_FALSE(SecurityHandler::make(&xref, withFilter(str("Standard"))));
    EXPECT_FALSE(SecurityHandler::make(&xref, Object(objNull)));
    EXPECT_FALSE(SecurityHandler::make(&xref, withFilter(name("Adobe.PubSec"))));
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"Missing or invalid 'Filter' entry in encryption dictionary",
                                        "Missing or invalid 'Filter' entry in encryption dictionary",
                                        "Missing or invalid 'Filter' entry in encryption dictionary",
                                        "Couldn't find the 'Adobe.PubSec' security handler"}));
}

// Dictionaries the handler refuses or reads specially. Refused ones leave it invalid, and the document is
// then read as if unencrypted.
TEST(SecurityHandler, DictionaryChecks)
{
    const std::string k32(32, 'k'), k48(48, 'k'), k47(47, 'k');
    using Entries = std::vector<std::pair<std::string, Object>>;
    // The order of entries matters, because rows below overwrite some by position: index 1 is V
    // and index 4 is O.
    auto base = [](int v, int r, const std::string &o, const std::string &u) {
        Entries e;
        e.emplace_back("Filter", name("Standard"));
        e.emplace_back("V", Object(v));
        e.emplace_back("R", Object(r));
        e.emplace_back("P", Object(-4));
        e.emplace_back("O", str(o));
        e.emplace_back("U", str(u));
        return e;
    };
    // Returns the complete CF dictionary, not the filter itself. The filter is always called
    // StdCF, so StmF and StrF must use that name to reach it.
    auto cryptFilter = [&](XRef *xref, const char *cfm, int length) {
        Object filter = makeDict(xref, {});
        filter.setDictEntry("CFM", name(cfm));
        filter.setDictEntry("Length", Object(length));
        Object filters = makeDict(xref, {});
        filters.setDictEntry("StdCF", std::move(filter));
        return filters;
    };

    XRef xref;
    // One dictionary with its expected outcome. An empty message means none may appear, keyLength
    // is in bytes, and a version of 0 skips the comparison of version and revision.
    struct Row
    {
        const char *what;
        Entries entries;
        bool unencrypted;
        std::string message;
        int keyLength;
        int version;
        int revision;
    };
    std::vector<Row> rows;
    {
        Entries e = base(2, 3, k32, k32);
        // Length counts bits, so 40 gives a 5-byte key.
        e.emplace_back("Length", Object(40));
        rows.push_back({"R 3 with Length 40", std::move(e), false, "", 5, 2, 3});
    }
    {
        Entries e = base(1, 2, k32, k32);
        // At R 2 the key stays at 5 bytes, although 128 bits would make 16.
        e.emplace_back("Length", Object(128));
        rows.push_back({"R 2 ignores Length", std::move(e), false, "", 5, 1, 2});
    }
    {
        Entries e = base(2, 3, "short", "short");
        // 256 bits would be 32 bytes; the handler limits this to 16.
        e.emplace_back("Length", Object(256));
        rows.push_back({"RC4 keys stop at 16 bytes; short O and U are padded", std::move(e), false, "", 16, 2, 3});
    }
    // The filter's own Length may be meant in bytes or in bits; 16 and 128 must both end in a
    // 16-byte key. The handler then reports version 2 and revision 3 instead of the 4 and 4 in the
    // dictionary.
    for (int cfLength : {16, 128}) {
        Entries e = base(4, 4, k32, k32);
        e.emplace_back("Length", Object(128));
        e.emplace_back("CF", cryptFilter(&xref, "AESV2", cfLength));
        e.emplace_back("StmF", name("StdCF"));
        e.emplace_back("StrF", name("StdCF"));
        rows.push_back({"V 4 AESV2", std::move(e), false, "", 16, 2, 3});
    }
    {
        Entries e = base(4, 4, k32, k32);
        e.emplace_back("CF", cryptFilter(&xref, "AESV2", 16));
        e.emplace_back("StmF", name("StdCF"));
        e.emplace_back("StrF", name("Identity"));
        rows.push_back({"V 4 with differing filters", std::move(e), true,
                        "Unsupported version/revision (4/4) of Standard security handler", 0, 4, 4});
    }
    {
        // With Identity for both streams and strings there is nothing to decrypt. The document
        // counts as unencrypted without a message, and version and revision become -1, whereas a
        // refused combination keeps the numbers it was read with.
        Entries e = base(4, 4, k32, k32);
        e.emplace_back("CF", cryptFilter(&xref, "AESV2", 16));
        e.emplace_back("StmF", name("Identity"));
        e.emplace_back("StrF", name("Identity"));
        rows.push_back({"Identity filters", std::move(e), true, "", 0, -1, -1});
    }
    {
        Entries e = base(5, 6, k47, k48);
        e.emplace_back("OE", str(k32));
        e.emplace_back("UE", str(k32));
        rows.push_back({"R 6 with a 47-byte O", std::move(e), true,
                        "Invalid encryption key length. version: 5 - revision: 6 - ownerKeyLength: 47 - "
                        "userKeyLength: 48 - ownerEncIsString: 1 - ownerEncLength: 32 - userEncIsString: 1 - "
                        "userEncLength: 32",
                        0, 5, 6});
    }
    {
        // The huge length in the message is 2^64 - 1, that is -1 as an unsigned 64-bit value,
        // printed for an entry that is not a string.
        Entries e = base(5, 6, k48, k48);
        e.emplace_back("UE", str(k32));
        rows.push_back({"R 6 without OE", std::move(e), true,
                        "Invalid encryption key length. version: 5 - revision: 6 - ownerKeyLength: 48 - "
                        "userKeyLength: 48 - ownerEncIsString: 0 - ownerEncLength: 18446744073709551615 - "
                        "userEncIsString: 1 - userEncLength: 32",
                        0, 5, 6});
    }
    {
        // An empty U is refused, while the five-byte one in an earlier row is accepted and padded.
        Entries e = base(2, 3, k32, "");
        rows.push_back({"empty U", std::move(e), true,
                        "Invalid encryption key length. version: 2 - revision: 3 - ownerKeyLength: 32 - "
                        "userKeyLength: 0 - ownerEncIsString: 0 - ownerEncLength: 18446744073709551615 - "
                        "userEncIsString: 0 - userEncLength: 18446744073709551615",
                        0, 2, 3});
    }
    {
        // A real number is not accepted for V even when its value is whole.
        Entries e = base(2, 3, k32, k32);
        e[1].second = Object(2.0);
        rows.push_back({"V not an integer", std::move(e), true, "Weird encryption info", 0, 0, 0});
    }
    {
        Entries e = base(2, 3, k32, k32);
        e[4].second = name("O");
        rows.push_back({"O not a string", std::move(e), true, "Weird encryption info", 0, 0, 0});
    }
    {
        Entries e = base(3, 3, k32, k32);
        rows.push_back(
            {"V 3", std::move(e), true, "Unsupported version/revision (3/3) of Standard security handler", 0, 3, 3});
    }

    // Not const, because the entries are moved out of each row; a row can build its handler just
    // once.
    for (auto &row : rows) {
        SCOPED_TRACE(row.what);
        ErrorCapture capture;
        auto handler = SecurityHandler::make(&xref, makeDict(&xref, std::move(row.entries)));
        // A refused dictionary still yields a handler, so refusal shows in isUnencrypted and not
        // in a null result.
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->isUnencrypted(), row.unencrypted);
        EXPECT_EQ(capture.messages(),
                  row.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.message});
        EXPECT_EQ(handler->getFileKeyLength(), row.keyLength);
        if (row.version != 0) {
            EXPECT_EQ(handler->getEncryptionVersion(), row.version);
            EXPECT_EQ(handler->getEncryptionRevision(), row.revision);
        }
        if (row.unencrypted) {
            // A handler without usable encryption data must turn down authorization even when no
            // authorization data is passed.
            EXPECT_FALSE(handler->authorize(nullptr));
        }
    }
}

// Uses the revision 6 case because there the file key is unwrapped from UE with the password and P
// takes no part in it. P can therefore be rewritten without changing the key; in older revisions P
// is hashed into the key.
TEST(SecurityHandler, PermissionsAsUnsignedAndIgnoredPerms)
{
    for (const auto &c : crypttest::loadCryptCases()) {
        if (c.at("name") != "aes-256-r6") {
            continue;
        }
        XRef xref;
        Object encrypt = dictFromCase(&xref, c);
        // Written as the unsigned value; and a Perms entry that matches nothing is not checked.
        encrypt.setDictEntry("P", Object(4294967292LL));
        encrypt.setDictEntry("Perms", str(std::string(16, 'x')));
        auto handler = SecurityHandler::make(&xref, encrypt);
        ASSERT_TRUE(handler);
        // 4294967292 is 2^32 - 4, so its low 32 bits read as a signed number give -4.
        EXPECT_EQ(handler->getPermissionBits(), -4);
        EXPECT_TRUE(handler->checkEncryption(std::nullopt, pw(fromHex(c.at("user")))));
        EXPECT_EQ(toHex(handler->getFileKeyBytes(), 32), c.at("userKey"));
    }
}
