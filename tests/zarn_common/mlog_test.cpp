/*
 * Drives the process-wide logger through real files and reads back what it wrote. Empty marker
 * files beside the log choose the levels when the logger is initialised, so a test creates them
 * before it calls initWithFile. The written lines are then split, parsed into header fields and
 * picked out by their text, because the logger adds lines of its own. The fixture counts the users
 * it adds and afterwards restores levels, clock and open files, so that no test sees the state of
 * another.
 */
#include <gtest/gtest.h>

// GCC 12 warns inside its own <regex> at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"

namespace fs = std::filesystem;

namespace {

// One log line taken apart. spaces is the run of blanks after the tag's colon, which shows how
// deep the line is indented; text excludes the header and the final CR.
struct tlogline {
    int year { 0 }, month { 0 }, day { 0 }, hour { 0 }, minute { 0 }, second { 0 }, millisecond { 0 };
    unsigned long pid { 0 }, tid { 0 };
    std::string letter, tag, spaces, text;
};

// "%d-%02d-%02d %02d:%02d:%02d.%03d %lu-%lu:%s/%s%s" and CR LF. The regex
// covers the header only: std::regex recurses per character.
bool parseLine(const std::string& raw, tlogline& out)
{
    // Static, so the pattern is compiled once. A tag ends at its first colon, and the last group
    // takes all blanks, so blanks that begin the message count as indentation.
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) (\d+)-(\d+):([SAEWIDV]|UNKNOWN: )/([^:]*):( +))");
    // splitLines has removed the LF, so a complete line still ends in CR. A line without it, such
    // as one whose format ended in LF, is rejected.
    if (raw.empty() || raw.back() != '\r') return false;
    std::string head = raw.substr(0, 512);
    std::smatch m;
    if (!std::regex_search(head, m, pattern)) return false;
    size_t headLength = static_cast<size_t>(m.length(0));
    // Keeps the length computed for the text below from wrapping around.
    if (headLength >= raw.size()) return false;
    out.year = std::stoi(m[1]);
    out.month = std::stoi(m[2]);
    out.day = std::stoi(m[3]);
    out.hour = std::stoi(m[4]);
    out.minute = std::stoi(m[5]);
    out.second = std::stoi(m[6]);
    out.millisecond = std::stoi(m[7]);
    out.pid = std::stoul(m[8]);
    out.tid = std::stoul(m[9]);
    out.letter = m[10];
    out.tag = m[11];
    out.spaces = m[12];
    out.text = raw.substr(headLength, raw.size() - headLength - 1);
    return true;
}

// A file that does not exist gives an empty string, so a test that needs the file has to check for
// it separately.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines without their final LF (a CR before it stays).
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without LF is still returned.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Seconds, as read by the logger while fakeClock is installed; a test moves time on by assigning
// to it.
double g_fakeNow = 0;
double fakeClock() { return g_fakeNow; }

