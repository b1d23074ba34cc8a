// Byte streams over files and memory.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>

#include "files_test_helpers.h"
#include "zarn_common/mdatastream.h"
#include "zarn_common/tdatabuffer.h"

using namespace filestest;

namespace {

// The multiple of 7 alone would repeat every 256 bytes; adding i / 251 shifts it along. Byte 0 is
// 0, but byte 65536 is (458752 + 261) & 0xFF = 5, so a block delivered twice or out of place shows
// up in a comparison.
std::string pattern(size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

std::string viewText(const tdatastreamView& view)
{
    return std::string(reinterpret_cast<const char*>(view.data), static_cast<size_t>(view.length));
}

// An empty buffer gives an empty string without its data pointer being used.
std::string bufferText(const tdatabuffer& buffer)
{
    return buffer.length > 0 ? std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.length))
                             : std::string();
}

} // namespace

TEST(DataStream, ReadAllAcrossBlockBoundaries)
{
    ttempfolder tmp;
    // The sizes sit on and just beside 65536, where an error at the seam between blocks would
    // show, along with an empty file and one of several blocks.
    for (size_t size : { size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(200000) }) {
        SCOPED_TRACE(size);
        const std::string bytes = pattern(size);
        writeBytes(tmp / "f.bin", bytes);
        auto reader = tdatastreamReader::createFromFile(wide(tmp / "f.bin").c_str());
        EXPECT_EQ(bufferText(reader->readAll()), bytes);
        auto memory = tdatastreamReader::createFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(bufferText(memory->readAll()), bytes);
    }
}

TEST(DataStream, ReadAllFromTheCurrentPosition)
{
    ttempfolder tmp;
    const std::string bytes = pattern(70000);
    writeBytes(tmp / "f.bin", bytes);
    auto reader = tdatastreamReader::createFromFile((tmp / "f.bin").c_str());
    EXPECT_EQ(reader->read(10).length, 10);
    // readAll delivers what is left from the current position, not the whole file, and a second
    // call finds nothing.
    EXPECT_EQ(bufferText(reader->readAll()), bytes.substr(10));
    EXPECT_EQ(reader->readAll().length, 0);
}

TEST(DataStream, SmallAndLargeReads)
{
    ttempfolder tmp;
    const std::string bytes = pattern(300000);
    writeBytes(tmp / "f.bin", bytes);
    auto reader = tdatastreamReader::createFromFile(wide(tmp / "f.bin").c_str());
    EXPECT_EQ(viewText(reader->read(3)), bytes.substr(0, 3));
    // 200000 bytes: the rest of the block first, the remainder read directly.
    EXPECT_EQ(viewText(reader->read(200000)), bytes.substr(3, 200000));
    // A small read after the large one must go on at 3 + 200000 = 200003; the position is then
    // 200008.
    EXPECT_EQ(viewText(reader->read(5)), bytes.substr(200003, 5));
    EXPECT_EQ(reader->position(), 200008);
    const tdatastreamView& last = reader->read(200000);
    // Only 99992 bytes are left of the 200000 asked for; a short read is no error, and reads at
    // the end have length 0.
    EXPECT_EQ(last.length, 300000 - 200008);
    EXPECT_TRUE(reader->isEnd());
    EXPECT_EQ(reader->read(1).length, 0);
}

