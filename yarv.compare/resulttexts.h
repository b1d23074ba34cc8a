#pragma once
// Texts the result pages show and export: file times, similarity values,
// group captions, the preview caption and the default name of a CSV export.
// Plain functions over values; no window, no lock.

#include <cstdint>

#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

struct tvexopairside;

// A FILETIME (100 ns ticks since 1601-01-01 UTC) as local time,
// "%d-%02d-%02d %02d:%02d:%02d". Times before 1970 are shifted by the
// current offset from UTC instead of going through the time-zone rules.
TAnsiString fileTimeToText(uint64_t fileTime);

// A similarity of 0..1001 as the lists show it: tenths of a percent with at
// most four significant digits and no trailing point (987 "98.7", 1000
// "100"); 1001 (identical thumbnails) "100*".
TWideString similarityText(int similarity);

// The caption of group `group` (from 0) of `groupCount`: with several groups
// "分组N:" (and "(members)" when the group has more than two), then the
// file name of the group's path; one group alone shows only the file name.
TWideString groupCaption(int64_t group, int64_t groupCount, int64_t members, const TWideString& path);

// "尺寸:%dx%d,大小:%s,日期:%s" of one side of a result.
TWideString previewCaption(const tvexopairside& side);

// The CSV file name offered for an export at `localTime` (mode 0 pairs, any
// other value groups): product name, "结果列表" ("结果列表分组"), '-' and
// the time as year, month, day, hour, minute, second run together.
TWideString defaultCsvFileName(int mode, int year, int month, int day, int hour, int minute, int second);