// Each test gets its own data folder and leaves the process-wide logger as
// it found it: default levels, no open file, one user.
class Mlog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/mlog_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_folder = m_root + "/vaxi";
        fs::create_directories(m_folder);
        m_log = m_folder + "/log.txt";
    }

    void TearDown() override
    {
        // Gives back only the users this test added. The user the logger starts with has to stay,
        // or the logger would shut down.
        for (; m_users > 0; --m_users) mlogRelease();
        // Files are closed before their folder is removed at the end.
        mlogCloseAll();
        mlogSetFileLevel(0);
        g_mlogLevel = MLOG_INFO;
        // Null brings back the real clock.
        mtimeSetClockSource(nullptr);
        fs::remove_all(m_root);
    }

    // Only the existence of the file matters. The temporary stream is closed at the end of the
    // statement.
    void marker(const char* name) { std::ofstream(m_folder + "/" + name).flush(); }

    // Counts the user that mlogInitWithFile adds, so that TearDown can release it; tests that call
    // the function directly must raise m_users themselves.
    void initWithFile(const std::string& path)
    {
        mlogInitWithFile(path.c_str());
        ++m_users;
    }

    std::vector<std::string> logLines(const std::string& path) const { return splitLines(readFile(path)); }
    std::vector<std::string> logLines() const { return logLines(m_log); }

    // The parsed lines of the log whose text contains `needle`.
    std::vector<tlogline> linesWith(const std::string& needle, const std::string& path) const
    {
        std::vector<tlogline> found;
        for (const std::string& raw : logLines(path)) {
            tlogline line;
            // Lines that do not parse are skipped, so tests of malformed output read the raw text.
            if (parseLine(raw, line) && line.text.find(needle) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    std::vector<tlogline> linesWith(const std::string& needle) const { return linesWith(needle, m_log); }

    std::string m_root;
    std::string m_folder;
    std::string m_log;
    int m_users { 0 };
};

}  // namespace

TEST_F(Mlog, NoMarkerFileWritesNoFile)
{
    initWithFile(m_log);
    MLOG_E("t", "an error");
    MLOG_I("t", "some info");
    // Without a marker the file is not even created.
    EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(Mlog, FileInfoMarkerTakesLevelsOneToFour)
{
    marker("finfo");
    initWithFile(m_log);
    ASSERT_TRUE(fs::exists(m_log));
    g_mlogLevel = MLOG_VERBOSE;  // let every line past the gate; the file filters
    for (int level = 1; level <= 5; ++level) MLOG(level, "lv", "line of level %d", level);
    // Indexed by level; 0 is not used.
    const char* letters[] = { "", "A", "E", "W", "I" };
    for (int level = 1; level <= 4; ++level) {
        auto lines = linesWith("line of level " + std::to_string(level));
        ASSERT_EQ(lines.size(), 1u) << level;
        EXPECT_EQ(lines[0].letter, letters[level]);
    }
    EXPECT_TRUE(linesWith("line of level 5").empty());
}

TEST_F(Mlog, EveryLineHasTheHeaderLayout)
{
    marker("fvb");
    initWithFile(m_log);
    // The two readings bracket the call, so the stamp in the line must lie between them, in whole
    // seconds.
    time_t before = time(nullptr);
    MLOG_I("zarn.thread", "value %d and %s", 42, "text");
    time_t after = time(nullptr);

    std::vector<std::string> lines = logLines();
    ASSERT_GT(lines.size(), 5u);
    for (const std::string& raw : lines) {
        tlogline line;
        EXPECT_TRUE(parseLine(raw, line)) << raw;
    }
    auto mine = linesWith("value 42 and text");
    ASSERT_EQ(mine.size(), 1u);
    const tlogline& line = mine[0];
    EXPECT_EQ(line.letter, "I");
    // Only the beginning is compared, since a tag may be followed by padding dots.
    EXPECT_EQ(line.tag.substr(0, 11), "zarn.thread");
    EXPECT_EQ(line.text, "value 42 and text");
    EXPECT_EQ(line.pid, static_cast<unsigned long>(getpid()));
    EXPECT_EQ(line.tid, static_cast<unsigned long>(gettid()));
    tm fields {};
    fields.tm_year = line.year - 1900;
    fields.tm_mon = line.month - 1;
    fields.tm_mday = line.day;
    fields.tm_hour = line.hour;
    fields.tm_min = line.minute;
    fields.tm_sec = line.second;
    // The line holds local time without saying whether summer time applies; -1 lets mktime decide.
    fields.tm_isdst = -1;
    time_t stamped = mktime(&fields);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    // The open sequence reaches the new file.
    EXPECT_EQ(linesWith("mlog Open File:<----------------------------").size(), 1u);
    EXPECT_EQ(linesWith("filelogLevel:6").size(), 1u);
}

TEST_F(Mlog, ConsoleDebugMarkerAloneSetsBothLevels)
{
    marker("mdebug");
    initWithFile(m_log);
    // This marker sets the console gate and the file level to debug together, so debug lines pass
    // and verbose ones do not.
    EXPECT_EQ(g_mlogLevel, MLOG_DEBUG);
    MLOG_D("t", "debug line");
    MLOG_V("t", "verbose line");
    EXPECT_EQ(linesWith("debug line").size(), 1u);
    EXPECT_TRUE(linesWith("verbose line").empty());
    EXPECT_EQ(linesWith("filelogLevel:5").size(), 1u);
}

TEST_F(Mlog, DisableMarkerSuppressesEverything)
{
    marker("mdisable");
    initWithFile(m_log);
    EXPECT_EQ(g_mlogLevel, 0);
    // A failed assertion is only logged and does not end the process, so the test goes on.
    ZASSERT(1 == 2);
    MLOG_E("t", "an error");
    EXPECT_FALSE(fs::exists(m_log));
}

// With both markers the file is opened and receives the logger's opening lines, but the global
// level is 0 and holds back everything after that. The loop proves it by finding only lines with
// the logger's own tag.
TEST_F(Mlog, DisabledGateKeepsAssertionsOutOfAnOpenFile)
{
    marker("mdisable");
    marker("fvb");
    initWithFile(m_log);
    ASSERT_TRUE(fs::exists(m_log));
    ZASSERT(1 == 2);
    MLOG_E("t", "an error");
    mlogAssert(false, __FILE__, __LINE__);
    for (const std::string& raw : logLines()) {
        tlogline line;
        ASSERT_TRUE(parseLine(raw, line)) << raw;
        EXPECT_EQ(line.tag.substr(0, 4), "zarn") << raw;
    }
}

TEST_F(Mlog, ExtraDetailLevelPrintsAsItsBaseLevel)
{
    marker("fdebug");
    initWithFile(m_log);
    std::string infoFile = m_folder + "/info.txt";
    // Opening a second file at info must leave the global level alone, and this file must not
    // receive the debug line below.
    mlogOpenFile(infoFile.c_str(), MLOG_INFO);
    EXPECT_EQ(g_mlogLevel, MLOG_INFO);
    MLOG(19, "t", "hidden at the default level");
    // The global level is compared with the full number 19, while the printed letter comes from
    // the base level, debug.
    g_mlogLevel = 19;
    MLOG(19, "t", "level nineteen");
    EXPECT_TRUE(linesWith("hidden at the default level").empty());
    auto lines = linesWith("level nineteen");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].letter, "D");
    EXPECT_TRUE(linesWith("level nineteen", infoFile).empty());
    EXPECT_EQ(linesWith("OPEN LOG FILE:" + infoFile).size(), 1u);
}

