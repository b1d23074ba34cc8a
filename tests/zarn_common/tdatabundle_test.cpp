/*
 * Checks who owns what when tagged values and the containers around them are copied. A value holds
 * a type and one pointer-sized word; texts, buffers and nested bundles are duplicated behind that
 * word, while integers and plain pointers are copied as they are. Several tests destroy or change
 * the source before they read the copy, so memory still shared would show. The sequential bundle
 * also keeps a read cursor, which getAt(-1) uses to fetch the next value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tdatabundle.h"
#include "zarn_common/tdatavalue.h"
#include "zarn_common/tsdatabundle.h"

TEST(DataValue, CopiesByTheRuleOfItsType)
{
    int object = 0;
    // Needs more than 32 bits, so a word cut to an int on the way would fail.
    tdatavalue integer = tdatavalue::fromInt(0x123456789abLL);
    tdatavalue pointer = tdatavalue::fromPointer(&object);
    tdatavalue other(42, 77);
    struct {
        const tdatavalue* value;
        intptr_t word;
    } shared[] = {
        { &integer, 0x123456789abLL },
        { &pointer, reinterpret_cast<intptr_t>(&object) },
        { &other, 77 },
    };
    for (const auto& c : shared) {
        tdatavalue copy(*c.value);
        EXPECT_EQ(copy.type(), c.value->type());
        EXPECT_EQ(copy.data(), c.word);
    }
}

TEST(DataValue, OwnedTextIsDuplicatedAndEmptyTextIsNull)
{
    char text[] = "hello";
    tdatavalue value = tdatavalue::fromString(text);
    EXPECT_NE(value.toString(), text);
    // Changes the caller's array after the value was made; the value must still read "hello".
    text[0] = 'j';
    EXPECT_STREQ(value.toString(), "hello");
    tdatavalue copy = value;
    EXPECT_NE(copy.toString(), value.toString());
    EXPECT_STREQ(copy.toString(), "hello");
    EXPECT_EQ(tdatavalue::fromString("").data(), 0);
    EXPECT_EQ(tdatavalue::fromString(nullptr).data(), 0);
}

TEST(DataValue, AssignReleasesTheOldValueAndSelfAssignmentKeepsIt)
{
    tdatavalue value = tdatavalue::fromString("first");
    // For a text type the raw word is taken as the address of the characters.
    value.assign(tdatavalue::TYPE_STRING, reinterpret_cast<intptr_t>("second"));
    EXPECT_STREQ(value.toString(), "second");
    // Releasing the old text before copying would free the very text being assigned.
    value = value;
    EXPECT_STREQ(value.toString(), "second");
    value.assign(tdatavalue::TYPE_INT, 9);
    // After the type changed, toString answers null and does not take the 9 for an address.
    EXPECT_EQ(value.toString(), nullptr);
    EXPECT_EQ(value.toInt(), 9);
}

TEST(DataValue, BufferIsCopiedUpToItsLength)
{
    tdatabuffer source;
    source.assign("abcdef", 6);
    // Leaves 4 of the 6 bytes in use, so the copy must follow the length and not the capacity.
    source.length = 4;
    tdatavalue value = tdatavalue::fromBuffer(&source);
    const tdatabuffer* copy = value.toBuffer();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &source);
    ASSERT_EQ(copy->length, 4);
    EXPECT_EQ(std::memcmp(copy->data, "abcd", 4), 0);
    EXPECT_NE(copy->data, source.data);
}

TEST(DataBundle, NestedBundlesAreCopiedDeeply)
{
    tdatabuffer bytes;
    bytes.assign("xyz", 3);
    auto inner = std::make_unique<tdatabundle>();
    inner->setValue("name", tdatavalue::fromString("inner text"));
    inner->setValue("bytes", tdatavalue::fromBuffer(&bytes));
    auto outer = std::make_unique<tdatabundle>();
    outer->setValue("child", tdatavalue::fromBundle(inner.get()));
    outer->setValue("count", tdatavalue::fromInt(3));
    // fromBundle made its own copy, so the outer bundle does not depend on this object any more.
    inner.reset();

    tdatabundle copy(*outer);
    tdatabundle assigned;
    assigned = *outer;
    // With the source gone, both copies must own every level: the child, its text and its bytes.
    outer.reset();
    for (const tdatabundle* bundle : { &copy, &assigned }) {
        ASSERT_EQ(bundle->size(), 2u);
        EXPECT_EQ(bundle->getValue("count")->toInt(), 3);
        const tdatabundle* child = bundle->getValue("child")->toBundle();
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->getValue("name")->toString(), "inner text");
        const tdatabuffer* buffer = child->getValue("bytes")->toBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->length, 3);
        EXPECT_EQ(std::memcmp(buffer->data, "xyz", 3), 0);
    }
    // Two copies of one source must not share the child either.
    EXPECT_NE(copy.getValue("child")->toBundle(), assigned.getValue("child")->toBundle());
    EXPECT_EQ(copy.getValue("missing"), nullptr);
}

TEST(SDataBundle, CopyOwnsItsTextsAndSharesPointers)
{
    int object = 0;
    // The constructor argument becomes the value at index 0, so the text added next is at index 1.
    auto source = std::make_unique<tsdatabundle>(static_cast<void*>(&object));
    source->addString("a path");
    tsdatabundle copy(*source);
    // Kept only to compare addresses; the text behind it is gone after the reset.
    void* sourceText = source->getAt(1);
    source.reset();
    EXPECT_EQ(copy.getAt(0), &object);
    char* text = static_cast<char*>(copy.getAt(1));
    EXPECT_NE(text, sourceText);
    EXPECT_STREQ(text, "a path");
}

TEST(SDataBundle, CopyTakesTheReadCursorAlong)
{
    tsdatabundle source(7LL);
    source.addString("x").addString("y");
    // Reads the 7 at index 0 and moves the cursor to 1, so the copy goes on with "x".
    source.getAt(-1);
    tsdatabundle copy(source);
    EXPECT_EQ(copy.cursor(), 1);
    EXPECT_STREQ(static_cast<char*>(copy.getAt(-1)), "x");
}

TEST(SDataBundle, EmptyTextIsStoredAsNullAndStillAdvancesTheCursor)
{
    tsdatabundle bundle;
    bundle.addString("");
    EXPECT_EQ(bundle.count(), 1);
    // Null alone does not mean the end of the values: here the cursor moves on to 1, while a read
    // past the end leaves it where it was.
    EXPECT_EQ(bundle.getAt(-1), nullptr);
    EXPECT_EQ(bundle.cursor(), 1);
}

TEST(SDataBundle, ReadCursorWalksTheValuesInOrder)
{
    tsdatabundle bundle(12345LL);
    bundle.addString("two").addString("three");
    // An integer comes back as the pointer-sized word itself, so it is cast and never
    // dereferenced.
    EXPECT_EQ(reinterpret_cast<intptr_t>(bundle.getAt(-1)), 12345);
    EXPECT_STREQ(static_cast<char*>(bundle.getAt(-1)), "two");
    EXPECT_STREQ(static_cast<char*>(bundle.getAt(-1)), "three");
    EXPECT_EQ(bundle.getAt(-1), nullptr);
    EXPECT_EQ(bundle.cursor(), 3);
}

TEST(SDataBundle, IndexOutOfRangeLeavesTheCursorAndAnExplicitIndexAdvancesIt)
{
    tsdatabundle bundle(1LL);
    bundle.addString("b").addString("c");
    EXPECT_EQ(bundle.getAt(5), nullptr);
    // Only -1 means "next"; other negative indexes count as out of range.
    EXPECT_EQ(bundle.getAt(-2), nullptr);
    EXPECT_EQ(bundle.cursor(), 0);
    // The cursor goes up by one from where it was, 0 to 1, and not to the place after index 2. The
    // next sequential read therefore gives "b" from index 1.
    EXPECT_STREQ(static_cast<char*>(bundle.getAt(2)), "c");
    EXPECT_EQ(bundle.cursor(), 1);
    EXPECT_STREQ(static_cast<char*>(bundle.getAt(-1)), "b");
}
