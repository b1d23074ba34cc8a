#pragma once
// The worker threads of the hash cache's tidy (tvexodb::refreshCacheFilesAndWriteDB):
// each takes one row at a time from the tidy's shared cursor, checks the
// file against the row's validity key, re-makes what changed and collects the
// rows and thumb files to drop. Log tag "vexodb.freshthread".

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "vexolib/caches/tvexodbitem.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tthread.h"
#include "zarn_common/twidestring.h"

class tvexodb;

// Check flags of a tidy.
enum {
    TIDY_PICTURES = 0x01,    // fully examine rows of pictures
    TIDY_OTHERS = 0x02,      // fully examine rows of other files (videos)
    TIDY_THUMB_WALK = 0x04,  // walk the thumb-file folder for orphaned and damaged files
    TIDY_ALL_ROWS = 0x08,    // fully examine every row
    TIDY_MEDIA = 0x10,       // read by the rebuild request's media step only
    TIDY_RELOAD = 0x20,      // reload the row cache afterwards instead of updating it in place
    TIDY_EVERYTHING = 0xFF,  // the refresh request's word: every bit set
};

// One tidy's shared state; everything but the rows themselves under `lock`,
// which is never held while a file is decoded or the database is written.
// Each row is written only by the worker that took it from the cursor.
struct ttidycontext {
    tcriticalsection lock;
    std::vector<tvexodbrow>* rows { nullptr };
    size_t cursor { 0 };
    int progressIndex { 0 };
    int progressTotal { 0 };
    // Thumb files rows still need -> the key they belong to. Exact paths:
    // two names that differ in case are two files here.
    std::unordered_map<std::u16string, TAnsiString> expectedThumbs;
    // Thumb files to delete, each once, in the order they were found.
    std::unordered_set<std::u16string> deleteSet;
    std::vector<TWideString> deleteOrder;
    std::vector<int64_t> droppedIds;
    std::vector<TWideString> remadePaths;
    int written { 0 };
    // The thumb-file walk.
    int walkIndex { 0 };
    int walkCount { 0 };
    int64_t walkReportMs { 0 };
};

class trefreshthread : public zarn::TThread {
public:
    trefreshthread(int force, int checkFlags, bool useSystemThumb, tvexodb* handle, ttidycontext* context);
    ~trefreshthread() override;

protected:
    void run() override;

private:
    bool takeRow(tvexodbrow*& row, TWideString& key);
    void examineRow(tvexodbrow& row, const TWideString& key);

    int m_force { 0 };
    int m_checkFlags { 0 };
    bool m_useSystemThumb { false };
    tvexodb* m_handle { nullptr };
    ttidycontext* m_context { nullptr };
};

// The tidy's bookkeeping of thumb files, under the context's lock.
void registerTidyThumb(ttidycontext& context, const TWideString& thumb, const TAnsiString& key);
void queueTidyThumb(ttidycontext& context, const TWideString& thumb, const TWideString& source);
// Whether a thumb file to delete lies in a real subfolder of the thumb-file
// folder (no symbolic link on the way), so deleting it never leaves the folder.
bool isThumbFileInsideCacheFolder(const TWideString& thumb);