TEST_F(Mlog, TagsArePaddedToTheThreadsWidestTag)
{
    marker("finfo");
    initWithFile(m_log);
    // A fresh thread starts with width 0.
    std::thread([] {
        mlogPrint(MLOG_INFO, "ab", "first");
        mlogPrint(MLOG_INFO, "abcdef", "second");
        mlogPrint(MLOG_INFO, "ab", "third");
    }).join();
    auto first = linesWith("first");
    auto second = linesWith("second");
    auto third = linesWith("third");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(first[0].tag, "ab");
    EXPECT_EQ(second[0].tag, "abcdef");
    // The width is kept per thread and only grows: after the six characters of "abcdef", "ab" gets
    // four dots.
    EXPECT_EQ(third[0].tag, "ab....");
    EXPECT_EQ(first[0].spaces, " ");
}

TEST_F(Mlog, TraceIndentsItsBlockAndClosesWithABrace)
{
    // Debug is needed because the opening brace is printed at that level; with info alone it would
    // be missing.
    marker("mdebug");
    initWithFile(m_log);
    g_fakeNow = 500.0;
    mtimeSetClockSource(fakeClock);
    std::thread([] {
        {
            MLOG_SCOPE_F(MLOG_INFO, "src/dir/scan.cpp", "work", "n=%d", 3);
            MLOG_I("sc", "inside");
            // The scope ends 0.07312 s after it began, which the closing line shows as 73,120
            // microseconds.
            g_fakeNow = 500.07312;
        }
        MLOG_I("sc", "after");
    }).join();

    std::vector<tlogline> lines;
    for (const std::string& raw : logLines()) {
        // Drops the logger's own lines by the beginnings of its tags, so the five lines of this
        // test remain.
        tlogline line;
        if (parseLine(raw, line) && line.tag.substr(0, 2) != "za" && line.tag.substr(0, 2) != "ya")
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].tag, "scan.cpp");
    EXPECT_EQ(lines[0].text, "work <- n=3");
    EXPECT_EQ(lines[0].spaces, " ");
    EXPECT_EQ(lines[1].text, "{");
    EXPECT_EQ(lines[1].letter, "D");
    EXPECT_EQ(lines[2].text, "inside");
    // Two blanks more than outside the scope; the closing line is already back at one.
    EXPECT_EQ(lines[2].spaces, "   ");
    EXPECT_EQ(lines[3].text, "}work -> us:73,120");
    EXPECT_EQ(lines[3].spaces, " ");
    EXPECT_EQ(lines[4].text, "after");
    EXPECT_EQ(lines[4].spaces, " ");
}

