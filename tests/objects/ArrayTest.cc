/*
 * Checks the array container on small arrays without a cross-reference table: reads and removals
 * outside the bounds, reference reporting, string extraction, and the two kinds of copy.
 */
#include <gtest/gtest.h>

#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Each element is ten times its index, so a value tells where it first stood: makeArray(3) holds
// 0, 10, 20.
std::unique_ptr<Array> makeArray(int n)
{
    auto a = std::make_unique<Array>(nullptr);
    for (int i = 0; i < n; ++i) {
        a->add(Object(i * 10));
    }
    return a;
}

TEST(Array, OutOfRangeReads)
{
    auto a = makeArray(3);
    for (int i : {-1, 3, 1 << 30}) {
        EXPECT_TRUE(a->get(i).isNullObject()) << i;
        EXPECT_EQ(&a->getNF(i), &Object::sharedNull()) << i;
        // Starts as something other than INVALID, so the check below proves that a failed read
        // overwrites it.
        Ref ref{1, 1};
        EXPECT_TRUE(a->get(i, &ref).isNullObject());
        EXPECT_EQ(ref, Ref::INVALID());
    }
    EXPECT_EQ(a->get(2).getInt(), 20);
}

TEST(Array, GetReportsTheReference)
{
    Array a(nullptr);
    a.add(Object(Ref{8, 2}));
    a.add(Object(5));
    Ref ref{};
    // Without a table the reference stays as it is.
    EXPECT_TRUE(a.get(0, &ref).isRefObject());
    EXPECT_EQ(ref, (Ref{8, 2}));
    EXPECT_EQ(a.get(1, &ref).getInt(), 5);
    // ref still held {8, 2} from the first read; a direct value must clear it.
    EXPECT_EQ(ref, Ref::INVALID());
}

TEST(Array, Remove)
{
    auto a = makeArray(4);
    a->remove(-1);
    a->remove(4);
    EXPECT_EQ(a->getLength(), 4);
    a->remove(1);
    ASSERT_EQ(a->getLength(), 3);
    // Removing index 1 drops the 10, and 20 and 30 each move down one place.
    EXPECT_EQ(a->getNF(0).getInt(), 0);
    EXPECT_EQ(a->getNF(1).getInt(), 20);
    EXPECT_EQ(a->getNF(2).getInt(), 30);
}

TEST(Array, GetString)
{
    Array a(nullptr);
    a.add(Object(objString, "text"));
    a.add(Object(objName, "name"));
    GooString out("keep");
    EXPECT_FALSE(a.getString(1, &out));
    EXPECT_FALSE(a.getString(5, &out));
    EXPECT_EQ(out, "keep");
    EXPECT_TRUE(a.getString(0, &out));
    EXPECT_EQ(out, "text");
}

TEST(Array, CopiesShareOrDuplicateNestedContainers)
{
    Array a(nullptr);
    a.add(Object(makeArray(1)));
    a.add(Object(std::make_unique<Dict>(nullptr)));
    auto shallow = a.copy(nullptr);
    auto deep = a.deepCopy();
    // Equal pointers mean the nested container is shared, so a change through one copy shows in
    // the other.
    EXPECT_EQ(shallow->getNF(0).getArray(), a.getNF(0).getArray());
    EXPECT_EQ(shallow->getNF(1).getDictPtr(), a.getNF(1).getDictPtr());
    EXPECT_NE(deep->getNF(0).getArray(), a.getNF(0).getArray());
    EXPECT_NE(deep->getNF(1).getDictPtr(), a.getNF(1).getDictPtr());
    EXPECT_EQ(deep->getNF(0).getArray()->getNF(0).getInt(), 0);
}

} // namespace
