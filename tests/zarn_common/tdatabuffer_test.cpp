/*
 * Checks a raw byte buffer whose block pointer, length and capacity are open fields, so a caller
 * can set a length that the block cannot hold. The tests follow the block by its address: a call
 * that fits must leave it in place, a copy must get its own, and a move must pass it on. Length
 * and capacity are checked apart, because growing, replacing or reusing the block changes them by
 * different rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"
#include "zarn_common/tdatavalue.h"

namespace {

// Trusts the length field without cutting it to the capacity, so call it only while the length
// lies inside the block.
std::string bytesOf(const tdatabuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.length));
}

} // namespace

TEST(DataBuffer, ReserveWithGrowDoublesAndLaterSmallerCallsChangeNothing)
{
    tdatabuffer buffer;
    // The second argument asks to keep the old bytes, the third to double the size: 100 becomes
    // 200.
    EXPECT_TRUE(buffer.reserve(100, true, true));
    EXPECT_EQ(buffer.capacity, 200);
    EXPECT_EQ(buffer.length, 0);
    const uint8_t* block = buffer.data;
    // 150 fits into the 200 already there, so even with doubling asked for, the block and pointers
    // into it stay.
    EXPECT_TRUE(buffer.reserve(150, false, true));
    EXPECT_EQ(buffer.capacity, 200);
    EXPECT_EQ(buffer.data, block);
    EXPECT_TRUE(buffer.reserve(200, false, false));
    EXPECT_EQ(buffer.data, block);
}

TEST(DataBuffer, ReserveRefusesSizesOfZeroOrBelow)
{
    tdatabuffer buffer;
    EXPECT_FALSE(buffer.reserve(0, true, true));
    EXPECT_FALSE(buffer.reserve(-5, true, false));
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
}

TEST(DataBuffer, ReserveKeepsTheBytesOnlyWhenAsked)
{
    tdatabuffer buffer;
    buffer.assign("abcdef", 6);
    EXPECT_TRUE(buffer.reserve(100, true, false));
    EXPECT_EQ(buffer.capacity, 100);
    EXPECT_EQ(bytesOf(buffer), "abcdef");

    EXPECT_TRUE(buffer.reserve(1000, false, false));
    EXPECT_EQ(buffer.capacity, 1000);
    EXPECT_EQ(buffer.length, 6); // the length stays, the bytes are gone
}

TEST(DataBuffer, ReserveKeepsNoMoreThanTheOldBlock)
{
    // A caller that set the length past the block must not make reserve read
    // beyond it.
    tdatabuffer buffer;
    buffer.assign("abcd", 4);
    buffer.length = 50;
    EXPECT_TRUE(buffer.reserve(64, true, false));
    // Only the 4 bytes of the old block can be carried over; the length of 50 stays as set and now
    // fits the 64.
    EXPECT_EQ(std::memcmp(buffer.data, "abcd", 4), 0);
    EXPECT_EQ(buffer.length, 50);
}

TEST(DataBuffer, AllocateReplacesTheBlockAndKeepsTheLengthInsideIt)
{
    tdatabuffer buffer;
    buffer.assign("xyz", 3);
    // A refused size must be turned down before the old block is released, or "xyz" would be lost.
    EXPECT_FALSE(buffer.allocate(0));
    EXPECT_EQ(bytesOf(buffer), "xyz");
    EXPECT_TRUE(buffer.allocate(50));
    EXPECT_EQ(buffer.capacity, 50);
    EXPECT_EQ(buffer.length, 3);
    // Unlike reserve, allocate also shrinks: 50 goes down to 10.
    EXPECT_TRUE(buffer.allocate(10));
    EXPECT_EQ(buffer.capacity, 10);
    buffer.length = 10;
    EXPECT_TRUE(buffer.allocate(2));
    EXPECT_EQ(buffer.length, 2) << "a length past the new block would be read beyond it";
}

// Under ASan these read past the block without the cut to the capacity.
TEST(DataBuffer, ReadersStopAtTheBlockWhateverTheLength)
{
    tdatabuffer buffer;
    buffer.assign("abcdefgh", 8);
    buffer.length = 4000;
    // assign made a block of exactly 8 bytes, so the readable part is the smaller of 4000 and 8.
    EXPECT_EQ(buffer.readableLength(), 8);
    EXPECT_EQ(std::string(buffer.toAnsiString().c_str()), "abcdefgh");
    tdatavalue value = tdatavalue::fromBuffer(&buffer);
    ASSERT_NE(value.toBuffer(), nullptr);
    EXPECT_EQ(value.toBuffer()->length, 8);
}

TEST(DataBuffer, Assign)
{
    tdatabuffer buffer;
    EXPECT_TRUE(buffer.assign("hello", 5));
    EXPECT_EQ(buffer.capacity, 5);
    EXPECT_EQ(bytesOf(buffer), "hello");

    const uint8_t* block = buffer.data;
    EXPECT_TRUE(buffer.assign("hi", 2));
    EXPECT_EQ(buffer.data, block); // a large enough block is reused
    EXPECT_EQ(buffer.capacity, 5);
    EXPECT_EQ(bytesOf(buffer), "hi");

    EXPECT_TRUE(buffer.assign("ignored", 0));
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.capacity, 5);

    EXPECT_TRUE(buffer.assign(nullptr, 12)); // sized for bytes written later
    EXPECT_EQ(buffer.length, 12);
    EXPECT_EQ(buffer.capacity, 12);
}

TEST(DataBuffer, AssignFromItsOwnBytes)
{
    tdatabuffer buffer;
    buffer.assign("0123456789", 10);
    // Source and target overlap in the same block: bytes 4 to 9 go to 0 to 5. Releasing the block
    // first, or copying without regard to the overlap, would spoil them.
    buffer.assign(buffer.data + 4, 6);
    EXPECT_EQ(bytesOf(buffer), "456789");
}

TEST(DataBuffer, CopyIsDeepAndMoveHandsTheBlockOver)
{
    tdatabuffer source;
    // Capacity 64 with only 5 bytes used tells the two apart: a copy is sized by the length, a
    // move keeps the 64.
    source.reserve(64, false, false);
    std::memcpy(source.data, "bytes", 5);
    source.length = 5;

    tdatabuffer copy(source);
    EXPECT_NE(copy.data, source.data);
    EXPECT_EQ(copy.capacity, 5);
    EXPECT_EQ(bytesOf(copy), "bytes");

    tdatabuffer assigned;
    assigned.assign("old", 3);
    assigned = source;
    EXPECT_EQ(bytesOf(assigned), "bytes");
    const tdatabuffer& same = assigned;
    // Self-assignment through a reference; dropping the old block before copying would destroy the
    // source as well.
    assigned = same;
    EXPECT_EQ(bytesOf(assigned), "bytes");

    const uint8_t* block = source.data;
    tdatabuffer moved(std::move(source));
    EXPECT_EQ(moved.data, block);
    EXPECT_EQ(moved.capacity, 64);
    EXPECT_EQ(moved.length, 5);
    // The source must let go of the block, otherwise two buffers would own it.
    EXPECT_EQ(source.data, nullptr);
    EXPECT_EQ(source.capacity, 0);
    EXPECT_EQ(source.length, 0);

    copy = std::move(moved);
    EXPECT_EQ(copy.data, block);
    EXPECT_EQ(moved.data, nullptr);
}

TEST(DataBuffer, ResetReleasesTheBlock)
{
    tdatabuffer buffer;
    buffer.assign("abc", 3);
    buffer.reset();
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.length, 0);
}
