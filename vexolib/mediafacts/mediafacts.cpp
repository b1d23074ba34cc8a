/*
 * Works out the facts of a picture or video file, such as size, rotation, date and place.
 * checkGetMediaInfo answers from the cache while the stored row still holds and otherwise calls
 * readMediaFacts. That runs readExif first for pictures and then, unless it can be skipped, the
 * media library. With m_valid already set the library is asked for width and height alone,
 * otherwise for the other facts too. Valid results go into the cache unless noCache is set.
 */
#include "vexolib/mediafacts/mediafacts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "vexolib/core/filekinds.h"
#include "vexolib/mediafacts/mediainfocache.h"
#include "vexolib/mediafacts/tkelmexif.h"
#include "vexolib/mediafacts/tmediainfoinstance.h"
#include "vexolib/compare/vexofuns.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const TAG = "mediainfo";

// EXIF tags and IFDs read here.
enum : uint16_t {
    TAG_GPS_LATITUDE_REF = 0x0001,
    TAG_GPS_LATITUDE = 0x0002,
    TAG_GPS_LONGITUDE_REF = 0x0003,
    TAG_GPS_LONGITUDE = 0x0004,
    TAG_IMAGE_WIDTH = 0x0100,
    TAG_IMAGE_LENGTH = 0x0101,
    TAG_ORIENTATION = 0x0112,
    TAG_SOFTWARE = 0x0131,
    TAG_DATE_TIME = 0x0132,
    TAG_DATE_TIME_ORIGINAL = 0x9003,
    TAG_PIXEL_X_DIMENSION = 0xA002,
    TAG_PIXEL_Y_DIMENSION = 0xA003,
};

// The 8 hours of UTC+8, which readOtherFacts subtracts: a stored 18:00 becomes 10:00.
const int GOPRO_CLOCK_OFFSET_MINUTES = 480;

bool containsText(const char16_t* text, const char16_t* part)
{
    TWideString haystack(text);
    int n = strlen16(part);
    for (int i = 0; i + n <= haystack.length(); ++i)
        if (memcmp(haystack.c_str() + i, part, size_t(n) * sizeof(char16_t)) == 0)
            return true;
    return false;
}

// Upper-case extension of the last path component ("" when none).
TAnsiString upperExtension(const char16_t* path)
{
    TWideString name(path);
    int slash = -1, dot = -1;
    for (int i = 0; i < name.length(); ++i) {
        if (name[i] == u'/')
            slash = i;
        else if (name[i] == u'.')
            dot = i;
    }
    // The dot has to come after the last slash, so "/a.b/clip" has no extension. A name that
    // starts with its only dot, such as ".jpg", gives "JPG"; readMediaFacts relies on that to turn
    // a type name into an extension.
    TAnsiString ext;
    if (dot > slash && dot + 1 < name.length())
        ext.assignWide(name.c_str() + dot + 1, 106);
    for (int i = 0; i < ext.length(); ++i)
        if (ext[i] >= 'a' && ext[i] <= 'z')
            ext[i] = char(ext[i] - 'a' + 'A');
    return ext;
}

// Leading blanks skipped; an optional sign, then base-10 digits up to the
// first other character; 0 when there are none.
int leadingInt(const TWideString& text)
{
    const char16_t* p = text.c_str();
    while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r')
        ++p;
    bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+')
        ++p;
    int64_t value = 0;
    // Stopping once the value reaches the int limit keeps the 64-bit product from overflowing:
    // 99999999999 stops at 9999999999 and is then cut to 2147483647.
    while (*p >= u'0' && *p <= u'9' && value < 0x7FFFFFFF)
        value = value * 10 + (*p++ - u'0');
    value = std::min<int64_t>(value, 0x7FFFFFFF);
    return int(negative ? -value : value);
}

double leadingDouble(const TWideString& text)
{
    TAnsiString narrow = text.toUtf8();
    return strtod(narrow.c_str(), nullptr);
}

TAnsiString ansiText(const TWideString& text)
{
    return text.toAnsi();
}

