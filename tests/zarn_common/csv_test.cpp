// CSV quoting and reading, checked against Python's csv module both ways.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "files_test_helpers.h"
#include "zarn_common/tcsvfilereader.h"

using namespace filestest;

namespace {

typedef std::vector<std::vector<std::string>> trows;

// Records what the reader reports and can stop it at a chosen record. Records count from 0, so the
// default of -1 matches none and the reading runs to the end.
struct tcollector : TCsvFileReader::tcallbacks {
    trows rows;
    std::vector<std::string> records;
    std::vector<int> finishedWith;
    int stopLineAt { -1 }, stopItemAt { -1 };
    std::vector<int> lineFinished;

    int onReadLine(int record, const char* text) override
    {
        records.push_back(text);
        // The line callback comes before the fields of its record, so the row opened here is the
        // one onReadItem appends to.
        rows.emplace_back();
        // 2 stops the reading and 0 lets it go on; onReadItem answers the same way.
        return record == stopLineAt ? 2 : 0;
    }
    int onReadItem(int record, int column, const char* field) override
    {
        rows.back().push_back(field);
        return record == stopItemAt ? 2 : 0;
    }
    bool onLineFinished(int record, const char* text) override
    {
        lineFinished.push_back(record);
        return false;
    }
    void finished(int count) override { finishedWith.push_back(count); }
};

trows parse(const char* text)
{
    tcollector c;
    TCsvFileReader reader(&c);
    reader.parse(text);
    return c.rows;
}

// One line a row, fields as hex separated by ','.
std::string hexRows(const trows& rows)
{
    // Hex digits contain neither commas nor line breaks, so fields that do can pass between the
    // programs unharmed. An empty field leaves nothing between its commas: the row of two empty
    // fields becomes a single ",".
    std::string out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + toHex(row[i]);
        out += "\n";
    }
    return out;
}

// Covers separators, quotes, both kinds of line break, outer spaces, and empty fields at the start
// and the end. The text must stay valid UTF-8, because the Python scripts decode and encode it as
// such.
const trows kSample = {
    { "plain", "with,comma", "say \"hi\"", "it's" },
    { "line\nbreak", "crlf\r\nbreak", " spaced ", "\xe4\xb8\xad\xe6\x96\x87" },
    { "", "leading empty", "" },
    { "trailing empty", "" },
    { "\"", "\"\"", ",", "a\"b" },
    { "", "" },
};

} // namespace

TEST(Csv, QuoteField)
{
    const char* plain = "abc";
    // Compares addresses, not text: a field that needs no quotes comes back as the very pointer
    // passed in, and so do null and the empty string.
    EXPECT_EQ(csvQuoteField(plain), plain);
    EXPECT_EQ(csvQuoteField(nullptr), nullptr);
    const char* empty = "";
    EXPECT_EQ(csvQuoteField(empty), empty);
    struct tcase {
        const char* text;
        const char* quoted;
    } cases[] = {
        { "a,b", "\"a,b\"" },   { "a b", "\"a b\"" },     { "it's", "\"it's\"" },
        { "\xc3\xa9", "\"\xc3\xa9\"" }, { "a\"b", "\"a\"\"b\"" }, { "tab\t", "\"tab\t\"" },
        { "\x7f", "\"\x7f\"" },
    };
    for (const tcase& c : cases) EXPECT_STREQ(csvQuoteField(c.text), c.quoted) << c.text;
    // Two enclosing quotes and one doubled inner quote: 3 characters become 6.
    EXPECT_EQ(strlen(csvQuoteField("a\"b")), strlen("a\"b") + 3);
}

TEST(Csv, FieldBufferBelongsToTheThread)
{
    // The result lies in a buffer kept per thread, so the other thread's calls, which make its own
    // buffer grow, must leave this text alone.
    const char* mine = csvQuoteField("x,y");
    std::thread other([] {
        for (int i = 0; i < 100; ++i) csvQuoteField("a much longer field, so the buffer grows");
    });
    other.join();
    EXPECT_STREQ(mine, "\"x,y\"");
}