TEST(DataStream, LimitAndSeek)
{
    ttempfolder tmp;
    const std::string bytes = pattern(100);
    writeBytes(tmp / "f.bin", bytes);
    auto reader = tdatastreamReader::createFromFile(wide(tmp / "f.bin").c_str());
    // The limit covers all reads together, not each one: the first read takes the 10 bytes and the
    // next gets none.
    reader->setReadLimit(10);
    EXPECT_EQ(viewText(reader->read(50)), bytes.substr(0, 10));
    EXPECT_EQ(reader->read(50).length, 0);

    auto again = tdatastreamReader::createFromFile(wide(tmp / "f.bin").c_str());
    EXPECT_EQ(again->read(20).length, 20);
    // Back into the current block: served from memory, even with the file gone.
    ASSERT_EQ(unlink((tmp / "f.bin").c_str()), 0);
    EXPECT_TRUE(again->seek(5));
    EXPECT_EQ(viewText(again->read(10)), bytes.substr(5, 10));
    EXPECT_TRUE(again->seek(90));
    // From 90 only the last 10 of the 100 bytes remain.
    EXPECT_EQ(viewText(again->read(50)), bytes.substr(90));
    EXPECT_FALSE(again->seek(-1));

    auto memory = tdatastreamReader::createFromMemory(bytes.data(), 100);
    EXPECT_TRUE(memory->seek(99));
    EXPECT_EQ(viewText(memory->read(5)), bytes.substr(99));
    // In memory the last valid position is length - 1, so 99 is accepted and 100, just past the
    // data, is refused.
    EXPECT_FALSE(memory->seek(100));
    memory->seek(0);
    memory->setReadLimit(4);
    EXPECT_EQ(memory->read(10).length, 4);
    EXPECT_EQ(memory->read(10).length, 0);
}

TEST(DataStream, MissingFileDeliversNothing)
{
    // A failed open still returns a reader object; it reports itself as not open, refuses to seek
    // and gives empty results.
    auto reader = tdatastreamReader::createFromFile(u"/nonexistent/zarn/file");
    EXPECT_FALSE(reader->isOpen());
    EXPECT_EQ(reader->read(10).length, 0);
    EXPECT_FALSE(reader->seek(0));
    EXPECT_EQ(reader->readAll().length, 0);
}

TEST(DataStream, WriterCreatesFoldersAndWritesWhole)
{
    ttempfolder tmp;
    const std::string path = tmp / "new/sub/out.bin";
    const std::string bytes = pattern(150000);
    {
        // The inner block ends the writer's life, and its destructor closes the file and puts it
        // at the final name. The folders new and new/sub do not exist beforehand.
        tdatastreamWriter writer(wide(path).c_str());
        ASSERT_TRUE(writer.isOpen());
        EXPECT_EQ(writer.writeData(bytes.data(), 2), 2);
        // A tiny write followed by a large one, 2 + 149998 = 150000 bytes, must join without a
        // gap.
        EXPECT_EQ(writer.writeData(bytes.data() + 2, 149998), 149998);
        EXPECT_EQ(writer.writeData(bytes.data(), 0), 0);
        // Nothing is at the final name until the writer closes.
        EXPECT_FALSE(exists(path));
    }
    EXPECT_EQ(readBytes(path), bytes);
    auto reader = tdatastreamReader::createFromFile(path.c_str());
    EXPECT_EQ(bufferText(reader->readAll()), bytes);
}

TEST(DataStream, FailedWriteKeepsTheOldFile)
{
    ttempfolder tmp;
    const std::string path = tmp / "kept.txt";
    writeBytes(path, "old");
    {
        tdatastreamWriter writer(wide(path).c_str());
        EXPECT_EQ(writer.writeData("new", 3), 3);
        // While the writer is open, a reader of the path still sees the old content; the new
        // content replaces it when the writer goes.
        EXPECT_EQ(readBytes(path), "old");
    }
    EXPECT_EQ(readBytes(path), "new");
    // kept.txt is a file, so no folder can be created below it and the writer never opens. Writes
    // then take 0 bytes, close reports failure, and kept.txt stays as it was.
    tdatastreamWriter blocked(wide(tmp / "kept.txt/sub/x").c_str());
    EXPECT_FALSE(blocked.isOpen());
    EXPECT_EQ(blocked.writeData("x", 1), 0);
    EXPECT_FALSE(blocked.close());
    EXPECT_EQ(readBytes(path), "new");
}

TEST(DataStream, MemoryWriterGrows)
{
    // Without a path the writer collects in memory; 100 pieces of 1000 bytes make its buffer grow,
    // and the result must still be in order.
    tdatastreamWriter writer;
    const std::string bytes = pattern(100000);
    for (size_t i = 0; i < bytes.size(); i += 1000) EXPECT_EQ(writer.writeData(bytes.data() + i, 1000), 1000);
    EXPECT_EQ(bufferText(writer.buffer()), bytes);
    EXPECT_TRUE(writer.close());
}