TEST_F(Mlog, ThresholdTracePrintsOnlyWhenSlower)
{
    marker("finfo");
    initWithFile(m_log);
    mtimeSetClockSource(fakeClock);
    struct {
        // The limit is 100 ms. Exactly 100 ms and 100.9 ms stay silent while 101 ms is printed, so
        // a fraction of a millisecond over the limit does not count.
        double seconds;
        const char* name;
        bool printed;
        const char* text;
    } cases[] = {
        { 0.1009, "fast", false, nullptr },
        { 0.101, "slow", true, "slow:file:a.jpg -> us:101,000" },
        { 0.1, "exact", false, nullptr },
    };
    for (const auto& c : cases) {
        g_fakeNow = 1000.0;
        {
            MLOG_SCOPE_TF(MLOG_INFO, "th", c.name, 100, "file:%s", "a.jpg");
            g_fakeNow = 1000.0 + c.seconds;
        }
        auto lines = linesWith(std::string(c.name) + ":file:a.jpg");
        if (!c.printed) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].text, c.text);
    }
    g_fakeNow = 10.0;
    {
        // A limit of 0 turns the trace into an ordinary one, with a line at the start and one at
        // the end.
        MLOG_SCOPE_T(MLOG_INFO, "th", "plain", 0);
        g_fakeNow = 10.002;
    }
    EXPECT_EQ(linesWith("plain <-").size(), 1u);
    EXPECT_EQ(linesWith("plain -> us:2,000").size(), 1u);
}

TEST_F(Mlog, TraceBelowTheGlobalLevelIsNotCreated)
{
    marker("fvb");
    initWithFile(m_log);
    {
        // The file would take debug lines, but the global level is still info. The scope then
        // prints nothing and does not indent the line inside it either.
        MLOG_SCOPE(MLOG_DEBUG, "t", "quiet");
        MLOG_I("t", "between");
    }
    EXPECT_TRUE(linesWith("quiet").empty());
    auto lines = linesWith("between");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].spaces, " ");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST_F(Mlog, OverlongFormatGivesTheTooLongMarker)
{
    marker("finfo");
    initWithFile(m_log);
    // Here the format itself is too long, not the text made from it. The line is replaced by the
    // marker, and no part of the format gets through.
    std::string format(5100, 'x');
    mlogPrint(MLOG_INFO, "t", format.c_str());
    std::string text = readFile(m_log);
    EXPECT_NE(text.find("\n<MLOG-TTL>\n"), std::string::npos);
    EXPECT_EQ(text.find("xxxxxxxxxx"), std::string::npos);
}
#pragma GCC diagnostic pop

TEST_F(Mlog, LongTextsGrowTheBufferAndAreCutAtItsLimit)
{
    marker("finfo");
    initWithFile(m_log);
    std::string medium(20000, 'm');
    std::string huge(200000, 'h');
    mlogPrint(MLOG_INFO, "t", "%s", medium.c_str());
    mlogPrint(MLOG_INFO, "t", "%s", huge.c_str());
    auto mediumLines = linesWith("mmmm");
    ASSERT_EQ(mediumLines.size(), 1u);
    EXPECT_EQ(mediumLines[0].text, medium);
    int cut = 0;
    // Reads the raw lines, because the length to check covers the header and the line end as well.
    for (const std::string& raw : logLines()) {
        if (raw.find("hhhh") == std::string::npos) continue;
        ++cut;
        EXPECT_EQ(raw.size() + 1, 163839u);  // the largest buffer less its NUL
        // The line end survives the cut, so the next line still starts on its own.
        EXPECT_EQ(raw.back(), '\r');
    }
    EXPECT_EQ(cut, 1);
}

TEST_F(Mlog, FormatEndingInLineFeedEndsTheLineThere)
{
    marker("finfo");
    initWithFile(m_log);
    MLOG_I("t", "ends with a line feed\n");
    MLOG_I("t", "next");
    // Looks at the raw text: this line has no CR, so parseLine would reject it.
    std::string text = readFile(m_log);
    EXPECT_NE(text.find(" ends with a line feed\n"), std::string::npos);
    EXPECT_EQ(text.find("ends with a line feed\r"), std::string::npos);
    EXPECT_EQ(linesWith("next").size(), 1u);
}