// Takes the first four bytes of a tag as a number in the machine's byte order. A missing or
// shorter tag gives 0 with *present false.
uint32_t firstNumber(texif& exif, uint16_t tag, uint16_t ifd, bool* present)
{
    int length = 0;
    const uint8_t* value = exif.getTag(tag, &length, ifd);
    *present = value && length >= 4;
    uint32_t number = 0;
    if (*present)
        memcpy(&number, value, sizeof number);
    return number;
}

// Tries three places in turn: the pixel dimension as a number, the image tag of the Exif IFD as
// decimal text, and the image tag of the 0th IFD as a number. A value of 0, or one above
// 2147483647 that turns negative as an int, counts as not found; the result is 0 when all three
// fail.
int exifDimension(texif& exif, uint16_t pixelTag, uint16_t imageTag)
{
    bool present = false;
    int value = int(firstNumber(exif, pixelTag, EXIF_IFD_EXIF, &present));
    if (present && value > 0)
        return value;
    int length = 0;
    const uint8_t* raw = exif.getTag(imageTag, &length, EXIF_IFD_EXIF);
    value = raw ? atoi(reinterpret_cast<const char*>(raw)) : 0;
    if (value > 0)
        return value;
    value = int(firstNumber(exif, imageTag, EXIF_IFD_0TH, &present));
    return present && value > 0 ? value : 0;
}

TAnsiString exifText(texif& exif, uint16_t tag, uint16_t ifd)
{
    int length = 0;
    const uint8_t* value = exif.getTag(tag, &length, ifd);
    return value ? TAnsiString(reinterpret_cast<const char*>(value)) : TAnsiString();
}

struct torientation {
    uint8_t mirrored;
    int rotation;
};

// Rotation is in degrees and may be negative: 8 gives -90, not 270, so a test for quarter turns
// has to cover both signs. 0, 1 and values above 8 give no turn and no mirroring.
torientation orientationFacts(uint32_t orientation)
{
    switch (orientation) {
    case 2: return { 1, 0 };
    case 3: return { 0, 180 };
    case 4: return { 1, 180 };
    case 5: return { 1, 90 };
    case 6: return { 0, 90 };
    case 7: return { 1, -90 };
    case 8: return { 0, -90 };
    default: return { 0, 0 };
    }
}

// Degrees + minutes / 60 + seconds / 3600 of three signed rationals; NaN when
// there are fewer or a denominator is 0.
double gpsDegrees(texif& exif, uint16_t tag)
{
    int length = 0;
    const uint8_t* value = exif.getTag(tag, &length, EXIF_IFD_GPS);
    if (!value || length < 24)
        return NAN;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        int32_t numerator, denominator;
        memcpy(&numerator, value + 8 * i, 4);
        memcpy(&denominator, value + 8 * i + 4, 4);
        if (denominator == 0)
            return NAN;
        parts[i] = double(numerator) / double(denominator);
    }
    // For example 52/1, 30/1 and 36/1 give 52 + 0.5 + 0.01 = 52.51.
    return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

// Stripping blanks and brackets lets "[S]" compare equal to "S" in readExifGps.
TAnsiString gpsReference(texif& exif, uint16_t tag)
{
    return exifText(exif, tag, EXIF_IFD_GPS).trim(" []");
}

bool isStorableExifDate(const TDateTime& t)
{
    return t.year() != 0 && t.month() >= 1 && t.month() <= 12 && t.day() != 0 && t.hour() < 24
        && t.minute() < 60 && t.second() < 60 && t.millisecond() <= 1000;
}

void readExifDate(texif& exif, tmediainfoitem& record, const TAnsiString& pathAnsi)
{
    TAnsiString text = exifText(exif, TAG_DATE_TIME_ORIGINAL, EXIF_IFD_EXIF);
    // The 0th IFD's date stands in only for a missing original date. An original date that is
    // present but not storable is logged, and m_dateTime stays as it was.
    if (text.isEmpty())
        text = exifText(exif, TAG_DATE_TIME, EXIF_IFD_0TH);
    if (text.isEmpty())
        return;
    TDateTime date = parseMediaDate(text.c_str());
    if (isStorableExifDate(date))
        record.m_dateTime = date;
    else
        MLOG_I(TAG, "readExif:invalid datetime:%s", text.c_str());
}

