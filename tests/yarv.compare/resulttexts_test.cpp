// Texts of the result pages: similarity values and group captions.

#include <gtest/gtest.h>

#include "yarv.compare/resulttexts.h"

namespace {

// Formats similarity given in tenths of a percent: 955 becomes "95.5", a whole value such as 850
// drops the decimal, and 1001 is a value of its own, shown as "100*".
TEST(resultTexts, Similarity)
{
    const struct {
        int value;
        const char* text;
    } cases[] = { { 1001, "100*" }, { 1000, "100" }, { 955, "95.5" }, { 987, "98.7" }, { 850, "85" }, { 0, "0" } };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.text), std::string(similarityText(c.value).toUtf8().c_str())) << c.value;
}

TEST(resultTexts, GroupCaptions)
{
    // Group indexes start at zero, captions at one. The member count appears for 3 members but not
    // for a plain pair, and a lone group shows just the file name.
    const struct {
        int64_t group, groups, members;
        const char* caption;
    } cases[] = {
        { 0, 2, 2, "分组1:IMG_0001.JPG" },
        { 1, 2, 3, "分组2(3):IMG_0001.JPG" },
        { 6, 9, 2, "分组7:IMG_0001.JPG" },
        { 0, 1, 5, "IMG_0001.JPG" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.caption), std::string(groupCaption(c.group, c.groups, c.members, u"/p/q/IMG_0001.JPG").toUtf8().c_str())) << c.caption;
}

} // namespace
