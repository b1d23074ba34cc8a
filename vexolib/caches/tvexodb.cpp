// The per-thread handle, the database layout, keys, thumb files and the
// record operations of the hash and thumbnail cache.

#include "vexolib/caches/tvexodb.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <opencv2/imgproc.hpp>
#include "CppSQLite/cppsqlite3db.h"
#include "vexolib/core/tvexoitem.h"
#include "vexolib/caches/vexocachecommon.h"
#include "vexolib/compare/vexofuns.h"
#include "vexolib/core/dataroot.h"
#include "vexolib/core/filekinds.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/thumbs/vexovideoframe.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tprocesslifetime.h"
#include "zarn_common/tstrfuncs.h"
#include "zarn_db/check_and_create_db.h"

// Keeps image hashes, source sizes and thumbnails of files, keyed by path and thumb size. Hash
// rows live in a database and are looked up in a shared memory map under a lock, while each
// thumbnail is a small file whose name is derived from the key. A validity key made from a file's
// size and write time ties the two together: a look-up with another key is a miss, and the caller
// has to decode again and write anew. Second video frames are kept whole in a table of their own.
tthumbdbcache& g_thumbdb_cache = zarn::processLifetime<tthumbdbcache>();
tthumbdbrows& g_thumbdb_rows = zarn::processLifetime<tthumbdbrows>();
// Guards the memory rows. findCachedRecord copies the wanted fields out while holding it, so no
// reference into the map outlives the lock.
tcriticalsection& g_thumbdb_cache_lock = zarn::processLifetime<tcriticalsection>();

namespace {

const char* const kTag = "vaxi.db";
// Handed to the schema layer, which opens every database without a key.
const char* const kCachePassword = "vexo.cache.0x17k";

bool onUpgradeTableCallback(CppSQLite3DB* db, int storedVersion, const ttabledef* table)
{
    return tvexodb::onUpgradeTable(db, storedVersion, table);
}

// The order matters: insertFileThumb inserts by position without naming columns, giving NULL for
// IID and then nine values. A column added or moved here has to be matched there.
const tcolumndef kImghashColumns[] = {
    { {}, 0, "IID", "INTEGER PRIMARY KEY" },
    { {}, 1, "filename", "VARCHAR(1024)" },
    { {}, 0, "hashid", "INTEGER" },
    { {}, 0, "frameindex", "INTEGER" },
    { {}, 0, "width", "INTEGER" },
    { {}, 0, "height", "INTEGER" },
    { {}, 0, "imagehash", "BLOB" },
    { {}, 0, "imagehash2", "BLOB" },
    { {}, 0, "imagehash3", "BLOB" },
    { {}, 0, "minfo", "BLOB" },
};

const ttabledef kImghashTable { "imghash", int32_t(sizeof kImghashColumns / sizeof kImghashColumns[0]),
                                kImghashColumns, nullptr, onUpgradeTableCallback };
const ttabledef* const kImghashTables[] = { &kImghashTable };
const tdbschema kImghashSchema { 4, 1, kImghashTables };

const tcachedbdef kImghashDb { kTag, "tvexodb", u"vaxi/imghash.db", kCachePassword, &kImghashSchema,
                               &tvexodb::onUpgradeDb };

// Byte 0, the matrix type's low byte, the values per row (32-bit), the rows.
std::vector<uint8_t> thumbFileBytes(const cv::Mat& thumb)
{
    // The row count is not stored, and the reader works it out from the file's length. A thumb of
    // 10 columns and 3 channels has 30 values per row, written as 1E 00 00 00; with 10 rows of
    // bytes the file has 6 + 300 = 306 bytes.
    const uint32_t rowValues = uint32_t(thumb.cols * thumb.channels());
    const size_t rowBytes = size_t(thumb.cols) * thumb.elemSize();
    std::vector<uint8_t> bytes(6 + rowBytes * size_t(thumb.rows));
    bytes[0] = 0;
    bytes[1] = uint8_t(thumb.type() & 0xff);
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = uint8_t(rowValues >> (8 * i));
    // Copied row by row because a matrix may have padding between its rows, which must not get
    // into the file.
    for (int row = 0; row < thumb.rows; ++row)
        memcpy(bytes.data() + 6 + rowBytes * size_t(row), thumb.ptr(row), rowBytes);
    return bytes;
}

// A result of zero written bytes counts as a failure too, as a valid thumb file has at least its 6
// header bytes.
bool writeThumbFile(const TWideString& file, const std::vector<uint8_t>& bytes)
{
    return mwriteFile(file.c_str(), bytes.data(), int64_t(bytes.size())) > 0;
}

TAnsiString logPath(const TWideString& path) { return fileNameToBytes(path); }

} // namespace