TEST_F(Mlog, TagsAndWordsAreNeverFormats)
{
    marker("finfo");
    initWithFile(m_log);
    // The percent signs of the tag come out unchanged, while "%%" in the format becomes one sign.
    mlogPrint(MLOG_INFO, "tag%s%n", "100%% sure");
    // Sets the word that stands in for a missing tag, and adds a user.
    mlogInit("word%s%n");
    mlogPrint(MLOG_INFO, nullptr, "from the word");
    // Puts the usual word back for later tests. This is the second mlogInit, hence the two
    // releases that follow.
    mlogInit("zarn");
    mlogRelease();
    mlogRelease();
    auto tagged = linesWith("100% sure");
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].tag.substr(0, 7), "tag%s%n");
    auto worded = linesWith("from the word");
    ASSERT_EQ(worded.size(), 1u);
    EXPECT_EQ(worded[0].tag.substr(0, 8), "word%s%n");
}

TEST_F(Mlog, AssertionAndCheckLines)
{
    marker("finfo");
    initWithFile(m_log);
    // Must stay directly above ZASSERT, whose line number it works out.
    int line = __LINE__ + 1;
    ZASSERT(1 == 2);
    mlogCheck(false, "/src/view/viewcore.cpp", 42);
    mlogCheck(true, "/src/view/viewcore.cpp", 43);
    mlogAssert(false, "/src/b.cpp", 7);
    mlogPrintF(MLOG_INFO, "/some/dir/worker.cpp", "from %s", "worker");
    // An empty function name and line -1 add nothing to the text, so "plain 5" stands alone.
    mlogPrintAt(MLOG_ASSERT, "x/y.cpp", "", -1, "plain %d", 5);

    // TestBody is the method into which GoogleTest puts the body of a test.
    auto asserted = linesWith(":TestBody:" + std::to_string(line));
    ASSERT_EQ(asserted.size(), 1u);
    EXPECT_EQ(asserted[0].letter, "A");
    EXPECT_EQ(asserted[0].tag.substr(0, 13), "mlog_test.cpp");
    EXPECT_EQ(linesWith("Error:FileName:viewcore.cpp Line:42").size(), 1u);
    EXPECT_TRUE(linesWith("Line:43").empty());
    // mlogAssert writes with the letter E, unlike ZASSERT, which writes A.
    auto fatal = linesWith("Fatal Error:FileName:b.cpp Line:7");
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].letter, "E");
    auto worker = linesWith("from worker");
    ASSERT_EQ(worker.size(), 1u);
    EXPECT_EQ(worker[0].tag.substr(0, 10), "worker.cpp");
    auto plain = linesWith("plain 5");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].tag.substr(0, 5), "y.cpp");
}

TEST_F(Mlog, SamePathOpensOnce)
{
    marker("finfo");
    initWithFile(m_log);
    mlogOpenFile(m_log.c_str(), MLOG_INFO);
    MLOG_I("t", "written once");
    // A second opening of the same path would show up as a second opening line, and each message
    // would be written twice.
    EXPECT_EQ(linesWith("mlog Open File:").size(), 1u);
    EXPECT_EQ(linesWith("written once").size(), 1u);
}

TEST_F(Mlog, ThirtyThirdFileIsRefused)
{
    // No marker and no init here: the file level is set directly, and no user is added that would
    // have to be released.
    mlogSetFileLevel(MLOG_INFO);
    std::vector<std::string> paths;
    for (int i = 0; i < 33; ++i) paths.push_back(m_folder + "/log" + std::to_string(i) + ".txt");
    for (const std::string& path : paths) mlogOpenFile(path.c_str(), MLOG_INFO);
    // Index 31 is the 32nd file and the last one accepted. The refusal is reported in the files
    // already open.
    EXPECT_TRUE(fs::exists(paths[31]));
    EXPECT_FALSE(fs::exists(paths[32]));
    auto refused = linesWith("Too many log files already open, not adding `" + paths[32] + "'", paths[0]);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].letter, "E");
}

TEST_F(Mlog, ExistingLogIsAppendedAndMissingFoldersAreMade)
{
    {
        // The temporary stream is closed at the end of the statement, before the logger opens the
        // file.
        std::ofstream(m_log, std::ios::binary) << "an old line\r\n";
    }
    marker("finfo");
    initWithFile(m_log);
    MLOG_I("t", "a new line");
    std::string text = readFile(m_log);
    // rfind with position 0 only tests whether the text begins with the old line.
    EXPECT_EQ(text.rfind("an old line\r\n", 0), 0u);
    EXPECT_EQ(linesWith("a new line").size(), 1u);

    std::string deep = m_root + "/new/sub/log.txt";
    mlogOpenFile(deep.c_str(), MLOG_INFO);
    MLOG_I("t", "in the new folder");
    EXPECT_EQ(linesWith("in the new folder", deep).size(), 1u);
}