void readExifGps(texif& exif, tmediainfoitem& record)
{
    double latitude = gpsDegrees(exif, TAG_GPS_LATITUDE);
    double longitude = gpsDegrees(exif, TAG_GPS_LONGITUDE);
    // Both coordinates or neither: one unreadable half leaves the record's place unchanged.
    if (std::isnan(latitude) || std::isnan(longitude))
        return;
    // South and west become negative; a missing reference counts as north or east.
    record.m_latitude = gpsReference(exif, TAG_GPS_LATITUDE_REF) == "S" ? -latitude : latitude;
    record.m_longitude = gpsReference(exif, TAG_GPS_LONGITUDE_REF) == "W" ? -longitude : longitude;
}

bool isMtsPath(const char16_t* path)
{
    TWideString upper(path);
    return upper.endsWith(u".M2TS", true) || upper.endsWith(u".MTS", true);
}

// What the media library is asked for, in this order.
void addRequests(tmediainfoinstance& mi, bool picture, bool known)
{
    if (!picture && !known) {
        for (const char16_t* field : { u"ScanType", u"Duration", u"DisplayAspectRatio", u"Rotation", u"Format",
                                       u"FrameRate", u"BitRate" })
            mi.addRequestedField(MEDIA_STREAM_VIDEO, field);
    }
    int kind = picture ? MEDIA_STREAM_IMAGE : MEDIA_STREAM_VIDEO;
    mi.addRequestedField(kind, u"Width");
    mi.addRequestedField(kind, u"Height");
    if (!known) {
        mi.addRequestedField(MEDIA_STREAM_GENERAL, u"XManafacture");
        mi.addRequestedField(MEDIA_STREAM_GENERAL, u"XFirmwareVer");
    }
}

// The library's size replaces an EXIF size that disagrees with it.
void takeLibrarySizes(tmediainfoinstance& mi, int kind, tmediainfoitem& r, const TAnsiString& pathAnsi)
{
    // Has to run before readVideoFacts, which may swap the two sizes for a turned video. A size of
    // 0 from the library never replaces a known one, and m_sizeCorrected is set only when a
    // positive earlier value was overruled.
    int width = leadingInt(mi.get(kind, u"Width"));
    if (width < 1)
        MLOG_V(TAG, "mediainfo.width is 0:%s", pathAnsi.c_str());
    if (width > 0 && width != r.m_width) {
        if (r.m_width > 0) {
            r.m_sizeCorrected = 1;
            MLOG_V(TAG, "exifsizeinvalid:%s", pathAnsi.c_str());
        }
        MLOG_V(TAG, "checkGetMediaInfo:mediainfo.width:%d->%d,%s", r.m_width, width, pathAnsi.c_str());
        r.m_width = width;
    }
    int height = leadingInt(mi.get(kind, u"Height"));
    if (height < 1)
        MLOG_V(TAG, "mediainfo.heihgt is 0:%s", pathAnsi.c_str());
    if (height > 0 && height != r.m_height) {
        if (r.m_height > 0 && !r.m_sizeCorrected) {
            r.m_sizeCorrected = 1;
            MLOG_V(TAG, "exifsizeinvalid:%s", pathAnsi.c_str());
        }
        MLOG_V(TAG, "checkGetMediaInfo:mediainfo.height:%d->%d,%s", r.m_height, height, pathAnsi.c_str());
        r.m_height = height;
    }
}