// ---- handles -------------------------------------------------------------

tcacheconnection& tvexodb::connections()
{
    static tcacheconnection& connections = zarn::processLifetime<tcacheconnection>(kImghashDb);
    return connections;
}

bool tvexodb::openHandle(tvexodb* handle)
{
    return initdb(handle, getDatasRootDir());
}

// Can be called again on an open database: the table is created only when it is missing, and both
// statements tolerate one that has appeared in the meantime.
bool tvexodb::initdb(tvexodb* handle, const TWideString& dataRoot)
{
    if (!handle || !connections().open(dataRoot, handle->m_db))
        return false;
    // Databases written by versions without second frames get the table here;
    // the schema's version stays, so those versions still open the file.
    if (!handle->m_db->tableExists("videoframe")) {
        // insertSecondFrame fills this table by position, so the column order here and the order
        // of its values belong together.
        handle->m_db->execDML("CREATE TABLE IF NOT EXISTS videoframe(IID INTEGER PRIMARY KEY,filename VARCHAR(1024),"
                              "hashid BLOB,width INTEGER,height INTEGER,thumb BLOB)");
        // Both the look-up and the deletion of second frames select by filename; without the index
        // each would scan a table full of thumbnail blobs.
        handle->m_db->execDML("CREATE INDEX IF NOT EXISTS videoframe_filename_idx ON videoframe(filename)");
    }
    return true;
}

// ---- keys and files -------------------------------------------------------

void appendThumbSizeSuffix(TAnsiString& key, int thumbWidth, int thumbHeight)
{
    // "/p/a.jpg" with 64 and 48 becomes "/p/a.jpg|64.48". splitCacheKey takes this form apart, so
    // the two have to change together.
    TAnsiString suffix;
    suffix.format("|%d.%d", thumbWidth, thumbHeight);
    key += suffix;
}

void appendThumbSizeSuffix(TWideString& key, int thumbWidth, int thumbHeight)
{
    TAnsiString suffix;
    suffix.format("|%d.%d", thumbWidth, thumbHeight);
    key += suffix.toWide(106);
}

// The size is part of the key, so one file can have separate rows for different thumb sizes. A
// null path counts as empty and leaves just the suffix.
TAnsiString makeThumbCacheKey(const char16_t* path, int thumbWidth, int thumbHeight)
{
    // The path's file-name bytes (UTF-8 for every valid name), so that the
    // key names the file that was listed.
    TAnsiString key = fileNameToBytes(path ? path : u"");
    appendThumbSizeSuffix(key, thumbWidth, thumbHeight);
    return key;
}

