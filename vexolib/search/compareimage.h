#pragma once
// The similarity of a candidate pair: SSIM of the two 64x64 thumbnails (from
// the caches or the files) scaled to 0..1000, corrected by the aspect ratio
// and, for two videos, by a second frame and the durations. 1000 marks
// byte-identical files, 1001 identical thumbnails of different files.

struct tvexoitem;

// The four sizes receive the source sizes the two thumbnail reads report.
int compareImage(const tvexoitem& a, const tvexoitem& b, int& widthA, int& heightA, int& widthB, int& heightB,
                 int turnA, int turnB);
