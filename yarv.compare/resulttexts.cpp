/*
 * Formats values of the search results as text for display and export. Everything is computed from
 * the arguments, apart from the local time zone that fileTimeToText consults. previewCaption
 * builds on fileTimeToText; the other functions stand alone.
 */
#include "yarv.compare/resulttexts.h"

#include <ctime>

#include "vexolib/search/tvexopair.h"
#include "yarv.compare/appversion.h"
#include "zarn_common/tfileutils.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochShift = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

TAnsiString tmText(const struct tm& parts)
{
    TAnsiString text;
    text.format("%d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
        parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

} // namespace

TAnsiString fileTimeToText(uint64_t fileTime)
{
    // The division comes first so that the quotient fits a signed value before the shift is taken
    // off. 116444736000000000 ticks give 11644473600 seconds and so 0, the start of 1970; a file
    // time of 0 gives a negative value.
    const int64_t seconds = static_cast<int64_t>(fileTime / kTicksPerSecond) - kFileTimeEpochShift;
    struct tm parts {};
    time_t when = static_cast<time_t>(seconds);
    if (seconds >= 0) {
        localtime_r(&when, &parts);
        return tmText(parts);
    }
    // Before 1970: the offset that holds now, applied by hand.
    time_t zero = 0;
    // The offset is read from the local form of second 0. It is added to the time, and gmtime_r
    // then splits the sum without applying a zone again.
    struct tm local {};
    localtime_r(&zero, &local);
    when += local.tm_gmtoff;
    gmtime_r(&when, &parts);
    return tmText(parts);
}

TWideString similarityText(int similarity)
{
    if (similarity > 1000)
        return TWideString(u"100*");
    return TWideString().setDouble(similarity / 10.0);
}

TWideString groupCaption(int64_t group, int64_t groupCount, int64_t members, const TWideString& path)
{
    TWideString caption;
    if (groupCount > 1) {
        // Group index 2 of 5 with 4 members reads "分组3(4):" before the file name; with 2 members
        // it reads "分组3:".
        caption.format(u"分组%d", static_cast<int>(group + 1));
        if (members > 2) {
            TWideString count;
            count.format(u"(%d)", static_cast<int>(members));
            caption += count;
        }
        caption += u":";
    }
    caption += tfileutils::getFileName(path.c_str());
    return caption;
}

TWideString previewCaption(const tvexopairside& side)
{
    TWideString caption;
    caption.format(u"尺寸:%dx%d,大小:", side.width, side.height);
    caption += TWideString().setFileSize(side.size);
    caption += u",日期:";
    caption += TWideString().fromUtf8(fileTimeToText(side.time).c_str());
    return caption;
}

TWideString defaultCsvFileName(int mode, int year, int month, int day, int hour, int minute, int second)
{
    TAnsiString name;
    // All parts but the year are padded to two digits, so names sort by time: 2024-7-31 9:05:07
    // becomes 20240731090507.
    name.format("%s%s-%d%02d%02d%02d%02d%02d.csv", YARV_APP_NAME, mode == 0 ? "结果列表" : "结果列表分组", year,
        month, day, hour, minute, second);
    return TWideString().fromUtf8(name.c_str());
}