// Quotes inside an unquoted field are tolerated: both a""b and a"b read as a"b, and text after a
// closing quote is joined on, so "ab"cd reads as abcd.
TEST(Csv, RecordsAndFields)
{
    struct tcase {
        const char* text;
        trows rows;
    } cases[] = {
        { "a,b\nc,d", { { "a", "b" }, { "c", "d" } } },
        { "\"x\ny\",z\r\nw", { { "x\ny", "z" }, { "w" } } },         // a record over two lines
        { "a\n\n\r\nb\n", { { "a" }, { "b" } } },                    // blank lines give no records
        { "\nab", { { "" }, { "ab" } } },                            // a leading break is a record
        { "a\"\"b,a\"b,\"ab\"cd", { { "a\"b", "a\"b", "abcd" } } },
        { "a,b,\n", { { "a", "b", "" } } },                          // the trailing empty field counts
        { "a,b,", { { "a", "b", "" } } },
        { "a,\r\n,", { { "a", "" }, { "", "" } } },
        { "\"\"", { { "" } } },
        { "", {} },
    };
    for (const tcase& c : cases) EXPECT_EQ(parse(c.text), c.rows) << c.text;
}

TEST(Csv, CallbacksStopTheReading)
{
    const char* text = "a\nb\nc,d\ne\n";
    {
        tcollector c;
        // Stopped at the line callback, record 2 does not count: the result is 2, for records 0
        // and 1.
        c.stopLineAt = 2;
        EXPECT_EQ(TCsvFileReader(&c).parse(text), 2);
        EXPECT_EQ(c.finishedWith, std::vector<int> { 2 });
    }
    {
        tcollector c;
        // Stopped at a field, the record does count: "c" is delivered, "d" is not, record 2 is
        // still reported as finished and the result is 3.
        c.stopItemAt = 2;
        EXPECT_EQ(TCsvFileReader(&c).parse(text), 3);
        EXPECT_EQ(c.rows.back(), std::vector<std::string> { "c" });
        EXPECT_EQ(c.lineFinished, (std::vector<int> { 0, 1, 2 }));
        EXPECT_EQ(c.finishedWith, std::vector<int> { 3 });
    }
    // Without callbacks the reader just counts the records.
    EXPECT_EQ(TCsvFileReader().parse(text), 4);
    tcollector c;
    TCsvFileReader(&c).parse("x\r\n\r\ny");
    // A record's raw text keeps its line break and the blank lines that follow it.
    EXPECT_EQ(c.records, (std::vector<std::string> { "x\r\n\r\n", "y" }));
}

TEST(Csv, OpenFileFailures)
{
    ttempfolder tmp;
    tcollector c;
    TCsvFileReader reader(&c);
    EXPECT_EQ(reader.openFile(wide(tmp / "missing.csv").c_str()), -2);
    writeBytes(tmp / "empty.csv", "");
    EXPECT_EQ(reader.openFile(wide(tmp / "empty.csv").c_str()), -2);
    // A file that cannot be read or is empty gives -2 without a call to finished.
    EXPECT_TRUE(c.finishedWith.empty());
    // An old file with its trailing NUL reads the same.
    writeBytes(tmp / "old.csv", std::string("a,b\nc\0", 6));
    // The length of 6 given above keeps the NUL in the file, where a plain string literal would
    // end before it.
    EXPECT_EQ(reader.openFile(wide(tmp / "old.csv").c_str()), 2);
}

TEST(Csv, ReadsWhatPythonWrites)
{
    ttempfolder tmp;
    // newline='' stops Python from translating line breaks, which would change the fields that
    // contain them.
    const char* script = R"PY(
import csv, sys
rows = [[bytes.fromhex(f).decode('utf-8') for f in line.split(',')] for line in sys.stdin.read().splitlines()]
with open(sys.argv[1], 'w', newline='', encoding='utf-8') as out:
    csv.writer(out).writerows(rows)
)PY";
    const std::string path = tmp / "python.csv";
    ASSERT_EQ(runProgram({ "python3", "-c", script, path }, hexRows(kSample)).exitCode, 0);
    tcollector c;
    EXPECT_EQ(TCsvFileReader(&c).openFile(wide(path).c_str()), static_cast<int>(kSample.size()));
    EXPECT_EQ(c.rows, kSample);
}

TEST(Csv, PythonReadsWhatWeWrite)
{
    ttempfolder tmp;
    std::string text;
    for (const auto& row : kSample) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) text += ',';
            // The quoted text is copied at once, since the next call may reuse the thread's
            // buffer.
            text += csvQuoteField(row[i].c_str());
        }
        text += "\r\n";
    }
    const std::string path = tmp / "ours.csv";
    writeBytes(path, text);
    const char* script = R"PY(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print(','.join(field.encode('utf-8').hex() for field in row))
)PY";
    const tprogramresult result = runProgram({ "python3", "-c", script, path });
    ASSERT_EQ(result.exitCode, 0);
    // Compared as hex, so a line break inside a field cannot pass for the end of a row.
    EXPECT_EQ(result.output, hexRows(kSample));
    tcollector c;
    TCsvFileReader(&c).openFile(wide(path).c_str());
    EXPECT_EQ(c.rows, kSample);
}
