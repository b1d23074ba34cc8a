#pragma once
// The search's progress record: the states a search reports, in the order
// it reports them, and the callback that receives them on the workers.

#include <cstdint>

class tsdatabundle;

// The state field of tvexostatus (5 is not used).
enum tvexosearchstate {
    csHashProgress = 0,
    csWillBeginProgress = 1,
    csCompareProgress = 2,
    csFinished = 3,
    csLoadFailed = 4,
    csScanning = 6,
    csHashCompareListProgress = 7,
    csListCompareProgress = 8,
};

// Owned by the library; valid only during the callback.
struct tvexostatus {
    int state { 0 };
    int64_t current { 0 };
    int64_t total { 0 };
    const char16_t* file { nullptr }; // states 4 and 6, else null
    void* reserved { nullptr };
};

// Receives the library's copy of the caller's bundle, the same object for
// every call of one search.
typedef void (*tvexocallback)(tvexostatus* status, tsdatabundle* bundle);
