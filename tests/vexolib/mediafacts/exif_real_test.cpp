/*
 * Checks the EXIF reader against exiftool on real pictures taken from Debian packages. Both
 * readings of a tag are turned into the same plain text, with an empty string for an absent tag,
 * and then compared. Exiftool runs once over header copies of the whole file list, and its JSON
 * records are matched to the files by position. A last test rewrites pictures in big-endian order
 * and expects the same values as from the little-endian originals. The tests need exiftool and the
 * packages, and fail without them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sstream>
#include <json/json.h>
#include "support/debsamples.h"
#include "vexolib/mediafacts/texif.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/twidestring.h"

namespace {

// The form chooses how both sides are printed: trimmed text, the first number, or three rationals
// joined into decimal degrees.
enum tagForm { TEXT, INTEGER, DEGREES };

struct tagCheck {
    const char* exiftoolName;   // group:tag as exiftool -G1 names it
    uint16_t kind;
    uint16_t tag;
    tagForm form;
};

const tagCheck TAGS[] = {
    { "IFD0:Orientation", EXIF_IFD_0TH, 0x0112, INTEGER },
    { "IFD0:Make", EXIF_IFD_0TH, 0x010F, TEXT },
    { "IFD0:Model", EXIF_IFD_0TH, 0x0110, TEXT },
    { "IFD0:Software", EXIF_IFD_0TH, 0x0131, TEXT },
    { "ExifIFD:DateTimeOriginal", EXIF_IFD_EXIF, 0x9003, TEXT },
    { "ExifIFD:ExifImageWidth", EXIF_IFD_EXIF, 0xA002, INTEGER },
    { "ExifIFD:ExifImageHeight", EXIF_IFD_EXIF, 0xA003, INTEGER },
    { "GPS:GPSLatitudeRef", EXIF_IFD_GPS, 0x0001, TEXT },
    { "GPS:GPSLatitude", EXIF_IFD_GPS, 0x0002, DEGREES },
    { "GPS:GPSLongitudeRef", EXIF_IFD_GPS, 0x0003, TEXT },
    { "GPS:GPSLongitude", EXIF_IFD_GPS, 0x0004, DEGREES },
};

std::string trimmed(std::string text)
{
    // Cameras pad texts with zero bytes or spaces. The text is cut at the first zero byte, then
    // trailing spaces go; for a text of spaces only, find_last_not_of gives npos, npos + 1 is 0,
    // and the whole text is erased.
    text = text.substr(0, text.find('\0'));
    text.erase(text.find_last_not_of(" ") + 1);
    return text;
}

// Our answer for one tag, in the form exiftool -n prints it; "" when absent.
std::string ourValue(texif& exif, const tagCheck& check)
{
    int length = 0;
    const uint8_t* value = exif.getTag(check.tag, &length, check.kind);
    if (!value)
        return "";
    // The node is fetched for its stored type, because some files write degrees as ASCII and those
    // bytes must not be read as rationals.
    auto node = exif_getTagNodeCopy(exif.getTables(), check.kind, check.tag);
    if (check.form == TEXT || node->type == EXIF_ASCII)
        return trimmed(std::string(reinterpret_cast<const char*>(value), size_t(length)));
    // Numeric values arrive as 32-bit units whatever their stored width, and a rational takes two
    // of them.
    std::vector<uint32_t> numbers(size_t(length) / 4);
    memcpy(numbers.data(), value, numbers.size() * 4);
    if (check.form == INTEGER)
        return numbers.empty() ? "" : std::to_string(numbers[0]);
    // Three numerator and denominator pairs are needed, and the test for zero denominators must
    // come before the divisions below.
    if (numbers.size() < 6 || !numbers[1] || !numbers[3] || !numbers[5])
        return "";
    // Degrees, minutes and seconds: 52/1, 31/1 and 1234/100 give 52 + 31/60 + 12.34/3600 =
    // 52.520094. No sign is applied here, since the N/S and E/W letters are compared as tags of
    // their own.
    double degrees = double(numbers[0]) / numbers[1] + double(numbers[2]) / numbers[3] / 60
        + double(numbers[4]) / numbers[5] / 3600;
    char text[32];
    snprintf(text, sizeof text, "%.6f", degrees);
    return text;
}

std::string exiftoolValue(const Json::Value& record, const tagCheck& check)
{
    if (!record.isMember(check.exiftoolName))
        return "";
    const Json::Value& value = record[check.exiftoolName];
    if (check.form == DEGREES) {
        char text[32];
        // Six decimals, as in ourValue, so that the two texts can be compared for equality.
        snprintf(text, sizeof text, "%.6f", value.asDouble());
        return text;
    }
    return trimmed(value.isString() ? value.asString() : value.isIntegral() ? std::to_string(value.asLargestInt())
                                                                             : value.asString());
}

// The sample libraries keep only the head of many JPEGs, which exiftool
// declines as a format error; it gets a copy made of the leading APPn
// segments and an end marker, so both readers see the same EXIF bytes.
std::string headerCopy(const std::string& path, const std::string& copyPath)
{
    std::string bytes = testsupport::readFile(path);
    // The walk starts behind the two bytes of the start marker.
    size_t end = 2;
    // The mask accepts the markers E0 to EF; the first other marker ends the copy. Four bytes must
    // remain for marker and length.
    while (end + 4 <= bytes.size() && uint8_t(bytes[end]) == 0xFF && (uint8_t(bytes[end + 1]) & 0xF0) == 0xE0) {
        // The length is stored high byte first and counts its own two bytes but not the marker: 00
        // 10 is 16, so the next segment starts 18 bytes on.
        size_t length = size_t(uint8_t(bytes[end + 2])) << 8 | uint8_t(bytes[end + 3]);
        // A segment that runs past the end of the file is left out of the copy.
        if (end + 2 + length > bytes.size())
            break;
        end += 2 + length;
    }
    testsupport::writeFile(copyPath, bytes.substr(0, end) + "\xFF\xD9");
    return copyPath;
}

// Compares every listed tag of every file with exiftool's reading.
void compareWithExiftool(const std::vector<std::string>& files, const char* copyFolder, int* filesWithExif)
{
    std::string copies = testsupport::testDir(copyFolder);
    // Numeric values (-n) and group names (-G1) make the JSON keys and values fit the TAGS table;
    // the doubled -q keeps warnings away from the output that is parsed.
    std::vector<std::string> args = { "exiftool", "-j", "-n", "-G1", "-q", "-q" };
    for (const tagCheck& check : TAGS)
        args.push_back(std::string("-") + check.exiftoolName);
    // The copies are numbered in list order, which is what lets record i be compared with file i
    // below.
    for (size_t i = 0; i < files.size(); ++i)
        args.push_back(headerCopy(files[i], copies + "/" + std::to_string(i) + ".jpg"));
    std::string output;
    testsupport::runProcess(args, &output);
    Json::Value records;
    std::istringstream in(output);
    Json::CharReaderBuilder builder;
    std::string errors;
    // A failed ASSERT leaves only this function, not the calling test. The test then sees its
    // count of files with EXIF still at 0 and fails on that too.
    ASSERT_TRUE(Json::parseFromStream(builder, in, &records, &errors)) << errors;
    ASSERT_EQ(records.size(), files.size());
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
        const Json::Value& record = records[i];
        const std::string& path = files[i];
        texif exif;
        // Our reader gets the original file, not the header copy, so it also has to cope with the
        // cut-off ones.
        exif.load(tfileutils::pathWide(path).c_str(), false);
        bool any = false;
        for (const tagCheck& check : TAGS) {
            std::string theirs = exiftoolValue(record, check), ours = ourValue(exif, check);
            auto node = exif_getTagNodeCopy(exif.getTables(), check.kind, check.tag);
            if (check.form == DEGREES && node && node->type == EXIF_ASCII) {
                // Degrees written as text: exiftool guesses a reading of its own.
                EXPECT_FALSE(theirs.empty()) << path << " " << check.exiftoolName;
            } else if (check.form == TEXT && record[check.exiftoolName].isNumeric()) {
                // exiftool -j prints number-like texts ("1.00") as numbers.
                EXPECT_DOUBLE_EQ(atof(ours.c_str()), record[check.exiftoolName].asDouble()) << path;
            } else {
                EXPECT_EQ(ours, theirs) << path << " " << check.exiftoolName;
            }
            // Only exiftool's answers count here, so the total shows that there was something to
            // compare. Without it, two empty answers per tag would pass unnoticed.
            any = any || !theirs.empty();
        }
        *filesWithExif += any;
    }
}


} // namespace

TEST(ExifRealFiles, CameraPicturesAgreeWithExiftool)
{
    ASSERT_TRUE(testsupport::haveProgram("exiftool")) << "exiftool is not installed";
    std::string root = testsupport::debianPackageFolder("mate-backgrounds");
    ASSERT_FALSE(root.empty()) << "the package mate-backgrounds could not be fetched";
    std::vector<std::string> files;
    for (const char* dir : { "/usr/share/backgrounds/mate/nature", "/usr/share/backgrounds/mate/abstract",
                             "/usr/share/backgrounds/mate/desktop" })
        for (const std::string& f : testsupport::filesIn(root + dir, ".jpg"))
            files.push_back(f);
    ASSERT_FALSE(files.empty());
    int withExif = 0;
    compareWithExiftool(files, "vexolib_exiftool_mate", &withExif);
    EXPECT_GT(withExif, 0);
}

TEST(ExifRealFiles, OrientationAndCorruptSamplesAgreeWithExiftool)
{
    ASSERT_TRUE(testsupport::haveProgram("exiftool")) << "exiftool is not installed";
    std::string root = testsupport::debianPackageFolder("golang-github-rwcarlsen-goexif-dev");
    ASSERT_FALSE(root.empty()) << "the package golang-github-rwcarlsen-goexif-dev could not be fetched";
    std::string base = root + "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif";
    std::vector<std::string> files = testsupport::filesIn(base + "/samples", ".jpg");
    for (const std::string& f : testsupport::filesIn(base + "/corrupt", ".jpg"))
        files.push_back(f);
    files.push_back(base + "/sample1.jpg");
    ASSERT_GT(files.size(), 10u);
    int withExif = 0;
    compareWithExiftool(files, "vexolib_exiftool_goexif", &withExif);
    EXPECT_GT(withExif, 10);
}

TEST(ExifRealFiles, ABigEndianRewriteReadsTheSame)
{
    ASSERT_TRUE(testsupport::haveProgram("exiftool")) << "exiftool is not installed";
    std::string root = testsupport::debianPackageFolder("mate-backgrounds");
    ASSERT_FALSE(root.empty()) << "the package mate-backgrounds could not be fetched";
    std::string dir = testsupport::testDir("vexolib_byteorder");
    int compared = 0, nodes = 0;
    for (const std::string& path : testsupport::filesIn(root + "/usr/share/backgrounds/mate/nature", ".jpg")) {
        texif little;
        little.load(tfileutils::pathWide(path).c_str(), false);
        // The explicit length of 8 keeps the two zero bytes in the needle; as a plain C string it
        // would end after "Exif".
        bool littleEndian = testsupport::readFile(path).find(std::string("Exif\0\0II", 8)) != std::string::npos;
        // Pictures without EXIF or already in big-endian order prove nothing here and are skipped.
        if (little.getTables().empty() || little.getTables()[0]->nodes.empty() || !littleEndian)
            continue;
        std::string copy = dir + "/" + std::to_string(compared) + ".jpg";
        // Exiftool does not write over an existing output file, so a copy from an earlier run has
        // to go first.
        unlink(copy.c_str());
        // The EXIF block is deleted and then copied back from the same file, which makes exiftool
        // build a new block in the order MM asks for.
        int rc = testsupport::runProcess({ "exiftool", "-q", "-q", "-o", copy, "-exif:all=", "-tagsfromfile", "@",
                                            "-exif:all", "-ExifByteOrder=MM", path });
        ASSERT_EQ(rc, 0) << path;
        // Shows that the order really changed; otherwise the comparison would set like against
        // like.
        ASSERT_NE(testsupport::readFile(copy).find(std::string("Exif\0\0MM", 8)), std::string::npos);
        texif big;
        big.load(tfileutils::pathWide(copy).c_str(), false);
        // exiftool rebuilds the block (rationals in lowest terms, some tags
        // dropped), so the facts the system reads are compared, not raw nodes.
        for (const tagCheck& check : TAGS) {
            std::string value = ourValue(little, check);
            EXPECT_EQ(ourValue(big, check), value) << path << " " << check.exiftoolName;
            // Counts the values that were present, so that the check after the loop fails when the
            // comparisons were mostly of empty texts.
            nodes += !value.empty();
        }
        ++compared;
    }
    EXPECT_GT(compared, 2);
    EXPECT_GT(nodes, 15);
}
