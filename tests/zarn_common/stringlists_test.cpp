// String lists, the NUL-joined list and the string set.

#include <gtest/gtest.h>

#include <set>

#include "files_test_helpers.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/twidestrings.h"
#include "zarn_common/twidestringset.h"

using namespace filestest;

namespace {

std::vector<std::string> items(const TAnsiStrings& list)
{
    // Builds each item from its pointer and length(), not by reading up to a NUL, so a wrong
    // length or an embedded NUL shows up in the comparison.
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.emplace_back(list[i].c_str(), static_cast<size_t>(list[i].length()));
    return out;
}

std::vector<std::u16string> items(const TWideStrings& list)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < list.count(); ++i) out.emplace_back(list[i].c_str(), static_cast<size_t>(list[i].length()));
    return out;
}

typedef std::vector<std::string> tlist;

} // namespace

TEST(StringLists, Split)
{
    // A separator ends an item: ",a" gives an empty item and "a", but "a," gives just "a" because
    // nothing follows the comma. Empty or null text gives no items, not one empty item. Null or
    // empty separators mean splitting at line ends, with "\r\n" taken as one.
    struct tcase {
        const char* text;
        const char* separators;
        tlist expected;
    } cases[] = {
        { "a;b", ";,", { "a", "b" } },
        { "a;b,c", ";,", { "a", "b", "c" } },
        { "a,,b", ",", { "a", "", "b" } },
        { ",a", ",", { "", "a" } },
        { "a,", ",", { "a" } },
        { "", ",", {} },
        { nullptr, ",", {} },
        { "x\r\ny", nullptr, { "x", "y" } },
        { "x\r\ny", "", { "x", "y" } },
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(items(TAnsiStrings(c.text, c.separators)), c.expected);
    }
}

TEST(StringLists, SplitLines)
{
    TAnsiStrings list;
    list.splitLines("a\r\nb\n");
    EXPECT_EQ(items(list), (tlist { "a", "b" }));
    // The list is reused without clear(), so a split has to replace the former items, not add to
    // them.
    list.splitLines("a\n\nb");
    EXPECT_EQ(items(list), (tlist { "a", "", "b" }));
    // A lone "\r" also ends a line, so "\r\r" encloses an empty one.
    list.splitLines("a\rb\r\rc");
    EXPECT_EQ(items(list), (tlist { "a", "b", "", "c" }));
    // Five characters cover "ab\ncd"; the last item ends at the given length and "ef" is never
    // reached.
    list.splitLines("ab\ncd\nef", 5);
    EXPECT_EQ(items(list), (tlist { "ab", "cd" }));
}

TEST(StringLists, CopiesMovesAndAdds)
{
    TAnsiStrings list;
    list.add("one");
    // The cast selects the pointer overload; null adds an empty item.
    list.add(static_cast<const char*>(nullptr));
    TAnsiString moved("a text long enough to live on the heap");
    list.add(std::move(moved));
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(items(list), (tlist { "one", "", "a text long enough to live on the heap" }));

    TAnsiStrings copy(list);
    // Changing the original must not reach the copy, which owns its items.
    list[0] = "changed";
    EXPECT_EQ(items(copy)[0], "one");
    TAnsiStrings taken(std::move(copy));
    EXPECT_EQ(copy.count(), 0);
    // A moved-from list is empty but must still accept new items.
    copy.add("usable");
    EXPECT_EQ(items(copy), (tlist { "usable" }));
    EXPECT_EQ(taken.count(), 3);
    EXPECT_THROW(taken[3], std::out_of_range);
    taken.clear();
    EXPECT_EQ(taken.count(), 0);
}

TEST(StringLists, SaveToFileWritesNoTrailingNul)
{
    ttempfolder tmp;
    // The bytes are not a plain join: an empty first item adds a newline of its own, so { "", "a"
    // } gives "\n\na", while an empty last item gives one newline.
    struct tcase {
        tlist items;
        std::string bytes;
    } cases[] = {
        { { "a", "b" }, "a\nb" },
        { {}, "" },
        { { "", "a" }, "\n\na" },
        { { "\xe4\xb8\xad", "" }, "\xe4\xb8\xad\n" },
    };
    for (const tcase& c : cases) {
        TAnsiStrings list;
        for (const std::string& item : c.items) list.add(item.c_str());
        // Nothing here creates "sub", so saving has to. Later rounds reuse the path and must
        // replace the content: row two expects an empty file where "a\nb" stood.
        const std::string path = tmp / "sub/list.ini";
        EXPECT_TRUE(list.saveToFile(wide(path).c_str()));
        EXPECT_EQ(readBytes(path), c.bytes);
    }
    TAnsiStrings list("x,y", ",");
    EXPECT_FALSE(list.saveToFile(u""));
    EXPECT_FALSE(list.saveToFile(nullptr));
    // A plain file stands where the folder would have to be, so the save must report failure.
    writeBytes(tmp / "file", "");
    EXPECT_FALSE(list.saveToFile(wide(tmp / "file/list.ini").c_str()));
}

