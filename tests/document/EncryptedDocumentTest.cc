/*
 * Opens each encrypted fixture with its user password, its owner password and a wrong one, and
 * checks through the title and the metadata stream that strings and streams come out readable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/ErrorLog.h"
#include "tests/objects/CryptFixtures.h"

// The files of tests/data/objects/crypt, encrypted by qpdf and mutool, opened as documents.
TEST(EncryptedDocument, OpensWithEitherPasswordAndReadsTheMetadata)
{
    for (const auto &c : crypttest::loadCryptCases()) {
        SCOPED_TRACE(c.at("name"));
        const std::string pdf = testsupport::readFile(testsupport::dataPath("objects/crypt/" + c.at("file")));
        const GooString user(crypttest::fromHex(c.at("user"))), owner(crypttest::fromHex(c.at("owner")));
        // Only one of the two password arguments is filled in each round, the owner's being the
        // first. The accepted kind must therefore follow the argument used.
        for (bool asOwner : {false, true}) {
            auto doc = doctest::openPdf(pdf, asOwner ? std::optional(owner) : std::nullopt,
                                        asOwner ? std::nullopt : std::optional(user));
            ASSERT_TRUE(doc->isOk()) << doc->getErrorCode();
            EXPECT_EQ(doc->getXRef()->isOwnerPasswordAccepted(), asOwner);
            EXPECT_EQ(doc->getCatalog()->getNumPages(), 1);
            std::optional<GooString> title = doc->getDocInfoStringEntry("Title");
            ASSERT_TRUE(title);
            EXPECT_EQ(title->toStr(), "Crypt fixture");
            // Stored in clear when the file says EncryptMetadata false, and without a crypt filter saying so.
            Object catalog = doc->getXRef()->fetch(doc->getXRef()->getRootRef());
            Object metadata = catalog.dictLookupFetched("Metadata");
            ASSERT_TRUE(metadata.isStream());
            std::string xml;
            metadata.getStream()->readAllIntoString(&xml);
            // rfind with position 0 tests for a prefix. Bytes decrypted by mistake, or left
            // encrypted, would not begin with this text.
            EXPECT_EQ(xml.rfind("<?xpacket begin=", 0), 0u) << xml.substr(0, 40);
        }
        // Created only now, after the successful openings, so the message it finds belongs to the
        // attempt with wrong passwords.
        doctest::ErrorLog log;
        auto locked = doctest::openPdf(pdf, GooString("wrong"), GooString("wrong"));
        EXPECT_FALSE(locked->isOk());
        EXPECT_TRUE(log.contains("Incorrect password"));
    }
}
