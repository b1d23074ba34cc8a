#pragma once
// The hash and thumbnail cache: the database vaxi/imghash.db (table imghash,
// one row per cached file and thumbnail size) and one thumb file of raw
// pixels per row under vaxi/cachedatas/. A row is named by its cache key (the
// file's path bytes, "|", thumbnail width, ".", height) and carries a
// validity key made from the file's size and write time, which is also part
// of its thumb file's name.
//
// tvexodb is the per-thread handle: every thread that touches the database
// has its own connection, kept in a thread-local slot, except the tidy's
// worker threads, which share the connection (and the transaction) of the
// thread that runs the tidy. Log tag "vaxi.db".

#include <cstdint>
#include <opencv2/core.hpp>
#include "vexolib/caches/tcachehandle.h"
#include "vexolib/caches/tvexodbitem.h"
#include "vexolib/core/thumbsize.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

class CppSQLite3DB;
struct ttabledef;
struct tvexoitem;

// A thumb file of a thumbnail: 6 header bytes and kThumbEdge rows of
// kThumbEdge B, G, R pixels (192 bytes a row).
constexpr int kThumbFileRowValues = 3 * kThumbEdge;
constexpr int64_t kThumbFileSize = 6 + kThumbEdge * kThumbFileRowValues;

// The handle: singletonInThread, releaseInstanceInThread and connection()
// come from tcachehandle, written once for both caches.
class tvexodb : public tcachehandle<tvexodb> {
public:
    // Opens the database under the data root on the handle; true at once
    // when the handle already has a connection.
    static bool initdb(tvexodb* handle, const TWideString& dataRoot);

    // Files. The folder ends with "/".
    static TWideString getThumbCacheDir();
    // The row's own thumb file: named from the key's file name, the validity
    // key and a hash of the whole key.
    static TWideString getThumbFilePath(const TWideString& wideKey, uint64_t validityKey, bool createFolder);
    // The name caches before the whole-key hash gave the file; rows of the
    // same name, size and write time in other folders could share it.
    static TWideString getSharedThumbFilePath(const TWideString& wideKey, uint64_t validityKey);
    // The row's own file when it exists, else the older shared one when that
    // exists (*shared set), else the own name.
    static TWideString existingThumbFile(const TWideString& wideKey, uint64_t validityKey, bool* shared);
    // The thumb-file name of databases before version 4 (ANSI code page texts).
    static TAnsiString getThumbFilePathV3(const TAnsiString& ansiKey, uint64_t validityKey);

    // Looks the file's row up in the in-memory row cache, by path alone.
    static bool findCachedRecord(const char16_t* path, int thumbWidth, int thumbHeight, uint8_t* hash, int* width,
                                 int* height, uint64_t* hashid);
    // The same, answering true only when the row's validity key is the one
    // the file's scanned size and write time give: a changed file is a miss.
    static bool findValidCachedRecord(const tvexoitem& item, int thumbWidth, int thumbHeight, uint8_t* hash,
                                      int* width, int* height);
    // The cached thumbnail, or an empty matrix; a row whose validity key no
    // longer matches the file on disk is a miss. The handle's connection is
    // not used.
    cv::Mat getThumb(const char16_t* path, int thumbWidth, int thumbHeight, int& srcWidth, int& srcHeight);
    // Decodes one thumb file; anything but a well-formed thumb file of at most
    // kThumbFileSize bytes gives an empty matrix.
    static cv::Mat getThumbMatFromCache(const TWideString& file, int width, int height);