// Undoes appendThumbSizeSuffix. The last bar is the one that counts, as a file name may contain
// bars: "/p/a|b.jpg|64.48" gives the path "/p/a|b.jpg", width 64 and height 48. Without a bar it
// returns false with both sizes 0 and the path untouched.
bool splitCacheKey(const TWideString& key, TWideString& path, int& thumbWidth, int& thumbHeight)
{
    thumbWidth = thumbHeight = 0;
    int bar = -1;
    for (int i = 0; i < key.length(); ++i)
        if (key[i] == u'|')
            bar = i;
    if (bar < 0)
        return false;
    path = key.substr(0, bar);
    int i = bar + 1;
    // The size digits are read as keys written by earlier versions expect: at
    // most 23 for the width, which no written key comes near.
    int64_t width = 0, height = 0;
    // Clamping at each digit keeps the value within 32 bits, so the next multiplication by 10
    // cannot overflow the 64-bit variable.
    for (int n = 0; i < key.length() && key[i] >= u'0' && key[i] <= u'9' && n < 23; ++i, ++n)
        width = std::min<int64_t>(width * 10 + (key[i] - u'0'), INT32_MAX);
    // The height is read only if the point directly follows the width's digits; otherwise it stays
    // 0 and the split still succeeds.
    if (i < key.length() && key[i] == u'.')
        for (++i; i < key.length() && key[i] >= u'0' && key[i] <= u'9'; ++i)
            height = std::min<int64_t>(height * 10 + (key[i] - u'0'), INT32_MAX);
    thumbWidth = int(width);
    thumbHeight = int(height);
    return true;
}

// The folder of a thumb file on disk is chosen by the top byte of this value, so changing any
// shift or step would make files already written impossible to find. Null or empty input gives 0.
uint32_t thumbKeyHash(const char16_t* units, int count)
{
    if (!units || count <= 0)
        return 0;
    uint32_t h = uint32_t(count);
    int i = 0;
    // Takes two units per round and leaves a last single one to the branch below: of 5 units, 0 to
    // 3 go through the loop and unit 4 is mixed in afterwards.
    for (; i + 1 < count; i += 2) {
        h += units[i];
        uint32_t t = (uint32_t(units[i + 1]) << 11) ^ h;
        h = (h << 16) ^ t;
        h += h >> 11;
    }
    if (count & 1) {
        h += units[count - 1];
        h ^= h << 10;
        h += h >> 1;
    }
    // The closing shifts spread the last units over the whole value, including the top byte that
    // thumbFileStem uses.
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    h += h >> 6;
    return h;
}

// The result ends with a slash, and thumbFileStem appends the two hex digits of the subfolder
// directly to it.
TWideString tvexodb::getThumbCacheDir()
{
    TWideString folder = getDatasRootDir();
    if (!folder.isEmpty())
        folder.appendPathSeparator();
    return folder + TWideString(u"vaxi/cachedatas/");
}