// The date is returned as text, so that readOtherFacts can parse it the same way as a picture's.
// Missing bit rate, frame rate and rotation leave the record's values alone, while scan type,
// duration, format and aspect ratio are overwritten in any case. dateExpected affects only the
// log.
TAnsiString readVideoFacts(tmediainfoinstance& mi, tmediainfoitem& r, bool dateExpected, const TAnsiString& pathAnsi)
{
    const int v = MEDIA_STREAM_VIDEO;
    r.m_interlaced = mi.get(v, u"ScanType") == u"Interlaced" ? 1 : 0;
    r.m_duration = leadingInt(mi.get(v, u"Duration"));
    TWideString text = mi.get(v, u"BitRate");
    if (!text.isEmpty())
        r.m_bitRate = leadingInt(text);
    text = mi.get(v, u"FrameRate");
    // Kept in thousandths: "25.000" becomes 25000.
    if (!text.isEmpty())
        r.m_frameRate = int(float(leadingDouble(text)) * 1000);
    r.m_format = ansiText(mi.get(v, u"Format"));
    text = mi.get(v, u"Rotation");
    if (!text.isEmpty()) {
        r.m_rotation = leadingInt(text);
        MLOG_V(TAG, "checkGetMediaInfo:rotation video change to:%d,%s", r.m_rotation, pathAnsi.c_str());
    }
    TAnsiString date = ansiText(mi.get(v, u"Encoded_Date"));
    if (date.isEmpty())
        date = ansiText(mi.get(MEDIA_STREAM_GENERAL, u"Recorded_Date"));
    if (date.isEmpty() && dateExpected)
        MLOG_I(TAG, "no exif datetime in :%s", pathAnsi.c_str());
    if (r.m_interlaced)
        MLOG_V(TAG, "detected scan-video:%s", pathAnsi.c_str());
    text = mi.get(v, u"DisplayAspectRatio");
    r.m_aspectRatio = text.isEmpty() ? 0.0f : float(leadingDouble(text));
    // Needs the rotation and the library's sizes already in the record. A quarter turn in either
    // direction swaps the sides: 1920x1200 with rotation 90 becomes 1200x1920, and its ratio of
    // 1.6 becomes 0.625.
    int turn = std::abs(r.m_rotation);
    if (turn == 90 || turn == 270) {
        std::swap(r.m_width, r.m_height);
        if (r.m_aspectRatio > 0)
            r.m_aspectRatio = 1.0f / r.m_aspectRatio;
    }
    return date;
}

void readOtherFacts(tmediainfoinstance& mi, tmediainfoitem& r, bool picture, bool dateExpected,
                    const TAnsiString& pathAnsi)
{
    TAnsiString date = picture ? ansiText(mi.get(MEDIA_STREAM_IMAGE, u"Encoded_Date"))
                               : readVideoFacts(mi, r, dateExpected, pathAnsi);
    date.trim(" ");
    if (!date.isEmpty()) {
        r.m_dateTime = parseMediaDate(date.c_str());
        // These cameras write their local clock (China time) as UTC.
        if (containsText(mi.get(MEDIA_STREAM_GENERAL, u"XManafacture").c_str(), u"GoPro"))
            r.m_dateTime.addMinutes(-GOPRO_CLOCK_OFFSET_MINUTES);
    }
    TWideString firmware = mi.get(MEDIA_STREAM_GENERAL, u"XFirmwareVer");
    if (!firmware.isEmpty())
        r.m_firmware = ansiText(firmware);
    // Without EXIF, only a complete size makes the record valid and so fit for the cache.
    r.m_valid = r.m_width > 0 && r.m_height > 0;
}

// Runs the media library over the file (or its decoded content) and merges
// what it reports into the record.
void readWithLibrary(const char16_t* path, const tdatabuffer* content, bool picture, bool dateExpected,
                     tmediainfoitem& r, const TAnsiString& pathAnsi)
{
    MLOG_SCOPE_TF(MLOG_DEBUG, "vaxi.funs", "MediaInfo", 50, ",%s", pathAnsi.c_str());
    tmediainfoinstance mi;
    addRequests(mi, picture, r.m_valid);
    if (content) {
        mi.makeCurrent();
        mi.openMemory(content->data, content->length);
    } else if (mi.open(path) != 1) {
        MLOG_I(TAG, "mediainfo failed:%s", pathAnsi.c_str());
        return;
    }
    takeLibrarySizes(mi, picture ? MEDIA_STREAM_IMAGE : MEDIA_STREAM_VIDEO, r, pathAnsi);
    if (!r.m_valid)
        readOtherFacts(mi, r, picture, dateExpected, pathAnsi);
}

