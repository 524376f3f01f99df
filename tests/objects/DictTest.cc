/*
 * Tests a dictionary that keeps insertion order while small and sorts itself by key when it is
 * read with 32 or more entries. The cases about order fill a Dict through add, read it by key or
 * index, then change it and read again, since a read triggers the sort and an add ends it.
 * Starting from 29 entries, a few duplicates bring the size to just below or exactly at the limit.
 * The dictionaries are built on a null pointer, so stored references come back as references.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Index 0 gives "K1000", which sorts before the "K999" of index 1 because keys compare byte by
// byte and '1' is below '9'. From index 1 on the keys fall, down to "K961" at index 39.
std::string keyName(int i)
{
    // Added in descending order so that sorting visibly reorders them.
    return "K" + std::to_string(1000 - i);
}

// Each value equals the index of its key, so a lookup of keyName(i) must return i however the
// entries have been reordered.
std::unique_ptr<Dict> makeDict(int n)
{
    auto d = std::make_unique<Dict>(nullptr);
    for (int i = 0; i < n; ++i) {
        d->add(keyName(i), Object(i));
    }
    return d;
}

// Reads through getKey, so a large unsorted dictionary gets sorted by this call even though it is
// passed as const. Equal keys appear once per entry.
std::vector<std::string> keys(const Dict &d)
{
    std::vector<std::string> out;
    for (int i = 0; i < d.getLength(); ++i) {
        out.emplace_back(d.getKey(i));
    }
    return out;
}

TEST(Dict, SmallDictionariesKeepInsertionOrderAndLastAddedWins)
{
    auto d = makeDict(29);
    d->add("Dup", Object(1));
    d->add("Dup", Object(2));
    ASSERT_EQ(d->getLength(), 31);
    const std::vector<std::string> before = keys(*d);
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(d->lookup(keyName(i)).getInt(), i);
    }
    EXPECT_EQ(d->lookup("Dup").getInt(), 2);
    // 29 plus two entries make 31, one short of sorting, so the lookups above must have moved
    // nothing.
    EXPECT_EQ(keys(*d), before);
}

TEST(Dict, ThirtySecondEntrySortsOnceAndKeepsFindingTheLastAdded)
{
    auto d = makeDict(29);
    d->add("Dup", Object(1));
    d->add("Dup", Object(2));
    d->add("Dup", Object(3)); // the 32nd entry
    EXPECT_EQ(d->lookup("Dup").getInt(), 3);
    std::vector<std::string> sorted = keys(*d);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    // The sort is stable: equal keys keep the order they were added in.
    ASSERT_EQ(sorted[0], "Dup");
    EXPECT_EQ(d->getValNF(0).getInt(), 1);
    EXPECT_EQ(d->getValNF(2).getInt(), 3);
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(d->lookup(keyName(i)).getInt(), i);
    }
    // "K" is a prefix of the numbered keys and sorts just ahead of them, while "Zzz" lies past the
    // last entry, so the search has to miss both in the middle and at the end.
    EXPECT_FALSE(d->hasKey("K"));
    EXPECT_FALSE(d->hasKey("Zzz"));

    // Removing from a sorted dictionary keeps it sorted; set replaces in place.
    d->remove("Dup");
    // Of the three equal entries, remove took the one that a lookup finds, value 3, so value 2
    // answers next.
    EXPECT_EQ(d->lookup("Dup").getInt(), 2);
    d->set(keyName(5), Object(objName, "five"));
    sorted = keys(*d);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_TRUE(d->lookup(keyName(5)).isNameEqual("five"));
    EXPECT_EQ(d->getLength(), 31);

    // Adding ends the sorted state; the next read sorts again.
    d->add("A", Object(-1));
    EXPECT_EQ(d->getLength(), 32);
    // The new entry was added last; finding it at index 0 needs the sort that this index read
    // triggers.
    EXPECT_STREQ(d->getKey(0), "A");
    EXPECT_EQ(d->lookup("A").getInt(), -1);
}

TEST(Dict, KeysCompareAsUnsignedBytesWithPrefixesFirst)
{
    auto d = std::make_unique<Dict>(nullptr);
    // Values are indexes, so "ab" must give 1. The keys "z7" to "z31" top up the seven names to 32
    // entries, without which no sort would happen.
    const std::vector<std::string> names = {"\xe9t\xe9", "ab", "a", "B", "abc", "~", "A"};
    for (size_t i = 0; i < 32; ++i) {
        d->add(i < names.size() ? names[i] : "z" + std::to_string(i), Object(static_cast<int>(i)));
    }
    ASSERT_EQ(d->lookup("ab").getInt(), 1);
    const std::vector<std::string> sorted = keys(*d);
    EXPECT_EQ(sorted.front(), "A");
    EXPECT_EQ(sorted[1], "B");
    EXPECT_EQ(sorted[2], "a");
    EXPECT_EQ(sorted[3], "ab");
    EXPECT_EQ(sorted[4], "abc");
    EXPECT_EQ(sorted.back(), "\xe9t\xe9"); // above every ASCII byte
}

TEST(Dict, SetAndRemove)
{
    Dict d(nullptr);
    d.add("K1", Object(1));
    d.add("K2", Object(2));
    d.add("K3", Object(3));
    // Setting null means removal, so an absent key must not gain a null entry.
    d.set("Missing", Object(objNull));
    EXPECT_EQ(d.getLength(), 3);
    d.remove("Missing");
    EXPECT_EQ(d.getLength(), 3);

    // Removal keeps the order of the rest.
    d.remove("K1");
    EXPECT_EQ(keys(d), (std::vector<std::string>{"K2", "K3"}));

    d.set("K2", Object(20));
    d.set("K4", Object(4));
    EXPECT_EQ(keys(d), (std::vector<std::string>{"K2", "K3", "K4"}));
    EXPECT_EQ(d.lookup("K2").getInt(), 20);
    d.set("K3", Object(objNull));
    EXPECT_FALSE(d.hasKey("K3"));
    EXPECT_EQ(d.getLength(), 2);
}

TEST(Dict, RemovingAKeyLeavesTheLookupOfDuplicatesAlone)
{
    // The later of two equal keys wins an unsorted lookup; removing another key must not reorder them.
    Dict d(nullptr);
    d.add("A", Object(1));
    d.add("Dup", Object(2));
    d.add("Dup", Object(3));
    d.add("B", Object(4));
    ASSERT_EQ(d.lookup("Dup").getInt(), 3);
    d.remove("A");
    EXPECT_EQ(d.lookup("Dup").getInt(), 3);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"Dup", "Dup", "B"}));
}

TEST(Dict, FindAvailableKey)
{
    Dict d(nullptr);
    EXPECT_EQ(d.findAvailableKey("F"), "F");
    d.add("F", Object(1));
    EXPECT_EQ(d.findAvailableKey("F"), "F0");
    d.add("F0", Object(1));
    EXPECT_EQ(d.findAvailableKey("F"), "F1");
}

TEST(Dict, LookupIntRefusesOtherNumbers)
{
    Dict d(nullptr);
    d.add("Real", Object(2.0));
    d.add("Big", Object(1LL << 33));
    d.add("Int", Object(7));
    d.add("Null", Object(objNull));
    // The alternate is tried when the key is missing or null, not when its value has the wrong
    // type: "Real" holds 2.0 and fails although "Int" is available. A failed lookup leaves the
    // output at its starting -1.
    struct Row
    {
        const char *key;
        std::optional<std::string_view> alternate;
        bool found;
        int value;
    };
    const Row rows[] = {
        {"Int", std::nullopt, true, 7}, {"Real", "Int", false, -1},           {"Big", "Int", false, -1},
        {"Missing", "Int", true, 7},    {"Missing", std::nullopt, false, -1}, {"Null", "Int", true, 7},
        {"Missing", "Real", false, -1},
    };
    for (const Row &row : rows) {
        int value = -1;
        EXPECT_EQ(d.lookupInt(row.key, row.alternate, &value), row.found) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
}

TEST(Dict, LookupsWithReferencesAndTypeTest)
{
    Dict d(nullptr);
    d.add("Type", Object(objName, "Page"));
    d.add("Parent", Object(Ref{3, 0}));
    Ref ref{};
    EXPECT_TRUE(d.lookup("Parent", &ref).isRefObject());
    EXPECT_EQ(ref, (Ref{3, 0}));
    EXPECT_TRUE(d.lookup("Type", &ref).isName());
    EXPECT_EQ(ref, Ref::INVALID());
    // A stale value is planted here so that the check below proves a missing key resets the
    // output.
    ref = {1, 1};
    EXPECT_TRUE(d.lookup("Missing", &ref).isNullObject());
    EXPECT_EQ(ref, Ref::INVALID());
    EXPECT_EQ(&d.lookupNF("Missing"), &Object::sharedNull());
    EXPECT_TRUE(d.getVal(1, &ref).isRefObject());
    EXPECT_EQ(ref, (Ref{3, 0}));
    EXPECT_TRUE(d.lookupEnsureEncryptedIfNeeded("Parent").isRefObject());
    EXPECT_TRUE(d.is("Page"));
    EXPECT_FALSE(d.is("Pages"));
    Dict refType(nullptr);
    refType.add("Type", Object(Ref{4, 0}));
    EXPECT_FALSE(refType.is("Page"));
}

TEST(Dict, CopyDuplicatesNestedDictionariesAndSharesArrays)
{
    Dict d(nullptr);
    auto inner = std::make_unique<Dict>(nullptr);
    inner->add("Deeper", Object(std::make_unique<Dict>(nullptr)));
    d.add("Inner", Object(std::move(inner)));
    d.add("List", Object(std::make_unique<Array>(nullptr)));
    auto c = d.copy(nullptr);
    // Comparing addresses tells a duplicate from a shared object. The copy must reach the second
    // level, "Deeper", too.
    const Dict *srcInner = d.lookupNF("Inner").getDictPtr();
    const Dict *copyInner = c->lookupNF("Inner").getDictPtr();
    EXPECT_NE(copyInner, srcInner);
    EXPECT_NE(copyInner->lookupNF("Deeper").getDictPtr(), srcInner->lookupNF("Deeper").getDictPtr());
    EXPECT_EQ(c->lookupNF("List").getArray(), d.lookupNF("List").getArray());

    auto deep = d.deepCopy();
    EXPECT_NE(deep->lookupNF("List").getArray(), d.lookupNF("List").getArray());
}

TEST(Dict, CopyOfASortedDictionaryStaysSorted)
{
    auto d = makeDict(40);
    // This read forces the sort before the copy is made.
    EXPECT_TRUE(d->hasKey(keyName(0)));
    auto c = d->copy(nullptr);
    EXPECT_EQ(keys(*c), keys(*d));
    EXPECT_EQ(c->lookup(keyName(39)).getInt(), 39);
}

} // namespace
