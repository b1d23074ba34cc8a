#pragma once
// A hashed file: the record the pairing and the confirmation keep per file.

#include <opencv2/core.hpp>
#include "vexolib/core/timagehash.h"
#include "vexolib/core/tvexoitem.h"

class tvexohashitem {
public:
    tvexohashitem() = default;
    // Shares the other's thumbnail pixels; the turned hashes start over.
    tvexohashitem(const tvexohashitem& other);
    // Keeps this record's turned hashes; shares the other's thumbnail pixels
    // when it has a thumbnail, else keeps its own.
    tvexohashitem& operator=(const tvexohashitem& other);
    ~tvexohashitem();

    // The 64x64 thumbnail, read on first use (through the caches) and kept,
    // also when it is empty. Shares the kept pixels.
    cv::Mat getThumbMat();

    timagehash hash;          // kind-1 hash of the thumbnail
    int width { 0 };          // source size as the thumbnail read reported it
    int height { 0 };
    tvexoitem item;
    cv::Mat* thumb { nullptr };  // owned; null until read
    uint8_t markedForDelete { 0 };
    uint8_t cwDone { 0 };
    timagehash cwHash;        // the thumbnail turned 90 degrees clockwise
    uint8_t ccwDone { 0 };
    timagehash ccwHash;       // turned 90 degrees counter-clockwise
};