tmediainfoitem readMediaFacts(const char16_t* path, bool noCache, bool dateExpected)
{
    TAnsiString pathAnsi = TWideString(path).toAnsi();
    tmediainfoitem r;
    r.m_version = 1;
    // The file's identity before it is read: the dump stamps the row with
    // it, so an edit during the read makes the row stale, not wrong.
    r.m_hashId = getMediaFileHashId(path);
    TAnsiString ext = upperExtension(path);
    bool picture = isImageFile(path);
    if (picture)
        readExif(path, r);
    uint8_t key = 0;
    // Kept apart from ext, which the block below replaces by the detected type: a .dat file that
    // holds a HEIC picture can then meet the HEIC condition too.
    bool dat = ext == "DAT";
    if (dat) {
        const char* type = isWeChatDatFile(path, &key);
        if (type)
            ext = upperExtension((TWideString(u".") + type).c_str());
        else
            key = 255;
    }
    // The library is not needed when readExif already gave a masked .dat file its size, or
    // succeeded on a HEIC picture.
    bool skipLibrary = (dat && key != 0 && r.m_width > 0 && r.m_height > 0) || (ext == "HEIC" && r.m_valid);
    if (!skipLibrary) {
        // A key of 0 means a plain file that the library can open by its path. The 255 set for an
        // unrecognised type only has to be nonzero: it sends the file through readPictureFileData
        // like a masked one.
        if (dat && key != 0) {
            tdatabuffer content = readPictureFileData(path, nullptr);
            readWithLibrary(path, &content, picture, dateExpected, r, pathAnsi);
        } else {
            readWithLibrary(path, nullptr, picture, dateExpected, r, pathAnsi);
        }
    }
    if (!r.m_valid)
        MLOG_I(TAG, "checkGetMediaInfo,no media facts:%s", pathAnsi.c_str());
    if (r.m_valid && !noCache) {
        // The lock covers the put alone; the slow reading of the file is over by then.
        tautolock guard(mediainfo_cache_lock());
        mediainfo_cache_put(path, r);
    }
    return r;
}

} // namespace

tmediainfoitem checkGetMediaInfo(const char16_t* path, bool noCache)
{
    if (noCache)
        return readMediaFacts(path, true, false);
    tmediainfoitem cached = mediainfo_cache_getCopy(path);
    if (!cached.m_valid)
        return readMediaFacts(path, false, false);
    // The version, date and identity checks below apply only to rows loaded from the database.
    if (!cached.m_fromDatabase)
        return cached;
    if (!cached.m_storedText.isEmpty() && cached.m_version != 1) {
        MLOG_V(TAG, "%s", "checkGetMediaInfo,exif.info version is old,re.read it.");
        return readMediaFacts(path, false, false);
    }
    // A date was expected but not found (stream formats without one, or a
    // stored date that was rejected on reading): look again.
    if (cached.m_dateTime.value() == 0
        && (isMtsPath(path) || strstr(cached.m_storedText.c_str(), "\"et\"") != nullptr))
        return readMediaFacts(path, false, true);
    // Facts stored for another size or write time of the file are read again.
    if (cached.m_hashId != getMediaFileHashId(path))
        return readMediaFacts(path, false, false);
    return cached;
}

