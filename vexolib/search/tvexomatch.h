#pragma once
// One candidate found in the hashed all-files list for a searched hash.

#include "vexolib/core/tvexoitem.h"

struct tvexomatch {
    int distance { 0 }; // Hamming distance 0..128
    int width { 0 };    // the record's source size
    int height { 0 };
    tvexoitem item;     // a copy of the record's file
};