namespace {

// 64-bit FNV-1a over the cache key's UTF-16 units, low byte first.
uint64_t wholeKeyHash(const TWideString& wideKey)
{
    uint64_t hash = 14695981039346656037ull;
    const char16_t* units = wideKey.c_str();
    for (int i = 0; i < wideKey.length(); ++i) {
        // Splitting the unit by value makes the hash the same on machines of either byte order:
        // the letter a, 0x0061, is fed as 61 and then 00.
        for (uint8_t byte : { uint8_t(units[i] & 0xFF), uint8_t(units[i] >> 8) }) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Thumb-file folder + two hex digits of the key's hash + "/" + the key's
// safe file name + "." + the validity key's bytes in hex.
TWideString thumbFileStem(const TWideString& wideKey, uint64_t validityKey, bool createFolder)
{
    // Room for the 16 digits of 8 bytes and a terminator. The buffer is used first for the single
    // folder byte and then for the validity key.
    char hex[17];
    uint32_t h = thumbKeyHash(wideKey.c_str(), wideKey.length());
    uint8_t top = uint8_t(h >> 24);
    hexEncode(&top, 1, hex, 1);
    TWideString path = tvexodb::getThumbCacheDir();
    path += TAnsiString(hex).toWide(106);
    // Writers ask for the folder; look-ups pass false, so that searching for a thumb leaves no
    // empty folders behind.
    if (createFolder)
        tfileutils::forceCreateDir(path.c_str());
    // Linux: the name part follows the last "/" only; "\" and ":" belong to names.
    TWideString name(tfileutils::getFileName(wideKey.c_str()));
    name.toSafeFileName();
    uint8_t keyBytes[8];
    // Low byte first, so a key of 0x0102 appears in the name as 0201000000000000. Since the key is
    // part of the name, a changed file gets a new thumb file instead of overwriting the old one.
    storeLe64(keyBytes, validityKey);
    hexEncode(keyBytes, 8, hex, 1);
    path += u'/';
    path += name;
    path += u'.';
    path += TAnsiString(hex).toWide(106);
    return path;
}

} // namespace

TWideString tvexodb::getThumbFilePath(const TWideString& wideKey, uint64_t validityKey, bool createFolder)
{
    // The whole key's hash in the name: files of the same name, size and
    // write time in other folders never share a thumb file.
    char hex[17];
    uint8_t hashBytes[8];
    storeLe64(hashBytes, wholeKeyHash(wideKey));
    hexEncode(hashBytes, 8, hex, 1);
    TWideString path = thumbFileStem(wideKey, validityKey, createFolder);
    path += u'.';
    path += TAnsiString(hex).toWide(106);
    path += u".dat";
    return path;
}

// The older naming without the whole key's hash. Two keys with the same file name part, validity
// key and top hash byte get the same path here, which is why getThumb checks such a file against
// the row.
TWideString tvexodb::getSharedThumbFilePath(const TWideString& wideKey, uint64_t validityKey)
{
    TWideString path = thumbFileStem(wideKey, validityKey, false);
    path += u".dat";
    return path;
}

// Prefers the newer name and falls back to the older one, setting shared only for the latter. If
// neither exists it returns the newer path, and the caller's attempt to open it fails as an
// ordinary miss.
TWideString tvexodb::existingThumbFile(const TWideString& wideKey, uint64_t validityKey, bool* shared)
{
    TWideString own = getThumbFilePath(wideKey, validityKey, false);
    struct stat st;
    *shared = false;
    if (lstat(tfileutils::pathBytes(own.c_str()).c_str(), &st) == 0)
        return own;
    TWideString older = getSharedThumbFilePath(wideKey, validityKey);
    if (lstat(tfileutils::pathBytes(older.c_str()).c_str(), &st) != 0)
        return own;
    *shared = true;
    return older;
}

// Follows the same layout as the older wide-key naming, but takes the folder byte from the narrow
// key's own hashCode, so the two can point to different folders for one file. It creates no
// folder.
TAnsiString tvexodb::getThumbFilePathV3(const TAnsiString& ansiKey, uint64_t validityKey)
{
    char hex[17];
    uint8_t top = uint8_t(ansiKey.hashCode() >> 24);
    hexEncode(&top, 1, hex, 1);
    TAnsiString path = getThumbCacheDir().toAnsi();
    path += hex;
    path += "/";
    TWideString name(tfileutils::getFileName(ansiKey.toWide(1).c_str()));
    name.toSafeFileName();
    path += name.toAnsi();
    uint8_t keyBytes[8];
    storeLe64(keyBytes, validityKey);
    hexEncode(keyBytes, 8, hex, 1);
    path += ".";
    path += hex;
    path += ".dat";
    return path;
}

// Adds the size and both halves of the write time: size 1000 with time 0x0000000200000005 gives
// 1000 + 5 + 2 = 1007. For videos the grab position is added, so that changing it makes their rows
// stale; for other files, the use of system thumbs adds 1 for the same reason.
uint64_t getFileHashIdFromFacts(int64_t size, uint64_t fileTime, bool isVideo, bool useSystemThumb)
{
    uint64_t key = uint64_t(size) + (fileTime & 0xffffffffu) + (fileTime >> 32);
    if (isVideo)
        key += uint64_t(int64_t(int32_t(g_grab_posms)));
    else if (useSystemThumb)
        key += 1;
    return key;
}

// Reads the present facts from disk. It returns 0 when the path is empty or the file cannot be
// read, and then leaves size unwritten.
uint64_t getFileHashId(const char16_t* path, bool useSystemThumb, int64_t* size)
{
    tfileinfo info;
    std::string bytes = tfileutils::pathBytes(path);
    if (bytes.empty() || !tfileutils::statEntry(AT_FDCWD, bytes.c_str(), true, info))
        return 0;
    if (size)
        *size = info.size;
    return getFileHashIdFromFacts(info.size, uint64_t(info.lastWriteTime), isVideoFile(path), useSystemThumb);
}

// ---- look-ups -------------------------------------------------------------

bool tvexodb::findCachedRecord(const char16_t* path, int thumbWidth, int thumbHeight, uint8_t* hash, int* width,
                               int* height, uint64_t* hashid)
{
    // The outputs are optional and are written only on a hit. The row is returned as stored;
    // whether it still fits the file is for the caller to check through hashid.
    TAnsiString key = makeThumbCacheKey(path, thumbWidth, thumbHeight);
    tautolock lock(g_thumbdb_cache_lock);
    auto found = g_thumbdb_cache.rows.find(std::string(key.c_str(), size_t(key.length())));
    if (found == g_thumbdb_cache.rows.end())
        return false;
    const tvexodbitem& row = found->second;
    if (hash)
        memcpy(hash, row.imagehash, 16);
    if (width)
        *width = row.width;
    if (height)
        *height = row.height;
    if (hashid)
        *hashid = row.hashid;
    return true;
}

bool tvexodb::findValidCachedRecord(const tvexoitem& item, int thumbWidth, int thumbHeight, uint8_t* hash,
                                    int* width, int* height)
{
    // Reads into locals first, so the caller's buffers stay unchanged when the row turns out to be
    // stale.
    uint8_t rowHash[16];
    int rowWidth = 0, rowHeight = 0;
    uint64_t rowKey = 0;
    if (!findCachedRecord(item.pathOrEmpty(), thumbWidth, thumbHeight, rowHash, &rowWidth, &rowHeight, &rowKey))
        return false;
    // Compares with the size and time already held by the item and does not touch the disk, unlike
    // getThumb, which asks the file system again.
    if (rowKey != getFileHashIdFromFacts(item.size, item.time, item.kind == 1, g_use_system_thumb))
        return false;
    if (hash)
        memcpy(hash, rowHash, 16);
    if (width)
        *width = rowWidth;
    if (height)
        *height = rowHeight;
    return true;
}

namespace {

// A thumb file named by the older scheme may have been written for another
// row (same name, size and write time elsewhere): it serves this row only
// when its thumbnail gives the row's hash.
bool isThumbOfRow(const cv::Mat& mat, const uint8_t* rowHash)
{
    uint8_t hash[16];
    storeHash(hash, calculateImageHash(mat, IMAGE_HASH_DCT));
    // The match has to be exact: a single differing bit means that the thumb is refused.
    return memcmp(hash, rowHash, sizeof hash) == 0;
}

} // namespace

cv::Mat tvexodb::getThumb(const char16_t* path, int thumbWidth, int thumbHeight, int& srcWidth, int& srcHeight)
{
    MLOG_SCOPE_TF(MLOG_DEBUG, kTag, "getThumb", 0, " %s", fileNameToBytes(path ? path : u"").c_str());
    TWideString wideKey(path);
    appendThumbSizeSuffix(wideKey, thumbWidth, thumbHeight);
    int width = 0, height = 0;
    uint64_t rowKey = 0;
    uint8_t rowHash[16];
    if (!findCachedRecord(path, thumbWidth, thumbHeight, rowHash, &width, &height, &rowKey))
        return cv::Mat();
    // A row of a file that changed since it was written is a miss: the caller
    // decodes the file again and the next dump appends the new row.
    if (rowKey != getFileHashId(path, g_use_system_thumb)) {
        MLOG(MLOG_DEBUG, kTag, "getThumb,changed file:%s", logPath(wideKey).c_str());
        return cv::Mat();
    }
    bool shared = false;
    TWideString file = existingThumbFile(wideKey, rowKey, &shared);
    cv::Mat mat = getThumbMatFromCache(file, thumbWidth, thumbHeight);
    // A file under the newer name is taken as it is, since its name carries the hash of the whole
    // key. Only the older, shared name needs the costlier test of computing the hash again.
    if (!mat.empty() && shared && !isThumbOfRow(mat, rowHash)) {
        MLOG(MLOG_DEBUG, kTag, "getThumb,thumb file of another row:%s", logPath(wideKey).c_str());
        mat.release();
    }
    // The source size is handed out only together with a thumbnail, so on a miss the caller's
    // values remain as they were.
    if (!mat.empty()) {
        srcWidth = width;
        srcHeight = height;
    }
    return mat;
}

cv::Mat tvexodb::getThumbMatFromCache(const TWideString& file, int width, int height)
{
    std::string bytes = tfileutils::pathBytes(file.c_str());
    int fd = tfileutils::openRegularFile(bytes.c_str());
    if (fd < 0)
        return cv::Mat();
    // One byte more than a valid thumb file can have tells a longer file.
    uint8_t data[kThumbFileSize + 1];
    int64_t size = tfileutils::readFully(fd, data, sizeof data);
    close(fd);
    if (size <= 0)
        return cv::Mat();
    uint32_t rowValues = 0;
    if (size >= 6)
        rowValues = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24;
    int type = size >= 6 ? data[1] : -1;
    // Without a stored row count, the rows follow from the length: 306 bytes with 30 values per
    // row give (306 - 6) / 30 = 10 rows and 30 / 3 = 10 columns. A header without values gives 0
    // rows instead of a division by zero.
    int64_t rows = rowValues ? (size - 6) / rowValues : 0;
    int64_t cols = rowValues / 3;
    // Checked before the matrix is allocated. Together with the division above, this guarantees
    // that rows times row length fits into the bytes read, so the copy below stays inside the
    // buffer.
    if (size > kThumbFileSize || size < 6 || rowValues == 0 || rowValues % 3 != 0 || type != CV_8UC3 || rows <= 0
        || cols <= 0 || width <= 0) {
        MLOG(MLOG_ERROR, kTag, "getThumbMatFromCache:invalid thumbdata:%s", logPath(file).c_str());
        return cv::Mat();
    }
    cv::Mat mat(int(rows), int(cols), CV_8UC3);
    for (int row = 0; row < mat.rows; ++row)
        memcpy(mat.ptr(row), data + 6 + int64_t(row) * rowValues, size_t(cols) * 3);
    if (rows != height || cols != width) {
        MLOG(MLOG_WARNING, kTag, "misatch thumbsize(%d,%d)->(%d,%d):%s", int(cols), int(rows), width, height,
             logPath(file).c_str());
        cv::Mat resized;
        // The height is raised to at least 1 because OpenCV refuses an empty target size; the
        // width has already been checked above.
        cv::resize(mat, resized, cv::Size(width, std::max(height, 1)), 0, 0, cv::INTER_LINEAR);
        mat = resized;
    }
    return mat;
}

// ---- writes ---------------------------------------------------------------

void tvexodb::insertFileThumb(tvexodb* handle, const char16_t* path, const cv::Mat& thumb, uint64_t validityKey,
                              int thumbWidth, int thumbHeight, int srcWidth, int srcHeight, const uint8_t* hash1,
                              const uint8_t* hash2, const uint8_t* hash3, const char* minfo)
{
    const int grabPosition = g_grab_posms;
    if (thumb.empty()) {
        MLOG(MLOG_ERROR, kTag, "%s", "tvexodb::insertFileThumb(),mat is empty.");
        return;
    }
    if (thumbWidth != kThumbEdge || thumbHeight != thumbWidth)
        ZASSERT_AT("tvexodb::insertFileThumb");
    if (!handle || !handle->m_db)
        return;
    TAnsiString key = makeThumbCacheKey(path, thumbWidth, thumbHeight);
    std::vector<uint8_t> bytes = thumbFileBytes(thumb);
    uint8_t keyBytes[8];
    // The validity key is stored as 8 bytes, low byte first, independent of the machine, and
    // loadLe64 is its counterpart when second frames are read.
    storeLe64(keyBytes, validityKey);
    const int minfoLength = minfo ? int(strlen(minfo)) : 0;
    // Bound to the question marks in this order, while the numbers are formatted into the text.
    // The entries point to the key and buffers above, which have to live until execDML returns.
    const sqlite3_param params[6] = {
        { key.c_str(), key.length(), SQLITE_TEXT },
        { keyBytes, 8, SQLITE_BLOB },
        { hash1, 16, SQLITE_BLOB },
        { hash2, 16, SQLITE_BLOB },
        { hash3, 16, SQLITE_BLOB },
        // An empty text stays unbound: NULL.
        { minfo, minfoLength, minfoLength > 0 ? SQLITE_BLOB : 0 },
    };
    TAnsiString sql;
    sql.format("INSERT INTO imghash VALUES(NULL,?,?,%d,%d,%d,?,?,?,?)", grabPosition, srcWidth, srcHeight);
    // Appends a row without looking for an older one of the same key; writeFileRecord is the way
    // to change an existing row.
    handle->m_db->execDML(sql.c_str(), params, 6);
    TWideString wideKey(path);
    appendThumbSizeSuffix(wideKey, thumbWidth, thumbHeight);
    // The folder is created on demand. If the file cannot be written the row stands without a
    // thumbnail, and getThumb answers with an empty matrix.
    writeThumbFile(getThumbFilePath(wideKey, validityKey, true), bytes);
}

namespace {

// The other fields mean something only when found is true; a row with blobs of the wrong length
// leaves them at their defaults.
struct tsecondframerow {
    uint64_t validityKey { 0 };
    int width { 0 }, height { 0 };
    std::vector<uint8_t> thumb;
    bool found { false };
};

int readSecondFrameRow(void* context, int, sqlite3_stmt* statement)
{
    tsecondframerow& row = *static_cast<tsecondframerow*>(context);
    const int keyLength = sqlite3_column_bytes(statement, 0);
    const uint8_t* key = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
    const int thumbLength = sqlite3_column_bytes(statement, 3);
    const uint8_t* thumb = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 3));
    // The exact lengths are required here so that findSecondFrame can read the header and copy all
    // pixel rows without further bounds checks.
    row.found = keyLength == 8 && key && thumb && thumbLength == kThumbFileSize;
    if (row.found) {
        row.validityKey = loadLe64(key);
        row.width = sqlite3_column_int(statement, 1);
        row.height = sqlite3_column_int(statement, 2);
        row.thumb.assign(thumb, thumb + thumbLength);
    }
    return 1;  // the newest row only
}

} // namespace