bool readExif(const char16_t* path, tmediainfoitem& record)
{
    record.m_valid = 0;
    tkelmexif exif;
    if (exif.load(path, true) != 1) {
        // The loader may know the size even when the load did not succeed. That alone makes the
        // record valid, with orientation, date and place left as they were.
        if (exif.getWidth() > 0 && exif.getHeight() > 0) {
            record.m_width = exif.getWidth();
            record.m_height = exif.getHeight();
            record.m_valid = 1;
            return true;
        }
        return false;
    }
    TAnsiString pathAnsi = TWideString(path).toAnsi();
    record.m_width = exifDimension(exif, TAG_PIXEL_X_DIMENSION, TAG_IMAGE_WIDTH);
    record.m_height = exifDimension(exif, TAG_PIXEL_Y_DIMENSION, TAG_IMAGE_LENGTH);
    bool present = false;
    uint32_t orientation = firstNumber(exif, TAG_ORIENTATION, EXIF_IFD_0TH, &present);
    if (!present)
        orientation = 1;
    torientation facts = orientationFacts(orientation);
    record.m_mirrored = facts.mirrored;
    record.m_rotation = facts.rotation;
    MLOG_I(TAG, "readExif:rotation:%d(ori:%d),%s", facts.rotation, int(orientation), pathAnsi.c_str());
    // The loader's size overrules the tags only for a rotation of 0 or 180. At a quarter turn the
    // tag sizes stay; -90 % 180 is -90 in C++, so both directions fail this test.
    if (facts.rotation % 180 == 0) {
        if (exif.getWidth() != 0 && exif.getWidth() != record.m_width)
            record.m_width = exif.getWidth();
        if (exif.getHeight() != 0 && exif.getHeight() != record.m_height)
            record.m_height = exif.getHeight();
    }
    readExifDate(exif, record, pathAnsi);
    readExifGps(exif, record);
    record.m_firmware = exifText(exif, TAG_SOFTWARE, EXIF_IFD_0TH);
    // Says that EXIF was read, not that a size was found: a size may still be 0 here and is then
    // left to takeLibrarySizes, if the library runs.
    record.m_valid = 1;
    return true;
}

TDateTime parseMediaDate(const char* text)
{
    // Set at the first call and kept for the life of the process. The outcome of parseDateTime is
    // not passed on, so a caller that needs a usable date has to test it, as readExifDate does.
    static const int maxYear = TDateTime::now().year() + 1;
    TWideString wide;
    wide.fromAnsi(text);
    TDateTime out;
    TDateTime::parseDateTime(out, wide.c_str(), 1900, maxYear);
    return out;
}

bool operator==(const tmediainfoitem& a, const tmediainfoitem& b)
{
    // NaN never equals itself, so without this two otherwise equal records with NaN coordinates
    // would always differ. The aspect ratio is compared in thousandths: 1.7778 and 1.7771 both
    // give 1777. m_valid, m_hashId and m_sizeCorrected take no part in the comparison.
    auto sameCoordinate = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    return a.m_version == b.m_version && a.m_interlaced == b.m_interlaced && a.m_duration == b.m_duration
        && a.m_dateTime == b.m_dateTime && a.m_frameRate == b.m_frameRate && a.m_width == b.m_width
        && a.m_height == b.m_height && a.m_mirrored == b.m_mirrored && a.m_rotation == b.m_rotation
        && a.m_bitRate == b.m_bitRate && memcmp(a.m_imageHash, b.m_imageHash, sizeof a.m_imageHash) == 0
        && sameCoordinate(a.m_latitude, b.m_latitude) && sameCoordinate(a.m_longitude, b.m_longitude)
        && int(a.m_aspectRatio * 1000) == int(b.m_aspectRatio * 1000) && a.m_firmware == b.m_firmware
        && a.m_format == b.m_format;
}

uint64_t getMediaFileHashId(const char16_t* path, int64_t* size)
{
    tfileinfo info;
    if (size)
        *size = 0;
    if (!path || tfileutils::getFileInfo(path, info) != 1)
        return 0;
    if (size)
        *size = info.size;
    uint64_t writeTime = uint64_t(info.lastWriteTime);
    // A size of 1000 and a write time of 0x200000005 give 1000 + 5 + 2 = 1007. checkGetMediaInfo
    // compares this stamp with the cached one to notice a changed file; 0 is returned when the
    // file's details cannot be had.
    return uint64_t(info.size) + (writeTime & 0xFFFFFFFFu) + (writeTime >> 32);
}