TEST(StringLists, ReadersAcceptTheOldTrailingNul)
{
    // Files written before carry a NUL after the last item.
    const std::string old("a\nb\0", 4);
    TAnsiStrings list;
    // The pointer carries no length, so reading stops at the NUL and the fourth byte never becomes
    // part of "b".
    list.splitLines(old.c_str());
    EXPECT_EQ(items(list), (tlist { "a", "b" }));
}

TEST(WideStringLists, SplitAndJoinNul)
{
    TWideStrings list;
    list.split(u";a;");
    EXPECT_EQ(items(list), (std::vector<std::u16string> { u"", u"a" }));
    list.split(u"x;y;z");
    EXPECT_EQ(items(list), (std::vector<std::u16string> { u"x", u"y", u"z" }));

    struct tcase {
        std::vector<const char16_t*> items;
        // The explicit length 3 keeps the NULs that a plain literal would stop at. As with
        // newlines in saveToFile, an empty first item adds one more NUL.
        std::u16string joined;
    } cases[] = {
        { { u"x" }, u"x" },
        { {}, u"" },
        { { u"a", u"b" }, std::u16string(u"a\0b", 3) },
        { { u"", u"a" }, std::u16string(u"\0\0a", 3) },
    };
    for (const tcase& c : cases) {
        TWideStrings l;
        for (const char16_t* item : c.items) l.add(item);
        const TWideString joined = l.joinNul();
        EXPECT_EQ(std::u16string(joined.c_str(), static_cast<size_t>(joined.length())), c.joined);
    }

    TWideStrings moved;
    moved.add(u"keep");
    TWideStrings target(std::move(moved));
    EXPECT_EQ(moved.count(), 0);
    moved.add(nullptr);
    EXPECT_EQ(items(moved), (std::vector<std::u16string> { u"" }));
    EXPECT_EQ(items(target), (std::vector<std::u16string> { u"keep" }));
}

TEST(WideStringSet, ExactMembersVisitedOnce)
{
    // The set is a bare pointer handed to static functions: create fills it, destroy sets it back
    // to null, and destroying null again must do no harm.
    TWideStringSet* set = nullptr;
    TWideStringSet::create(set);
    TWideString out;
    EXPECT_FALSE(TWideStringSet::first(set, out));
    TWideStringSet::add(set, u"A");
    TWideStringSet::add(set, u"a");
    TWideStringSet::add(set, u"a");
    // Null counts as the empty string, so the members are "A", "a" and "": three, as the second
    // "a" adds nothing.
    TWideStringSet::add(set, nullptr);
    EXPECT_EQ(TWideStringSet::count(set), 3);
    EXPECT_TRUE(TWideStringSet::contains(set, u"A"));
    EXPECT_TRUE(TWideStringSet::contains(set, u""));
    EXPECT_FALSE(TWideStringSet::contains(set, u"b"));

    for (int i = 0; i < 100; ++i) TWideStringSet::add(set, std::u16string(1, static_cast<char16_t>(0x4E00 + i)).c_str());
    // A multiset keeps repeats. Its size of 103 (3 + 100) together with 103 distinct values shows
    // that no member was missed or visited twice.
    std::multiset<std::u16string> visited;
    for (bool more = TWideStringSet::first(set, out); more; more = TWideStringSet::next(set, out))
        visited.insert(std::u16string(out.c_str(), static_cast<size_t>(out.length())));
    EXPECT_EQ(visited.size(), 103u);
    EXPECT_EQ(std::set<std::u16string>(visited.begin(), visited.end()).size(), 103u);
    // Asking again after the end must keep returning false, not start over.
    EXPECT_FALSE(TWideStringSet::next(set, out));

    TWideStringSet::destroy(set);
    EXPECT_EQ(set, nullptr);
    TWideStringSet::destroy(set);
}