bool tvexodb::findSecondFrame(tvexodb* handle, const char16_t* path, uint64_t validityKey, cv::Mat& frame,
                              int& width, int& height)
{
    if (!handle || !handle->m_db)
        return false;
    // Second frames are kept in one size only, so the key takes the fixed edge for both sides, as
    // insertSecondFrame does.
    TAnsiString key = makeThumbCacheKey(path, kThumbEdge, kThumbEdge);
    const sqlite3_param param { key.c_str(), key.length(), SQLITE_TEXT };
    tsecondframerow row;
    handle->m_db->execQueryEx("SELECT hashid,width,height,thumb FROM videoframe WHERE filename=? ORDER BY IID DESC",
                              &param, 1, readSecondFrameRow, &row);
    const uint8_t* data = row.thumb.data();
    // found has to be tested first: without a row the vector is empty, and the header bytes read
    // by the later conditions would not exist.
    if (!row.found || row.validityKey != validityKey || data[1] != CV_8UC3
        || (uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24)
               != uint32_t(kThumbFileRowValues))
        return false;
    // From here on nothing can fail, so frame, width and height are written together or, on the
    // earlier returns, not at all.
    frame.create(kThumbEdge, kThumbEdge, CV_8UC3);
    for (int y = 0; y < kThumbEdge; ++y)
        memcpy(frame.ptr(y), data + 6 + y * kThumbFileRowValues, kThumbFileRowValues);
    width = row.width;
    height = row.height;
    return true;
}