    // Appends a row and writes its thumb file (the dump, inside its transaction).
    static void insertFileThumb(tvexodb* handle, const char16_t* path, const cv::Mat& thumb, uint64_t validityKey,
                                int thumbWidth, int thumbHeight, int srcWidth, int srcHeight, const uint8_t* hash1,
                                const uint8_t* hash2, const uint8_t* hash3, const char* minfo);
    // Writes the thumb file of a new validity key and rewrites the row (the
    // tidy); false when the thumb file could not be written (the row stays).
    // The second frames of videos (vexovideoframe.h), in the table
    // `videoframe` beside `imghash`: one row per cache key, holding the
    // validity key of the file it was grabbed from, the frame's size and the
    // 64x64 frame in the thumb-file format. The table is made on open when
    // missing; programs that do not know it leave it alone.
    // findSecondFrame answers the row's frame only when its validity key is
    // `validityKey`; insertSecondFrame replaces the row of the key.
    static bool findSecondFrame(tvexodb* handle, const char16_t* path, uint64_t validityKey, cv::Mat& frame,
                                int& width, int& height);
    static void insertSecondFrame(tvexodb* handle, const char16_t* path, uint64_t validityKey, const cv::Mat& frame,
                                  int width, int height);
    static bool writeFileRecord(tvexodb* handle, const TWideString& wideKey, int64_t iid, const cv::Mat& thumb,
                                uint64_t validityKey, int thumbWidth, int thumbHeight, int srcWidth, int srcHeight,
                                const uint8_t* hash1, const uint8_t* hash2, const uint8_t* hash3);

    // Loading, clearing and upgrading (tvexodb_load.cpp). The first call of
    // the process starts the load on a background thread after delayMs.
    static void updateloadcacheIfNeeded(int delayMs = 1000);
    static void waitUpdateLoadCacheFinished();
    // Until the thread of the last background load has ended (never call on it).
    static void waitLoadThreadEnded();
    static void updateLoadCache(tvexodb* handle, tthumbdbcache* target, bool skipStopWait, const char* filter);
    static void updateLoadCache(tvexodb* handle, tthumbdbrows* target, bool skipStopWait, const char* filter);
    static void updateLoadCacheStatic(tthumbdbcache* target, bool skipStopWait, const char* filter);
    static void updateLoadCacheStatic(tthumbdbrows* target, bool skipStopWait, const char* filter);
    static void notifyToBreakRefresh();
    static void clearTaskResultList();
    static void clearThumbCacheDatas(tvexodb* handle);
    static bool onUpgradeTable(CppSQLite3DB* db, int storedVersion, const ttabledef* table);
    static int onUpgradeDb(CppSQLite3DB* db, int storedVersion);

    // The tidy (tvexodb_freshthead.cpp): operation 1 refresh, 2 rebuild.
    // False when the break flag stopped it.
    static bool refreshCacheFilesAndWriteDB(tvexodb* handle, int operation, int force, int start,
                                            const char* filter, int threadCount, int checkFlags);

private:
    friend class tcachehandle<tvexodb>;
    static constexpr const char* kReleaseScope = "tvexodb::releaseInstanceInThread";

    tvexodb() = default;
    static tcacheconnection& connections();
    static bool openHandle(tvexodb* handle);
};

// The validity key of a file: size + low and high dword of the write time,
// + the grab position for a video, else 1 when the system thumbnail is used.
// 0 for a file that cannot be found. *size receives the size when given.
uint64_t getFileHashId(const char16_t* path, bool useSystemThumb, int64_t* size = nullptr);
// The same from facts already known (the scan's size and write time).
uint64_t getFileHashIdFromFacts(int64_t size, uint64_t fileTime, bool isVideo, bool useSystemThumb);

// Cache keys: the path, "|", width, ".", height.
TAnsiString makeThumbCacheKey(const char16_t* path, int thumbWidth, int thumbHeight);
void appendThumbSizeSuffix(TAnsiString& key, int thumbWidth, int thumbHeight);
void appendThumbSizeSuffix(TWideString& key, int thumbWidth, int thumbHeight);
// Cuts a key at its last "|" into the path and the thumbnail size; false
// when there is no "|".
bool splitCacheKey(const TWideString& key, TWideString& path, int& thumbWidth, int& thumbHeight);

// The 32-bit hash of the thumb-file folder: SuperFastHash over UTF-16 units.
uint32_t thumbKeyHash(const char16_t* units, int count);

// Removes the whole thumb-file folder for good (tvexodb_load.cpp).
bool removeThumbCacheFolderForGood();
