#pragma once
// The two notifier slots through which the library reports cache work and
// file operations to the application. The application sets each once; a
// slot takes ownership of its notifier and deletes the one it held before.
// Notifiers are called on library threads; the receiver posts to its UI thread.

#include <cstdint>
#include "zarn_common/tnotifytmp.h"

class TAnsiString;
class TWideString;

// Cache states; payloads as the cache code documents them.
enum tvexostate {
    dsDone = 0,
    dsUpgradeBegin = 1,
    dsUpgradeProgress = 2,
    dsLoading = 3,
    dsTidyBegin = 4,
    dsTidyProgress = 5,
    dsTidyThumbFiles = 6,
    dsTidyFinished = 7,
    dsMediaUpgrade = 8,
    dsMediaLoading = 9,
    dsMediaTidyBegin = 10,
    dsMediaTidyProgress = 11,
    dsMediaTidyFinished = 12,
};

// The result of one tidy, handed to the receiver on the heap.
struct ttidyresult {
    int32_t written { 0 };
    int32_t dropped { 0 };
    int32_t filesQueued { 0 };
};

// The logger's level numbers; the library sends 2 and 3.
enum tloglevel {
    llOff = 0,
    llAssert = 1,
    llError = 2,
    llWarning = 3,
    llInfo = 4,
    llDebug = 5,
    llVerbose = 6,
};

typedef zarn::tNotifyTmp<void, tvexostate, int, int, void*> tvexostatenotifier;
typedef zarn::tNotifyTmp<void, tloglevel, const TAnsiString&, const TWideString&> tvexolognotifier;

// Null empties the slot.
void vexo_setStateNotifier(tvexostatenotifier* notifier);
void vexo_setLogNotifier(tvexolognotifier* notifier);

// Calls the notifier of the slot, if any. `data`, when not null, becomes the
// receiver's; with an empty slot it is dropped here: the caller passes a
// deleter for that case.
void vexo_notifyState(tvexostate state, int p1, int p2, void* data = nullptr,
                      void (*dropData)(void*) = nullptr);
void vexo_notifyLog(tloglevel level, const TAnsiString& text, const TWideString& path);