void tvexodb::insertSecondFrame(tvexodb* handle, const char16_t* path, uint64_t validityKey, const cv::Mat& frame,
                                int width, int height)
{
    // Other shapes are refused because the reader accepts a single blob length and one row length;
    // such a frame would be stored but never found again.
    if (!handle || !handle->m_db || frame.rows != kThumbEdge || frame.cols != kThumbEdge || frame.type() != CV_8UC3)
        return;
    TAnsiString key = makeThumbCacheKey(path, kThumbEdge, kThumbEdge);
    std::vector<uint8_t> bytes = thumbFileBytes(frame);
    uint8_t keyBytes[8];
    storeLe64(keyBytes, validityKey);
    const sqlite3_param params[3] = {
        { key.c_str(), key.length(), SQLITE_TEXT },
        { keyBytes, 8, SQLITE_BLOB },
        { bytes.data(), int(bytes.size()), SQLITE_BLOB },
    };
    // Uses just the first entry of the array, the key. Removing the older rows first keeps one
    // frame per key, whereas imghash rows are appended.
    handle->m_db->execDML("DELETE FROM videoframe WHERE filename=?", params, 1);
    TAnsiString sql;
    sql.format("INSERT INTO videoframe VALUES(NULL,?,?,%d,%d,?)", width, height);
    handle->m_db->execDML(sql.c_str(), params, 3);
}