TEST_F(Mlog, UnopenablePathIsSkipped)
{
    marker("finfo");
    fs::create_directories(m_log);  // a folder where the file should be
    initWithFile(m_log);
    MLOG_I("t", "nowhere to go");
    // The file cannot be opened; logging carries on without it and leaves the folder in place.
    EXPECT_TRUE(fs::is_directory(m_log));
}

TEST_F(Mlog, ClosingAFileStopsItsLines)
{
    marker("finfo");
    initWithFile(m_log);
    MLOG_I("t", "before close");
    mlogCloseFile(new TAnsiString(m_log.c_str()));  // takes the string
    // Closing the file also released its user, so TearDown must not release it again.
    --m_users;
    MLOG_I("t", "after close");
    EXPECT_EQ(linesWith("before close").size(), 1u);
    EXPECT_EQ(linesWith("CLOSE LOG FILE:" + m_log).size(), 1u);
    EXPECT_TRUE(linesWith("after close").empty());
}

TEST_F(Mlog, FileLevelChangeReachesOpenFiles)
{
    marker("finfo");
    initWithFile(m_log);
    // The new level applies at once to a file that was opened with a lower limit on severity.
    mlogSetFileLevel(MLOG_ERROR);
    MLOG_W("t", "a warning");
    MLOG_E("t", "an error");
    EXPECT_TRUE(linesWith("a warning").empty());
    EXPECT_EQ(linesWith("an error").size(), 1u);
}

TEST_F(Mlog, ConsoleMarkerSendsLinesToStandardOutput)
{
    marker("mconsole");
    std::string captured = m_root + "/stdout.txt";
    // Empties the buffer first, so that earlier output does not end up in the captured file.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE* sink = fopen(captured.c_str(), "w");
    ASSERT_NE(sink, nullptr);
    dup2(fileno(sink), STDOUT_FILENO);
    initWithFile(m_log);
    MLOG_W("t", "on the console");
    // The text has to leave the buffer while descriptor 1 still points at the captured file; after
    // the next line it would go to the real output.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fclose(sink);
    EXPECT_FALSE(fs::exists(m_log));
    auto lines = linesWith("on the console", captured);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].letter, "W");
}

TEST_F(Mlog, EmptyPathOnlySetsTheWord)
{
    marker("fvb");
    // An empty or null path opens no file but still returns 1 and adds a user, so each call is
    // counted.
    EXPECT_EQ(mlogInitWithFile(""), 1);
    ++m_users;
    EXPECT_EQ(mlogInitWithFile(nullptr), 1);
    ++m_users;
    mlogSetFileLevel(MLOG_INFO);
    mlogOpenFile(m_log.c_str(), MLOG_INFO);
    mlogPrint(MLOG_INFO, "", "under the word");
    auto lines = linesWith("under the word");
    ASSERT_EQ(lines.size(), 1u);
    // The empty tag is replaced by the word that mlogInitWithFile has set.
    EXPECT_EQ(lines[0].tag.substr(0, 7), "yarvcmp");
}

TEST_F(Mlog, LastReleaseClosesEverythingAndTheNextLineReinitialises)
{
    mlogSetFileLevel(MLOG_INFO);
    mlogOpenFile(m_log.c_str(), MLOG_INFO);
    // m_users is 0 here, so this releases the one user the logger has from the start.
    mlogRelease();  // the static user: nobody is left
    MLOG_I("t", "after the last release");
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    // The two closing lines must be the last ones in the file, in this order.
    EXPECT_NE(lines[lines.size() - 2].find("closing...."), std::string::npos);
    EXPECT_NE(lines.back().find("mlog close all:------------------------------->"), std::string::npos);
    EXPECT_TRUE(linesWith("after the last release").empty());
    // The line above made the logger again with one user, as at start.
    mlogOpenFile(m_log.c_str(), MLOG_INFO);
    MLOG_I("t", "reopened");
    EXPECT_EQ(linesWith("reopened").size(), 1u);
}
