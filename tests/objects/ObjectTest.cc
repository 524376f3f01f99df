/*
 * Checks the Object value type: its type numbers, its payloads under moves and copies, its printed
 * form, and the errors that end the process on misuse. Many tests compare objects through printed,
 * which turns a value into text and also works on a dead, moved-from object. Copies share arrays,
 * dictionaries, streams and strings, while a deep copy duplicates the containers but not the
 * streams. The pool and the recursion checker that go with Object are tested here too, and the
 * death tests rely on the type numbers fixed by the first test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

std::string printed(const Object &obj)
{
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    obj.print(f);
    // The buffer and its size are only sure to be up to date after a flush or close, so the stream
    // is closed before they are read.
    std::fclose(f);
    // Built with the explicit size so that null bytes inside printed strings survive. The buffer
    // belongs to the caller and is freed once it has been copied.
    std::string s(data, size);
    std::free(data);
    return s;
}

// The array is built without an object table, which is enough here because it holds plain integers
// in the order given.
Object arrayOf(std::initializer_list<int> values)
{
    auto a = std::make_unique<Array>(nullptr);
    for (int v : values) {
        a->add(Object(v));
    }
    return Object(std::move(a));
}

TEST(Object, TypeNumbersAndNames)
{
    struct Row
    {
        Object obj;
        int number;
        const char *name;
    };
    // The numbers are part of the error texts checked in the death tests, so renumbering a type
    // changes those messages as well. 1LL << 40 does not fit in 32 bits and is an integer64.
    Row rows[] = {
        {Object(true), 0, "boolean"},
        {Object(7), 1, "integer"},
        {Object(1.5), 2, "real"},
        {Object(objString, "s"), 3, "string"},
        {Object(objName, "n"), 4, "name"},
        {Object(objNull), 5, "null"},
        {Object(std::make_unique<Array>(nullptr)), 6, "array"},
        {Object(std::make_unique<Dict>(nullptr)), 7, "dictionary"},
        {Object(std::unique_ptr<Stream>(std::make_unique<MemStream>("", 0, 0, Object(objNull)))), 8, "stream"},
        {Object(Ref{3, 0}), 9, "ref"},
        {Object(objCmd, "BT"), 10, "cmd"},
        {Object(objError), 11, "error"},
        {Object(objEOF), 12, "eof"},
        {Object(), 13, "none"},
        {Object(1LL << 40), 14, "integer64"},
        {Object(objHexString, "h"), 15, "hexString"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.obj.getType(), row.number) << row.name;
        EXPECT_STREQ(row.obj.getTypeName(), row.name);
    }
    Object moved(1);
    Object target(std::move(moved));
    // The type name can be asked of a dead object, whereas getType ends the process, as
    // DeadObjectMessages checks.
    EXPECT_STREQ(moved.getTypeName(), "dead");
}

TEST(Object, TypeTests)
{
    EXPECT_TRUE(Object(objString, "x").isString());
    EXPECT_FALSE(Object(objHexString, "x").isString());
    EXPECT_TRUE(Object(objHexString, "x").isHexString());
    // The type follows the C++ argument and not the value: a long long 1 is an integer64 although
    // it would fit in an int.
    EXPECT_FALSE(Object(1LL).isInt());
    for (const Object &num : {Object(1), Object(1.0), Object(1LL)}) {
        EXPECT_TRUE(num.isNum());
    }
    EXPECT_FALSE(Object(objName, "1").isNum());
    // The comparison needs both the name type and the whole text, so neither the string "Type" nor
    // the name "Types" matches.
    EXPECT_TRUE(Object::fromNameString("Type").isNameEqual("Type"));
    EXPECT_FALSE(Object(objString, "Type").isNameEqual("Type"));
    EXPECT_FALSE(Object::fromNameString("Types").isNameEqual("Type"));
}

TEST(Object, MoveLeavesDeadAndAssignmentRevives)
{
    Object src(objName, "Page");
    auto dict = std::make_unique<Dict>(nullptr);
    dict->add("Type", std::move(src));
    // This comparison simply answers false for a dead object; it does not end the process the way
    // isNullObject does.
    EXPECT_FALSE(src.isNameEqual("Page"));
    EXPECT_EQ(printed(src), "<dead>");
    src = Object(5);
    EXPECT_EQ(src.getInt(), 5);
    // The name now belongs to the dictionary, so giving src a new value leaves the entry as it
    // was.
    EXPECT_TRUE(dict->lookupNF("Type").isNameEqual("Page"));
}

TEST(Object, EveryPayloadSurvivesMovesCopiesAndReplacement)
{
    // Built afresh for each pass, so that every kind of payload is moved into a slot that owns another kind:
    // a leak, a double release or a payload read as the wrong kind shows under the sanitizers.
    const auto make = [](int i) {
        switch (i) {
        case 0:
            return Object(true);
        case 1:
            return Object(-7);
        case 2:
            return Object(2.5);
        case 3:
            return Object(1LL << 40);
        case 4:
            return Object(Ref{12, 3});
        case 5:
            return Object(objString, std::string(40, 's'));
        case 6:
            return Object(objHexString, "\x01\x02");
        case 7:
            // Names of 9 and 64 bytes are both tried, so any handling that depends on the length
            // is exercised both ways.
            return Object(objName, "ShortName");
        case 8:
            return Object(objName, std::string(64, 'n'));
        case 9:
            return Object(objCmd, "BT");
        case 10:
            return arrayOf({1, 2});
        case 11: {
            auto d = std::make_unique<Dict>(nullptr);
            d->add("K", Object(objName, std::string(48, 'v')));
            return Object(std::move(d));
        }
        case 12:
            return Object(std::unique_ptr<Stream>(std::make_unique<MemStream>("ab", 0, 2, Object(objNull))));
        default:
            return Object(objNull);
        }
    };
    // Must equal the number of cases above, 0 to 12 plus the default. A case added without raising
    // this would not run as itself.
    constexpr int kinds = 14;
    for (int i = 0; i < kinds; ++i) {
        SCOPED_TRACE(i);
        // Taken from a separate instance, so the expected text does not depend on the objects that
        // are moved about below.
        const std::string expected = printed(make(i));
        Object original = make(i);
        Object copied = original.copy();
        EXPECT_EQ(printed(copied), expected);
        Object moved(std::move(original));
        EXPECT_EQ(printed(original), "<dead>");
        EXPECT_EQ(printed(moved), expected);
        // Each kind replaces each kind, its own included, which makes 14 * 14 = 196 assignments in
        // all. The old payload of slot has to be released by its own type before the new one is
        // stored.
        for (int j = 0; j < kinds; ++j) {
            Object slot = make(j);
            slot = moved.copy();
            EXPECT_EQ(printed(slot), expected);
        }
        Object &alias = moved;
        // A move onto itself, made through a reference. The value must stay and not end up dead.
        moved = std::move(alias);
        EXPECT_EQ(printed(moved), expected);
        // The object has been dead since it was moved from above, and the assignment brings it
        // back. The copy taken at the start must not have noticed any of the moves.
        original = std::move(moved);
        EXPECT_EQ(printed(original), expected);
        EXPECT_EQ(printed(copied), expected);
    }
}

TEST(Object, CopySharesContainersDeepCopyDuplicates)
{
    Object a = arrayOf({1});
    Object shallow = a.copy();
    Object deep = a.deepCopy();
    // Added after both copies were made: the shallow copy shares the array and sees two elements,
    // while the deep copy keeps its one.
    a.arrayAdd(Object(2));
    EXPECT_EQ(shallow.arrayGetLength(), 2);
    EXPECT_EQ(shallow.getArray(), a.getArray());
    EXPECT_EQ(deep.arrayGetLength(), 1);

    // Nested arrays inside a dictionary are duplicated too; streams stay shared.
    auto d = std::make_unique<Dict>(nullptr);
    d->add("A", arrayOf({1, 2}));
    d->add("S", Object(std::unique_ptr<Stream>(std::make_unique<MemStream>("ab", 0, 2, Object(objNull)))));
    Object dict(std::move(d));
    Object deepDict = dict.deepCopy();
    // Compares addresses, not contents: a different array but the same stream.
    EXPECT_NE(deepDict.dictLookupUnfetched("A").getArray(), dict.dictLookupUnfetched("A").getArray());
    EXPECT_EQ(deepDict.dictLookupUnfetched("S").getStream(), dict.dictLookupUnfetched("S").getStream());

    // Strings never change: copies share them, and the value outlives the original.
    auto s = std::make_unique<Object>(objString, "abc");
    Object sc = s->copy();
    // The same address proves that the string is shared. The original is then destroyed, so the
    // last check reads a string that only the copy holds.
    EXPECT_EQ(sc.getString(), s->getString());
    s.reset();
    EXPECT_EQ(*sc.getString(), "abc");
}

// The pool writes a kept string over only when no Object holds it any more: a string still held, directly or by
// a copy, keeps its bytes however many strings are made after it, while strings let go are written over.
TEST(ObjectStringPool, HeldStringsKeepTheirBytes)
{
    // The number makes each text unique, and the tail of 0, 700 or 1400 letters varies the length,
    // so that strings of different sizes follow each other through the pool.
    const auto text = [](int i) { return "string number " + std::to_string(i) + std::string(i % 3 * 700, 'x'); };
    ObjectStringPool pool;
    std::vector<Object> held;
    // Of every three strings two are held and the third is dropped at once, which gives the pool
    // 100 released strings among 200 that must stay intact.
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 2) {
            // Made and let go at once, between the held ones.
            EXPECT_EQ(*pool.make(text(i)).getString(), text(i));
            continue;
        }
        held.push_back(pool.make(text(i)));
        if (i % 2 == 1) {
            // Only a copy holds it now.
            Object copy = held.back().copy();
            // Assigning over the original lets it go, so the copy is the sole holder and must be
            // enough to keep the string from being reused.
            held.back() = std::move(copy);
        }
        EXPECT_FALSE(held.back().isWrittenInHex());
    }
    // Two counters are needed because held has no entry for the dropped strings: k advances only
    // when i % 3 is not 2, so i = 3 belongs to k = 2. The condition has to match the one in the
    // loop that filled it.
    for (size_t k = 0, i = 0; i < 300; ++i) {
        if (i % 3 != 2) {
            EXPECT_EQ(*held[k++].getString(), text(static_cast<int>(i))) << i;
        }
    }

    // Strings outlive their pool.
    auto shortLived = std::make_unique<ObjectStringPool>();
    Object survivor = shortLived->make("outlives the pool");
    shortLived.reset();
    EXPECT_EQ(*survivor.getString(), "outlives the pool");
}

TEST(Object, FetchWithoutXRefCopiesTheReference)
{
    Object ref(Ref{12, 3});
    // Without a table there is nothing to look the reference up in, so the result is the reference
    // itself, generation included.
    Object fetched = ref.fetch(nullptr);
    ASSERT_TRUE(fetched.isRefObject());
    EXPECT_EQ(fetched.getRefValue(), (Ref{12, 3}));
    EXPECT_EQ(fetched.getRefNumber(), 12);
}

TEST(Object, NumberReads)
{
    EXPECT_EQ(Object(3).getNumber(), 3.0);
    // Two to the power of 40 is below 2 to the power of 53, so a double holds it exactly and the
    // comparison needs no tolerance.
    EXPECT_EQ(Object(1LL << 40).getNumber(), 1099511627776.0);
    EXPECT_EQ(Object(2.5).getNumber(), 2.5);
    EXPECT_EQ(Object(-4).getIntOrInt64(), -4);
    EXPECT_EQ(Object(1LL << 40).getIntOrInt64(), 1LL << 40);
}

TEST(Object, Printing)
{
    auto d = std::make_unique<Dict>(nullptr);
    d->add("Type", Object(objName, "Page"));
    auto nested = std::make_unique<Dict>(nullptr);
    nested->add("K", arrayOf({1, 2}));
    nested->add("R", Object(Ref{4, 0}));
    auto a = std::make_unique<Array>(nullptr);
    // The length is given because the text has a null byte inside; without it the string would end
    // after the a.
    a->add(Object(objString, std::string("a\0)b", 4)));
    a->add(Object(objNull));
    a->add(Object(std::make_unique<Dict>(nullptr)));

    struct Row
    {
        Object obj;
        std::string expected;
    };
    // A string prints all its bytes, so the array comes to 19 characters with the null among them,
    // and that length is passed for the expected text too. A name stops at its first null byte and
    // prints as /ab. A reference inside a dictionary prints as 4 0 R and is not followed.
    Row rows[] = {
        {Object(objHexString, "\x01\xab"), "<01ab>"},
        {Object(std::move(d)), "<< /Type /Page >>"},
        {Object(std::make_unique<Dict>(nullptr)), "<< >>"},
        {Object(std::move(nested)), "<< /K [1 2] /R 4 0 R >>"},
        {Object(std::move(a)), std::string("[(a\0)b) null << >>]", 19)},
        {Object(false), "false"},
        {Object(-17), "-17"},
        {Object(1LL << 40), "1099511627776"},
        {Object(0.25), "0.25"},
        {Object(1e20), "1e+20"},
        {Object(objName, std::string("ab\0c", 4)), "/ab"},
        {Object(objCmd, "Tj"), "Tj"},
        {Object(objError), "<error>"},
        {Object(objEOF), "<EOF>"},
        {Object(), "<none>"},
        {Object(std::unique_ptr<Stream>(std::make_unique<MemStream>("", 0, 0, Object(objNull)))), "<stream>"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(printed(row.obj), row.expected);
    }
}

TEST(Object, RefRecursionChecker)
{
    RefRecursionChecker checker;
    EXPECT_TRUE(checker.insert(Ref::INVALID()));
    // The invalid reference is accepted again because it is never taken as visited, so objects
    // without a number of their own do not look like a loop.
    EXPECT_TRUE(checker.insert(Ref::INVALID()));
    EXPECT_TRUE(checker.insert({5, 0}));
    EXPECT_FALSE(checker.insert({5, 1})); // the number alone identifies a visit
    checker.remove({5, 0});
    // Removing a number that was not inserted, or the invalid reference, changes nothing. Number 5
    // is free again because of the removal before.
    checker.remove({9, 0});
    checker.remove(Ref::INVALID());
    EXPECT_TRUE(checker.insert({5, 0}));
}

// Misuse ends the process with an internal error naming both type numbers.
TEST(ObjectDeathTest, WrongTypeMessages)
{
    // The expected texts are regular expressions, hence the escaped parentheses, and may match
    // just a part of the output. The statement runs in a child process, so the test itself goes on
    // afterwards.
    EXPECT_DEATH(Object(1.5).getInt(), "Internal Error \\(0\\): Call to Object where the object was type 2, "
                                       "not the expected type 1\n");
    EXPECT_DEATH(Object(objName, "N").getNumber(),
                 "Call to Object where the object was type 4, not the expected type 1, 14 or 2\n");
    // A real is refused even when its value is whole; it is not converted.
    EXPECT_DEATH(Object(2.0).getIntOrInt64(),
                 "Call to Object where the object was type 2, not the expected type 1 or 14\n");
    EXPECT_DEATH(Object(objString, "s").arrayGetLength(), "was type 3, not the expected type 6\n");
    // The hex string type has its own number, 15, and is not accepted where a plain string is
    // read.
    EXPECT_DEATH(Object(objHexString, "s").getString(), "was type 15, not the expected type 3\n");
    EXPECT_DEATH(Object(7).dictLookupFetched("K"), "was type 1, not the expected type 7\n");
}

TEST(ObjectDeathTest, DeadObjectMessages)
{
    auto deadObject = [] {
        // Static, so that the returned pointer stays valid after the lambda ends. The second
        // object exists just to take the value over, which leaves the first one dead.
        static Object src(1);
        static Object dst(std::move(src));
        return &src;
    };
    EXPECT_DEATH(deadObject()->isNullObject(), "Internal Error \\(0\\): Call to dead object\n");
    EXPECT_DEATH(deadObject()->getType(), "Call to dead object\n");
    EXPECT_DEATH(deadObject()->copy(), "Call to dead object\n");
    EXPECT_DEATH(deadObject()->deepCopy(), "Call to dead object\n");
    EXPECT_DEATH(deadObject()->fetch(nullptr), "Call to dead object\n");
    // Typed reads report the type message with the dead type.
    EXPECT_DEATH(deadObject()->getInt(), "was type 16, not the expected type 1\n");
    // 16 is the number of the dead state, one past the 15 of hexString.
    EXPECT_DEATH(deadObject()->getNumber(), "was type 16, not the expected type 1, 14 or 2\n");
    // Putting a dead value into a container is refused as well.
    EXPECT_DEATH(
        {
            Dict dict(nullptr);
            dict.set("K", std::move(*deadObject()));
        },
        "Call to dead object\n");
}

} // namespace