// Renews an existing row chosen by its IID, leaving its filename and minfo untouched. The key
// comes in complete, with its size suffix, so the sizes passed along are only checked.
bool tvexodb::writeFileRecord(tvexodb* handle, const TWideString& wideKey, int64_t iid, const cv::Mat& thumb,
                              uint64_t validityKey, int thumbWidth, int thumbHeight, int srcWidth, int srcHeight,
                              const uint8_t* hash1, const uint8_t* hash2, const uint8_t* hash3)
{
    MLOG_SCOPE_F(MLOG_DEBUG, kTag, "writeFileRecord", ",%s", logPath(wideKey).c_str());
    const int grabPosition = g_grab_posms;
    if (thumb.empty()) {
        MLOG(MLOG_ERROR, kTag, "%s", "tvexodb::writeFileRecord(),mat is empty.");
        return false;
    }
    if (thumbWidth != kThumbEdge || thumbHeight != thumbWidth)
        ZASSERT_AT("tvexodb::writeFileRecord");
    if (!handle || !handle->m_db)
        return false;
    // The file goes first: if it cannot be written, the row keeps its old values and does not
    // point to a thumbnail that is missing.
    if (!writeThumbFile(getThumbFilePath(wideKey, validityKey, true), thumbFileBytes(thumb)))
        return false;
    uint8_t keyBytes[8];
    storeLe64(keyBytes, validityKey);
    // The order follows the question marks of the UPDATE: validity key, then the three hashes. The
    // IID is formatted into the text and takes no place here.
    const sqlite3_param params[4] = {
        { keyBytes, 8, SQLITE_BLOB },
        { hash1, 16, SQLITE_BLOB },
        { hash2, 16, SQLITE_BLOB },
        { hash3, 16, SQLITE_BLOB },
    };
    TAnsiString sql;
    sql.format("UPDATE imghash SET hashid=?,frameindex=%d,width=%d,height=%d,imagehash=?,imagehash2=?,"
               "imagehash3=? WHERE IID=%lld",
               grabPosition, srcWidth, srcHeight, static_cast<long long>(iid));
    handle->m_db->execDML(sql.c_str(), params, 4);
    return true;
}
